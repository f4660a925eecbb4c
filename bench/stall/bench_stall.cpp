// The longest stall of the GUI event loop while the simulated controller library runs as fast as
// it can and every step goes through the whole pipeline (the library's thread, the run callback,
// the robot-control program, its hub with the log window and the text file), against the same
// loop with the log window shown and idle (the floor), in one run. Beside it: the longest turn
// of the window's own drain in the GUI thread's processor time, the 99th percentile of the
// stalls, and how long a line takes from its log call into the window's model.
//
// Usage: bench_stall [seconds]   (each of the two loops runs that long; 10 by default)
// The controller library is found in the build tree (or in $ZE_BUILD_DIR/lib).
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "logging/unLogDocuments.h"
#include "qt/logwindow/unLogFormTree.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"

namespace {

// The Qt layer's window document, counting the lines it is handed.
class CountingLogForm : public TLogForm {
public:
    CountingLogForm() : TLogForm(MakeLogWindowParts()) {}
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
    double p99Ms = 0;
    long ticks = 0;
    long stallsOver50 = 0;
    // The window's drain: its longest turn in the GUI thread's processor time, how many turns.
    double longestDrainCpuMs = 0;
    long drainTurns = 0;
    // The longest turn: which one it was and how many lines it took.
    long longestDrainTurn = 0;
    std::size_t longestDrainLines = 0;
    // From the log call to the line in the window's model: 99th percentile and longest, over
    // the lines that reached it.
    double delayP99Ms = 0;
    double delayLongestMs = 0;
    long delayed = 0;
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

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Milliseconds into the hour of a line's "nn:ss:zzz" stamp, or -1.
long StampMs(const QString& text) {
    if (text.size() < 9 || text[2] != u':' || text[5] != u':') return -1;
    bool a = false, b = false, c = false;
    const long mm = text.mid(0, 2).toLong(&a), ss = text.mid(3, 2).toLong(&b), zzz = text.mid(6, 3).toLong(&c);
    return a && b && c ? (mm * 60 + ss) * 1000 + zzz : -1;
}

long NowHourMs() {
    const platform::LocalDateTime t = platform::NowLocal();
    return (t.minute * 60L + t.second) * 1000 + t.millisecond;
}

// Runs the event loop for `seconds` with a 1 ms timer and records the gaps between its ticks: a
// gap is as long as the loop was busy with something else (inserting lines, painting).
Stalls MeasureLoop(TFormLog& window, double seconds) {
    Stalls out;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double total = 0;
    double lastCpu = ThreadCpuMs();
    std::vector<double> gaps;
    gaps.reserve(static_cast<std::size_t>(seconds * 1100));
    // Delays by the millisecond, counted into room made before the loop starts: growing a list
    // of every line's delay would itself stall the loop now and then.
    std::vector<long> delays(60001, 0);  // up to a minute
    // The line's stamp is its log call's time, to the millisecond.
    const QMetaObject::Connection inserted = QObject::connect(
        LogWindowWidget(window).FModel, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int first, int last) {
            const long now = NowHourMs();
            for (int row = first; row <= last; ++row) {
                const long stamp = StampMs(LogWindowWidget(window).FModel->index(row, 0, parent).data().toString());
                if (stamp < 0) continue;
                const long delay = std::min<long>((now - stamp + 3600000) % 3600000, long(delays.size()) - 1);
                ++delays[static_cast<std::size_t>(delay)];
            }
        });
    double drainStart = 0;
    window.OnDrainTurn = [&](bool starting) {
        const double cpu = ThreadCpuMs();
        if (starting) {
            drainStart = cpu;
            return;
        }
        ++out.drainTurns;
        if (cpu - drainStart > out.longestDrainCpuMs) {
            out.longestDrainCpuMs = cpu - drainStart;
            out.longestDrainTurn = out.drainTurns;
            out.longestDrainLines = window.LastDrainLines();
        }
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        last = now;
        total += gap;
        ++out.ticks;
        gaps.push_back(gap);
        const double cpu = ThreadCpuMs();
        if (gap >= 50) ++out.stallsOver50;
        if (gap > out.longestMs) {
            out.longestMs = gap;
            out.longestCpuMs = cpu - lastCpu;
        }
        if (cpu - lastCpu > out.busiestCpuMs) out.busiestCpuMs = cpu - lastCpu;
        lastCpu = cpu;
        // Something to paint each turn, as a user scrolling would cause.
        LogWindowWidget(window).FTree->viewport()->update();
        if (now >= qint64(seconds * 1e9)) QCoreApplication::exit(0);
    });
    tick.start(1);
    QCoreApplication::exec();
    window.OnDrainTurn = nullptr;
    QObject::disconnect(inserted);
    out.meanMs = out.ticks ? total / out.ticks : 0;
    out.p99Ms = Percentile(gaps, 0.99);
    for (long n : delays) out.delayed += n;
    long seen = 0;
    for (std::size_t ms = 0; ms < delays.size(); ++ms) {
        if (delays[ms] == 0) continue;
        if (seen < out.delayed * 99 / 100 + 1 && seen + delays[ms] >= out.delayed * 99 / 100 + 1)
            out.delayP99Ms = static_cast<double>(ms);
        seen += delays[ms];
        out.delayLongestMs = static_cast<double>(ms);
    }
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
    std::printf("  idle (floor)                 longest stall %7.2f ms  p99 %6.2f ms  mean tick %5.2f ms\n",
                idle.longestMs, idle.p99Ms, idle.meanMs);
    std::printf("  controller as fast as it can longest stall %7.2f ms  p99 %6.2f ms  mean tick %5.2f ms  (%.0f "
                "lines/s)\n",
                loaded.longestMs, loaded.p99Ms, loaded.meanMs, lines / seconds);
    std::printf("  under load: %ld stalls of 50 ms or more in %ld ticks\n", loaded.stallsOver50, loaded.ticks);
    std::printf("  GUI thread's processor time within the longest stall: idle %.2f ms, under load %.2f ms; most "
                "between two ticks: idle %.2f ms, under load %.2f ms\n",
                idle.longestCpuMs, loaded.longestCpuMs, idle.busiestCpuMs, loaded.busiestCpuMs);
    std::printf("  the window's drain under load: %ld turns, the longest %.2f ms of GUI-thread processor time "
                "(turn %ld, %zu lines)\n",
                loaded.drainTurns, loaded.longestDrainCpuMs, loaded.longestDrainTurn, loaded.longestDrainLines);
    std::printf("  log call to line in the model: %ld lines, p99 %.1f ms, longest %.1f ms\n", loaded.delayed,
                loaded.delayP99Ms, loaded.delayLongestMs);
    const double ratio = idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0;
    std::printf("  ratio longest stall loaded/idle: %.2f; goal: at most the idle loop's + 5 ms: %s\n", ratio,
                loaded.longestMs <= idle.longestMs + 5 ? "met" : "NOT met");
    bench::Report("event-loop stall, controller storm", loaded.longestMs, "ms", "idle loop", idle.longestMs, ratio,
                  bench::OursAtMost(idle.longestMs + 5));
    bench::Report("event-loop stall p99, controller storm", loaded.p99Ms, "ms", "idle loop", idle.p99Ms,
                  idle.p99Ms > 0 ? loaded.p99Ms / idle.p99Ms : 0.0);
    const double budgetMs = std::chrono::duration<double, std::milli>(TFormLog::DrainBudget).count();
    bench::Report("longest drain turn, GUI-thread CPU", loaded.longestDrainCpuMs, "ms", "drain budget", budgetMs,
                  loaded.longestDrainCpuMs / budgetMs, bench::OursAtMost(4));
    const double frameMs = 1000.0 / 60;
    bench::Report("log call to line in window p99", loaded.delayP99Ms, "ms", "one 60 Hz frame", frameMs,
                  loaded.delayP99Ms / frameMs, bench::OursBelow(100));
    return 0;
}
