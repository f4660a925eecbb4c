// The controller library binding against the simulated library and its variants.
#include <gtest/gtest.h>

#include <algorithm>

#include "webots/Nord_WeBot_Controller_Library.h"
#include "webots_support.h"

using namespace webotstest;
using testsupport::U16;
using testsupport::U8;

namespace {

// The controller's exported names in binding order, as the library's users know them.
const char* const kNames[44] = {
    "robot_die", "robot_init", "robot_init_demo", "robot_live", "robot_live_demo", "robot_run",
    "robot_keyboard_disable", "robot_keyboard_enable", "robot_keyboard_get_key", "robot_mutex_delete",
    "robot_mutex_lock", "robot_mutex_unlock", "camera_disable", "camera_enable", "camera_get_far",
    "camera_get_fov", "camera_get_height", "camera_get_image", "camera_get_near", "camera_get_type",
    "camera_get_width", "camera_image_get_red", "camera_image_get_green", "camera_image_get_blue",
    "camera_image_get_gray", "camera_save_image", "camera_set_fov", "custom_robot_move",
    "custom_robot_set_abs_force_and_torque", "custom_robot_set_rel_force_and_torque",
    "differential_wheels_disable_encoders", "differential_wheels_enable_encoders",
    "differential_wheels_get_left_encoders", "differential_wheels_get_right_encoders",
    "differential_wheels_set_encoders", "differential_wheels_set_speed", "distance_sensor_disable",
    "distance_sensor_enable", "distance_sensor_get_value", "emitter_get_buffer", "emitter_get_buffer_size",
    "emitter_get_chanel", "emitter_send", "emitter_set_chanel"};

// Builds the exact lookup log: one line for each name in kNames order, an error for those in
// missing and an information line for the rest. The path must be spelled as it was given to the
// library, since whole texts are compared.
std::vector<LogLine> LookupLines(const std::string& path, const std::vector<std::string>& missing) {
    std::vector<LogLine> out;
    for (const char* name : kNames) {
        if (std::find(missing.begin(), missing.end(), name) != missing.end())
            out.push_back({lgGeneral, ltError,
                           std::string("Адрес процедуры \"") + name + "\" не получен. Модуль \"" + path + "\""});
        else
            out.push_back({lgGeneral, ltInformation,
                           std::string("Адрес процедуры \"") + name + "\" из модуля \"" + path + "\" получен"});
    }
    return out;
}

// The two lines of a first successful load, which come before the lookup lines. A repeated
// Initialize logs a different second line, so that test writes its own.
std::vector<LogLine> StartLines(const std::string& path) {
    return {{lgGeneral, ltInformation,
             "Инициализация библиотеки \"" + path + "\" <TWeBotControllerLibrary.Initialize>"},
            {lgGeneral, ltInformation, "Инициализировано <TWeBotControllerLibrary.Initialize>"}};
}

}  // namespace

TEST(Binding, TableHoldsTheNamesInOrderWithTheFirstSixRequired) {
    ASSERT_EQ(TWeBotControllerLibrary::EntryPointCount, 44);
    for (int i = 0; i < 44; ++i) {
        const auto& e = TWeBotControllerLibrary::EntryPoints[i];
        EXPECT_EQ(U8(e.Name), kNames[i]);
        // Indexes 0 to 5, robot_die to robot_run, are required; from robot_keyboard_disable on, a
        // name may be absent.
        EXPECT_EQ(e.Required, i < 6) << kNames[i];
    }
    TWeBotControllerLibrary lib(nullptr);
    EXPECT_EQ(lib.FileName(), DefaultControllerLibraryName);
    EXPECT_EQ(lib.ClassName(), u"TWeBotControllerLibrary");
}

