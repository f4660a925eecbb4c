// Entry point of ZE_Dadadi: one instance per user, then the self-test or the windowed program.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "logging/unLogDocuments.h"
#include "qt/forms/unMain.h"
#include "qt/logwindow/unLogFormTree.h"
#include "platform/codepage.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "qt/platform/activation_qt.h"
#include "qt/platform/automation_dbus.h"
#include "qt/platform/msgbox_qt.h"
#include "qt/platform/signals_qt.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "app/unMainTests.h"
#include "app/unUsage.h"
#include "base/unStartup.h"

namespace {

const char* const kInstanceName = "ZE_Dadadi";

// Ends the message loop when the main form closes; the log window may still be open.
class QuitOnClose : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->isAccepted()) QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

// Qt ends the process with abort() when its window system cannot be started (a platform plugin
// that cannot be loaded or initialised), after its own warnings. While the application object is
// being made, that end becomes one line on standard error and exit status 1.
QtMessageHandler g_qtHandler = nullptr;

void FatalAtStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_qtHandler) g_qtHandler(type, context, message);
        return;
    }
    const QByteArray text = message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
    std::fprintf(stderr, "ZE_Dadadi: the application cannot start: %s\n", text.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

// For its life (or until Done) Qt's fatal end is FatalAtStart's.
class StartGuard {
public:
    StartGuard() { g_qtHandler = qInstallMessageHandler(FatalAtStart); }
    ~StartGuard() { Done(); }
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;
    void Done() {
        if (active_) qInstallMessageHandler(g_qtHandler);
        active_ = false;
    }

private:
    bool active_ = true;
};

template <class Application>
std::unique_ptr<Application> StartApplication(int& argc, char** argv) {
    StartGuard starting;
    return std::make_unique<Application>(argc, argv);
}

void InstallQtLayer() {
    platform::InstallQtMessageBox();
    platform::InstallDBusAutomation();
    InstallLogWindowFactory();
}

int AlreadyRunning(int& argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (platform::DisplayAvailable()) {
        app = StartApplication<QApplication>(argc, argv);
        platform::InstallQtMessageBox();
    } else {
        app = StartApplication<QCoreApplication>(argc, argv);
    }
    platform::InstallQtActivation(QString::fromLatin1(kInstanceName));
    return ReportAlreadyRunning();
}

int SelfTest(int& argc, char** argv) {
    const bool display = platform::DisplayAvailable();
    const bool console = ::isatty(STDOUT_FILENO) || !display || IsSwitchPresent(swConsole);
    // The forms the test makes need a window system; without a display they are drawn offscreen.
    if (!display) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto app = StartApplication<QApplication>(argc, argv);
    InstallQtLayer();
    RegisterMainTests();
    return RunSelfTest(console);
}

// The end of a start that failed once the program was being made: what was made goes, as at a
// normal end, and the reason is one line on standard error.
int CannotStart(const char* why) {
    std::fprintf(stderr, "ZE_Dadadi: the program cannot start: %s\n", why);
    try {
        FreeProgramWebots();
    } catch (...) {
    }
    return 1;
}

int Windowed(int& argc, char** argv, platform::InstanceLock& mutex) {
    // The first text the windows measure needs the font configuration; it is read meanwhile.
    platform::FontWarmUp fonts;
    if (std::string why; !platform::DisplayAvailable(&why)) {
        std::fprintf(stderr, "ZE_Dadadi: no display can be opened (%s); start it in a graphical session.\n",
                     why.c_str());
        return 1;
    }
    // Until the loop runs, whatever Qt cannot do ends the start (a window that cannot be made).
    StartGuard starting;
    auto app = std::make_unique<QApplication>(argc, argv);
    if (!QGuiApplication::primaryScreen()) {
        // A window system that drives the hardware itself (linuxfb) may find no screen there.
        std::fprintf(stderr, "ZE_Dadadi: the application cannot start: the window system has no screen.\n");
        return 1;
    }
    InstallQtLayer();
    QApplication::setApplicationName(QString::fromLatin1("ZE_Dadadi"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ActivationServer activation(QString::fromLatin1(kInstanceName));

    // What escapes the making of the program or of its main form ends the start, said in one line.
    TQMProgramWebots* program = nullptr;
    std::unique_ptr<TfmMain> form;
    fonts.Wait();
    try {
        program = GetProgramWebots();
        form = std::make_unique<TfmMain>(nullptr);
    } catch (const std::exception& e) {
        return CannotStart(e.what());
    } catch (...) {
        return CannotStart("an unknown error");
    }
    if (!activation.Listening()) {
        // The program runs all the same; only a second start cannot bring this window forward.
        const std::string text = "a second start cannot bring this window to the front: " + activation.Error();
        std::fprintf(stderr, "ZE_Dadadi: %s.\n", text.c_str());
        if (program) program->AddToLog(lgSystem, ltWarning, "%s", LogArgs(text));
    }
    QuitOnClose quitOnClose;
    form->installEventFilter(&quitOnClose);
    TfmMain* mainForm = form.get();
    platform::TerminationSignals termination([mainForm](int) { mainForm->close(); });
    form->show();

    starting.Done();
    app->exec();
    mutex.Release();
    // The program goes first; the main form's destroy handler runs with it gone.
    FreeProgramWebots();
    form.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    std::setlocale(LC_ALL, "");
    // Numbers in log lines and configuration files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    platform::SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (const char* asked = InformationAsked(argc, argv)) return PrintInformation(asked);

    platform::InstanceLock mutex;
    switch (mutex.Acquire(kInstanceName)) {
        case platform::InstanceLock::Result::AlreadyExists: return AlreadyRunning(argc, argv);
        case platform::InstanceLock::Result::Failed: ReportNoInstanceLock(mutex.Error()); break;
        case platform::InstanceLock::Result::Acquired: break;
    }
    if (IsSwitchPresent(swTest)) return SelfTest(argc, argv);
    return Windowed(argc, argv, mutex);
}
