// The longest stall of the GUI event loop while the simulated controller library runs as fast as
// it can and every step goes through the whole pipeline (the library's thread, the run callback,
// the robot-control program, its hub with the log window and the text file), against the same
// loop with the log window shown and idle (the floor), in one run.
//
// Usage: bench_stall [seconds]   (each of the two loops runs that long; 10 by default)
// The controller library is found in the build tree (or in $ZE_BUILD_DIR/lib).
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_report.h"
#include "logging/unLogDocuments.h"
#include "qt/logwindow/unLogFormTree.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"

namespace {

// The Qt layer's window document, counting the lines it is handed.
class CountingLogForm : public TLogForm {
public:
    long Lines() const { return lines_.load(std::memory_order_relaxed); }

    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override {
        lines_.fetch_add(1, std::memory_order_relaxed);
        return TLogForm::AddToLogW(group, type, format, args);
    }

private:
    std::atomic<long> lines_{0};
};

struct Stalls {
    double longestMs = 0;
    double meanMs = 0;
    long ticks = 0;
    long stallsOver50 = 0;
    // Whether the window emptied itself (its 10,001st line) within the longest stall.
    bool longestEmptied = false;
    // The GUI thread's own processor time within the longest stall, and the most it used
    // between any two ticks: a stall far longer than its processor time was a wait for a
    // processor, not work of ours.
    double longestCpuMs = 0;
    double busiestCpuMs = 0;
};

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs the event loop for `seconds` with a 1 ms timer and records the gaps between its ticks: a
// gap is as long as the loop was busy with something else (inserting lines, painting).
Stalls MeasureLoop(TFormLog& window, double seconds) {
    Stalls out;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double total = 0;
    std::size_t lastEntries = window.FEntries.size();
    double lastCpu = ThreadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        last = now;
        total += gap;
        ++out.ticks;
        const std::size_t entries = window.FEntries.size();
        const double cpu = ThreadCpuMs();
        if (gap >= 50) ++out.stallsOver50;
        if (gap > out.longestMs) {
            out.longestMs = gap;
            out.longestEmptied = entries < lastEntries;
            out.longestCpuMs = cpu - lastCpu;
        }
        if (cpu - lastCpu > out.busiestCpuMs) out.busiestCpuMs = cpu - lastCpu;
        lastEntries = entries;
        lastCpu = cpu;
        // Something to paint each turn, as a user scrolling would cause.
        window.FTree->viewport()->update();
        if (now >= qint64(seconds * 1e9)) QCoreApplication::exit(0);
    });
    tick.start(1);
    QCoreApplication::exec();
    out.meanMs = out.ticks ? total / out.ticks : 0;
    return out;
}

CountingLogForm* FindWindowDocument(TQMProgramWebots& program) {
    auto hub = program.Hub();
    if (!hub) return nullptr;
    for (size_t i = 0; i < hub->DocumentCount(); ++i)
        if (auto* window = dynamic_cast<CountingLogForm*>(hub->Document(i))) return window;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* build = std::getenv("ZE_BUILD_DIR");
    const std::string library = std::string(build && *build ? build : ZE_BENCH_BUILD_DIR) + "/lib/libController.so";
    setenv("ZE_DADADI_CONTROLLER", library.c_str(), 1);
    setenv("ZE_CONTROLLER_REALTIME", "0", 1);
    unsetenv("ZE_CONTROLLER_STEPS");  // until unloaded
    // The text log goes to a folder of its own, beside a stand-in executable.
    const std::string folder = platform::MakeTempDir("ze_bench_stall_");
    platform::SetCommandLineArgs({});
    platform::SetExePathForTesting(folder + "ZE_Dadadi");

    QApplication app(argc, argv);
    // What InstallLogWindowFactory installs, with a count of the lines.
    SetLogWindowFactory([]() -> std::unique_ptr<TLogDocument> { return std::make_unique<CountingLogForm>(); });

    Stalls idle;
    {
        auto document = std::make_unique<CountingLogForm>();
        document->Show();
        idle = MeasureLoop(*document->Window(), seconds);
        DisposeOwned(document);
    }

    TQMProgramWebots* program = GetProgramWebots();
    CountingLogForm* window = FindWindowDocument(*program);
    if (!window || !window->Window()) {
        std::fprintf(stderr, "the program's hub has no log window\n");
        return 1;
    }
    if (auto hub = program->Hub()) hub->Show();
    const long before = window->Lines();
    const Stalls loaded = MeasureLoop(*window->Window(), seconds);
    const long lines = window->Lines() - before;
    FreeProgramWebots();
    platform::RemoveTree(folder);

    std::printf("event loop with the log window shown, %.1f s each, offscreen\n", seconds);
    std::printf("  idle (floor)                 longest stall %7.2f ms  mean tick %5.2f ms\n", idle.longestMs,
                idle.meanMs);
    std::printf("  controller as fast as it can longest stall %7.2f ms  mean tick %5.2f ms  (%.0f lines/s)\n",
                loaded.longestMs, loaded.meanMs, lines / seconds);
    std::printf("  under load: %ld stalls of 50 ms or more in %ld ticks; the window emptied itself within the "
                "longest: %s\n",
                loaded.stallsOver50, loaded.ticks, loaded.longestEmptied ? "yes" : "no");
    std::printf("  GUI thread's processor time within the longest stall: idle %.2f ms, under load %.2f ms; most "
                "between two ticks: idle %.2f ms, under load %.2f ms\n",
                idle.longestCpuMs, loaded.longestCpuMs, idle.busiestCpuMs, loaded.busiestCpuMs);
    const double ratio = idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0;
    std::printf("  ratio longest stall loaded/idle: %.2f; goal: longest stall under 50 ms: %s\n", ratio,
                loaded.longestMs < 50 ? "met" : "NOT met");
    bench::Report("event-loop stall, controller storm", loaded.longestMs, "ms", "idle loop", idle.longestMs, ratio,
                  bench::OursBelow(50));
    return 0;
}
