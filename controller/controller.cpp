// The simulated controller library: a differential-wheels robot in a square arena, stepped on a
// thread of the library's own that calls the controller's callbacks.
//
// Variants built from this file (compile definitions):
//   ZE_CONTROLLER_NO_DIE       robot_die is not exported
//   ZE_CONTROLLER_NO_OPTIONAL  robot_keyboard_disable and emitter_set_chanel are not exported
//   ZE_CONTROLLER_THROW        robot_live throws a C++ exception
//   ZE_CONTROLLER_STORM        the thread makes 100,000 run calls as fast as it can, passing the
//                              call's sequence number (1, 2, ...) so a receiver can check order
#include "controller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Set when the library is detached because the process ends: the system has already ended every
// other thread then, and a thread of ours is not there to wait for.
std::atomic<bool> gProcessEnding{false};
#endif

constexpr int32_t kImageWidth = 64;
constexpr int32_t kImageHeight = 48;
constexpr double kMaxSpeed = 1000;        // ticks per second
constexpr double kTicksPerMetre = 1000;   // wheel travel
constexpr double kAxle = 0.05;            // metres between the wheels
constexpr double kArenaHalf = 1.0;        // the arena is the square [-1, 1] x [-1, 1]
constexpr double kSensorRange = 1.0;      // metres
constexpr double kDefaultFov = 0.785398;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxPacket = 4096;

// Everything the entry points read and the simulation thread advances.
struct RobotState {
    double x = 0, y = 0, heading = 0;
    double leftSpeed = 0, rightSpeed = 0;
    double leftEncoder = 0, rightEncoder = 0;
    bool encodersOn = false;
    bool sensorOn = false;
    double sensorValue = 0;
    bool keyboardOn = false;
    bool cameraOn = false;
    double fov = kDefaultFov;
    uint64_t steps = 0;
    double force[3] = {0, 0, 0};
    double torque[3] = {0, 0, 0};
    bool forceRelative = false;
    int32_t channel = 0;
    std::vector<unsigned char> packet;
};

double DistanceAhead(double x, double y, double heading) {
    const double c = std::cos(heading), s = std::sin(heading);
    double best = kSensorRange;
    if (std::fabs(c) > 1e-12) best = std::min(best, ((c > 0 ? kArenaHalf : -kArenaHalf) - x) / c);
    if (std::fabs(s) > 1e-12) best = std::min(best, ((s > 0 ? kArenaHalf : -kArenaHalf) - y) / s);
    return std::max(0.0, best);
}

// The controller's mutex: owner-agnostic, so an unlock from the wrong caller cannot break it.
class RobotMutex {
public:
    int32_t Lock() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return !taken_ || deleted_; });
        if (deleted_) return 0;
        taken_ = true;
        return 1;
    }
    void Unlock() {
        std::lock_guard<std::mutex> lk(m_);
        if (!taken_) return;
        taken_ = false;
        cv_.notify_one();
    }
    void Delete() {
        std::lock_guard<std::mutex> lk(m_);
        deleted_ = true;
        taken_ = false;
        cv_.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lk(m_);
        deleted_ = false;
        taken_ = false;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool taken_ = false;
    bool deleted_ = false;
};

struct RunConfig {
    int32_t stepMs = 32;
    int64_t steps = 0;  // 0: until stopped
    bool realtime = true;
};

// One environment setting: the whole decimal numbers it takes and what it falls back to.
struct Setting {
    const char* name;
    long long min, max;
    const char* takes;        // the values it takes, in words
    const char* fallback;     // the default, in words
};

constexpr Setting kStepMs{"ZE_CONTROLLER_STEP_MS", 1, 3600000, "a whole number from 1 to 3600000", "32"};
constexpr Setting kSteps{"ZE_CONTROLLER_STEPS", 0, std::numeric_limits<long long>::max(),
                         "a whole number, 0 or more", "0, until stopped"};
constexpr Setting kRealtime{"ZE_CONTROLLER_REALTIME", std::numeric_limits<long long>::min(),
                            std::numeric_limits<long long>::max(), "a whole number (0: as fast as it can go)",
                            "real time"};

// The bad values already reported, by setting: a controller restarted with the same environment
// says each of them once, not on every run.
struct ReportedValues {
    std::string stepMs, steps, realtime;
};

