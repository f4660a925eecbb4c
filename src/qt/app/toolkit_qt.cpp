// The program's toolkit on Linux: Qt Widgets.
#include "ui/unToolkit.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "qt/app/translations_qt.h"
#include "qt/forms/unFormWindow_qt.h"
#include "qt/logwindow/unLogFormTree.h"
#include "qt/platform/activation_qt.h"
#include "qt/platform/automation_dbus.h"
#include "qt/platform/display.h"
#include "qt/platform/first_frame.h"
#include "qt/platform/fonts.h"
#include "qt/platform/msgbox_qt.h"
#include "qt/platform/signals_qt.h"
#include "qt/testpack/GuiTestRunner.h"
#include "ui/forms/Nord_Form.h"

namespace {

// Qt ends the process with abort() when its window system cannot be started (a platform plugin
// that cannot be loaded or initialised), after its own warnings. While the application object is
// being made, and in a windowed start until the loop runs, that end becomes one line on standard
// error and exit status 1.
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

// Asked once: an X connection costs milliseconds, and the self-test asks twice.
bool DisplayReachable(std::string* why = nullptr) {
    static std::string reason;
    static const bool available = platform::DisplayAvailable(&reason);
    if (why) *why = reason;
    return available;
}

// What one start made, ended in reverse when the entry point lets it go: the translator after
// every window, the application object last.
class TQtApplication : public toolkit::TApplication {
public:
    TQtApplication() { current = this; }
    ~TQtApplication() override {
        if (Translator) QCoreApplication::removeTranslator(Translator.get());
        Translator.reset();
        App.reset();
        current = nullptr;
    }

    // The first text the windows measure needs the font configuration; it is read meanwhile.
    std::optional<platform::FontWarmUp> Fonts;
    std::optional<StartGuard> Starting;
    std::unique_ptr<QCoreApplication> App;
    std::unique_ptr<QTranslator> Translator;

    static inline TQtApplication* current = nullptr;
};

class TQtActivation : public toolkit::TActivationListener {
public:
    explicit TQtActivation(const char* instanceName) : server_(QString::fromLatin1(instanceName)) {}
    bool Listening() const override { return server_.Listening(); }
    std::string Error() const override { return server_.Error(); }

private:
    platform::ActivationServer server_;
};

}  // namespace

namespace toolkit {

bool HasWindows() { return true; }

bool SelfTestUsesTextRunner() { return ::isatty(STDOUT_FILENO) || !DisplayReachable(); }

std::unique_ptr<TApplication> StartApplication(int& argc, char** argv, TStart start, std::string& why) {
    // Before Qt's platform code first asks for the session bus.
    platform::KeepToExistingSessionBus();
    auto made = std::make_unique<TQtApplication>();
    switch (start) {
        case TStart::AlreadyRunning: {
            StartGuard starting;
            if (DisplayReachable())
                made->App = std::make_unique<QApplication>(argc, argv);
            else
                made->App = std::make_unique<QCoreApplication>(argc, argv);
            break;
        }
        case TStart::SelfTest: {
            // The forms the test makes need a window system; without a display they are drawn offscreen.
            if (!DisplayReachable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            StartGuard starting;
            made->App = std::make_unique<QApplication>(argc, argv);
            break;
        }
        case TStart::Windowed: {
            made->Fonts.emplace();
            if (std::string reason; !DisplayReachable(&reason)) {
                why = "no display can be opened (" + reason + "); start it in a graphical session.";
                return nullptr;
            }
            // Until the loop runs, whatever Qt cannot do ends the start (a window that cannot be made).
            made->Starting.emplace();
            made->App = std::make_unique<QApplication>(argc, argv);
            if (!QGuiApplication::primaryScreen()) {
                // A window system that drives the hardware itself (linuxfb) may find no screen there.
                why = "the application cannot start: the window system has no screen.";
                return nullptr;
            }
            QApplication::setApplicationName(QString::fromLatin1("ZE_Dadadi"));
            QApplication::setQuitOnLastWindowClosed(false);
            // The main form comes first: the log window's widgets and the icon wait for its
            // first frame.
            platform::HoldUntilFirstFrame();
            break;
        }
    }
    made->Translator = platform::LoadQtTranslations();
    return made;
}

void InstallHooks(const char* instanceName) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        platform::InstallQtMessageBox();
        InstallLogWindowFactory();
        InstallQtFormWindows();
    }
    platform::InstallDBusAutomation();
    platform::InstallQtActivation(QString::fromLatin1(instanceName));
}

std::unique_ptr<TActivationListener> ListenForActivation(const char* instanceName) {
    return std::make_unique<TQtActivation>(instanceName);
}

void ReadyForWindows() {
    if (TQtApplication::current && TQtApplication::current->Fonts) TQtApplication::current->Fonts->Wait();
}

TTestCounts RunGraphicalSelfTest() { return RunRegisteredTestsGui(); }

void RunMainForm(TNordForm& form) {
    // The loop ends when the main form closes; the log window may still be open.
    std::function<void()> previous = form.OnClose;
    form.OnClose = [previous] {
        if (previous) previous();
        QCoreApplication::quit();
    };
    TNordForm* mainForm = &form;
    platform::TerminationSignals termination([mainForm](int) { mainForm->Close(); });
    form.Show();
    if (TQtApplication::current && TQtApplication::current->Starting) TQtApplication::current->Starting->Done();
    QCoreApplication::exec();
    form.OnClose = previous;
}

}  // namespace toolkit
