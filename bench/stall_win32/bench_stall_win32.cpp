// The longest stall of the Win32 log window's message loop while the simulated Controller.dll
// runs as fast as it can and every step goes through the whole pipeline (the library's thread,
// the run callback, the robot-control program, its hub with the log window and the text file),
// against the same loop with the log window shown and idle (the floor), in one run. Beside it:
// the longest turn of the window's drain in the UI thread's processor time (and in wall time,
// which also counts waits for a processor), the 99th percentile of the stalls, and the lines that arrived.
//
// Usage: bench_stall_win32 [seconds]   (each of the two loops runs that long; 10 by default)
// Runs under wine on a display (scripts/test --windows starts one; or Xvfb and DISPLAY), with
// Controller.dll beside it or named by ZE_DADADI_CONTROLLER.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "logging/unLogDocuments.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/logwindow/unLogForm.h"
#include "ui/unToolkit.h"
#include "loop_win32.h"

namespace {

using stall_win32::NowMs;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

struct Stalls {
    double longestMs = 0;
    double p99Ms = 0;
    long turns = 0;
    double longestDrainMs = 0;
    // The same turns in the UI thread's processor time; negative when it cannot be measured.
    double longestDrainCpuMs = 0;
    long drainTurns = 0;
    std::size_t longestDrainLines = 0;
    std::size_t lines = 0;
};

// Runs the window's message loop for `seconds` (see stall_win32::RunLoop), with the window's
// drain turns timed.
Stalls MeasureLoop(TFormLog& window, double seconds) {
    Stalls out;
    // Its first call may calibrate the clock; not inside a measured turn.
    stall_win32::ThreadCpuMs();
    double drainStart = 0, drainCpuStart = 0;
    window.OnDrainTurn = [&](bool starting) {
        const double now = NowMs();
        const double cpu = stall_win32::ThreadCpuMs();
        if (starting) {
            drainStart = now;
            drainCpuStart = cpu;
            return;
        }
        ++out.drainTurns;
        if (cpu < 0 || drainCpuStart < 0)
            out.longestDrainCpuMs = -1;
        else if (out.longestDrainCpuMs >= 0)
            out.longestDrainCpuMs = std::max(out.longestDrainCpuMs, cpu - drainCpuStart);
        out.lines += window.LastDrainLines();
        if (now - drainStart > out.longestDrainMs) {
            out.longestDrainMs = now - drainStart;
            out.longestDrainLines = window.LastDrainLines();
        }
    };
    const std::vector<double> gaps = stall_win32::RunLoop(seconds);
    window.OnDrainTurn = nullptr;
    out.turns = static_cast<long>(gaps.size());
    for (double gap : gaps) out.longestMs = std::max(out.longestMs, gap);
    out.p99Ms = Percentile(gaps, 0.99);
    return out;
}

TFormLog* WindowOf(TQMProgramWebots& program) {
    auto hub = program.Hub();
    if (!hub) return nullptr;
    for (size_t i = 0; i < hub->DocumentCount(); ++i)
        if (auto* document = dynamic_cast<TLogForm*>(hub->Document(i))) return document->Window();
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("ZE_DADADI_CONTROLLER")) {
        stall_win32::SetEnvironment("ZE_DADADI_CONTROLLER", stall_win32::ExeFolder() + "Controller.dll");
    }
    // Flat out: no pause between steps, no end.
    stall_win32::SetEnvironment("ZE_CONTROLLER_STEP_MS", "1");
    stall_win32::SetEnvironment("ZE_CONTROLLER_STEPS", "0");
    stall_win32::SetEnvironment("ZE_CONTROLLER_REALTIME", "0");
    std::string why;
    auto app = toolkit::StartApplication(argc, argv, toolkit::TStart::Windowed, why);
    if (!app) {
        std::fprintf(stderr, "bench_stall_win32: %s\n", why.c_str());
        return 1;
    }
    toolkit::InstallHooks("ZE_Dadadi.bench");

    // The floor: a log window of the same kind, shown and full, with nothing new to show.
    Stalls idle;
    {
        auto hub = std::make_unique<TLogDocuments>(nullptr, LogTypeBit(lWindow), std::u16string(), 0, "bench");
        TFormLog* window = nullptr;
        for (size_t i = 0; i < hub->DocumentCount(); ++i)
            if (auto* document = dynamic_cast<TLogForm*>(hub->Document(i))) window = document->Window();
        if (!window) {
            std::fprintf(stderr, "bench_stall_win32: no log window\n");
            return 1;
        }
        window->Show();
        // A full window, as the storm leaves it: painting a page of lines is part of the floor.
        for (std::size_t i = 0; i < TFormLog::MaxLines; ++i) window->AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(32));
        stall_win32::RunLoop(0.5);
        idle = MeasureLoop(*window, seconds);
        hub->Dispose();
    }

    TQMProgramWebots* program = GetProgramWebots();
    TFormLog* window = program ? WindowOf(*program) : nullptr;
    if (!window) {
        std::fprintf(stderr, "bench_stall_win32: the program has no log window\n");
        return 1;
    }
    window->Show();
    // As for the floor: the window's first paints (its images drawn for the first time) are not
    // part of what the storm costs.
    stall_win32::RunLoop(0.5);
    const Stalls storm = MeasureLoop(*window, seconds);
    FreeProgramWebots();

    std::printf("loop turns: idle %ld, storm %ld; lines into the window during the storm: %zu\n", idle.turns,
                storm.turns, storm.lines);
    const double difference = storm.longestMs - idle.longestMs;
    bench::Report("Win32 log window: longest loop stall, storm", storm.longestMs, "ms", "idle loop", idle.longestMs,
                  idle.longestMs > 0 ? storm.longestMs / idle.longestMs : 0);
    bench::Report("Win32 log window: stall over the idle loop's", difference, "ms", "goal", 5, difference / 5,
                  bench::OursAtMost(5));
    bench::Report("Win32 log window: 99th percentile stall, storm", storm.p99Ms, "ms", "idle loop", idle.p99Ms,
                  idle.p99Ms > 0 ? storm.p99Ms / idle.p99Ms : 0);
    if (storm.longestDrainCpuMs >= 0)
        bench::Report("Win32 log window: longest drain turn (UI thread's time)", storm.longestDrainCpuMs, "ms",
                      "goal", 4, storm.longestDrainCpuMs / 4, bench::OursAtMost(4));
    // Wall time bounds it from above; it also counts the time the thread waited for a processor.
    bench::Report("Win32 log window: longest drain turn (wall)", storm.longestDrainMs, "ms", "goal", 4,
                  storm.longestDrainMs / 4, storm.longestDrainCpuMs >= 0 ? bench::Goal{} : bench::OursAtMost(4));
    std::printf("loop turns: idle %ld, storm %ld; lines into the window during the storm: %zu in %ld drain turns; "
                "the longest turn took %zu lines\n",
                idle.turns, storm.turns, storm.lines, storm.drainTurns, storm.longestDrainLines);
    return 0;
}
