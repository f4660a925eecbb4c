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

#include "logging/unLogDocuments.h"
#include "qt/forms/unMain.h"
#include "qt/logwindow/unLogFormTree.h"
#include "platform/activation.h"
#include "platform/codepage.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "qt/platform/activation_qt.h"
#include "qt/platform/automation_dbus.h"
#include "qt/platform/msgbox_qt.h"
#include "qt/platform/signals_qt.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "app/unMainTests.h"
#include "base/unResources.h"
#include "base/unStartup.h"
#include "framework/TestFramework.h"
#include "qt/testpack/GuiTestRunner.h"

namespace {

const char* const kInstanceName = "ZE_Dadadi";
const char* const kMainFormClass = "TfmMain";

// Ends the message loop when the main form closes; the log window may still be open.
class QuitOnClose : public QObject {
public:
    using QObject::QObject;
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
    // Whoever asked for the self-test must not take this for a passed one.
    if (IsSwitchPresent(swTest)) {
        std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: another instance of the program is running.\n");
        return 1;
    }
    return 0;
}

int SelfTest(int& argc, char** argv) {
    const bool display = platform::DisplayAvailable();
    const bool console = ::isatty(STDOUT_FILENO) || !display || IsSwitchPresent(swConsole);
    // The forms the test makes need a window system; without a display they are drawn offscreen.
    if (!display) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallQtLayer();
    RegisterMainTests();
    int status = 0;
    TTestCounts counts;
    if (console) {
        counts = RunRegisteredTests();
        status = counts.Failed > 0 ? 1 : 0;
    } else {
        counts = RunRegisteredTestsGui();
    }
    FreeProgramWebots();
    if (counts.Passed + counts.Failed == 0) {
        std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: no test was run.\n");
        return 1;
    }
    return status;
}

int Windowed(int& argc, char** argv, platform::InstanceLock& mutex) {
    if (std::string why; !platform::DisplayAvailable(&why)) {
        std::fprintf(stderr,
                     "ZE_Dadadi: no display can be opened (%s).\n"
                     "Start it in a graphical session, or with scripts/run, which provides a virtual display.\n",
                     why.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    InstallQtLayer();
    QApplication::setApplicationName(QString::fromLatin1("ZE_Dadadi"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ActivationServer activation(QString::fromLatin1(kInstanceName));

    TQMProgramWebots* program = GetProgramWebots();
    if (!activation.Listening()) {
        // The program runs all the same; only a second start cannot bring this window forward.
        const std::string text = "a second start cannot bring this window to the front: " + activation.Error();
        std::fprintf(stderr, "ZE_Dadadi: %s.\n", text.c_str());
        if (program) program->AddToLog(lgSystem, ltWarning, "%s", LogArgs(text));
    }
    auto form = std::make_unique<TfmMain>(nullptr);
    QuitOnClose quitOnClose;
    form->installEventFilter(&quitOnClose);
    TfmMain* mainForm = form.get();
    platform::TerminationSignals termination([mainForm](int) { mainForm->close(); });
    form->show();

    app.exec();
    mutex.Release();
    // The program goes first; the main form's destroy handler runs with it gone.
    FreeProgramWebots();
    form.reset();
    return 0;
}

// Without the lock the program goes on as the only instance; the user and the log are told.
void ReportNoInstanceLock(const std::string& why) {
    const std::string text = "the single-instance lock cannot be taken (" + why + "); the program runs without it";
    std::fprintf(stderr, "ZE_Dadadi: %s.\n", text.c_str());
    TLogFileText log(platform::FromAnsi(TLogDocuments::LogFileName(std::u16string())));
    log.AddToLog(lgSystem, ltError, "%s", LogArgs(text));
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreBrokenPipes();
    std::setlocale(LC_ALL, "");
    // Numbers in log lines and configuration files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    platform::SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

    platform::InstanceLock mutex;
    switch (mutex.Acquire(kInstanceName)) {
        case platform::InstanceLock::Result::AlreadyExists: return AlreadyRunning(argc, argv);
        case platform::InstanceLock::Result::Failed: ReportNoInstanceLock(mutex.Error()); break;
        case platform::InstanceLock::Result::Acquired: break;
    }
    if (IsSwitchPresent(swTest)) return SelfTest(argc, argv);
    return Windowed(argc, argv, mutex);
}
