// TLogProgram: the log document that hands every message to the current program object.
#pragma once
#include "logging/unLogGlobals.h"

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
