// The program object and TLoggerObject.
#include "shell/unProgram.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "shell/unStartup.h"

// Keeps the program object's shared base: the switches read at construction, the start and finish
// sequences, and the pointer to the current program. Init and Done drive overridable steps whose
// defaults succeed and do nothing, while both logging entry points end in DoAddToLog, which
// refuses until a subclass overrides it. The pointer is atomic, so Current can be read from other
// threads.
std::atomic<TProgram*> TProgram::current_{nullptr};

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
    // Only the last extension goes: "tool.v2.bin" becomes "tool.v2". A name without a dot stays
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
    // Stored after the fields above are set, but a derived class's constructor has yet to run. A
    // newer program replaces the earlier one here.
    current_.store(this);
}

TProgram::~TProgram() {
    // A program destroyed without Release must not stay current.
    TProgram* self = this;
    // Clears the pointer only if it still names this object, so a newer program stays current. A
    // failed exchange overwrites its first argument, hence the local copy.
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
void TProgram::Release() { current_.store(nullptr); }

int32_t TProgram::AddToLogWide(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                               const TArgs& args) {
    return DoAddToLog(group, type, format, args);
}

// DoInit runs even after PreInit reports failure; either failure makes the result false. An
// exception skips what remains.
WordBool TProgram::Init() {
    bool ok = true;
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
