// How long the log window's event loop stalls while other threads log 10,000 lines a second,
// against the same loop idle (the floor), in one run. Usage: bench_logwindow [seconds] [lines/s]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench_report.h"
#include "qt/logwindow/unLogFormTree.h"

namespace {

struct Stalls {
    double longestMs = 0;
    double meanMs = 0;
    long ticks = 0;
};

// Runs the event loop for `seconds` with a 1 ms timer and records the gaps between its ticks:
// a gap is as long as the loop was busy with something else (inserting, painting).
Stalls MeasureLoop(TFormLog& form, double seconds) {
    Stalls out;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double total = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        last = now;
        total += gap;
        ++out.ticks;
        if (gap > out.longestMs)
            out.longestMs = gap;
        // Something to paint each turn, as a user scrolling would cause.
        form.FTree->viewport()->update();
        if (clock.nsecsElapsed() >= qint64(seconds * 1e9))
            QCoreApplication::exit(0);
    });
    tick.start(1);
    QCoreApplication::exec();
    out.meanMs = out.ticks ? total / out.ticks : 0;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 10000;
    QApplication app(argc, argv);

    TFormLog form;
    form.show();
    const Stalls idle = MeasureLoop(form, seconds);

    // Two producers, each logging its half of the rate in 1 ms slices, like a controller thread
    // running its steps as fast as it may.
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    auto queue = form.LineQueue();
    auto producer = [&] {
        const int perSlice = rate / 2 / 1000 > 0 ? rate / 2 / 1000 : 1;
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            for (int i = 0; i < perSlice; ++i)
                queue->AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(32));
            sent += perSlice;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    };
    std::thread a(producer), b(producer);
    const Stalls loaded = MeasureLoop(form, seconds);
    stop = true;
    a.join();
    b.join();

    std::printf("log window event loop, %.1f s each, offscreen\n", seconds);
    std::printf("  idle (floor)          longest stall %7.2f ms  mean tick %5.2f ms\n", idle.longestMs, idle.meanMs);
    std::printf("  %6d lines/s logged   longest stall %7.2f ms  mean tick %5.2f ms  (%ld lines)\n", rate,
                loaded.longestMs, loaded.meanMs, sent.load());
    std::printf("  ratio longest stall loaded/idle: %.2f; goal: longest stall under 50 ms: %s\n",
                idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0,
                loaded.longestMs < 50 ? "met" : "NOT met");
    bench::Report("log window stall at " + std::to_string(rate) + " lines/s", loaded.longestMs, "ms", "idle loop",
                  idle.longestMs, idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0, bench::OursBelow(50));
    return 0;
}
