// The robot and its device objects.
#include "webots/Nord_WeBot_Robot.h"

#include <exception>
#include <string>

#include "platform/codepage.h"
#include "base/unResources.h"

namespace {

// Creates and drops the robot's two device objects and passes the program's callbacks to entry
// points held by the controller library. Library stores those addresses untyped, and each is cast
// to its calling shape just before the call, so the library has to be initialised before Live or
// Run can reach anything. Init and Release touch only the devices, which Live and Run do not use.
constexpr std::u16string_view kLiveCall = u"Вызываем функцию robot_live <%s.%s>";
constexpr std::u16string_view kLiveError = u"Ошибка выхова процедуры robot_live %s <%s.%s>.";
// Stand in for the error text when there was no error to quote.
constexpr std::u16string_view kNoEntryPoint = u"точка входа не найдена";
constexpr std::u16string_view kUnknownError = u"неизвестная ошибка";
constexpr std::string_view kLiveWord = "Live";

}  // namespace

bool TWeBotRobot::Init() {
    const std::string cls(ClassName());
    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(LoadResString(resObjectInitializing)), LogArgs(cls));
    // A second Init replaces both devices and destroys the earlier pair. Library is passed on as
    // it is, even when null.
    Battery = std::make_unique<TWeBotRobotBattery>(Library);
    KeyBoard = std::make_unique<TWeBotRobotKeyBoard>(Library);
    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(LoadResString(resObjectInitialized)), LogArgs(cls));
    return true;
}

bool TWeBotRobot::Live(const TWeBotCallback& callback) {
    if (!Library) return false;
    const std::string cls(ClassName());
    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(kLiveCall), LogArgs(cls, kLiveWord));
    auto live = reinterpret_cast<TRobotLiveProc>(Library->robot_live);
    TVarRec error;
    // Cleared only after the call has returned normally, so a null entry point and both kinds of
    // exception end in the one error line below.
    bool failed = true;
    if (!live) {
        error = std::u16string(kNoEntryPoint);
    } else {
        try {
            live(callback.Proc, callback.Data);
            failed = false;
        } catch (const std::exception& e) {
            error = std::string(e.what());
        } catch (...) {
            error = std::u16string(kUnknownError);
        }
    }
    // Fills kLiveError in order: the reason, the class name, the word Live.
    if (failed) AddToLog(lgGeneral, ltError, platform::ToAnsi(kLiveError), TArgs{error, cls, std::string(kLiveWord)});
    return true;
}

bool TWeBotRobot::SetDie(const TWeBotCallback&) { return false; }

bool TWeBotRobot::Run(const TWeBotRunCallback& callback) {
    if (!Library) return false;
    // No handler here, unlike in Live: an exception leaving robot_run goes on to the caller.
    if (auto run = reinterpret_cast<TRobotRunProc>(Library->robot_run)) run(callback.Proc, callback.Data);
    return true;
}

void TWeBotRobot::Release() {
    Battery.reset();
    KeyBoard.reset();
}
