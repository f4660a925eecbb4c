// The simulated controller library itself: its thread, its environment, unloading, the storm
// variant and the simulated robot behind the other entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "controller.h"
#include "webots_support.h"

using namespace webotstest;

namespace {

// One dlopen of a controller library; unloading on destruction.
class Loaded {
public:
    explicit Loaded(const std::string& variant = "") : path(ControllerPath(variant)) {
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and
        // RTLD_LOCAL keeps the library's names out of the global scope, so tests reach them
        // through this handle. A failed load leaves the handle null.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Loaded() { Unload(); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    void Unload() {
        if (handle) ::dlclose(handle);
        // Cleared so that a test can unload early and the destructor does not close the handle a
        // second time.
        handle = nullptr;
    }
    template <class F>
    F Get(const char* name) {
        auto f = reinterpret_cast<F>(::dlsym(handle, name));
        // The failure is recorded without ending the test, and the null goes back to the caller. A
        // pointer obtained here must not be called after Unload.
        if (!f) ADD_FAILURE() << "missing " << name;
        return f;
    }
    // Kept after unloading, when tests ask IsLoaded about it.
    std::string path;
    void* handle = nullptr;
};

// Typed entry point of a loaded library, by the header's own declaration.
#define ZE_FN(lib, name) (lib).Get<decltype(&::name)>(#name)

struct ControllerThreads : ::testing::Test {
    CallbackRecorder& rec = CallbackRecorder::Instance();
    // Only its address matters: it is handed over as the callbacks' user data and must come back
    // unchanged in each event.
    int token = 0;
    // The recorder is one instance shared by all tests, so events left by the previous test would
    // spoil the counts.
    void SetUp() override { rec.Reset(); }
};

}  // namespace

TEST_F(ControllerThreads, InitThenOneRunPerStepOnTheLibraryThreadThenDie) {
    // Steps of 7 ms, 5 of them, not paced to real time. Declared before lib here and in the other
    // tests, so the settings are in place at loading and outlive the library's thread.
    ControllerEnv env(7, 5, false);
    Loaded lib;
    ASSERT_NE(lib.handle, nullptr);
    ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
    ZE_FN(lib, robot_live)(&CallbackRecorder::Init, &token);
    // Comes last because it starts the thread; the die and init callbacks must be registered by
    // then.
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('d', 1));

    const auto events = rec.Events();
    // One init, five runs and one die.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events.front().kind, 'i');
    for (size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(events[i].kind, 'r');
        EXPECT_EQ(events[i].ms, 7);
    }
    EXPECT_EQ(events.back().kind, 'd');
    for (const auto& e : events) {
        EXPECT_EQ(e.data, &token);
        EXPECT_EQ(e.thread, events.front().thread);
    }
    EXPECT_NE(events.front().thread, std::this_thread::get_id());
}

TEST_F(ControllerThreads, DefaultStepIs32AndBadValuesFallBackToIt) {
    ControllerEnv env;  // none set
    env.Set("ZE_CONTROLLER_STEP_MS", "fast");
    Loaded lib;
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('r', 2));
    // No step count is set, so the thread would go on recording. Unloading ends it before the
    // events are read.
    lib.Unload();
    for (const auto& e : rec.Events()) EXPECT_EQ(e.ms, 32);
    EXPECT_EQ(rec.Count('i'), 0u) << "no init callback was handed over";
}

