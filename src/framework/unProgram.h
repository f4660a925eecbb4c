// The program object: switches, name, start time, the current program, the life-cycle hooks and
// the two log entry points; and TLoggerObject, the base of objects that report to an owner.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/unGlobals.h"
#include "base/unOwnership.h"

class TLoggerObject {
public:
    TLoggerObject() = default;
    TLoggerObject(const TLoggerObject&) = delete;
    TLoggerObject& operator=(const TLoggerObject&) = delete;
    virtual ~TLoggerObject() = default;

    TAddToLog OnAddToLog;

    // slot 0: the owner's event; false without one or when it raises.
    virtual bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);
};

class TProgram : public TLoggerObject {
public:
    // Construction reads the switches, the program name and the start time and makes this the
    // current program.
    TProgram();
    ~TProgram() override;

    std::u16string ProgramName;
    int32_t LogID = 0;
    bool Console = false;
    bool Debug = false;
    bool Silent = false;
    bool ShowSplash = true;
    bool Teach = false;
    double StartTime = 0;

    // slot 0
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // slot 1
    virtual bool Verify();
    // slot 2
    virtual void Update();
    // slot 3
    virtual int32_t DoAddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);
    // slot 4
    virtual WordBool DoCommand(const std::u16string& command);
    // slot 5
    virtual WordBool PreInit();
    // slot 6
    virtual WordBool DoInit();
    // slot 7
    virtual WordBool PreDone(WordBool flag);
    // slot 8
    virtual WordBool DoDone(WordBool flag);
    // slot 9
    virtual WordBool Execute();
    // slot 10 is the constructor.
    // slot 11: clears the current program. The owner destroys the object right after (see
    // ReleaseOwned); nothing else may use it then.
    virtual void Release();
    // slot 12
    virtual int32_t AddToLogWide(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);

    // Both hooks always run; true only when both report true.
    WordBool Init();
    WordBool Done();

    // The most recently constructed program, until any program is released.
    static TProgram* Current();

private:
    static std::atomic<TProgram*> current_;
};


// The executable's file name without folder and without its last extension.
std::u16string ProgramNameFromPath(const std::string& exePath);
