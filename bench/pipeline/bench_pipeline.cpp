// Run callbacks per second through the whole pipeline (the controller library's thread, the
// callback, the robot-control program object, its hub with the text-file document) against the
// floor of TLogFileText alone writing the same lines from a thread of its own, measured in
// alternating rounds in one run.
//
// Usage: bench_pipeline [rounds [folder]]
// The storm variant of the simulated controller library makes 100,000 run calls per round as fast
// as it can; it is found in the build tree (or in $ZE_BUILD_DIR/lib).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 100000;  // the storm library's count

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// True when the file ends with `suffix`.
bool EndsWith(const std::string& path, const std::string& suffix) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(suffix.size())) return false;
    in.seekg(size - static_cast<std::streamoff>(suffix.size()));
    std::string tail(suffix.size(), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return in && tail == suffix;
}

// The same lines the callback writes, through the file document alone, on a thread of its own.
double FloorSeconds(const std::string& folder) {
    platform::RemoveFile(folder + "floor.log");
    platform::RemoveFile(folder + "floor.log.old");
    TLogFileText file(platform::FromAnsi(folder + "floor.log"));
    const std::string format = "run ms=%d";
    Clock::duration took{};
    std::thread writer([&] {
        const auto start = Clock::now();
        for (int i = 1; i <= kCalls; ++i)
            if (!file.AddToLog(lgNone, ltNone, format, LogArgs(i))) std::abort();
        took = Clock::now() - start;
    });
    writer.join();
    return Seconds(took);
}

// From GetProgramWebots until the storm's last line is in the log; the program's start (a few
// dozen lines and the library's loading) is a small part of it.
double PipelineSeconds(const std::string& folder) {
    const std::string log = folder + "ZE_Dadadi.log";
    platform::RemoveFile(log);
    platform::RemoveFile(log + ".old");
    const std::string last = "Non: run ms=" + std::to_string(kCalls) + "\r\n";
    const auto start = Clock::now();
    GetProgramWebots();
    while (!EndsWith(log, last)) {
        if (Clock::now() - start > std::chrono::minutes(5)) {
            std::fprintf(stderr, "the storm did not finish; is %s the storm library?\n", ControllerLibraryPath().c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto took = Clock::now() - start;
    FreeProgramWebots();
    return Seconds(took);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds [folder]]\n", argv[0]);
        return 2;
    }
    std::string folder;
    bool made = false;
    if (argc > 2) {
        folder = argv[2];
        if (folder.back() != '/') folder += '/';
    } else {
        folder = platform::MakeTempDir("ze_bench_pipeline_");
        made = true;
    }
    const char* build = std::getenv("ZE_BUILD_DIR");
    const std::string library = std::string(build && *build ? build : ZE_BENCH_BUILD_DIR) + "/lib/libController_storm.so";
    setenv("ZE_DADADI_CONTROLLER", library.c_str(), 1);
    setenv("ZE_CONTROLLER_REALTIME", "0", 1);
    platform::SetCommandLineArgs({});
    platform::SetExePathForTesting(folder + "ZE_Dadadi");

    std::printf("%d run callbacks per round, %d rounds, floor and pipeline alternating, in %s\n", kCalls, rounds,
                folder.c_str());
    std::vector<double> floorS, pipelineS, ratios;
    for (int r = 0; r < rounds + 1; ++r) {
        const double f = FloorSeconds(folder);
        const double p = PipelineSeconds(folder);
        if (r == 0) continue;  // warm-up
        floorS.push_back(f);
        pipelineS.push_back(p);
        ratios.push_back(p / f);
    }
    std::printf("  floor: TLogFileText alone        %10.0f lines/s\n", kCalls / Median(floorS));
    std::printf("  pipeline: run callbacks          %10.0f calls/s\n", kCalls / Median(pipelineS));
    std::printf("  time ratio pipeline/floor (median of %d rounds) %.3f\n", rounds, Median(ratios));
    bench::Report("run callbacks through the pipeline", kCalls / Median(pipelineS), "lines/s", "TLogFileText alone",
                  kCalls / Median(floorS), Median(ratios));
    if (made) platform::RemoveTree(folder);
    return 0;
}
