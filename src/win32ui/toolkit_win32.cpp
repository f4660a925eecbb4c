// The entry point's toolkit on Windows: the system's own windows and message loop.
//
// The program is a console program, so that `-TEST -CONSOLE` and a self-test started from a
// console print where they were started, as before. Started any other way (from the desktop), it
// gets a console of its own, which is given back at once: a windowed start shows no console.
#include "ui/unToolkit.h"

#include <windows.h>

#include <atomic>

#include <memory>

#include "platform/com.h"
#include "ui/forms/Nord_Form.h"
#include "ui/logwindow/unLogForm.h"
#include "win32ui/unWin32FormWindows.h"
#include "win32ui/unWin32LogWindow.h"
#include "win32ui/unWin32System.h"
#include "win32ui/unWin32TestRunner.h"
#include "win32ui/unWin32UiThread.h"

namespace toolkit {
namespace {

// The UI thread while the application object lives.
std::shared_ptr<win32ui::TWin32UiThread> g_uiThread;
// The main form's window while its loop runs, for the console's Ctrl+C.
// Read by the console's control handler, which runs on a thread of its own.
std::atomic<HWND> g_mainForm{nullptr};

// The console was there before us: another process shares it.
bool StartedFromConsole() {
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) > 1;
}

// Windows always has its desktop. Under wine the windows go to the X display (or Wayland) of the
// environment, and without one they would be made but never seen: a message box would wait for
// a click that cannot come.
bool HasDisplay() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return true;
    for (const wchar_t* name : {L"DISPLAY", L"WAYLAND_DISPLAY"}) {
        wchar_t value[8] = {};
        if (::GetEnvironmentVariableW(name, value, 8) > 0) return true;
    }
    return false;
}

class TWin32Application : public TApplication {
public:
    explicit TWin32Application(TStart start) {
        // A console made for this process alone is not what a windowed start shows.
        if (start != TStart::SelfTest && ::GetConsoleWindow() && !StartedFromConsole()) ::FreeConsole();
        if (start == TStart::Windowed) platform::CoInitializeThread();
        win32ui::InitCommonControls();
        g_uiThread = std::make_shared<win32ui::TWin32UiThread>();
    }
    ~TWin32Application() override { g_uiThread.reset(); }
};

// A second start finds the main form by its window class; nothing has to listen for it.
class TWin32Activation : public TActivationListener {
public:
    bool Listening() const override { return true; }
    std::string Error() const override { return {}; }
};

BOOL WINAPI ConsoleControl(DWORD event) {
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending) return FALSE;
    HWND form = g_mainForm.load();
    if (!form) return FALSE;
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    // For these the system ends the process once the handler returns: it waits here, so the main
    // form's end (the configuration saved, the library finished) runs and main's return ends
    // the process; the system's own time limit still applies.
    if (ending) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

bool HasWindows() { return true; }

bool SelfTestUsesTextRunner() { return StartedFromConsole() || !HasDisplay(); }

std::unique_ptr<TApplication> StartApplication(int& /*argc*/, char** /*argv*/, TStart start, std::string& why) {
    if (start == TStart::Windowed && !HasDisplay()) {
        why = "no display can be opened (wine finds no DISPLAY); start it in a graphical session.";
        return nullptr;
    }
    return std::make_unique<TWin32Application>(start);
}

void InstallHooks(const char* /*instanceName*/) {
    // Bringing the running instance's main form to the front is the platform's own
    // (FindWindowW of its class). Without a display the message goes to standard error.
    if (HasDisplay()) win32ui::InstallMessageBox();
    win32ui::InstallFormWindows();
    InstallLogWindowFactory([]() -> TLogWindowParts {
        std::shared_ptr<win32ui::TWin32UiThread> thread = g_uiThread;
        if (!thread || !thread->IsCurrent()) return {};
        TLogWindowParts parts;
        parts.View = std::make_unique<win32ui::TWin32LogWindow>();
        parts.Timer = std::make_unique<win32ui::TWin32FrameTimer>(*thread);
        parts.Thread = std::move(thread);
        return parts;
    });
}

std::unique_ptr<TActivationListener> ListenForActivation(const char* /*instanceName*/) {
    return std::make_unique<TWin32Activation>();
}

void ReadyForWindows() {}

TTestCounts RunGraphicalSelfTest() { return win32ui::RunTestRunnerWindow(*g_uiThread); }

void RunMainForm(TNordForm& form) {
    std::function<void()> previous = form.OnClose;
    form.OnClose = [previous] {
        if (previous) previous();
        ::PostQuitMessage(0);
    };
    g_mainForm = win32ui::FormHandle(form);
    ::SetConsoleCtrlHandler(ConsoleControl, TRUE);
    form.Show();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::SetConsoleCtrlHandler(ConsoleControl, FALSE);
    g_mainForm = nullptr;
    form.OnClose = previous;
}

}  // namespace toolkit
