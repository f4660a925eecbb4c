// Per-line cost of TLogFileText against the floor of its four system calls (open for appending
// with close-on-exec, size check, write, close), measured in alternating rounds in one run, and
// lines per second through a TProgramLog whose hub holds only the file document.
//
// Usage: bench_logging [lines-per-round [rounds [folder...]]]
// Without folders it measures in a fresh temporary folder and in one below the current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_report.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "framework/unProgramLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsPerLine(Clock::duration d, int lines) {
    return std::chrono::duration<double, std::nano>(d).count() / lines;
}

// The floor: what any per-line writer must do, with nothing of ours around it. The file is
// dropped past the rotation size so that both sides write to files of the same sizes.
void FloorLines(const std::string& path, const std::string& line, int lines) {
    for (int i = 0; i < lines; ++i) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) std::abort();
        struct stat st {};
        if (::fstat(fd, &st) != 0) std::abort();
        if (st.st_size > LogFileRotateSize) ::unlink(path.c_str());
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
        ::close(fd);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(const std::string& folder, const std::string& label, int lines, int rounds) {
    const std::string floorPath = folder + "floor.log";
    TLogFileText file(platform::FromAnsi(folder + "ours.log"));
    const TArgs args = LogArgs(32);
    // The very bytes TLogFileText writes for that call.
    const std::string line = "2024.01.02 03:04:05:678 INFO    Gen: run ms=32\r\n";

    std::vector<double> floorNs, oursNs, ratios, extraNs;
    for (int r = 0; r < rounds + 1; ++r) {
        auto t0 = Clock::now();
        FloorLines(floorPath, line, lines);
        auto t1 = Clock::now();
        for (int i = 0; i < lines; ++i)
            if (!file.AddToLog(lgGeneral, ltInformation, "run ms=%d", args)) std::abort();
        auto t2 = Clock::now();
        if (r == 0) continue;  // warm-up
        floorNs.push_back(NsPerLine(t1 - t0, lines));
        oursNs.push_back(NsPerLine(t2 - t1, lines));
        ratios.push_back(oursNs.back() / floorNs.back());
        extraNs.push_back(oursNs.back() - floorNs.back());
    }
    std::printf("folder %s\n", folder.c_str());
    std::printf("  floor (open+fstat+write+close)  %8.0f ns/line\n", Median(floorNs));
    std::printf("  TLogFileText::AddToLog          %8.0f ns/line\n", Median(oursNs));
    std::printf("  our own work (median difference) %7.0f ns/line\n", Median(extraNs));
    std::printf("  ratio (median of %d rounds)     %8.3f   goal <= 1.15  %s\n", rounds, Median(ratios),
                Median(ratios) <= 1.15 ? "met" : "MISSED");
    bench::Report("text-file line, " + label, Median(oursNs), "ns/line", "syscall floor", Median(floorNs),
                  Median(ratios), bench::RatioAtMost(1.15));

    // Lines per second through the program object, beside the floor's rate in the same run.
    TProgramLog program;
    program.LogTypeSet = LogTypeBit(lFile);
    program.LogFilePath = platform::FromAnsi(folder);
    program.Init();
    std::vector<double> programNs, programFloorNs;
    for (int r = 0; r < rounds + 1; ++r) {
        auto t0 = Clock::now();
        FloorLines(floorPath, line, lines);
        auto t1 = Clock::now();
        for (int i = 0; i < lines; ++i)
            if (!program.AddToLog(lgGeneral, ltInformation, "run ms=%d", args)) std::abort();
        auto t2 = Clock::now();
        if (r == 0) continue;
        programFloorNs.push_back(NsPerLine(t1 - t0, lines));
        programNs.push_back(NsPerLine(t2 - t1, lines));
    }
    program.Done();
    double progRate = 1e9 / Median(programNs), floorRate = 1e9 / Median(programFloorNs);
    std::printf("  TProgramLog::AddToLog           %8.0f lines/s  (floor %.0f lines/s, ratio %.3f)\n", progRate,
                floorRate, Median(programNs) / Median(programFloorNs));
    bench::Report("TProgramLog lines, " + label, progRate, "lines/s", "syscall floor", floorRate,
                  Median(programNs) / Median(programFloorNs));
}

}  // namespace

int main(int argc, char** argv) {
    // Short rounds, many of them: the two sides then share whatever else the machine is doing.
    int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 51;
    if (lines <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [lines-per-round [rounds [folder...]]]\n", argv[0]);
        return 2;
    }
    platform::SetCommandLineArgs({});
    std::vector<std::string> folders, labels;
    std::vector<std::string> made;
    for (int i = 3; i < argc; ++i) {
        std::string f = argv[i];
        if (f.back() != '/') f += '/';
        folders.push_back(f);
        labels.push_back(f);
    }
    if (folders.empty()) {
        made.push_back(platform::MakeTempDir("ze_bench_logging_"));
        labels.push_back("temporary folder");
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) {
            std::string here = std::string(cwd) + "/ze_bench_logging.tmp/";
            platform::RemoveTree(here);
            if (platform::CreateDir(here)) {
                made.push_back(here);
                labels.push_back("current folder");
            }
        }
        folders = made;
    }
    std::printf("%d lines per round, %d rounds, floor and ours alternating\n", lines, rounds);
    for (size_t i = 0; i < folders.size(); ++i) Measure(folders[i], labels[i], lines, rounds);
    for (const std::string& f : made) platform::RemoveTree(f);
    return 0;
}