// A value a setting does not take is said once on standard error, naming the setting and the
// value, and the run goes on with that setting's default; an empty value is no value and says
// nothing.
TEST_F(ControllerThreads, BadSettingsAreSaidOnceAndTheDefaultIsUsed) {
    // What shows that the default took over: a step of 32 ms, a run that ends only on unloading,
    // or steps paced to real time.
    enum Default { Step32, UntilStopped, RealTime };
    struct Case {
        const char* name;
        const char* value;
        Default fallback;
        size_t lines;
    };
    // The whole value has to be a number in range, so trailing letters, a leading blank and a
    // fraction are all refused, as is a number too large to hold.
    const Case cases[] = {
        {"ZE_CONTROLLER_STEP_MS", "abc", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", "0", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", "-7", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", "3600001", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", "7ms", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", " 7", Step32, 1},
        {"ZE_CONTROLLER_STEP_MS", "", Step32, 0},
        {"ZE_CONTROLLER_STEPS", "-1", UntilStopped, 1},
        {"ZE_CONTROLLER_STEPS", "two", UntilStopped, 1},
        {"ZE_CONTROLLER_STEPS", "2.5", UntilStopped, 1},
        {"ZE_CONTROLLER_STEPS", "99999999999999999999", UntilStopped, 1},
        {"ZE_CONTROLLER_REALTIME", "no", RealTime, 1},
        {"ZE_CONTROLLER_REALTIME", "0x", RealTime, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=\"" + c.value + "\"");
        rec.Reset();
        // The other two settings hold good values that differ from their defaults.
        ControllerEnv env(c.fallback == RealTime ? 20 : c.fallback == UntilStopped ? 1 : 7,
                          c.fallback == RealTime ? 3 : 2, c.fallback == UntilStopped);
        // Replaces one of the three good values just set, so a change in behaviour can be put down
        // to this setting alone.
        env.Set(c.name, c.value);

        ::testing::internal::CaptureStderr();
        {
            Loaded lib;
            ASSERT_NE(lib.handle, nullptr);
            ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
            // Twice where the first run comes to its end: the second says nothing new.
            const int runs = c.fallback == UntilStopped ? 1 : 2;
            for (int run = 1; run <= runs; ++run) {
                const auto start = std::chrono::steady_clock::now();
                ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
                if (c.fallback == UntilStopped) {
                    // The step count asked for was 2 before the bad value replaced it, so a fifth
                    // run callback shows that no limit is in force.
                    EXPECT_TRUE(rec.WaitFor('r', 5)) << "a run of more than the 2 steps asked for";
                    break;
                }
                // The recorder is not reset between the two runs, so the second waits for a total
                // of two die callbacks.
                ASSERT_TRUE(rec.WaitFor('d', static_cast<size_t>(run)));
                if (c.fallback == RealTime) {
                    // Pacing was switched off by the good value, so taking 60 ms shows that the
                    // bad one brought back the default.
                    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60))
                        << "3 steps of 20 ms paced to real time";
                }
            }
            // Done while standard error is still captured, so that the thread has ended before the
            // text and the events are examined.
            lib.Unload();
        }
        const std::string said = ::testing::internal::GetCapturedStderr();

        if (c.fallback == Step32) {
            for (const auto& e : rec.Events()) {
                if (e.kind == 'r') { EXPECT_EQ(e.ms, 32); }
            }
        }
        if (c.fallback == UntilStopped) { EXPECT_EQ(rec.Count('d'), 0u) << "stopped by the unload, not run out"; }
        // One message is one line. Two runs with a bad step still give 1, and the empty value
        // gives 0.
        EXPECT_EQ(static_cast<size_t>(std::count(said.begin(), said.end(), '\n')), c.lines) << said;
        if (c.lines > 0) { EXPECT_NE(said.find(std::string(c.name) + "=\"" + c.value + "\""), std::string::npos) << said; }
    }
}

TEST_F(ControllerThreads, UnloadingStopsAndJoinsTheThread) {
    // A step count of 0 means no limit, so only unloading can end this run.
    ControllerEnv env(2, 0, true);
    Loaded lib;
    ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
    ZE_FN(lib, robot_live)(&CallbackRecorder::Init, &token);
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);  // ignored while running
    ASSERT_TRUE(rec.WaitFor('r', 3));
    // Taken while the thread still runs; after unloading, this id is what ThreadGone looks for.
    const pid_t tid = rec.Events().front().tid;
    EXPECT_NE(tid, ::gettid());

    lib.Unload();
    // Counted after Unload has returned. The 30 ms pause below would hold about 15 further steps
    // of 2 ms if the thread were still alive.
    const size_t runs = rec.Count('r');
    EXPECT_TRUE(ThreadGone(tid));
    EXPECT_FALSE(IsLoaded(lib.path));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rec.Count('r'), runs) << "no callback after unloading";
    // A second thread would have called init again, so this also shows that the second robot_run
    // was ignored.
    EXPECT_EQ(rec.Count('i'), 1u);
    EXPECT_EQ(rec.Count('d'), 0u) << "stopped, not run out";
}

