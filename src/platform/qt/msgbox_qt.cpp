// The Qt message box behind the platform's message-box hook.
#include "platform/qt/msgbox_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

#include "platform/codepage.h"
#include "platform/msgbox.h"

namespace platform {

// Installs a hook that shows each message in a Qt box and waits until it is closed.
void InstallQtMessageBox() {
    SetMessageBoxHook([](const std::u16string& caption, const std::u16string& text) {
        // Looked up at each message, since the hook may run before a QApplication exists or after
        // it has gone; a QCoreApplication alone cannot show widgets either.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::string line = Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            return;
        }
        QMessageBox box(QMessageBox::Information, QString::fromStdU16String(caption),
                        QString::fromStdU16String(text), QMessageBox::Ok);
        box.exec();
    });
}

}  // namespace platform
