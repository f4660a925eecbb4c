// TWeBotControllerLibrary: the Webots controller library with its 44 bound entry points, and the
// calling shape of the two the program calls and of the callbacks it hands over.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "webots/unLibrary.h"

// The controller's calling convention: the build sets ZE_STDCALL where the system has one of its
// own (stdcall on 32-bit x86 Windows); everywhere else it is the system's C convention.
#ifndef ZE_STDCALL
#define ZE_STDCALL
#endif

extern "C" {
// The initialisation (and die) callback: the data value handed over with it.
typedef void(ZE_STDCALL* TRobotCallbackProc)(void* data);
// The run callback: the data value, then the time step in milliseconds; returns 0.
typedef int32_t(ZE_STDCALL* TRobotRunCallbackProc)(void* data, int32_t ms);
// robot_live: the init callback and its data value; the result is not read.
typedef void(ZE_STDCALL* TRobotLiveProc)(TRobotCallbackProc callback, void* data);
// robot_run: the run callback and its data value; may return before the simulation ends.
typedef void(ZE_STDCALL* TRobotRunProc)(TRobotRunCallbackProc callback, void* data);
}

// The library's file name, found by the system's library search; the build's for the system.
extern const std::u16string_view DefaultControllerLibraryName;

class TWeBotControllerLibrary : public TNordLibrary {
public:
    // Create: the file name is the default one.
    explicit TWeBotControllerLibrary(TAddToLogWide onAddToLog);

    // slot 2: loads the library, then looks up and logs every entry point, in table order; true
    // when loaded with the first six found. A false result leaves the library loaded.
    WordBool Initialize() override;
    std::u16string_view ClassName() const override;

    // One address per entry point, in table order; null until found. Stale after Finalize.
    void* robot_die = nullptr;
    void* robot_init = nullptr;
    void* robot_init_demo = nullptr;
    void* robot_live = nullptr;
    void* robot_live_demo = nullptr;
    void* robot_run = nullptr;
    void* robot_keyboard_disable = nullptr;
    void* robot_keyboard_enable = nullptr;
    void* robot_keyboard_get_key = nullptr;
    void* robot_mutex_delete = nullptr;
    void* robot_mutex_lock = nullptr;
    void* robot_mutex_unlock = nullptr;
    void* camera_disable = nullptr;
    void* camera_enable = nullptr;
    void* camera_get_far = nullptr;
    void* camera_get_fov = nullptr;
    void* camera_get_height = nullptr;
    void* camera_get_image = nullptr;
    void* camera_get_near = nullptr;
    void* camera_get_type = nullptr;
    void* camera_get_width = nullptr;
    void* camera_image_get_red = nullptr;
    void* camera_image_get_green = nullptr;
    void* camera_image_get_blue = nullptr;
    void* camera_image_get_gray = nullptr;
    void* camera_save_image = nullptr;
    void* camera_set_fov = nullptr;
    void* custom_robot_move = nullptr;
    void* custom_robot_set_abs_force_and_torque = nullptr;
    void* custom_robot_set_rel_force_and_torque = nullptr;
    void* differential_wheels_disable_encoders = nullptr;
    void* differential_wheels_enable_encoders = nullptr;
    void* differential_wheels_get_left_encoders = nullptr;
    void* differential_wheels_get_right_encoders = nullptr;
    void* differential_wheels_set_encoders = nullptr;
    void* differential_wheels_set_speed = nullptr;
    void* distance_sensor_disable = nullptr;
    void* distance_sensor_enable = nullptr;
    void* distance_sensor_get_value = nullptr;
    void* emitter_get_buffer = nullptr;
    void* emitter_get_buffer_size = nullptr;
    void* emitter_get_chanel = nullptr;
    void* emitter_send = nullptr;
    void* emitter_set_chanel = nullptr;

    // The entry-point table in binding order.
    struct TEntryPoint {
        const char16_t* Name;
        bool Required;
        void* TWeBotControllerLibrary::*Field;
    };
    static constexpr int EntryPointCount = 44;
    static constexpr int RequiredCount = 6;
    static const TEntryPoint EntryPoints[EntryPointCount];
};
