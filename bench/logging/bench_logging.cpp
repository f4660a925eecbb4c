// Per-line cost of a log line the way the program writes it (TProgramLog -> hub -> text file, the
// hub holding only the file document), measured in the same run against
//   - the floor of a writer that opens the file for every line: open for appending with
//     close-on-exec, write, close, for the very same bytes;
//   - spdlog's basic file sink flushed after every line, with a pattern that gives the same bytes.
// Beside them: the two system calls our line cannot do without (a look at the file's name, then
// the write) with nothing of ours around them, against the same spdlog sink, which is the least
// any writer that notices a moved or replaced log before every line can cost; and ours against
// those two calls, which is what the program's own work on a line costs (goal: at most 1.15).
// The sides take turns round by round (in a rotating order), so that whatever else the machine
// does falls on all of them; the figures are medians over the rounds, and each ratio is the median
// of the per-round ratios.
//
// Usage: bench_logging [lines-per-round [rounds [folder...]]]
// Without folders it measures in a fresh temporary folder and in one below the current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bytes every side writes for one line.
const std::string kLine = "2024.01.02 03:04:05:678 INFO    Gen: run ms=32\r\n";

// A file dropped past the rotation size (counted here, costing no call), so that the raw writers
// do not grow their files beyond what our log grows to.
class Counted {
public:
    explicit Counted(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    // True when the file was dropped.
    bool Add(size_t bytes) {
        size_ += static_cast<int64_t>(bytes);
        if (size_ <= LogFileRotateSize) return false;
        ::unlink(path_.c_str());
        size_ = 0;
        return true;
    }

private:
    std::string path_;
    int64_t size_ = 0;
};

// The floor: what a writer that opens the file for every line cannot do without.
class Floor {
public:
    explicit Floor(std::string path) : file_(std::move(path)) {}
    void Lines(int lines) {
        for (int i = 0; i < lines; ++i) {
            int fd = ::open(file_.Path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) std::abort();
            if (::write(fd, kLine.data(), kLine.size()) != static_cast<ssize_t>(kLine.size())) std::abort();
            ::close(fd);
            file_.Add(kLine.size());
        }
    }

private:
    Counted file_;
};

// The system calls of our line alone: the file stays open, its name is looked at, the line written.
class CheckAndWrite {
public:
    explicit CheckAndWrite(std::string path) : file_(std::move(path)) { Open(); }
    ~CheckAndWrite() { ::close(fd_); }
    void Lines(int lines) {
        for (int i = 0; i < lines; ++i) {
            struct stat st {};
            if (::stat(file_.Path().c_str(), &st) != 0 || st.st_ino != ino_) std::abort();
            if (::write(fd_, kLine.data(), kLine.size()) != static_cast<ssize_t>(kLine.size())) std::abort();
            if (file_.Add(kLine.size())) Open();
        }
    }

private:
    void Open() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = ::open(file_.Path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) std::abort();
        ino_ = st.st_ino;
    }
    Counted file_;
    int fd_ = -1;
    ino_t ino_ = 0;
};

// spdlog's plain file sink, flushed after every line, with our line layout.
class Peer {
public:
    explicit Peer(const std::string& path)
        : logger_("bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true)) {
        logger_.set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%Y.%m.%d %H:%M:%S:%e INFO    Gen: %v", spdlog::pattern_time_type::local, "\r\n"));
        logger_.flush_on(spdlog::level::trace);
    }
    void Lines(int lines) {
        for (int i = 0; i < lines; ++i) logger_.info("run ms={}", 32);
    }

private:
    spdlog::logger logger_;
};

// The program's own path for a line, the arguments made at the call as a caller makes them.
class Ours {
public:
    explicit Ours(const std::string& folder) {
        program_.LogTypeSet = LogTypeBit(lFile);
        program_.LogFilePath = platform::FromAnsi(folder);
        program_.Init();
    }
    ~Ours() { program_.Done(); }
    void Lines(int lines) {
        for (int i = 0; i < lines; ++i)
            if (!program_.AddToLog(lgGeneral, ltInformation, "run ms=%d", LogArgs(32))) std::abort();
    }

private:
    TProgramLog program_;
};

