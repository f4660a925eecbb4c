// The controller library binding.
#include "webots/Nord_WeBot_Controller_Library.h"

// ZE_CONTROLLER_FILE_NAME: the system's name of the library, set by the build.
const std::u16string_view DefaultControllerLibraryName = u"" ZE_CONTROLLER_FILE_NAME;

// Binds the functions of the controller library by name at run time. A table pairs each exported
// name with the field that receives its address and says whether the binding can do without it.
// Initialize lets the base class go first, then walks the table and looks up each name with
// GetProc. The constructor has already set the default file name by then.
#define ZE_ENTRY(name, required) {u## #name, required, &TWeBotControllerLibrary::name}

// ZE_ENTRY(robot_die, true) gives {u"robot_die", true, &TWeBotControllerLibrary::robot_die}, so
// renaming a field also changes the name looked up. The number of rows must equal EntryPointCount:
// more do not compile, and fewer leave rows with a null member pointer, through which Initialize
// would write.
const TWeBotControllerLibrary::TEntryPoint TWeBotControllerLibrary::EntryPoints[EntryPointCount] = {
    ZE_ENTRY(robot_die, true),
    ZE_ENTRY(robot_init, true),
    ZE_ENTRY(robot_init_demo, true),
    ZE_ENTRY(robot_live, true),
    ZE_ENTRY(robot_live_demo, true),
    ZE_ENTRY(robot_run, true),
    ZE_ENTRY(robot_keyboard_disable, false),
    ZE_ENTRY(robot_keyboard_enable, false),
    ZE_ENTRY(robot_keyboard_get_key, false),
    ZE_ENTRY(robot_mutex_delete, false),
    ZE_ENTRY(robot_mutex_lock, false),
    ZE_ENTRY(robot_mutex_unlock, false),
    ZE_ENTRY(camera_disable, false),
    ZE_ENTRY(camera_enable, false),
    ZE_ENTRY(camera_get_far, false),
    ZE_ENTRY(camera_get_fov, false),
    ZE_ENTRY(camera_get_height, false),
    ZE_ENTRY(camera_get_image, false),
    ZE_ENTRY(camera_get_near, false),
    ZE_ENTRY(camera_get_type, false),
    ZE_ENTRY(camera_get_width, false),
    ZE_ENTRY(camera_image_get_red, false),
    ZE_ENTRY(camera_image_get_green, false),
    ZE_ENTRY(camera_image_get_blue, false),
    ZE_ENTRY(camera_image_get_gray, false),
    ZE_ENTRY(camera_save_image, false),
    ZE_ENTRY(camera_set_fov, false),
    ZE_ENTRY(custom_robot_move, false),
    ZE_ENTRY(custom_robot_set_abs_force_and_torque, false),
    ZE_ENTRY(custom_robot_set_rel_force_and_torque, false),
    ZE_ENTRY(differential_wheels_disable_encoders, false),
    ZE_ENTRY(differential_wheels_enable_encoders, false),
    ZE_ENTRY(differential_wheels_get_left_encoders, false),
    ZE_ENTRY(differential_wheels_get_right_encoders, false),
    ZE_ENTRY(differential_wheels_set_encoders, false),
    ZE_ENTRY(differential_wheels_set_speed, false),
    ZE_ENTRY(distance_sensor_disable, false),
    ZE_ENTRY(distance_sensor_enable, false),
    ZE_ENTRY(distance_sensor_get_value, false),
    ZE_ENTRY(emitter_get_buffer, false),
    ZE_ENTRY(emitter_get_buffer_size, false),
    ZE_ENTRY(emitter_get_chanel, false),
    ZE_ENTRY(emitter_send, false),
    ZE_ENTRY(emitter_set_chanel, false),
};

#undef ZE_ENTRY

TWeBotControllerLibrary::TWeBotControllerLibrary(TAddToLogWide onAddToLog) : TNordLibrary(std::move(onAddToLog)) {
    SetFileName(std::u16string(DefaultControllerLibraryName));
}

std::u16string_view TWeBotControllerLibrary::ClassName() const { return u"TWeBotControllerLibrary"; }

WordBool TWeBotControllerLibrary::Initialize() {
    if (!TNordLibrary::Initialize()) return WordFalse;
    bool ok = true;
    for (const TEntryPoint& entry : EntryPoints) {
        void* address = GetProc(entry.Name);
        this->*entry.Field = address;
        // The loop goes on after a missing required entry, so every field is set anew and none
        // keeps an address from an earlier call. A missing optional entry does not change the
        // result but leaves its field null, which callers have to check before using it.
        if (entry.Required && !address) ok = false;
    }
    return ToWordBool(ok);
}
