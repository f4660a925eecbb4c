// The Qt message box behind the platform's message-box hook.
#pragma once

namespace platform {
// Installs a QMessageBox (information icon, one OK button) as the message box. Where no
// QApplication exists, or no display can be opened, the text goes to standard error instead.
void InstallQtMessageBox();
}  // namespace platform