// True with `value` when `setting` holds a number it takes. Unset or empty means the default and
// says nothing; anything else is a mistake the user would otherwise never learn of (an endless run,
// a pace nobody asked for), so it goes to standard error, once while the value stays the same.
bool ReadSetting(const Setting& setting, std::string& reported, long long& value) {
    const char* text = std::getenv(setting.name);
    if (!text || !*text) {
        reported.clear();
        return false;
    }
    // strtoll alone would take leading blanks and give a clipped value for one out of range.
    const bool digitFirst = (*text >= '0' && *text <= '9') ||
                            ((*text == '-' || *text == '+') && text[1] >= '0' && text[1] <= '9');
    char* end = nullptr;
    errno = 0;
    const long long v = digitFirst ? std::strtoll(text, &end, 10) : 0;
    if (digitFirst && errno == 0 && *end == '\0' && v >= setting.min && v <= setting.max) {
        reported.clear();
        value = v;
        return true;
    }
    if (reported != text) {
        reported = text;
        std::fprintf(stderr, "libController: %s=\"%s\" is not %s; the default (%s) is used.\n", setting.name,
                     text, setting.takes, setting.fallback);
        std::fflush(stderr);
    }
    return false;
}

RunConfig ReadRunConfig(ReportedValues& reported) {
    RunConfig c;
    long long v = 0;
    if (ReadSetting(kStepMs, reported.stepMs, v)) c.stepMs = static_cast<int32_t>(v);
    if (ReadSetting(kSteps, reported.steps, v)) c.steps = v;
    if (ReadSetting(kRealtime, reported.realtime, v)) c.realtime = v != 0;
#ifdef ZE_CONTROLLER_STORM
    c.steps = 100000;
    c.realtime = false;
#endif
    return c;
}

class Controller {
public:
    Controller() {
        image_.resize(static_cast<size_t>(kImageWidth) * kImageHeight * 4);
    }
    // Runs when the library is unloaded (or at process exit): the thread must be gone before its
    // code is unmapped.
    ~Controller() { Stop(true); }

    std::mutex stateLock;
    RobotState state;
    RobotMutex mutex;

    void SetInit(ZeRobotCallback cb, void* data) {
        std::lock_guard<std::mutex> lk(control_);
        init_ = {cb, data};
    }
    void SetDie(ZeRobotCallback cb, void* data) {
        std::lock_guard<std::mutex> lk(control_);
        die_ = {cb, data};
    }

    void Run(ZeRobotRunCallback cb, void* data) {
        std::lock_guard<std::mutex> lk(control_);
        if (thread_.joinable()) {
            if (!finished_ || thread_.get_id() == std::this_thread::get_id()) return;
            // The previous simulation has taken its last step; at most its die callback is left.
            thread_.join();
        }
        stop_.store(false);
#ifdef _WIN32
        ::ResetEvent(stopped_);
        ::ResetEvent(loopOver_);
#endif
        finished_ = false;
        // Returns only once the thread runs code of ours. A thread starts under the system
        // loader's lock on Windows, and unloading holds that lock while it waits for this thread's
        // loop to be over: a thread still starting then could never get there.
        std::promise<void> started;
        std::future<void> running = started.get_future();
        thread_ = std::thread(&Controller::Loop, this, ReadRunConfig(reported_), init_, cb, data, &started);
        running.wait();
    }

    void Stop(bool unloading = false) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lk(control_);
            stop_.store(true);
#ifdef _WIN32
            unloading_ = unloading;
#endif
            wake_.notify_all();
#ifdef _WIN32
            ::SetEvent(stopped_);
#endif
            t = std::move(thread_);
        }
        if (!t.joinable()) return;
#ifdef _WIN32
        // Windows unloads a library holding the loader's lock, and a thread cannot end without
        // that lock: joining here would wait for ever. The thread instead says when it has run
        // its last instruction of this library and ends itself in the system's code (EndThread).
        // That holds for a loop that was over before as well: it may still be returning from the
        // die callback, or out of Loop, into code that is about to be unmapped.
        if (unloading && t.get_id() != std::this_thread::get_id()) {
            if (!gProcessEnding.load()) ::WaitForSingleObject(loopOver_, INFINITE);
            t.detach();
            return;
        }
#else
        (void)unloading;
