// The world description.
#include "webots/Nord_WeBot_World.h"

#include "platform/codepage.h"
#include "base/unResources.h"

namespace {

// Builds the default world in memory, announces it and releases it. The constructor sets the plain
// values and creates both lists, so definitions and robots can be added at once, without waiting
// for Init, which only logs. After Release both list pointers are null and must not be followed.
constexpr std::u16string_view kAuthor = u"ZE_Dadadi team <ze_dadadi@example.org>";

std::unique_ptr<TWeBotDefPointLight> DefaultLight(std::u16string name) {
    auto light = std::make_unique<TWeBotDefPointLight>(std::move(name));
    // The other six of the eight values stay 0 from the member's initialiser.
    light->Values[0] = 0.1;
    light->Values[4] = 0.5;
    return light;
}

}  // namespace

int TWeBotDefList::Add(std::unique_ptr<TWeBotDef> def) {
    FItems.push_back(std::move(def));
    return Count() - 1;
}

int TWeBotRobotList::Add(TWeBotRobot* robot) {
    // Only the pointer is kept, with no check for null or duplicates, so the robot must outlive
    // its use through this list.
    FItems.push_back(robot);
    return Count() - 1;
}

TWeBotWorld::TWeBotWorld() {
    Info.Info.Title.clear();
    Info.Info.Author = std::u16string(kAuthor);
    Info.Number = 20;
    Info.Flag = WordTrue;
    // The first three numbers form an axis of length 1: their squares, about 0.482, 0.504 and
    // 0.014, add up to 1.
    Viewpoint = {0.694319, 0.709826, 0.118614, 5.35463, -0.534417, 0.852609, 0.644225};
    Color = {0.752941, 0.752941, 0.752941};
    Definitions = std::make_unique<TWeBotDefList>();
    // The order fixes the indices: LIGHT_WEST 0, LIGHT_EAST 1, FLOOR 2.
    Definitions->Add(DefaultLight(u"LIGHT_WEST"));
    Definitions->Add(DefaultLight(u"LIGHT_EAST"));
    Definitions->Add(std::make_unique<TWeBotShape>(u"FLOOR"));
    Robots = std::make_unique<TWeBotRobotList>();
}

bool TWeBotWorld::Init() {
    const std::string cls(ClassName());
    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(LoadResString(resObjectInitializing)), LogArgs(cls));
    AddToLog(lgGeneral, ltInformation, platform::ToAnsi(LoadResString(resObjectInitialized)), LogArgs(cls));
    return true;
}

void TWeBotWorld::Release() {
    Robots.reset();
    Definitions.reset();
}
