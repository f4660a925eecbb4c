// The robot-control program object, its singleton and the controller library's callbacks.
#include "shell/Nord_QM_Program_Webots.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "platform/codepage.h"

namespace {

constexpr std::u16string_view kAnnouncement = u"Инициализация управления роботом";

// The singleton, owned through this pointer. Callbacks and PeekProgramWebots read it from any
// thread; only GetProgramWebots and FreeProgramWebots change it.
std::atomic<TQMProgramWebots*> g_program{nullptr};
// A callback holds this shared while it uses the program. FreeProgramWebots takes it exclusively
// once, after the program is out of reach, to wait for callbacks that found it just before; the
// library is never unloaded while it is held, so a callback in progress cannot block unloading.
std::shared_mutex g_callbackGuard;


// The texts are plain characters rather than string objects, which a callback arriving during the
// process's static destruction could find already destroyed.
void LogFromCallback(const char* format, const TArgs& args) noexcept {
    // Once the program is out of reach a callback goes without touching the guard at all.
    if (!g_program.load(std::memory_order_acquire)) return;
    try {
        std::shared_lock<std::shared_mutex> hold(g_callbackGuard);
        if (TQMProgramWebots* program = g_program.load(std::memory_order_acquire))
            program->AddToLog(lgNone, ltNone, std::string(format), args);
    } catch (...) {
        // Nothing may leave a callback: the library's thread would end the process.
    }
}

constexpr char kInitText[] = "init";
constexpr char kDieText[] = "die";
constexpr char kRunFormat[] = "run ms=%d";

}  // namespace

std::string ControllerLibraryPath() {
    const char* path = std::getenv("ZE_DADADI_CONTROLLER");
    return path && *path ? std::string(path) : std::string(DefaultControllerLibraryPath);
}

// ---- TQMProgramWebots ----

TQMProgramWebots::TQMProgramWebots() = default;

TQMProgramWebots::~TQMProgramWebots() = default;

WordBool TQMProgramWebots::DoInit() {
    WordBool result = TQMProgram::DoInit();
    ControllerLibrary = std::make_unique<TWeBotControllerLibrary>(
        [this](TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args) {
            return AddToLogWide(group, type, format, args);
        });
    // The path goes to the loader as it is spelt; only the log lines show it as text.
    ControllerLibrary->SetFilePath(ControllerLibraryPath());
    // Whatever became of the library, robot and world are built and announced: their lines and
    // Live's error line tell the user what is missing.
    ControllerLibrary->Initialize();

    TAddToLog toLog = [this](TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                             const TArgs& args) { return AddToLog(group, type, format, args); };
    Robot = std::make_unique<TWeBotRobot>(ControllerLibrary.get());
    Robot->Debug = ToWordBool(Debug);
    Robot->OnAddToLog = toLog;
    Robot->Init();

    World = std::make_unique<TWeBotWorld>();
    World->OnAddToLog = toLog;
    World->Robots->Add(Robot.get());
    World->Init();

    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(kAnnouncement), {});
    Robot->Live(TWeBotCallback{&RobotInitCallback, this});
    Robot->SetDie(TWeBotCallback{&RobotDieCallback, this});
    Robot->Run(TWeBotRunCallback{&RobotRunCallback, this});
    return result;
}

WordBool TQMProgramWebots::DoDone(WordBool flag) {
    // The robot calls into the library, so it goes first; the library's lines reach the hub
    // before the inherited DoDone closes it.
    ReleaseOwned(Robot);
    ReleaseOwned(World);
    EndOwned(ControllerLibrary, [](TWeBotControllerLibrary& library) {
        library.Finalize();
        library.Release();
    });
    return TQMProgram::DoDone(flag);
}

// ---- the singleton ----

TQMProgramWebots* GetProgramWebots() {
    if (TQMProgramWebots* program = g_program.load(std::memory_order_acquire)) return program;
    auto* program = new TQMProgramWebots;
    g_program.store(program, std::memory_order_release);
    program->Init();
    return program;
}

TQMProgramWebots* PeekProgramWebots() { return g_program.load(std::memory_order_acquire); }

void FreeProgramWebots() {
    TQMProgramWebots* program = g_program.load(std::memory_order_acquire);
    if (!program) return;
    // Done runs with the program still reachable, so callbacks that arrive while the library is
    // being unloaded are logged; no lock is held, since the unloading waits for the library's
    // thread, which may be inside a callback.
    std::exception_ptr doneError;
    try {
        program->Done();
    } catch (...) {
        doneError = std::current_exception();
    }
    g_program.store(nullptr, std::memory_order_release);
    { std::unique_lock<std::shared_mutex> drained(g_callbackGuard); }
    std::unique_ptr<TQMProgramWebots> owned(program);
    if (doneError) {
        // Release is not called after a failed Done; the object still goes, and with it the
        // current-program reference it holds.
        owned.reset();
        std::rethrow_exception(doneError);
    }
    ReleaseOwned(owned);
}

extern "C" void ZE_STDCALL RobotInitCallback(void* /*data*/) { LogFromCallback(kInitText, {}); }

extern "C" void ZE_STDCALL RobotDieCallback(void* /*data*/) { LogFromCallback(kDieText, {}); }

extern "C" int32_t ZE_STDCALL RobotRunCallback(void* /*data*/, int32_t ms) {
    LogFromCallback(kRunFormat, LogArgs(ms));
    return 0;
}
