// Logging from many threads: whole lines, nothing lost across rotation, and a program object
// finishing while others log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "logging/log_lines.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "framework/unProgramLog.h"
#include "test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// A whole line written for thread t, line n: stamp, column, group, "t<t> n<n> ", dots, CR.
bool ParseLine(std::string line, int& t, int& n) {
    constexpr std::string_view kHead = " INFO    Gen: t";
    const size_t stamp = logtest::kFileStamp.size();
    if (line.empty() || line.back() != '\r') return false;
    line.pop_back();
    if (line.size() < stamp + kHead.size()) return false;
    if (!logtest::MatchesLayout(std::string_view(line).substr(0, stamp), logtest::kFileStamp)) return false;
    if (line.compare(stamp, kHead.size(), kHead) != 0) return false;
    int used = 0;
    if (std::sscanf(line.c_str() + stamp + kHead.size(), "%d n%d %n", &t, &n, &used) != 2 || used == 0) return false;
    return line.find_first_not_of('.', stamp + kHead.size() + static_cast<size_t>(used)) == std::string::npos;
}

// Every line of `text` as (thread, number); fails the test on a line that is not whole.
std::vector<std::pair<int, int>> ParseLines(const std::string& text) {
    std::vector<std::pair<int, int>> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line: " << text.substr(start, 80);
            break;
        }
        std::string line = text.substr(start, end - start);
        int t = -1, n = -1;
        if (ParseLine(line, t, n))
            out.emplace_back(t, n);
        else
            ADD_FAILURE() << "broken line: " << line;
        start = end + 1;
    }
    return out;
}

// Each thread's lines appear in the order it wrote them.
void ExpectOrderPerThread(const std::vector<std::pair<int, int>>& lines) {
    std::map<int, int> last;
    for (auto [t, n] : lines) {
        auto it = last.find(t);
        if (it != last.end()) {
            EXPECT_LT(it->second, n) << "thread " << t;
        }
        last[t] = n;
    }
}

TEST(LogThreads, RotationUnderManyWritersLosesNoLine) {
    TempDir dir;
    const std::string log = dir / "many.log";
    // Two documents on one file, as two hubs of one program would have.
    TLogFileText first(platform::FromAnsi(log));
    TLogFileText second(platform::FromAnsi(log));
    constexpr int kThreads = 8, kEach = 1200;
    const std::string padding(40, '.');  // about 80 bytes a line: one rotation in all
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            TLogFileText& file = t % 2 ? first : second;
            for (int n = 0; n < kEach; ++n)
                if (!file.AddToLog(lgGeneral, ltInformation, "t%d n%d %s", LogArgs(t, n, padding))) failures++;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);

    std::string oldText = ReadFile(log + ".old");
    std::string newText = ReadFile(log);
    EXPECT_GT(oldText.size(), 500000u);
    EXPECT_LT(oldText.size(), 500200u);
    auto lines = ParseLines(oldText + newText);
    ASSERT_EQ(lines.size(), size_t{kThreads * kEach});
    std::map<std::pair<int, int>, int> seen;
    for (auto& l : lines) seen[l]++;
    EXPECT_EQ(seen.size(), size_t{kThreads * kEach});
    ExpectOrderPerThread(lines);
}

TEST(LogThreads, NewNodeFromManyThreadsDrawsDistinctNumbers) {
    TLogDocumentA doc(lUnknown, u"", nullptr);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) doc.NewNode(ltNone, u"n", 0, 0);
        });
    for (auto& th : threads) th.join();
    for (int id = 1; id <= kThreads * kEach; ++id) {
        TLogNode* node = doc.FindNode(id);
        ASSERT_NE(node, nullptr) << id;
        EXPECT_EQ(node->FID, id);
    }
}

// A window stand-in safe to call from every thread: counts, takes nothing.
class CountingWindow : public TLogDocument {
public:
    explicit CountingWindow(std::atomic<int>& shows) : TLogDocument(lWindow, u"", nullptr), shows_(shows) {}
    int32_t AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string&, const TArgs&) override { return -1; }
    void Show() override { shows_++; }

private:
    std::atomic<int>& shows_;
};

TEST(LogThreads, ProgramFinishingWhileThreadsLog) {
    platform::SetCommandLineArgs({});
    TempDir dir;
    std::atomic<int> shows{0};
    SetLogWindowFactory([&shows] { return std::make_unique<CountingWindow>(shows); });
    TProgramLog program;
    program.LogTypeSet = LogTypeBit(lWindow) | LogTypeBit(lFile);
    program.LogFilePath = platform::FromAnsi(dir.path());
    program.Init();
    const std::string log = TLogDocuments::LogFileName(program.LogFilePath);

    constexpr int kThreads = 8, kEach = 20000;
    // Done starts once this many lines went in, so the log stays below the rotation size and
    // every line written must still be in it.
    constexpr int kDoneAfter = 3000;
    std::vector<std::vector<char>> taken(kThreads, std::vector<char>(kEach, 0));
    std::atomic<int> written{0};
    std::atomic<int> oddResults{0};
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                bool ok;
                if (t % 2) {
                    int32_t rc = program.AddToLogWide(lgGeneral, ltInformation, u"t%d n%d ", LogArgs(t, n));
                    if (rc != 1 && rc != -1) oddResults++;
                    ok = rc >= 0;
                } else {
                    ok = program.AddToLog(lgGeneral, ltInformation, "t%d n%d ", LogArgs(t, n));
                }
                taken[t][n] = ok;
                if (ok) written++;
            }
        });
    // The main form shows the log from its own thread at any time.
    std::thread gui([&] {
        while (!stop.load())
            if (auto hub = program.Hub()) hub->Show();
    });
    std::thread finisher([&] {
        while (written.load() < kDoneAfter) std::this_thread::yield();
        program.Done();
    });
    finisher.join();
    for (auto& th : threads) th.join();
    stop = true;
    gui.join();
    SetLogWindowFactory(nullptr);

    EXPECT_EQ(oddResults.load(), 0);
    EXPECT_FALSE(program.Hub());
    EXPECT_FALSE(platform::PathExists(log + ".old")) << "the log rotated: the test needs a smaller run";
    auto lines = ParseLines(ReadFile(log));
    std::vector<std::vector<int>> count(kThreads, std::vector<int>(kEach, 0));
    for (auto [t, n] : lines) {
        ASSERT_TRUE(t >= 0 && t < kThreads && n >= 0 && n < kEach);
        count[t][n]++;
    }
    int successes = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kEach; ++n) {
            successes += taken[t][n];
            // Taken lines are in the file exactly once; refused ones not at all.
            ASSERT_EQ(count[t][n], taken[t][n] ? 1 : 0) << "thread " << t << " line " << n;
        }
    EXPECT_GE(successes, kDoneAfter);
    EXPECT_LT(successes, kThreads * kEach);  // Done did cut the threads off
    ExpectOrderPerThread(lines);
    EXPECT_GT(shows.load(), 0);
}

}  // namespace
