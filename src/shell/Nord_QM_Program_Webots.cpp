// The robot-control program object, its singleton and the controller library's callbacks.
#include "shell/Nord_QM_Program_Webots.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "base/unStartup.h"
#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/paths.h"

// The build names the default place (ZE_DEFAULT_CONTROLLER: a full path, or a bare file name for
// one in the executable's folder) and the file name it gives the simulated library
// (ZE_INSTALLED_CONTROLLER_NAME), each for its system.
std::string DefaultControllerLibraryPath() {
    const std::string path = ZE_DEFAULT_CONTROLLER;
    return platform::ExtractFilePath(path).empty() ? platform::ExeDir() + path : path;
}

// Found from the executable, not from the prefix the build was configured with: the install may
// have gone anywhere.
std::string InstalledControllerLibraryPath() { return platform::InstalledPartsDir() + ZE_INSTALLED_CONTROLLER_NAME; }

namespace {

constexpr std::u16string_view kAnnouncement = u"Инициализация управления роботом";

// The singleton, owned through this pointer. Callbacks and PeekProgramWebots read it from any
// thread; only GetProgramWebots and FreeProgramWebots change it.
std::atomic<TQMProgramWebots*> g_program{nullptr};
// A callback holds this shared while it uses the program. FreeProgramWebots takes it exclusively
// once, after the program is out of reach, to wait for callbacks that found it just before; the
// library is never unloaded while it is held, so a callback in progress cannot block unloading.
std::shared_mutex g_callbackGuard;
// The MinGW threads library sets up a statically initialised reader-writer lock on its first use,
// and that set-up is not safe from two threads at once (it aborts in its own assertion); the
// first use therefore happens here, before any controller thread exists.
const bool g_callbackGuardReady = [] {
    std::unique_lock<std::shared_mutex> first(g_callbackGuard);
    return true;
}();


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

constexpr std::u16string_view kInstalledControllerUsed =
    u"Библиотека контроллера не указана (-CONTROLLER=путь, ZE_DADADI_CONTROLLER) и не найдена в \"%s\": "
    u"используется имитация библиотеки контроллера, установленная с программой.";

// The loader's error line gives only numbers; this says them in words, with the way out. The
// words of one language.
struct TUnloadableWords {
    std::u16string_view Library, CannotBeLoaded, Error, NoSuchFile, NoModule, BadFormat, WayOut;
};
// For standard error, read in a terminal whatever the program's language.
constexpr TUnloadableWords kEnglish = {
    u"The controller library \"", u"\" cannot be loaded: ", u"error ", u", no such file",
    u", the file or a library it needs is missing", u", the file cannot be loaded",
    u". Choose another with -CONTROLLER=path or the environment variable ZE_DADADI_CONTROLLER."};
// For the log, among the program's other Russian lines.
constexpr TUnloadableWords kRussian = {
    u"Библиотеку контроллера \"", u"\" загрузить нельзя: ", u"ошибка ", u", нет такого файла",
    u", нет файла или нужной ему библиотеки", u", файл не загружается",
    u". Укажите другую ключом -CONTROLLER=путь или переменной окружения ZE_DADADI_CONTROLLER."};

std::string UnloadableControllerText(const TUnloadableWords& words, const std::string& path, int error,
                                     const std::string& loaderText) {
    std::u16string text(words.Library);
    text += platform::FromAnsi(path);
    text += words.CannotBeLoaded;
    text += words.Error;
    const std::string number = std::to_string(error);
    text.append(number.begin(), number.end());
    if (error == platform::ErrorFileNotFound)
        text += words.NoSuchFile;
    else if (error == platform::ErrorModuleNotFound)
        text += words.NoModule;
    if (error == platform::ErrorBadFormat) text += words.BadFormat;
    // The loader's own words go in as the loader gave them: a trip through wide text would turn
    // what does not decode in the process's code page into replacement characters.
    std::string line = platform::ToAnsi(text);
    if (!loaderText.empty()) line += " (" + loaderText + ")";
    return line + platform::ToAnsi(std::u16string(words.WayOut));
}

// The names of the entry points the library did not give, in table order, comma-separated.
std::string MissingEntryPoints(const TWeBotControllerLibrary& library) {
    std::string names;
    for (const TWeBotControllerLibrary::TEntryPoint& entry : TWeBotControllerLibrary::EntryPoints) {
        if (library.*entry.Field) continue;
        if (!names.empty()) names += ", ";
        names += platform::ToAnsi(entry.Name);
    }
    return names;
}

}  // namespace

TControllerChoice ChooseControllerLibrary(const std::string& switchValue, const std::string& environment,
                                          const std::function<bool(const std::string&)>& exists) {
    if (!switchValue.empty()) return {switchValue, TControllerSource::Switch};
    if (!environment.empty()) return {environment, TControllerSource::Environment};
    const std::string fallback = DefaultControllerLibraryPath();
    if (exists(fallback)) return {fallback, TControllerSource::Default};
    if (const std::string installed = InstalledControllerLibraryPath(); installed != fallback && exists(installed))
        return {installed, TControllerSource::Installed};
    return {fallback, TControllerSource::Default};
}

TControllerChoice ChooseControllerLibrary() {
    std::string switchValue;
    SwitchValue(ControllerSwitchName, switchValue);
    std::string environment;
    platform::EnvironmentValue(ControllerEnvironmentName, environment);
    return ChooseControllerLibrary(switchValue, environment, platform::FileExists);
}

std::string ControllerLibraryPath() { return ChooseControllerLibrary().Path; }

// ---- TQMProgramWebots ----

TQMProgramWebots::TQMProgramWebots() = default;

TQMProgramWebots::~TQMProgramWebots() = default;

WordBool TQMProgramWebots::DoInit() {
    WordBool result = TQMProgram::DoInit();
    ControllerLibrary = std::make_unique<TWeBotControllerLibrary>(
        [this](TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args) {
            return AddToLogWide(group, type, format, args);
        });
    const TControllerChoice controller = ChooseControllerLibrary();
    if (controller.Source == TControllerSource::Installed)
        AddToLog(lgGeneral, ltInformation, platform::ToAnsi(kInstalledControllerUsed),
                 LogArgs(DefaultControllerLibraryPath()));
    // The path goes to the loader as it is spelt; only the log lines show it as text.
    ControllerLibrary->SetFilePath(controller.Path);
    // Whatever became of the library, robot and world are built and announced: their lines and
    // Live's error line tell the user what is missing.
    controllerFault_.clear();
    if (!ControllerLibrary->Initialize() && ControllerLibrary->LoadError() != 0) {
        const int error = ControllerLibrary->LoadError();
        const std::string loaderText = ControllerLibrary->LoadErrorText();
        AddToLog(lgGeneral, ltError, "%s",
                 LogArgs(UnloadableControllerText(kRussian, controller.Path, error, loaderText)));
        controllerFault_ = UnloadableControllerText(kEnglish, controller.Path, error, loaderText);
        // The log window may not be there to read (no display, a self-test on the console).
        platform::WriteStandardError(platform::ToAnsi(ProgramName) + ": " + controllerFault_ + "\n");
    } else if (const std::string missing = MissingEntryPoints(*ControllerLibrary); !missing.empty()) {
        // Each lookup has its own log line already.
        controllerFault_ = "The controller library \"" + controller.Path + "\" lacks entry points: " + missing + ".";
    }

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