// Unloading straight after the run is handed over, while the library's thread may only just be
// starting: on Windows a starting thread needs the loader's lock, which unloading holds while it
// waits for that thread's loop to be over. Neither may wait for the other.
TEST_F(ControllerThreads, UnloadingRightAfterTheRunStartsNeverWaitsForEver) {
    ControllerEnv env(50, 0, true);
    // Repeated because the outcome depends on how far the new thread has come when the unload
    // begins.
    for (int round = 0; round < 40; ++round) {
        Loaded lib;
        ASSERT_NE(lib.handle, nullptr);
        ZE_FN(lib, robot_live)(&CallbackRecorder::Init, &token);
        ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
        lib.Unload();
        EXPECT_FALSE(IsLoaded(lib.path)) << "round " << round;
    }
    // Whether init was called in a given round is a race, so no fixed number is expected, only
    // that it stops growing. The pause is longer than one 50 ms step.
    const size_t inits = rec.Count('i');
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(rec.Count('i'), inits) << "no callback after the last unloading";
}

// Unloading as soon as the last step's callback (or the die callback) is seen: the library's
// thread is then still returning through the library's code, which must not be unmapped under it.
TEST_F(ControllerThreads, UnloadingRightAfterTheLastCallbackWaitsForTheThreadToLeaveTheLibrary) {
    ControllerEnv env(1, 2, false);
    for (int round = 0; round < 40; ++round) {
        // Even rounds end with the die callback, odd ones with the second run callback, so both
        // ways out of the thread are met.
        const bool withDie = round % 2 == 0;
        Loaded lib;
        ASSERT_NE(lib.handle, nullptr);
        if (withDie) ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
        ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
        // Totals grow over the rounds. Round 2 is the second with a die callback and waits for 2;
        // round 3 waits for 2 * 4 = 8 runs, since the even rounds add two runs each as well.
        if (withDie)
            ASSERT_TRUE(rec.WaitFor('d', static_cast<size_t>(round / 2 + 1))) << "round " << round;
        else
            ASSERT_TRUE(rec.WaitFor('r', static_cast<size_t>(2 * (round + 1)))) << "round " << round;
        lib.Unload();
        EXPECT_FALSE(IsLoaded(lib.path)) << "round " << round;
    }
    // 40 rounds of 2 steps, with or without a die callback.
    EXPECT_EQ(rec.Count('r'), 80u);
}

TEST_F(ControllerThreads, RealtimeTakesAStepOfWallTimePerStep) {
    ControllerEnv env(25, 4, true);
    Loaded lib;
    ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
    const auto start = std::chrono::steady_clock::now();
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('d', 1));
    // 4 steps of 25 ms. Only the lower bound is checked, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(rec.Count('r'), 4u);
}

TEST_F(ControllerThreads, StormDeliversEveryCallInOrderThenStops) {
    Loaded lib("_storm");
    ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
    ZE_FN(lib, robot_live)(&CallbackRecorder::Init, &token);
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('d', 1, std::chrono::seconds(240)));
    const auto events = rec.Events();
    // One init, 100000 runs and one die.
    ASSERT_EQ(events.size(), 100002u);
    EXPECT_EQ(events.front().kind, 'i');
    // Mismatches are summed and checked once, so a fault gives one failure message instead of up
    // to 100000.
    size_t wrong = 0;
    for (int32_t n = 1; n <= 100000; ++n) {
        const auto& e = events[static_cast<size_t>(n)];
        // In this variant the step argument is the call's number, and event 0 is the init, so
        // event n must carry n. A lost, doubled or swapped call shows up as a mismatch.
        wrong += e.kind != 'r' || e.ms != n || e.thread != events.front().thread;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(events.back().kind, 'd');
}

TEST_F(ControllerThreads, StormUnloadedMidwayStopsAtOnce) {
    Loaded lib("_storm");
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    // Far fewer than the 100000 calls of a full storm, so the unload falls in the middle of it.
    ASSERT_TRUE(rec.WaitFor('r', 100));
    const pid_t tid = rec.Events().front().tid;
    lib.Unload();
    const size_t runs = rec.Count('r');
    EXPECT_TRUE(ThreadGone(tid));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rec.Count('r'), runs);
}

