/* The simulated controller library: 44 C entry points driving a small differential-wheels robot. */
#ifndef ZE_CONTROLLER_H
#define ZE_CONTROLLER_H

#include <stdint.h>

/* The controller's calling convention: stdcall where the platform has one (32-bit x86 Windows),
   the platform's C convention everywhere else. */
#ifndef ZE_STDCALL
#if defined(_WIN32) && defined(__i386__)
#define ZE_STDCALL __attribute__((stdcall))
#elif defined(_WIN32) && defined(_M_IX86)
#define ZE_STDCALL __stdcall
#else
#define ZE_STDCALL
#endif
#endif

#if defined(_WIN32)
#define ZE_CONTROLLER_API __declspec(dllexport)
#else
#define ZE_CONTROLLER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called once on the simulation thread before its first step, and as the die callback. */
typedef void(ZE_STDCALL* ZeRobotCallback)(void* data);
/* Called on the simulation thread once per step with the step length in milliseconds. */
typedef int32_t(ZE_STDCALL* ZeRobotRunCallback)(void* data, int32_t ms);

/* Keeps the die callback; the simulation thread calls it once when its step count runs out. */
ZE_CONTROLLER_API void ZE_STDCALL robot_die(ZeRobotCallback callback, void* data);
/* Puts the robot back at its start pose with wheels, encoders, devices and mutex reset. */
ZE_CONTROLLER_API void ZE_STDCALL robot_init(void);
/* robot_init, then a demo wheel speed pair (100, 120 ticks/s) that drives the robot in a curve. */
ZE_CONTROLLER_API void ZE_STDCALL robot_init_demo(void);
/* Keeps the init callback with its data value; robot_run's thread calls it before the first step. */
ZE_CONTROLLER_API void ZE_STDCALL robot_live(ZeRobotCallback callback, void* data);
/* robot_init_demo, then robot_live. */
ZE_CONTROLLER_API void ZE_STDCALL robot_live_demo(ZeRobotCallback callback, void* data);
/* Starts the simulation thread (init callback, then callback once per step) and returns at once;
   does nothing while a simulation is still taking steps, or when called from its thread. */
ZE_CONTROLLER_API void ZE_STDCALL robot_run(ZeRobotRunCallback callback, void* data);

/* Stops sampling the keyboard. */
ZE_CONTROLLER_API void ZE_STDCALL robot_keyboard_disable(void);
/* Starts sampling the keyboard every ms milliseconds. */
ZE_CONTROLLER_API void ZE_STDCALL robot_keyboard_enable(int32_t ms);
/* The key pressed: always 0, the simulated keyboard has no key down. */
ZE_CONTROLLER_API int32_t ZE_STDCALL robot_keyboard_get_key(void);
/* Retires the robot's mutex: later lock calls fail, unlock calls do nothing. */
ZE_CONTROLLER_API void ZE_STDCALL robot_mutex_delete(void);
/* Waits for the robot's mutex and takes it; 1 when taken, 0 when the mutex was deleted. */
ZE_CONTROLLER_API int32_t ZE_STDCALL robot_mutex_lock(void);
/* Gives the robot's mutex back; no effect when it is not taken. */
ZE_CONTROLLER_API void ZE_STDCALL robot_mutex_unlock(void);

/* Stops the camera; camera_get_image returns null afterwards. */
ZE_CONTROLLER_API void ZE_STDCALL camera_disable(void);
/* Starts the camera with an update period of ms milliseconds. */
ZE_CONTROLLER_API void ZE_STDCALL camera_enable(int32_t ms);
/* Far clipping distance in metres (10). */
ZE_CONTROLLER_API double ZE_STDCALL camera_get_far(void);
/* Horizontal field of view in radians (0.785398 until changed). */
ZE_CONTROLLER_API double ZE_STDCALL camera_get_fov(void);
/* Image height in pixels (48). */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_get_height(void);
/* The current image, 4 bytes per pixel (blue, green, red, alpha), rows top to bottom; null while
   the camera is disabled. Valid until the next camera_get_image, camera_disable or unloading. */