void Measure(const std::string& folder, const std::string& label, int lines, int rounds) {
    Floor floor(folder + "floor.log");
    Peer peer(folder + "spdlog.log");
    CheckAndWrite calls(folder + "calls.log");
    Ours ours(folder);
    enum { kFloor, kPeer, kCalls, kOurs, kSides };
    const std::function<void()> sides[kSides] = {[&] { floor.Lines(lines); }, [&] { peer.Lines(lines); },
                                                 [&] { calls.Lines(lines); }, [&] { ours.Lines(lines); }};
    std::vector<double> ns[kSides];
    std::vector<double> toFloor, toPeer, callsToPeer, toCalls;
    for (int r = 0; r < rounds + 1; ++r) {
        double roundNs[kSides];
        for (int k = 0; k < kSides; ++k) {
            const int side = (r + k) % kSides;
            auto t0 = Clock::now();
            sides[side]();
            roundNs[side] = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / lines;
        }
        if (r == 0) continue;  // warm-up
        for (int k = 0; k < kSides; ++k) ns[k].push_back(roundNs[k]);
        toFloor.push_back(roundNs[kOurs] / roundNs[kFloor]);
        toPeer.push_back(roundNs[kOurs] / roundNs[kPeer]);
        callsToPeer.push_back(roundNs[kCalls] / roundNs[kPeer]);
        toCalls.push_back(roundNs[kOurs] / roundNs[kCalls]);
    }
    const double floorNs = Median(ns[kFloor]), peerNs = Median(ns[kPeer]), callsNs = Median(ns[kCalls]),
                 oursNs = Median(ns[kOurs]);
    std::printf("folder %s\n", folder.c_str());
    std::printf("  floor (open+write+close)          %8.0f ns/line\n", floorNs);
    std::printf("  spdlog basic file sink, flushed   %8.0f ns/line\n", peerNs);
    std::printf("  stat+write alone                  %8.0f ns/line  (ratio to spdlog %.3f)\n", callsNs,
                Median(callsToPeer));
    std::printf("  TProgramLog::AddToLog             %8.0f ns/line\n", oursNs);
    std::printf("  ratio to the floor (median)       %8.3f   goal <= 0.5\n", Median(toFloor));
    std::printf("  ratio to spdlog (median)          %8.3f   goal <= 1.3\n", Median(toPeer));
    std::printf("  ratio to stat+write alone         %8.3f   goal <= 1.15\n", Median(toCalls));
    bench::Report("program log line, " + label, oursNs, "ns/line", "open+write+close", floorNs, Median(toFloor),
                  bench::RatioAtMost(0.5));
    bench::Report("program log line, " + label, oursNs, "ns/line", "spdlog flushed", peerNs, Median(toPeer),
                  bench::RatioAtMost(1.3));
    bench::Report("stat+write alone, " + label, callsNs, "ns/line", "spdlog flushed", peerNs, Median(callsToPeer));
    // What the program adds to the two system calls of a line: formatting, stamp, locks.
    bench::Report("program log line, " + label, oursNs, "ns/line", "stat+write alone", callsNs, Median(toCalls),
                  bench::RatioAtMost(1.15));
}

}  // namespace

int main(int argc, char** argv) {
    // Short rounds, many of them: the sides then share whatever else the machine is doing.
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
    std::printf("%d lines per round, %d rounds, floor, spdlog, bare calls and ours in turn\n", lines, rounds);
    for (size_t i = 0; i < folders.size(); ++i) Measure(folders[i], labels[i], lines, rounds);
    for (const std::string& f : made) platform::RemoveTree(f);
    return 0;
}
