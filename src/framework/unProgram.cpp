// The program object and TLoggerObject.
#include "framework/unProgram.h"

#include "base/unStartup.h"
#include "framework/unProgramLog.h"
#include "logging/unLogProgram.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"

// Keeps one process-wide pointer to the current program, through which the log target finds where
// to forward each call. The constructor sets it; Release and the destructor clear it. Both log
// entry points end in the virtual DoAddToLog, which a derived program overrides; the version here
// answers -1, which AddToLog reports as false.
std::atomic<TProgram*> TProgram::current_{nullptr};

namespace {

// What a TLogProgram forwards to: always the current program of the moment.
class CurrentProgramTarget final : public ILogProgramTarget {
public:
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                  const TArgs& args) override {
        // Read once into a local, so the null test and the call use the same pointer even if the
        // current program changes in between.
        TProgram* program = TProgram::Current();
        return program && program->AddToLog(group, type, format, args);
    }
    int32_t AddToLogWide(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                         const TArgs& args) override {
        TProgram* program = TProgram::Current();
        return program ? program->AddToLogWide(group, type, format, args) : -1;
    }
    void ShowLog() override {
        // The cast gives null both without a current program and for one that has no hub; either
        // way the request is dropped quietly.
        if (auto* program = dynamic_cast<TProgramLog*>(TProgram::Current()))
            if (auto hub = program->Hub()) hub->Show();
    }
};

// Holds no state and looks the program up on every call, so one object serves successive programs.
CurrentProgramTarget g_logProgramTarget;

}  // namespace

bool TLoggerObject::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                             const TArgs& args) {
    if (!OnAddToLog) return false;
    try {
        return OnAddToLog(group, type, format, args);
    } catch (...) {
        return false;
    }
}

std::u16string ProgramNameFromPath(const std::string& exePath) {
    std::string name = platform::ExtractFileName(exePath);
    // Only the last dot counts: "tool.v2.exe" gives "tool.v2", and a name without a dot stays
    // whole.
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return platform::FromAnsi(name);
}

TProgram::TProgram() {
    Console = IsSwitchPresent(swConsole);
    Debug = IsSwitchPresent(swDebug);
    Silent = IsSwitchPresent(swSilent);
    ShowSplash = !IsSwitchPresent(swNoSplash);
    Teach = IsSwitchPresent(swTeach);
    ProgramName = ProgramNameFromPath(platform::ExePath());
    StartTime = platform::NowDateTimeNumber();
    SetLogProgramTarget(&g_logProgramTarget);
    // Stored last, so a thread that finds the program through Current() sees the fields above
    // already filled.
    current_.store(this);
}

TProgram::~TProgram() {
    // A program destroyed without Release must not stay current.
    TProgram* self = this;
    // Clears the pointer only if it still names this object; a program constructed later stays
    // current. The exchange writes the value it found into `self` on a mismatch, hence the local
    // copy.
    current_.compare_exchange_strong(self, nullptr);
}

bool TProgram::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) {
    return DoAddToLog(group, type, platform::FromAnsi(format), args) >= 0;
}

bool TProgram::Verify() { return true; }
void TProgram::Update() {}
int32_t TProgram::DoAddToLog(TLogGroupMessage, TLogTypeMessage, const std::u16string&, const TArgs&) { return -1; }
WordBool TProgram::DoCommand(const std::u16string&) { return WordFalse; }
WordBool TProgram::PreInit() { return WordTrue; }
WordBool TProgram::DoInit() { return WordTrue; }
WordBool TProgram::PreDone(WordBool) { return WordTrue; }
WordBool TProgram::DoDone(WordBool) { return WordTrue; }
WordBool TProgram::Execute() { return WordTrue; }
// Unconditional, unlike the destructor: with A and then B constructed, releasing A leaves no
// current program although B still exists.
void TProgram::Release() { current_.store(nullptr); }

int32_t TProgram::AddToLogWide(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                               const TArgs& args) {
    return DoAddToLog(group, type, format, args);
}

WordBool TProgram::Init() {
    bool ok = true;
    // Two separate tests instead of one &&, which would skip DoInit once PreInit reports false.
    if (!PreInit()) ok = false;
    if (!DoInit()) ok = false;
    return ToWordBool(ok);
}

WordBool TProgram::Done() {
    bool ok = true;
    if (!PreDone(WordFalse)) ok = false;
    if (!DoDone(WordFalse)) ok = false;
    return ToWordBool(ok);
}

TProgram* TProgram::Current() { return current_.load(); }
