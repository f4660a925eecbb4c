// The log document that forwards to the current program object.
#include "logging/unLogProgram.h"

#include "shell/unProgram.h"
#include "shell/unProgramLog.h"

namespace {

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

TLogProgram::TLogProgram() : TLogDocument(lProgram, std::u16string(), nullptr) {}

bool TLogProgram::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                           const TArgs& args) {
    try {
        ForwardingScope scope;
        if (!scope.Entered()) return false;
        TProgram* program = TProgram::Current();
        return program && program->AddToLog(group, type, format, args);
    } catch (...) {
        return false;
    }
}

int32_t TLogProgram::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                               const TArgs& args) {
    try {
        ForwardingScope scope;
        if (!scope.Entered()) return -1;
        TProgram* program = TProgram::Current();
        return program ? program->AddToLogWide(group, type, format, args) : -1;
    } catch (...) {
        return -1;
    }
}

void TLogProgram::Show() {
    try {
        ForwardingScope scope;
        if (scope.Entered())
            if (auto* program = dynamic_cast<TProgramLog*>(TProgram::Current()))
                if (auto hub = program->Hub()) hub->Show();
    } catch (...) {
    }
    TLogDocument::Show();
}