TEST(Binding, BindsEachVariantAndLogsEveryName) {
    // The result depends on which name is missing, not on how many: robot_die alone fails the
    // binding, while two optional names, the first optional one and the last in the table, do not.
    struct Case {
        std::string variant;
        bool result;
        std::vector<std::string> missing;
    } cases[] = {
        {"", true, {}},
        {"_nodie", false, {"robot_die"}},
        {"_noopt", true, {"robot_keyboard_disable", "emitter_set_chanel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("libController" + c.variant);
        const std::string path = ControllerPath(c.variant);
        LogRecorder log;
        auto lib = std::make_unique<TWeBotControllerLibrary>(log.Wide());
        lib->SetFileName(U16(path));
        TNordLibrary& base = *lib;  // the override runs through the loader's slot
        EXPECT_EQ(bool(base.Initialize()), c.result);
        EXPECT_NE(lib->Handle(), platform::InvalidLibrary) << "stays loaded whatever the result";

        std::vector<LogLine> expected = StartLines(path);
        for (auto& l : LookupLines(path, c.missing)) expected.push_back(l);
        EXPECT_EQ(log.Lines(), expected);
        const auto info = std::count_if(expected.begin(), expected.end(),
                                        [](const LogLine& l) { return l.type == ltInformation; });
        // Two start lines and 44 lookups make 46 information lines, and each missing name turns
        // one into an error: 45 for _nodie and 44 for _noopt.
        EXPECT_EQ(info, 1 + 45 - static_cast<long>(c.missing.size()));

        // Asking the same handle again by name shows that each table row is tied to the right
        // field. Two swapped fields would pass the log check but fail here. For a missing name
        // both sides are null.
        void* h = reinterpret_cast<void*>(lib->Handle());
        for (int i = 0; i < 44; ++i) {
            void* field = lib.get()->*TWeBotControllerLibrary::EntryPoints[i].Field;
            EXPECT_EQ(field, ::dlsym(h, kNames[i])) << kNames[i];
        }
        lib->Release();
    }
}

TEST(Binding, SecondInitializeLooksEveryNameUpAgain) {
    const std::string path = ControllerPath();
    LogRecorder log;
    TWeBotControllerLibrary lib(log.Wide());
    lib.SetFileName(U16(path));
    ASSERT_TRUE(lib.Initialize());
    // Drops the lines of the first round, so only what the second call logs is compared.
    log.Clear();
    EXPECT_TRUE(lib.Initialize());
    std::vector<LogLine> expected = {
        {lgGeneral, ltInformation, "Инициализация библиотеки \"" + path + "\" <TWeBotControllerLibrary.Initialize>"},
        {lgGeneral, ltInformation, "Уже инициализировано <TWeBotControllerLibrary.Initialize>"}};
    // Being already initialized skips the load but not the lookups: all 44 names are logged again.
    for (auto& l : LookupLines(path, {})) expected.push_back(l);
    EXPECT_EQ(log.Lines(), expected);
    lib.Release();
}

TEST(Binding, MissingLibraryResolvesNothing) {
    LogRecorder log;
    TWeBotControllerLibrary lib(log.Wide());
    lib.SetFileName(u"/nonexistent/libController.so");
    EXPECT_FALSE(lib.Initialize());
    // Two lines are the whole log: a failed load ends before the lookups, so there is no error for
    // each name. The error number is taken from the platform constant because it is part of the
    // text.
    const std::vector<std::string> expected = {
        "Инициализация библиотеки \"/nonexistent/libController.so\" <TWeBotControllerLibrary.Initialize>",
        "Ошибка при инициализации. Не правильное значение Handle=0 Error=" + std::to_string(platform::ErrorModuleNotFound) +
            " <TWeBotControllerLibrary.Initialize>"};
    EXPECT_EQ(log.Texts(), expected);
    // Callers can therefore test a field for null after a failed load, for required and optional
    // names alike.
    for (const auto& e : TWeBotControllerLibrary::EntryPoints) EXPECT_EQ(lib.*e.Field, nullptr);
    lib.Release();
}
