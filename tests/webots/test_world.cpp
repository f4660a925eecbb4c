// The world description: defaults, announcement, release.
#include <gtest/gtest.h>

#include <cmath>

#include "webots/Nord_WeBot_Robot.h"
#include "webots/Nord_WeBot_World.h"
#include "webots_support.h"

using namespace webotstest;

// Follows a TWeBotWorld from construction to release: the definitions and values it starts with,
// the lines Init writes, and the fate of the robots added to it. The definitions exist as soon as
// the world is constructed; Init announces the world and leaves their number alone. Robots are
// held as plain pointers and stay with their owner.
TEST(World, NewWorldHoldsTheDefaults) {
    TWeBotWorld world;
    ASSERT_EQ(world.Definitions->Count(), 3);
    const char16_t* names[] = {u"LIGHT_WEST", u"LIGHT_EAST", u"FLOOR"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(world.Definitions->Items(i)->Name, names[i]);
    for (int i = 0; i < 2; ++i) {
        // A cast that fails gives null, so this checks the real type behind the list's item. Both
        // lights share the same values.
        auto* light = dynamic_cast<TWeBotDefPointLight*>(world.Definitions->Items(i));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->Values, (std::array<double, 8>{0.1, 0, 0, 0, 0.5, 0, 0, 0}));
    }
    EXPECT_NE(dynamic_cast<TWeBotShape*>(world.Definitions->Items(2)), nullptr);
    EXPECT_EQ(world.Robots->Count(), 0);

    EXPECT_EQ(world.Color, (std::array<double, 3>{0.752941, 0.752941, 0.752941}));
    // The stored number is 192/255 = 0.7529411... rounded to six digits, hence the tolerance.
    EXPECT_NEAR(world.Color[0], 192.0 / 255, 1e-6);
    EXPECT_EQ(world.Viewpoint,
              (std::array<double, 7>{0.694319, 0.709826, 0.118614, 5.35463, -0.534417, 0.852609, 0.644225}));
    const auto& v = world.Viewpoint;
    // The first three numbers form an axis of length 1: their squares add up to about 1.000001,
    // within the rounding of six digits.
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-6);

    EXPECT_TRUE(world.Info.Info.Title.empty());
    EXPECT_FALSE(world.Info.Info.Author.empty());
    EXPECT_EQ(world.Info.Number, 20);
    EXPECT_EQ(world.Info.Flag, WordTrue);
    EXPECT_FALSE(world.OnAddToLog);
}

TEST(World, InitAnnouncesTheWorld) {
    LogRecorder log;
    TWeBotWorld world;
    world.OnAddToLog = log.Narrow();
    EXPECT_TRUE(world.Init());
    const std::vector<LogLine> expected = {
        {lgGeneral, ltInformation, "Инициализация обекта \"TWeBotWorld\""},
        {lgGeneral, ltInformation, "Объект \"TWeBotWorld\" инициализирован"}};
    EXPECT_EQ(log.Lines(), expected);
    // Init must not add the definitions a second time.
    EXPECT_EQ(world.Definitions->Count(), 3);
}

TEST(World, ReleaseLeavesItsRobotsAlone) {
    LogRecorder log;
    TWeBotRobot robot(nullptr);
    robot.OnAddToLog = log.Narrow();
    auto world = std::make_unique<TWeBotWorld>();
    EXPECT_EQ(world->Robots->Add(&robot), 0);
    EXPECT_EQ(world->Robots->Items(0), &robot);
    // The robot is a local variable, so a world that deleted its robots would break here.
    world->Release();
    world.reset();
    // Still whole: it can be used and then released by its owner.
    EXPECT_TRUE(robot.Init());
    // Both lines come from the robot's Init; the world's release made the robot write nothing.
    EXPECT_EQ(log.Lines().size(), 2u);
    robot.Release();
}
