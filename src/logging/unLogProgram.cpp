// The log document that forwards to the current program object.
#include "logging/unLogProgram.h"

#include "shell/unProgram.h"
#include "shell/unProgramLog.h"

TLogProgram::TLogProgram() : TLogDocument(lProgram, std::u16string(), nullptr) {}

bool TLogProgram::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                           const TArgs& args) {
    try {
        TProgram* program = TProgram::Current();
        return program && program->AddToLog(group, type, format, args);
    } catch (...) {
        return false;
    }
}

int32_t TLogProgram::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                               const TArgs& args) {
    try {
        TProgram* program = TProgram::Current();
        return program ? program->AddToLogWide(group, type, format, args) : -1;
    } catch (...) {
        return -1;
    }
}

void TLogProgram::Show() {
    try {
        if (auto* program = dynamic_cast<TProgramLog*>(TProgram::Current()))
            if (auto hub = program->Hub()) hub->Show();
    } catch (...) {
    }
    TLogDocument::Show();
}
