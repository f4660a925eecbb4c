// How long the log window's event loop stalls while other threads log 10,000 lines a second,
// against the same loop idle (the floor), in one run; and what a filter change and a find over a
// full window (10,001 lines) cost the UI thread, against one 60 Hz frame.
// Usage: bench_logwindow [seconds] [lines/s]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
Stalls MeasureLoop(TLogWindowWidget& widget, double seconds) {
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
        widget.FTree->viewport()->update();
        if (clock.nsecsElapsed() >= qint64(seconds * 1e9))
            QCoreApplication::exit(0);
    });
    tick.start(1);
    QCoreApplication::exec();
    out.meanMs = out.ticks ? total / out.ticks : 0;
    return out;
}

// Lays out and paints now what the view would leave for the loop's later turns.
void Settle(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

// The UI thread's time for `step` and everything it leaves to the loop (layout, paint).
double UiThreadMs(QWidget& window, const std::function<void()>& step) {
    Settle(window);
    QElapsedTimer clock;
    clock.start();
    step();
    Settle(window);
    return clock.nsecsElapsed() / 1e6;
}

struct Costs {
    double longestMs = 0;
    double totalMs = 0;
    int steps = 0;
    void Add(double ms) {
        longestMs = std::max(longestMs, ms);
        totalMs += ms;
        ++steps;
    }
    double Mean() const { return steps ? totalMs / steps : 0; }
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 10000;
    QApplication app(argc, argv);

    TLogWindowParts parts = MakeLogWindowParts();
    TLogWindowWidget& widget = static_cast<TLogWindowWidget&>(*parts.View);
    TFormLog form(std::move(parts.View), parts.Thread, std::move(parts.Timer));
    form.Show();
    const Stalls idle = MeasureLoop(widget, seconds);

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
    const Stalls loaded = MeasureLoop(widget, seconds);
    stop = true;
    a.join();
    b.join();

    // A full window of every type and group, as a long run leaves it.
    form.NClearClick();
    for (int n = 0; n < int(TFormLog::MaxLines); ++n)
        queue->AddToLogW(static_cast<TLogGroupMessage>(n % LogGroupCount), static_cast<TLogTypeMessage>(n % LogTypeCount),
                         u"step %d of the controller run", LogArgs(n));
    form.AddEntry(ltNone, 0, 0, u"full");
    Settle(widget);

    // Filter changes: hiding a type puts the filter between (every row filtered), hiding a
    // group refilters under it, showing them again takes it away.
    Costs filter;
    for (int round = 0; round < 5; ++round) {
        filter.Add(UiThreadMs(widget, [&] { form.SetTypeShown(ltInformation, false); }));
        filter.Add(UiThreadMs(widget, [&] { form.SetGroupShown(lgSystem, false); }));
        filter.Add(UiThreadMs(widget, [&] { form.SetGroupShown(lgSystem, true); }));
        filter.Add(UiThreadMs(widget, [&] { form.SetTypeShown(ltInformation, true); }));
    }
    // Finds that walk the whole window: the oldest line, and a text no line holds (round to
    // where it began), with the filter off and on.
    Costs find;
    for (int round = 0; round < 5; ++round) {
        find.Add(UiThreadMs(widget, [&] { form.Find(u"STEP 0 OF"); }));
        find.Add(UiThreadMs(widget, [&] { form.Find(u"no such line"); }));
        form.SetTypeShown(ltWarning, false);
        find.Add(UiThreadMs(widget, [&] { form.Find(u"no such line"); }));
        form.SetTypeShown(ltWarning, true);
    }

    const double frameMs = 1000.0 / 60;
    std::printf("log window event loop, %.1f s each, offscreen\n", seconds);
    std::printf("  idle (floor)          longest stall %7.2f ms  mean tick %5.2f ms\n", idle.longestMs, idle.meanMs);
    std::printf("  %6d lines/s logged   longest stall %7.2f ms  mean tick %5.2f ms  (%ld lines)\n", rate,
                loaded.longestMs, loaded.meanMs, sent.load());
    std::printf("  ratio longest stall loaded/idle: %.2f; goal: longest stall under 50 ms: %s\n",
                idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0,
                loaded.longestMs < 50 ? "met" : "NOT met");
    std::printf("  full window (%zu lines), UI thread incl. layout and paint, against a %.1f ms frame:\n",
                form.FEntries.size(), frameMs);
    std::printf("    filter change  longest %6.2f ms  mean %6.2f ms  (%d changes)\n", filter.longestMs, filter.Mean(),
                filter.steps);
    std::printf("    find           longest %6.2f ms  mean %6.2f ms  (%d finds)\n", find.longestMs, find.Mean(),
                find.steps);
    bench::Report("log window stall at " + std::to_string(rate) + " lines/s", loaded.longestMs, "ms", "idle loop",
                  idle.longestMs, idle.longestMs > 0 ? loaded.longestMs / idle.longestMs : 0.0, bench::OursBelow(50));
    bench::Report("log window filter change, 10001 lines", filter.longestMs, "ms", "one 60 Hz frame", frameMs,
                  filter.longestMs / frameMs, bench::OursAtMost(16));
    bench::Report("log window find, 10001 lines", find.longestMs, "ms", "one 60 Hz frame", frameMs,
                  find.longestMs / frameMs, bench::OursAtMost(16));
    return 0;
}
