// TWeBotRobot with its device objects: hands the program's callbacks to the controller library.
#pragma once
#include <memory>
#include <string_view>

#include "base/unGlobals.h"
#include "framework/unProgram.h"
#include "webots/Nord_WeBot_Controller_Library.h"

// A callback as the robot hands it to the library: the routine and the data value passed back.
struct TWeBotCallback {
    TRobotCallbackProc Proc = nullptr;
    void* Data = nullptr;
};
struct TWeBotRunCallback {
    TRobotRunCallbackProc Proc = nullptr;
    void* Data = nullptr;
};

// Base of the robot's devices; the library is not owned.
class TWeBotObject : public TLoggerObject {
public:
    explicit TWeBotObject(TWeBotControllerLibrary* library) : Library(library) {}
    TWeBotControllerLibrary* Library;
};

class TWeBotRobotBattery : public TWeBotObject {
public:
    using TWeBotObject::TWeBotObject;
};

class TWeBotRobotKeyBoard : public TWeBotObject {
public:
    using TWeBotObject::TWeBotObject;
};

class TWeBotRobot : public TLoggerObject {
public:
    // Create: stores the library (which may be null); no devices, no event yet.
    explicit TWeBotRobot(TWeBotControllerLibrary* library) : Library(library) {}

    std::unique_ptr<TWeBotRobotBattery> Battery;
    WordBool Debug = WordFalse;  // the owner's flag; nothing here reads it
    std::unique_ptr<TWeBotRobotKeyBoard> KeyBoard;
    TWeBotControllerLibrary* Library;

    // The run-time class name written into the log lines.
    virtual std::string_view ClassName() const { return "TWeBotRobot"; }

    // Creates the devices between two log lines; true.
    bool Init();
    // Hands the init callback to robot_live. Logs the call, and an error line when the entry
    // point is missing or the call raises; true whenever a library is set.
    bool Live(const TWeBotCallback& callback);
    // The die callback is not handed over; false.
    bool SetDie(const TWeBotCallback& callback);
    // Hands the run callback to robot_run, silently; a missing entry point is skipped. True
    // whenever a library is set.
    bool Run(const TWeBotRunCallback& callback);
    // Releases the devices; the owner destroys the robot after. The library is left alone.
    void Release();
};