TEST_F(ControllerThreads, SimulatedRobotMovesAndSenses) {
    ControllerEnv env(32, 10, false);
    Loaded lib;
    ZE_FN(lib, robot_init)();
    // The left wheel is cut from 5000 to 1000, equal to the right one, so the robot drives
    // straight instead of turning.
    ZE_FN(lib, differential_wheels_set_speed)(5000, 1000);  // kept at the top speed
    ZE_FN(lib, differential_wheels_enable_encoders)(32);
    ZE_FN(lib, distance_sensor_enable)(32);
    // The sensor is enabled but has no reading until a step has been taken.
    EXPECT_EQ(ZE_FN(lib, distance_sensor_get_value)(), 0.0);
    ZE_FN(lib, robot_die)(&CallbackRecorder::Die, &token);
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('d', 1));

    // 10 steps of 32 ms at 1000 ticks/s: 320 ticks a wheel, 0.32 m straight towards the wall.
    EXPECT_NEAR(ZE_FN(lib, differential_wheels_get_left_encoders)(), 320, 1e-9);
    EXPECT_NEAR(ZE_FN(lib, differential_wheels_get_right_encoders)(), 320, 1e-9);
    // The wall was 1 m away at the start, and 1 - 0.32 leaves 0.68.
    EXPECT_NEAR(ZE_FN(lib, distance_sensor_get_value)(), 0.68, 1e-9);

    // A finished simulation can be run again; a disabled encoder stays put.
    ZE_FN(lib, differential_wheels_disable_encoders)();
    // Set after disabling, so these values must survive the next run; an enabled encoder would
    // have gained ticks.
    ZE_FN(lib, differential_wheels_set_encoders)(1, 2);
    ZE_FN(lib, custom_robot_move)(0.5, 0, 3.14159265358979);  // facing the far wall, 1.5 m away
    ZE_FN(lib, robot_run)(&CallbackRecorder::Run, &token);
    ASSERT_TRUE(rec.WaitFor('d', 2));
    EXPECT_EQ(ZE_FN(lib, differential_wheels_get_left_encoders)(), 1);
    EXPECT_EQ(ZE_FN(lib, differential_wheels_get_right_encoders)(), 2);
    // Even after another 0.32 m the wall would be 1.18 m away, still beyond the 1.0 limit.
    EXPECT_NEAR(ZE_FN(lib, distance_sensor_get_value)(), 1.0, 1e-9) << "capped at the sensor's range";
    // Two runs of 10 steps, counted together.
    EXPECT_EQ(rec.Count('r'), 20u);

    ZE_FN(lib, robot_keyboard_enable)(32);
    EXPECT_EQ(ZE_FN(lib, robot_keyboard_get_key)(), 0);
    ZE_FN(lib, robot_keyboard_disable)();
}

