// The robot: log lines, and its calls into the library where no library thread is started.
#include <gtest/gtest.h>

#include "webots/Nord_WeBot_Robot.h"
#include "webots_support.h"

using namespace webotstest;
using testsupport::U16;

namespace {

// Checks TWeBotRobot without a running controller thread: making and releasing its devices, and
// its calls when there is no library object, when loading failed, and when robot_live raises an
// error. The returned bool and the log lines are checked apart because they can differ: a Live
// that fails in the library is logged as an error and still returns true. The robot writes through
// OnAddToLog, which is empty until a test sets it.
const LogLine kLiveCall = {lgGeneral, ltInformation, "Вызываем функцию robot_live <TWeBotRobot.Live>"};

LogLine LiveError(const std::string& why) {
    return {lgGeneral, ltError, "Ошибка выхова процедуры robot_live " + why + " <TWeBotRobot.Live>."};
}

}  // namespace

TEST(Robot, InitCreatesTheDevicesBetweenTwoLines) {
    LogRecorder log;
    TWeBotControllerLibrary lib(nullptr);
    TWeBotRobot robot(&lib);
    EXPECT_FALSE(robot.OnAddToLog);
    robot.OnAddToLog = log.Narrow();
    EXPECT_TRUE(robot.Init());
    const std::vector<LogLine> expected = {
        {lgGeneral, ltInformation, "Инициализация обекта \"TWeBotRobot\""},
        {lgGeneral, ltInformation, "Объект \"TWeBotRobot\" инициализирован"}};
    EXPECT_EQ(log.Lines(), expected);
    ASSERT_TRUE(robot.Battery && robot.KeyBoard);
    EXPECT_EQ(robot.Battery->Library, &lib);
    EXPECT_EQ(robot.KeyBoard->Library, &lib);
    // The robot's own callback is set by now, but Init does not pass it on to the devices.
    EXPECT_FALSE(robot.Battery->OnAddToLog);
    robot.Release();
    EXPECT_FALSE(robot.Battery || robot.KeyBoard);
}

TEST(Robot, ReleaseWithoutInitHasNothingToRelease) {
    TWeBotRobot robot(nullptr);
    // The devices were never made, so Release has to cope with two empty pointers.
    robot.Release();
    EXPECT_FALSE(robot.Battery || robot.KeyBoard);
}

TEST(Robot, WithoutLibraryNothingIsCalledOrLogged) {
    LogRecorder log;
    TWeBotRobot robot(nullptr);
    robot.OnAddToLog = log.Narrow();
    // The callback recorder is one object for the whole process; events of earlier tests would
    // spoil the check for none.
    CallbackRecorder::Instance().Reset();
    EXPECT_FALSE(robot.Live({&CallbackRecorder::Init, nullptr}));
    EXPECT_FALSE(robot.SetDie({&CallbackRecorder::Die, nullptr}));
    EXPECT_FALSE(robot.Run({&CallbackRecorder::Run, nullptr}));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(CallbackRecorder::Instance().Events().empty());
}

TEST(Robot, UnloadedLibraryGivesTheLiveErrorAndASilentRun) {
    LogRecorder log;
    TWeBotControllerLibrary lib(nullptr);
    lib.SetFileName(u"/nonexistent/libController.so");
    EXPECT_FALSE(lib.Initialize());
    TWeBotRobot robot(&lib);
    robot.OnAddToLog = log.Narrow();
    // With a library object present, Live and Run return true although no entry point was found;
    // SetDie returns false. Of the three, Live alone writes to the log.
    EXPECT_TRUE(robot.Live({&CallbackRecorder::Init, nullptr}));
    EXPECT_TRUE(robot.Run({&CallbackRecorder::Run, nullptr}));
    EXPECT_FALSE(robot.SetDie({&CallbackRecorder::Die, nullptr}));
    const std::vector<LogLine> expected = {kLiveCall, LiveError("точка входа не найдена")};
    EXPECT_EQ(log.Lines(), expected);
    lib.Release();
}

TEST(Robot, ErrorRaisedInRobotLiveIsLoggedWithItsMessage) {
    LogRecorder log;
    TWeBotControllerLibrary lib(nullptr);
    // This variant loads normally and fails inside robot_live, so the logged reason is the error's
    // own message and not the one for a missing entry point.
    lib.SetFileName(U16(ControllerPath("_throw")));
    ASSERT_TRUE(lib.Initialize());
    TWeBotRobot robot(&lib);
    robot.OnAddToLog = log.Narrow();
    EXPECT_TRUE(robot.Live({&CallbackRecorder::Init, nullptr}));
    const std::vector<LogLine> expected = {kLiveCall, LiveError("simulated controller refuses to live")};
    EXPECT_EQ(log.Lines(), expected);
    // The robot stays usable.
    EXPECT_TRUE(robot.Init());
    // The robot goes first, because it keeps the plain pointer to the library that it was given.
    robot.Release();
    lib.Release();
}