#endif
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // unloaded from inside a callback: nothing can be waited for here
        else
            t.join();
    }

    void ResetRobot() {
        std::lock_guard<std::mutex> lk(stateLock);
        state = RobotState{};
    }

    // The generated image: a red ramp across, a green ramp down, blue moving with the steps.
    const unsigned char* Image() {
        std::lock_guard<std::mutex> lk(stateLock);
        if (!state.cameraOn) return nullptr;
        const auto blue = static_cast<unsigned char>((state.steps * 4) & 0xFF);
        unsigned char* p = image_.data();
        for (int32_t y = 0; y < kImageHeight; ++y)
            for (int32_t x = 0; x < kImageWidth; ++x) {
                *p++ = blue;
                *p++ = static_cast<unsigned char>(y * 255 / (kImageHeight - 1));
                *p++ = static_cast<unsigned char>(x * 255 / (kImageWidth - 1));
                *p++ = 0xFF;
            }
        return image_.data();
    }

private:
    struct Callback {
        ZeRobotCallback proc = nullptr;
        void* data = nullptr;
    };

    void Advance(int32_t ms) {
        std::lock_guard<std::mutex> lk(stateLock);
        RobotState& s = state;
        const double dt = ms / 1000.0;
        const double dl = s.leftSpeed * dt, dr = s.rightSpeed * dt;
        if (s.encodersOn) {
            s.leftEncoder += dl;
            s.rightEncoder += dr;
        }
        const double d = (dl + dr) / 2 / kTicksPerMetre;
        s.heading = std::remainder(s.heading + (dr - dl) / kTicksPerMetre / kAxle, 2 * kPi);
        s.x = std::clamp(s.x + d * std::cos(s.heading), -kArenaHalf, kArenaHalf);
        s.y = std::clamp(s.y + d * std::sin(s.heading), -kArenaHalf, kArenaHalf);
        if (s.sensorOn) s.sensorValue = DistanceAhead(s.x, s.y, s.heading);
        ++s.steps;
    }

    // Waits one step of wall time; false when stopped meanwhile.
    bool WaitStep(std::chrono::steady_clock::time_point deadline) {
#ifdef _WIN32
        // Without control_: the threads library's first timed wait looks up a clock function of
        // the system, which takes the loader's lock, and unloading holds that lock while it takes
        // control_. Waiting on an event of the system needs neither.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const DWORD ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        return ::WaitForSingleObject(stopped_, ms) == WAIT_TIMEOUT;
#else
        std::unique_lock<std::mutex> lk(control_);
        return !wake_.wait_until(lk, deadline, [this] { return stop_.load(); });
#endif
    }

    // The simulation thread. No lock of the library is held while a callback runs, so callbacks
    // may use every entry point.
    void Loop(RunConfig config, Callback init, ZeRobotRunCallback run, void* data, std::promise<void>* started) {
        started->set_value();
        if (init.proc) init.proc(init.data);
        auto deadline = std::chrono::steady_clock::now();
        bool stopped = false;
        for (int64_t n = 1; config.steps == 0 || n <= config.steps; ++n) {
            if (config.realtime) {
                deadline += std::chrono::milliseconds(config.stepMs);
                if (!WaitStep(deadline)) {
                    stopped = true;
                    break;
                }
            } else if (stop_.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            Advance(config.stepMs);
#ifdef ZE_CONTROLLER_STORM
            if (run) run(data, static_cast<int32_t>(n));
#else
            if (run) run(data, config.stepMs);
#endif
        }
        Callback die;
#ifdef _WIN32
        bool unloading = false;
#endif
        {
            std::lock_guard<std::mutex> lk(control_);
            die = die_;
            // Set before the die callback, so a controller that restarts on it is not ignored.
            finished_ = true;
#ifdef _WIN32
            unloading = unloading_;
#endif
        }
#ifdef _WIN32
        // Stopped by unloading: the unloader holds the loader's lock, so no callback now.
        if (!stopped && !unloading && die.proc) die.proc(die.data);
        EndThread();
#else
        if (!stopped && die.proc) die.proc(die.data);
#endif
    }

#ifdef _WIN32
    // Every run's thread ends here. The unloader waits for loopOver_, and once it is set the
    // library may be unmapped at any moment. So the thread sets it and goes into an alertable
    // wait in one system call, with ExitThread (of the system, not of this library) queued to run
    // there as an APC: from the signal on it runs no code of ours. A join (the next run) waits
    // for the thread's handle as usual.
    [[noreturn]] void EndThread() {
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
        if (exitThread_ && self && ::QueueUserAPC(exitThread_, self, 0))
            ::SignalObjectAndWait(loopOver_, never_, INFINITE, TRUE);
        // Only when the system refused the above: the unloader is released all the same.
        ::SetEvent(loopOver_);
        ::ExitThread(0);
    }

    // Looked up when the library is loaded: the lookup takes the loader's lock, which the
    // unloader holds while it waits.
    const PAPCFUNC exitThread_ = reinterpret_cast<PAPCFUNC>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "ExitThread")));
    HANDLE loopOver_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stopped_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set with stop_
