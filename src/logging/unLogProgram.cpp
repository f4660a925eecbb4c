// The log document that forwards to the current program object.
#include "logging/unLogProgram.h"

#include <atomic>

namespace {

std::atomic<ILogProgramTarget*> g_target{nullptr};

// Set while this thread is inside a forwarding call. A hub holding a TLogProgram that is itself
// reached from the program (the program's own hub, or a ring of hubs) would send each message
// round without end; the second visit on the same thread is refused instead.
thread_local bool t_forwarding = false;

class ForwardingScope {
public:
    ForwardingScope() : entered_(!t_forwarding) { t_forwarding = true; }
    ~ForwardingScope() {
        if (entered_) t_forwarding = false;
    }
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

}  // namespace

void SetLogProgramTarget(ILogProgramTarget* target) { g_target.store(target); }

TLogProgram::TLogProgram() : TLogDocument(lProgram, std::u16string(), nullptr) {}

bool TLogProgram::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                           const TArgs& args) {
    try {
        ForwardingScope scope;
        if (!scope.Entered()) return false;
        ILogProgramTarget* target = g_target.load();
        return target && target->AddToLog(group, type, format, args);
    } catch (...) {
        return false;
    }
}

int32_t TLogProgram::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                               const TArgs& args) {
    try {
        ForwardingScope scope;
        if (!scope.Entered()) return -1;
        ILogProgramTarget* target = g_target.load();
        return target ? target->AddToLogWide(group, type, format, args) : -1;
    } catch (...) {
        return -1;
    }
}

void TLogProgram::Show() {
    try {
        ForwardingScope scope;
        if (scope.Entered())
            if (ILogProgramTarget* target = g_target.load()) target->ShowLog();
    } catch (...) {
    }
    TLogDocument::Show();
}