TEST_F(ControllerThreads, CameraGivesAGeneratedImage) {
    Loaded lib;
    EXPECT_EQ(ZE_FN(lib, camera_get_image)(), nullptr) << "disabled";
    ZE_FN(lib, camera_enable)(32);
    const unsigned char* image = ZE_FN(lib, camera_get_image)();
    ASSERT_NE(image, nullptr);
    const int32_t w = ZE_FN(lib, camera_get_width)(), h = ZE_FN(lib, camera_get_height)();
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(ZE_FN(lib, camera_get_type)(), 'c');
    auto red = ZE_FN(lib, camera_image_get_red);
    auto green = ZE_FN(lib, camera_image_get_green);
    auto blue = ZE_FN(lib, camera_image_get_blue);
    auto gray = ZE_FN(lib, camera_image_get_gray);
    // Red grows from 0 at the left edge to 255 at the right, and green reaches 255 in the bottom
    // row, so single pixels can be foretold.
    EXPECT_EQ(red(image, w, 0, 0), 0);
    EXPECT_EQ(red(image, w, w - 1, 0), 255);
    EXPECT_EQ(green(image, w, 0, h - 1), 255);
    EXPECT_EQ(blue(image, w, 5, 5), 0) << "no step taken yet";
    // The plain average of the three colours, here 170.
    EXPECT_EQ(gray(image, w, w - 1, h - 1), (255 + 255 + 0) / 3);
    // Column w would be the first pixel of the next row in memory; it is refused with 0, as is a
    // null image.
    EXPECT_EQ(red(image, w, w, 0), 0) << "outside the row";
    EXPECT_EQ(red(nullptr, w, 0, 0), 0);

    // Too wide an angle is cut to pi, and a negative one leaves the last value in place.
    ZE_FN(lib, camera_set_fov)(10);
    EXPECT_NEAR(ZE_FN(lib, camera_get_fov)(), M_PI, 1e-9);
    ZE_FN(lib, camera_set_fov)(-1);
    EXPECT_NEAR(ZE_FN(lib, camera_get_fov)(), M_PI, 1e-9);
    EXPECT_LT(ZE_FN(lib, camera_get_near)(), ZE_FN(lib, camera_get_far)());

    testsupport::TempDir dir;
    ASSERT_EQ(ZE_FN(lib, camera_save_image)((dir / "shot.ppm").c_str(), 90), 0);
    const std::string ppm = testsupport::ReadFile(dir / "shot.ppm");
    const std::string header = "P6\n64 48\n255\n";
    // Three bytes a pixel give 9216 bytes after the header.
    ASSERT_EQ(ppm.size(), header.size() + 64 * 48 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // The top right pixel has index 63, so its red byte lies 189 bytes past the header. The cast
    // is needed because a signed char would give -1 instead of 255.
    EXPECT_EQ(static_cast<unsigned char>(ppm[header.size() + 3 * 63]), 255) << "red of the top right pixel";

    ZE_FN(lib, camera_disable)();
    EXPECT_EQ(ZE_FN(lib, camera_get_image)(), nullptr);
    EXPECT_EQ(ZE_FN(lib, camera_save_image)((dir / "none.ppm").c_str(), 90), -1);
}

TEST_F(ControllerThreads, EmitterKeepsTheLastPacketAndItsChannel) {
    Loaded lib;
    EXPECT_EQ(ZE_FN(lib, emitter_get_buffer_size)(), 0);
    EXPECT_EQ(ZE_FN(lib, emitter_send)("abc", 3), 1);
    EXPECT_EQ(ZE_FN(lib, emitter_get_buffer_size)(), 3);
    char out[8] = {};
    // Copies no more than the caller's size, 2 of the 3 bytes, and returns the number copied. The
    // zero-filled array ends the string.
    EXPECT_EQ(ZE_FN(lib, emitter_get_buffer)(out, 2), 2);
    EXPECT_EQ(std::string(out), "ab");
    EXPECT_EQ(ZE_FN(lib, emitter_get_buffer)(nullptr, 8), 0);
    std::vector<char> big(5000, 'x');
    // An accepted packet gives 1, while one that is too long or empty gives 0.
    EXPECT_EQ(ZE_FN(lib, emitter_send)(big.data(), 5000), 0);
    EXPECT_EQ(ZE_FN(lib, emitter_send)("", 0), 0);
    EXPECT_EQ(ZE_FN(lib, emitter_get_buffer_size)(), 3) << "refused packets leave the last one";
    ZE_FN(lib, emitter_set_chanel)(5);
    EXPECT_EQ(ZE_FN(lib, emitter_get_chanel)(), 5);
}

TEST_F(ControllerThreads, MutexExcludesUntilUnlockedAndRefusesOnceDeleted) {
    Loaded lib;
    auto lock = ZE_FN(lib, robot_mutex_lock);
    auto unlock = ZE_FN(lib, robot_mutex_unlock);
    ASSERT_EQ(lock(), 1);
    // The lock returns 1 or 0, so -1 means the other thread has not come back from it yet.
    std::atomic<int> got{-1};
    std::thread other([&] { got = lock(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), -1) << "still held by this thread";
    unlock();
    other.join();
    EXPECT_EQ(got.load(), 1);
    // The other thread took the lock and has ended, and this thread gives it back: the library
    // does not tie the lock to the thread that took it.
    unlock();
    unlock();  // not taken: no effect

    ZE_FN(lib, robot_mutex_delete)();
    // A deleted mutex makes the call return 0 at once instead of waiting.
    EXPECT_EQ(lock(), 0);
    ZE_FN(lib, robot_init)();
    EXPECT_EQ(lock(), 1) << "robot_init brings it back";
    unlock();
}