#endif
    std::mutex control_;  // guards the callbacks, the thread object and finished_
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    bool finished_ = false;  // the running thread takes no more steps
#ifdef _WIN32
    bool unloading_ = false;  // stopped because the library is being unloaded
#endif
    Callback init_;
    Callback die_;
    ReportedValues reported_;  // guarded by control_
    std::thread thread_;
    std::vector<unsigned char> image_;  // sized once, so pointers handed out stay put
};

Controller gController;

#ifdef _WIN32
}  // namespace

// Runs before the library's static objects are destroyed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) gProcessEnding.store(true);
    return TRUE;
}

namespace {
#endif

int32_t Component(const unsigned char* image, int32_t width, int32_t x, int32_t y, int offset) {
    if (!image || width <= 0 || x < 0 || x >= width || y < 0) return 0;
    return image[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + offset];
}

void SetForce(const double force[3], const double torque[3], bool relative) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    for (int i = 0; i < 3; ++i) {
        gController.state.force[i] = force ? force[i] : 0;
        gController.state.torque[i] = torque ? torque[i] : 0;
    }
    gController.state.forceRelative = relative;
}

}  // namespace

extern "C" {

#ifndef ZE_CONTROLLER_NO_DIE
void ZE_STDCALL robot_die(ZeRobotCallback callback, void* data) { gController.SetDie(callback, data); }
#endif

void ZE_STDCALL robot_init(void) {
    gController.ResetRobot();
    gController.mutex.Reset();
}

void ZE_STDCALL robot_init_demo(void) {
    robot_init();
    differential_wheels_set_speed(100, 120);
}

void ZE_STDCALL robot_live(ZeRobotCallback callback, void* data) {
#ifdef ZE_CONTROLLER_THROW
    (void)callback;
    (void)data;
    throw std::runtime_error("simulated controller refuses to live");
#else
    gController.SetInit(callback, data);
#endif
}

void ZE_STDCALL robot_live_demo(ZeRobotCallback callback, void* data) {
    robot_init_demo();
    robot_live(callback, data);
}

void ZE_STDCALL robot_run(ZeRobotRunCallback callback, void* data) { gController.Run(callback, data); }

#ifndef ZE_CONTROLLER_NO_OPTIONAL
void ZE_STDCALL robot_keyboard_disable(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.keyboardOn = false;
}
#endif

void ZE_STDCALL robot_keyboard_enable(int32_t) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.keyboardOn = true;
}

int32_t ZE_STDCALL robot_keyboard_get_key(void) { return 0; }

void ZE_STDCALL robot_mutex_delete(void) { gController.mutex.Delete(); }
int32_t ZE_STDCALL robot_mutex_lock(void) { return gController.mutex.Lock(); }
void ZE_STDCALL robot_mutex_unlock(void) { gController.mutex.Unlock(); }

void ZE_STDCALL camera_disable(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.cameraOn = false;
}

void ZE_STDCALL camera_enable(int32_t) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.cameraOn = true;
}

double ZE_STDCALL camera_get_far(void) { return 10.0; }

double ZE_STDCALL camera_get_fov(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return gController.state.fov;
}

int32_t ZE_STDCALL camera_get_height(void) { return kImageHeight; }
const unsigned char* ZE_STDCALL camera_get_image(void) { return gController.Image(); }
double ZE_STDCALL camera_get_near(void) { return 0.01; }
int32_t ZE_STDCALL camera_get_type(void) { return 'c'; }
int32_t ZE_STDCALL camera_get_width(void) { return kImageWidth; }