ZE_CONTROLLER_API const unsigned char* ZE_STDCALL camera_get_image(void);
/* Near clipping distance in metres (0.01). */
ZE_CONTROLLER_API double ZE_STDCALL camera_get_near(void);
/* Camera kind: 'c', a colour camera. */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_get_type(void);
/* Image width in pixels (64). */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_get_width(void);
/* Red component of pixel (x, y) of an image of the given width; 0 outside the image row. */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_image_get_red(const unsigned char* image, int32_t width, int32_t x, int32_t y);
/* Green component of pixel (x, y). */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_image_get_green(const unsigned char* image, int32_t width, int32_t x, int32_t y);
/* Blue component of pixel (x, y). */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_image_get_blue(const unsigned char* image, int32_t width, int32_t x, int32_t y);
/* Mean of the three components of pixel (x, y). */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_image_get_gray(const unsigned char* image, int32_t width, int32_t x, int32_t y);
/* Writes the current image as a binary PPM file (quality ignored); 0 on success, -1 otherwise. */
ZE_CONTROLLER_API int32_t ZE_STDCALL camera_save_image(const char* filename, int32_t quality);
/* Sets the field of view, kept within (0, pi]. */
ZE_CONTROLLER_API void ZE_STDCALL camera_set_fov(double fov);

/* Places the robot at (x, y) metres facing heading radians (0: along +x). */
ZE_CONTROLLER_API void ZE_STDCALL custom_robot_move(double x, double y, double heading);
/* Stores a force and torque in world axes; this robot has no body for them to act on. */
ZE_CONTROLLER_API void ZE_STDCALL custom_robot_set_abs_force_and_torque(const double force[3], const double torque[3]);
/* Stores a force and torque in robot axes; this robot has no body for them to act on. */
ZE_CONTROLLER_API void ZE_STDCALL custom_robot_set_rel_force_and_torque(const double force[3], const double torque[3]);

/* Stops the wheel encoders; their values stay. */
ZE_CONTROLLER_API void ZE_STDCALL differential_wheels_disable_encoders(void);
/* Starts the wheel encoders: each step adds speed * step / 1000 ticks per wheel. */
ZE_CONTROLLER_API void ZE_STDCALL differential_wheels_enable_encoders(int32_t ms);
/* Left encoder in ticks (1 tick = 1 mm of wheel travel). */
ZE_CONTROLLER_API double ZE_STDCALL differential_wheels_get_left_encoders(void);
/* Right encoder in ticks. */
ZE_CONTROLLER_API double ZE_STDCALL differential_wheels_get_right_encoders(void);
/* Sets both encoder values. */
ZE_CONTROLLER_API void ZE_STDCALL differential_wheels_set_encoders(double left, double right);
/* Sets the wheel speeds in ticks per second, each kept within [-1000, 1000]. */
ZE_CONTROLLER_API void ZE_STDCALL differential_wheels_set_speed(double left, double right);

/* Stops the distance sensor; its value stays. */
ZE_CONTROLLER_API void ZE_STDCALL distance_sensor_disable(void);
/* Starts the distance sensor: each step measures the free distance ahead. */
ZE_CONTROLLER_API void ZE_STDCALL distance_sensor_enable(int32_t ms);
/* Metres from the robot to the arena wall straight ahead, at most 1 (0 before the first sample). */
ZE_CONTROLLER_API double ZE_STDCALL distance_sensor_get_value(void);

/* Copies the last packet sent into buffer (at most capacity bytes); returns the bytes copied. */
ZE_CONTROLLER_API int32_t ZE_STDCALL emitter_get_buffer(void* buffer, int32_t capacity);
/* Size in bytes of the last packet sent (0 before the first). */
ZE_CONTROLLER_API int32_t ZE_STDCALL emitter_get_buffer_size(void);
/* The emitter's channel (0 until set). */
ZE_CONTROLLER_API int32_t ZE_STDCALL emitter_get_chanel(void);
/* Sends a packet of 1 to 4096 bytes on the current channel; 1 when sent, 0 when refused. */
ZE_CONTROLLER_API int32_t ZE_STDCALL emitter_send(const void* data, int32_t size);
/* Sets the emitter's channel. */
ZE_CONTROLLER_API void ZE_STDCALL emitter_set_chanel(int32_t channel);

#ifdef __cplusplus
}
#endif

#endif
