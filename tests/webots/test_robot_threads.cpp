// The robot handing its callbacks to the simulated library, and the library's thread ending with
// the binding's finalisation.
#include <gtest/gtest.h>

#include "webots/Nord_WeBot_Robot.h"
#include "webots_support.h"

using namespace webotstest;
using testsupport::U16;

// Takes a robot through its whole life against the simulated controller: load, Init, Live, SetDie,
// Run, then release and unload. The callbacks arrive on the library's thread and are stored in
// CallbackRecorder, where the test thread waits for them. The robot is released before the library
// it points to, and the run events are counted after Finalize, so that a callback arriving later
// shows up as a difference.
TEST(RobotThreads, LiveAndRunStartTheCallbacksAndFinalizeEndsThem) {
    // The environment is set before the library is loaded. The step of 5 ms comes back as the ms
    // argument of the run events checked at the end.
    ControllerEnv env(5, 0, true);
    CallbackRecorder& rec = CallbackRecorder::Instance();
    rec.Reset();
    // Only the address matters: it is passed as user data and must come back unchanged in each
    // event.
    int program = 0;

    LogRecorder libLog, robotLog;
    const std::string path = ControllerPath();
    auto lib = std::make_unique<TWeBotControllerLibrary>(libLog.Wide());
    lib->SetFileName(U16(path));
    ASSERT_TRUE(lib->Initialize());
    auto robot = std::make_unique<TWeBotRobot>(lib.get());
    robot->OnAddToLog = robotLog.Narrow();
    ASSERT_TRUE(robot->Init());
    EXPECT_TRUE(robot->Live({&CallbackRecorder::Init, &program}));
    // The init callback arrives only after Run, as the first event on the library's thread.
    EXPECT_EQ(rec.Count('i'), 0u) << "robot_live only keeps the callback";
    EXPECT_FALSE(robot->SetDie({&CallbackRecorder::Die, &program}));
    EXPECT_TRUE(robot->Run({&CallbackRecorder::Run, &program}));
    ASSERT_TRUE(rec.WaitFor('r', 3));

    const std::vector<LogLine> robotLines = {
        {lgGeneral, ltInformation, "Инициализация обекта \"TWeBotRobot\""},
        {lgGeneral, ltInformation, "Объект \"TWeBotRobot\" инициализирован"},
        {lgGeneral, ltInformation, "Вызываем функцию robot_live <TWeBotRobot.Live>"}};
    EXPECT_EQ(robotLog.Lines(), robotLines) << "Run writes nothing";

    robot->Release();
    robot.reset();
    libLog.Clear();
    const auto handle = static_cast<int64_t>(lib->Handle());
    lib->Finalize();
    // Taken after Finalize has returned, so this number must be final.
    const size_t runs = rec.Count('r');
    lib->Release();
    lib.reset();
    EXPECT_TRUE(ThreadGone(rec.Events().front().tid)) << "the unloading ends the library's thread";
    EXPECT_FALSE(IsLoaded(path));

    const std::vector<std::string> finalLines = {"Финализация библиотеки Handle=" + std::to_string(handle),
                                                 "Финализировано", "Финализация библиотеки Handle=0",
                                                 "Уже финализировано"};
    EXPECT_EQ(libLog.Texts(), finalLines);

    // 20 ms is room for four steps of 5 ms, so a thread still alive would add events.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto events = rec.Events();
    // The one extra event is the single init in front of the runs.
    EXPECT_EQ(events.size(), runs + 1) << "nothing after the unloading";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, 'i');
    EXPECT_NE(events.front().thread, std::this_thread::get_id());
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, 'r');
        EXPECT_EQ(events[i].ms, 5);
        EXPECT_EQ(events[i].thread, events.front().thread);
    }
    for (const auto& e : events) EXPECT_EQ(e.data, &program);
}
