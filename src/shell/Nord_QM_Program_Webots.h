// TQMProgramWebots: the robot-control program object, its process-wide singleton, and the
// callbacks it hands to the controller library.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/Nord_QM_Program.h"
#include "webots/Nord_WeBot_Controller_Library.h"
#include "webots/Nord_WeBot_Robot.h"
#include "webots/Nord_WeBot_World.h"

// Where the simulator's controller library is looked for when nobody names another: the
// simulator's install folder on Linux; on Windows the executable's folder, the first place the
// system's loader would search. Set per system by the build.
std::string DefaultControllerLibraryPath();
// The simulated controller library installed with the program, in platform::InstalledPartsDir().
std::string InstalledControllerLibraryPath();
// The switch and the environment variable that name the controller library.
inline constexpr const char* ControllerSwitchName = "CONTROLLER";
inline constexpr const char* ControllerEnvironmentName = "ZE_DADADI_CONTROLLER";

enum class TControllerSource { Switch, Environment, Default, Installed };
struct TControllerChoice {
    std::string Path;
    TControllerSource Source;
    bool operator==(const TControllerChoice&) const = default;
};

// The controller library to load, first of: the switch -CONTROLLER=<path>, the environment
// variable ZE_DADADI_CONTROLLER (both as given, whether the file exists or not: the user asked for
// it, and the load error tells them), the default path when `exists` finds a file there, the
// installed simulated library when `exists` finds that, else the default path (whose load error
// then says what is missing). Empty values count as not given. Where the simulated library is
// installed in the default's own place (on Windows, beside the executable), after the switch and
// the variable it is always the default.
TControllerChoice ChooseControllerLibrary(const std::string& switchValue, const std::string& environment,
                                          const std::function<bool(const std::string&)>& exists);
// The same from the command line, the environment and the file system.
TControllerChoice ChooseControllerLibrary();
// Its path.
std::string ControllerLibraryPath();

class TQMProgramWebots : public TQMProgram {
public:
    TQMProgramWebots();
    // A program destroyed without Done leaves its library loaded, as TNordLibrary does.
    ~TQMProgramWebots() override;

    std::unique_ptr<TWeBotControllerLibrary> ControllerLibrary;
    std::unique_ptr<TWeBotRobot> Robot;
    std::unique_ptr<TWeBotWorld> World;

    // slot 6: loads and binds the controller library (ChooseControllerLibrary), builds robot and
    // world, announces robot control and hands the callbacks to the library. True whatever became
    // of the library; when it could not be loaded, a line after the loader's error line (and on
    // standard error) says which path was tried, why it failed and how to name another.
    // The installed simulated library, when chosen, is announced before it is loaded.
    WordBool DoInit() override;
    // slot 8: releases the robot, the world and then the library (unloading it, which waits for
    // the library's thread), then closes the hub. Each reference is cleared even when its
    // release raises; the error then propagates and the parts after it stay.
    WordBool DoDone(WordBool flag) override;

    // What DoInit found wrong with the binding, in English on one line naming the library's path:
    // the library did not load, or entry points were not found. Empty when it loaded and all 44
    // bound. The self-test fails on it.
    const std::string& ControllerFault() const { return controllerFault_; }

private:
    std::string controllerFault_;
};

// The singleton. Get and Free belong to the program's owner (start-up, the self-test) and run on
// its thread; Peek may be called from any thread.
//
// Returns the singleton, first constructing and initialising it when there is none. It is
// reachable (by Peek and the callbacks) before its Init runs, and no lock is held during Init.
TQMProgramWebots* GetProgramWebots();
// The singleton or none; never creates one.
TQMProgramWebots* PeekProgramWebots();
// Finishes and releases the singleton, when there is one: Done (callbacks arriving meanwhile are
// still logged), then out of the callbacks' reach, then Release. The singleton is cleared also
// when Done or Release raises; the error then propagates. The owner's module finalisation calls
// it at the end of the process. Never call it from inside a callback: it waits for the library's
// thread.
void FreeProgramWebots();

// The callbacks handed to the controller library. They may arrive on any thread at any time, also
// during and after FreeProgramWebots; each logs one line (group lgNone, type ltNone) through the
// singleton, or nothing when there is none. The data value is not read.
extern "C" void ZE_STDCALL RobotInitCallback(void* data);
extern "C" void ZE_STDCALL RobotDieCallback(void* data);
// Logs "run ms=<ms>"; returns 0 in every case.
extern "C" int32_t ZE_STDCALL RobotRunCallback(void* data, int32_t ms);
