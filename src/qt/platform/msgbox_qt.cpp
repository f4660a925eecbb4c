// The Qt message box behind the platform's message-box hook.
#include "qt/platform/msgbox_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/msgbox.h"

namespace platform {

// The hook is a captureless lambda, so it holds no state and each message decides anew between box
// and standard error.
void InstallQtMessageBox() {
    SetMessageBoxHook([](const std::u16string& caption, const std::u16string& text) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            WriteInfoMessage(caption, text);
            return;
        }
        QMessageBox box(QMessageBox::Information, QString::fromStdU16String(caption),
                        QString::fromStdU16String(text), QMessageBox::Ok);
        // Blocks the caller in a nested event loop, so timers and other events still run
        // meanwhile.
        box.exec();
    });
}

}  // namespace platform
