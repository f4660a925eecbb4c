// TLogProgram: the log document that hands every message to the current program object.
#pragma once
#include "logging/unLogGlobals.h"

// The current program, as a TLogProgram reaches it. The program layer, which logging does not
// know, installs its one target when it makes its first program object; until then every
// forward finds no program.
class ILogProgramTarget {
public:
    // The current program's AddToLog; false with no program.
    virtual bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                          const TArgs& args) = 0;
    // The current program's AddToLogWide; -1 with no program.
    virtual int32_t AddToLogWide(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                 const TArgs& args) = 0;
    // Shows the current program's hub, when it is a logging program that has one.
    virtual void ShowLog() = 0;

protected:
    ~ILogProgramTarget() = default;
};
// The target lives for the whole process.
void SetLogProgramTarget(ILogProgramTarget* target);

// Meant for hubs other than the program's own: there each message would come straight back. A
// message (or Show) that comes back round to a TLogProgram on the same thread is refused.
class TLogProgram : public TLogDocument {
public:
    TLogProgram();

    // The current program's AddToLog; false with no program or when it raises.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // The current program's AddToLogWide; -1 with no program or when it raises.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // Shows the current program's hub, when it is a logging program that has one.
    void Show() override;
};