int32_t ZE_STDCALL camera_image_get_red(const unsigned char* image, int32_t width, int32_t x, int32_t y) {
    return Component(image, width, x, y, 2);
}
int32_t ZE_STDCALL camera_image_get_green(const unsigned char* image, int32_t width, int32_t x, int32_t y) {
    return Component(image, width, x, y, 1);
}
int32_t ZE_STDCALL camera_image_get_blue(const unsigned char* image, int32_t width, int32_t x, int32_t y) {
    return Component(image, width, x, y, 0);
}
int32_t ZE_STDCALL camera_image_get_gray(const unsigned char* image, int32_t width, int32_t x, int32_t y) {
    return (Component(image, width, x, y, 0) + Component(image, width, x, y, 1) + Component(image, width, x, y, 2)) / 3;
}

int32_t ZE_STDCALL camera_save_image(const char* filename, int32_t) {
    if (!filename || !*filename) return -1;
    const unsigned char* image = gController.Image();
    if (!image) return -1;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(kImageWidth) * kImageHeight * 3);
    for (size_t i = 0; i < static_cast<size_t>(kImageWidth) * kImageHeight; ++i) {
        rgb.push_back(image[i * 4 + 2]);
        rgb.push_back(image[i * 4 + 1]);
        rgb.push_back(image[i * 4 + 0]);
    }
    std::FILE* f = std::fopen(filename, "wb");
    if (!f) return -1;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", kImageWidth, kImageHeight) > 0 &&
              std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : -1;
}

void ZE_STDCALL camera_set_fov(double fov) {
    if (!(fov > 0)) return;  // also refuses NaN
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.fov = std::min(fov, kPi);
}

void ZE_STDCALL custom_robot_move(double x, double y, double heading) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(heading)) return;
    std::lock_guard<std::mutex> lk(gController.stateLock);
    RobotState& s = gController.state;
    s.x = std::clamp(x, -kArenaHalf, kArenaHalf);
    s.y = std::clamp(y, -kArenaHalf, kArenaHalf);
    s.heading = std::remainder(heading, 2 * kPi);
}

void ZE_STDCALL custom_robot_set_abs_force_and_torque(const double force[3], const double torque[3]) {
    SetForce(force, torque, false);
}
void ZE_STDCALL custom_robot_set_rel_force_and_torque(const double force[3], const double torque[3]) {
    SetForce(force, torque, true);
}

void ZE_STDCALL differential_wheels_disable_encoders(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.encodersOn = false;
}

void ZE_STDCALL differential_wheels_enable_encoders(int32_t) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.encodersOn = true;
}

double ZE_STDCALL differential_wheels_get_left_encoders(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return gController.state.leftEncoder;
}

double ZE_STDCALL differential_wheels_get_right_encoders(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return gController.state.rightEncoder;
}

void ZE_STDCALL differential_wheels_set_encoders(double left, double right) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.leftEncoder = left;
    gController.state.rightEncoder = right;
}

void ZE_STDCALL differential_wheels_set_speed(double left, double right) {
    // NaN would poison the pose for good; it counts as standing still.
    if (std::isnan(left)) left = 0;
    if (std::isnan(right)) right = 0;
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.leftSpeed = std::clamp(left, -kMaxSpeed, kMaxSpeed);
    gController.state.rightSpeed = std::clamp(right, -kMaxSpeed, kMaxSpeed);
}

void ZE_STDCALL distance_sensor_disable(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.sensorOn = false;
}

void ZE_STDCALL distance_sensor_enable(int32_t) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.sensorOn = true;
}

double ZE_STDCALL distance_sensor_get_value(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return gController.state.sensorValue;
}

int32_t ZE_STDCALL emitter_get_buffer(void* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    std::lock_guard<std::mutex> lk(gController.stateLock);
    const auto& packet = gController.state.packet;
    const size_t n = std::min(packet.size(), static_cast<size_t>(capacity));
    if (n) std::memcpy(buffer, packet.data(), n);
    return static_cast<int32_t>(n);
}

int32_t ZE_STDCALL emitter_get_buffer_size(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return static_cast<int32_t>(gController.state.packet.size());
}

int32_t ZE_STDCALL emitter_get_chanel(void) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    return gController.state.channel;
}

int32_t ZE_STDCALL emitter_send(const void* data, int32_t size) {
    if (!data || size <= 0 || size > kMaxPacket) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.packet.assign(bytes, bytes + size);
    return 1;
}

#ifndef ZE_CONTROLLER_NO_OPTIONAL
void ZE_STDCALL emitter_set_chanel(int32_t channel) {
    std::lock_guard<std::mutex> lk(gController.stateLock);
    gController.state.channel = channel;
}
#endif

}  // extern "C"
