// Entry point of ZE_Dadadi: one instance per user, then the self-test or the windowed program.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "forms/unMain.h"
#include "logging/window/unLogFormTree.h"
#include "platform/activation.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/qt/activation_qt.h"
#include "platform/qt/automation_dbus.h"
#include "platform/qt/msgbox_qt.h"
#include "platform/qt/signals_qt.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "shell/unMainTests.h"
#include "shell/unResources.h"
#include "shell/unStartup.h"
#include "testpack/TestFramework.h"
#include "testpack/qt/GuiTestRunner.h"

namespace {

// Picks one of three courses at start: with an instance already running, its main window is
// brought forward; with the test switch, the registered tests run; otherwise the main window
// opens. The instance lock is taken in main before the course is chosen, and the windowed course
// gives it up early. The tests and the windowed program both install the Qt hooks once
// QApplication exists, and both free the program singleton while it still does.
const char* const kInstanceName = "ZE_Dadadi";
const char* const kMainFormClass = "TfmMain";

// Ends the message loop when the main form closes; the log window may still be open.
class QuitOnClose : public QObject {
public:
    using QObject::QObject;
    // Windowed turns off quitting on the last closed window, so this filter ends the loop instead.
    // The base call returns false, which lets the event travel on to the form.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->isAccepted()) QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

void InstallQtLayer() {
    platform::InstallQtMessageBox();
    platform::InstallDBusAutomation();
    InstallLogWindowFactory();
}

// Without a display a QCoreApplication takes the place of QApplication, whose construction would
// abort the process there.
int AlreadyRunning(int& argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (platform::DisplayAvailable()) {
        app = std::make_unique<QApplication>(argc, argv);
        platform::InstallQtMessageBox();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    platform::InstallQtActivation(QString::fromLatin1(kInstanceName));
    StdMessageBox(nullptr, DefaultApplicationTitle(platform::ExeName()),
                  std::u16string(LoadResString(resAlreadyRunning)));
    platform::BringWindowToFront(kMainFormClass);
    return 0;
}

int SelfTest(int& argc, char** argv) {
    const bool console = ::isatty(STDOUT_FILENO) || !platform::DisplayAvailable() || IsSwitchPresent(swConsole);
    // The forms the test makes need a window system; without a display they are drawn offscreen.
    if (!platform::DisplayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before this line.
    QApplication app(argc, argv);
    InstallQtLayer();
    RegisterMainTests();
    int status = 0;
    if (console) {
        TTestCounts counts = RunRegisteredTests();
        // Three failed tests give 1, not 3. The window runner leaves the status at 0.
        status = counts.Failed > 0 ? 1 : 0;
    } else {
        RunRegisteredTestsGui();
    }
    FreeProgramWebots();
    return status;
}

int Windowed(int& argc, char** argv, platform::InstanceLock& mutex) {
    if (!platform::DisplayAvailable()) {
        std::fprintf(stderr,
                     "ZE_Dadadi: no display can be opened (DISPLAY is not set or does not answer).\n"
                     "Start it in a graphical session, or with scripts/run, which provides a virtual display.\n");
        return 1;
    }
    QApplication app(argc, argv);
    InstallQtLayer();
    QApplication::setApplicationName(QString::fromLatin1("ZE_Dadadi"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ActivationServer activation(QString::fromLatin1(kInstanceName));

    GetProgramWebots();
    auto form = std::make_unique<TfmMain>(nullptr);
    QuitOnClose quitOnClose;
    form->installEventFilter(&quitOnClose);
    TfmMain* mainForm = form.get();
    // A termination signal closes the form, so it ends the loop the same way as a user's close.
    platform::TerminationSignals termination([mainForm](int) { mainForm->close(); });
    form->show();

    app.exec();
    // Released before the teardown, so a new start during it is not turned away as a second
    // instance.
    mutex.Release();
    // The program goes first; the main form's destroy handler runs with it gone.
    FreeProgramWebots();
    form.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreBrokenPipes();
    std::setlocale(LC_ALL, "");
    // Numbers in log lines and configuration files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Drops the program name: argc 3 leaves two arguments. With argc 0 nothing is skipped, since
    // argv + 1 would lie past the end of the range.
    platform::SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

    platform::InstanceLock mutex;
    if (mutex.Acquire(kInstanceName) == platform::InstanceLock::Result::AlreadyExists) return AlreadyRunning(argc, argv);
    if (IsSwitchPresent(swTest)) return SelfTest(argc, argv);
    return Windowed(argc, argv, mutex);
}
