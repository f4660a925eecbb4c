// Load with tree building, and Save, of generated configuration files of 100 KB, 1 MB and 10 MB,
// beside tinyxml2 and pugixml reading and printing the same bytes, all from memory in one run.
// Prints each time, the peers, our ratio to tinyxml2, and how time grows with ten times the input;
// exits with 1 when a goal is missed.
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_report.h"
#include "platform/codepage.h"
#include "xml/unXml.h"

namespace {

// A configuration file as the program writes them: CR LF, two blanks per level, nested elements
// with attributes and short texts, some of them Russian.
std::string MakeConfig(size_t targetBytes) {
    std::string s = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<Config>\r\n";
    int form = 0;
    // The size is tested only before a whole form is added, so the text overshoots the target by
    // up to one form plus the closing tag. That is why Measure records text.size() and not the
    // target.
    while (s.size() < targetBytes) {
        // The name takes the counter before the increment, the positions below take it after: the
        // first form is Form0 with Left 7 and Top 13. The remainders keep positions inside 1280 by
        // 1024, so form 183 (Form182) gets Left 1281 % 1280 = 1.
        std::string n = std::to_string(form++);
        s += "  <Form" + n + " Kind=\"main\" Visible=\"True\">\r\n";
        s += "    <Left>" + std::to_string(form * 7 % 1280) + "</Left>\r\n";
        s += "    <Top>" + std::to_string(form * 13 % 1024) + "</Top>\r\n";
        s += "    <Width>640</Width>\r\n";
        s += "    <Height>480</Height>\r\n";
        s += "    <WindowState>0</WindowState>\r\n";
        s += "    <Caption>Главная форма " + n + "</Caption>\r\n";
        s += "    <Columns Count=\"3\">\r\n";
        s += "      <Column Index=\"0\" Width=\"120\">Name</Column>\r\n";
        // The entities give the parsers something to decode and the writers something to escape,
        // so that plain copying is not all that is timed.
        s += "      <Column Index=\"1\" Width=\"80\">Value &lt;raw&gt;</Column>\r\n";
        s += "      <Column Index=\"2\" Width=\"200\">Комментарий</Column>\r\n";
        s += "    </Columns>\r\n";
        s += "    <Logs Types=\"14\" Path=\"logs/form" + n + ".log\"></Logs>\r\n";
        s += "  </Form" + n + ">\r\n";
    }
    s += "</Config>\r\n\r\n";
    return s;
}

using Clock = std::chrono::steady_clock;

// Best of `reps` runs of `run`, each after an untimed `prepare` and followed by an untimed
// `finish`, in seconds. The best run is the least disturbed by the other work on the machine.
double Best(int reps, const std::function<void()>& prepare, const std::function<void()>& run,
            const std::function<void()>& finish) {
    // Larger than any real run, so the first repetition replaces it; with `reps` of zero it would
    // be returned as it is.
    double best = 1e300;
    for (int i = 0; i < reps; ++i) {
        prepare();
        // Only `run` lies between the two clock readings. Building and freeing documents belongs
        // in the callbacks on either side, or it would count as parsing or printing.
        auto t0 = Clock::now();
        run();
        auto t1 = Clock::now();
        finish();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Collects pugixml's output in memory. The library hands it over in pieces that are not
// null-terminated, so each is appended by its length.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The best times for one input size, in seconds; Report multiplies by 1e3 to print milliseconds.
// `bytes` is the generated length, not the one asked for.
struct Row {
    size_t bytes;
    double ourRead, tinyRead, pugiRead;
    double ourWrite, tinyWrite, pugiWrite;
};

// Each result adds to this sum and main's exit code depends on it, so the compiler cannot drop the
// measured work as unused.
size_t g_sink = 0;  // keeps results alive

Row Measure(size_t target, int reps) {
    const std::string text = MakeConfig(target);
    Row r{};
    r.bytes = text.size();

    std::unique_ptr<TNordXmlDocument1> doc;
    // Each repetition parses into a new document, and the tree is freed after the clock has
    // stopped. The two peers below are treated the same way, all from the one unchanged `text`.
    r.ourRead = Best(
        reps, [&] { doc = std::make_unique<TNordXmlDocument1>(); },
        [&] {
            if (!doc->LoadFromString(text)) std::fprintf(stderr, "our read failed\n");
        },
        [&] {
            g_sink += static_cast<size_t>(doc->Root()->ChildCount());
            doc.reset();
        });
    std::unique_ptr<tinyxml2::XMLDocument> tiny;
    r.tinyRead = Best(
        reps, [&] { tiny = std::make_unique<tinyxml2::XMLDocument>(); },
        [&] {
            if (tiny->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) std::fprintf(stderr, "tinyxml2 failed\n");
        },
        [&] { tiny.reset(); });
    std::unique_ptr<pugi::xml_document> pugi;
    r.pugiRead = Best(
        reps, [&] { pugi = std::make_unique<pugi::xml_document>(); },
        [&] {
            if (!pugi->load_buffer(text.data(), text.size())) std::fprintf(stderr, "pugixml failed\n");
        },
        [&] { pugi.reset(); });

    // The read runs ended by resetting all three pointers, so the trees are built once more here,
    // untimed, and every write repetition prints the same tree.
    doc = std::make_unique<TNordXmlDocument1>();
    doc->LoadFromString(text);
    tiny = std::make_unique<tinyxml2::XMLDocument>();
    tiny->Parse(text.data(), text.size());
    pugi = std::make_unique<pugi::xml_document>();
    pugi->load_buffer(text.data(), text.size());
    std::string ours;
    // `ours` is declared outside the callback so that the last output is still there for the
    // length check below.
    r.ourWrite = Best(
        reps, [] {}, [&] { ours = doc->SaveToString(); }, [&] { g_sink += ours.size(); });
    r.tinyWrite = Best(
        reps, [] {},
        [&] {
            // The printer is built and destroyed inside the timed part, so the growth of its
            // buffer counts as writing, as it does for the string that pugixml's writer fills.
            tinyxml2::XMLPrinter printer;
            tiny->Print(&printer);
            g_sink += static_cast<size_t>(printer.CStrSize());
        },
        [] {});
    r.pugiWrite = Best(
        reps, [] {},
        [&] {
            StringWriter w;
            pugi->save(w, "  ");
            g_sink += w.out.size();
        },
        [] {});
    // Catches an empty or cut-off output, which would make our write look fast. It only warns; the
    // exit code does not change.
    if (ours.size() < text.size() / 2) std::fprintf(stderr, "our output is too short: %zu\n", ours.size());
    return r;
}

// Prints one table of figures and growth; true when every goal is met.
bool Report(const std::vector<Row>& rows) {
    std::printf("%-8s %10s | %9s %9s %9s %7s | %9s %9s %9s %7s\n", "input", "bytes", "read ms", "tinyxml2", "pugixml",
                "ratio", "write ms", "tinyxml2", "pugixml", "ratio");
    // Matched to the rows by index, so `rows` must hold at most these three sizes, smallest first.
    const char* names[] = {"100 KB", "1 MB", "10 MB"};
    bool met = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        double readRatio = r.ourRead / r.tinyRead, writeRatio = r.ourWrite / r.tinyWrite;
        // Once false, `met` stays false: a read at 30 ms against 20 (1.5) passes, but a write at
        // 50 against 20 (2.5) fails the whole run.
        met = met && readRatio <= 2.0 && writeRatio <= 2.0;
        std::printf("%-8s %10zu | %9.2f %9.2f %9.2f %7.2f | %9.2f %9.2f %9.2f %7.2f\n", names[i], r.bytes,
                    r.ourRead * 1e3, r.tinyRead * 1e3, r.pugiRead * 1e3, readRatio, r.ourWrite * 1e3,
                    r.tinyWrite * 1e3, r.pugiWrite * 1e3, writeRatio);
    }
    std::printf("growth for ten times the input (goal: at most 12.0)\n");
    std::printf("%-16s | %7s %9s %8s | %7s %9s %8s\n", "step", "read", "tinyxml2", "pugixml", "write", "tinyxml2",
                "pugixml");
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row &a = rows[i - 1], &b = rows[i];
        // The first step is 102400 to 1048576 bytes, a factor of 10.24, and the second is 10.
        // Linear time therefore lands near 10, and the limit of 12 leaves room for noise while
        // quadratic time, near 100, fails.
        double readGrowth = b.ourRead / a.ourRead, writeGrowth = b.ourWrite / a.ourWrite;
        met = met && readGrowth <= 12.0 && writeGrowth <= 12.0;
        std::printf("%-6s -> %-6s | %7.2f %9.2f %8.2f | %7.2f %9.2f %8.2f\n", names[i - 1], names[i], readGrowth,
                    b.tinyRead / a.tinyRead, b.pugiRead / a.pugiRead, writeGrowth, b.tinyWrite / a.tinyWrite,
                    b.pugiWrite / a.pugiWrite);
    }
    // Bytes over seconds over 1e6 gives decimal megabytes: 10,486,000 bytes in 0.05 s print as
    // 210.
    std::printf("read MB/s at 10 MB: ours %.0f, tinyxml2 %.0f, pugixml %.0f\n", rows.back().bytes / rows.back().ourRead / 1e6,
                rows.back().bytes / rows.back().tinyRead / 1e6, rows.back().bytes / rows.back().pugiRead / 1e6);
    std::printf("%s\n\n", met ? "all goals met" : "some goal missed");

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string size = names[i];
        bench::Report("XML read " + size, r.ourRead * 1e3, "ms", "tinyxml2", r.tinyRead * 1e3, r.ourRead / r.tinyRead,
                      bench::RatioAtMost(2.0));
        // Without a goal: pugixml is shown for comparison only, here and in `met`.
        bench::Report("XML read " + size, r.ourRead * 1e3, "ms", "pugixml", r.pugiRead * 1e3, r.ourRead / r.pugiRead);
        bench::Report("XML write " + size, r.ourWrite * 1e3, "ms", "tinyxml2", r.tinyWrite * 1e3,
                      r.ourWrite / r.tinyWrite, bench::RatioAtMost(2.0));
        bench::Report("XML write " + size, r.ourWrite * 1e3, "ms", "pugixml", r.pugiWrite * 1e3,
                      r.ourWrite / r.pugiWrite);
    }
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row &a = rows[i - 1], &b = rows[i];
        const std::string step = std::string(names[i - 1]) + " -> " + names[i];
        const double readGrowth = b.ourRead / a.ourRead, tinyReadGrowth = b.tinyRead / a.tinyRead;
        const double writeGrowth = b.ourWrite / a.ourWrite, tinyWriteGrowth = b.tinyWrite / a.tinyWrite;
        // The ratio here is growth over growth: 11 against tinyxml2's 10 gives 1.1. The goal of 12
        // is the one tested above.
        bench::Report("XML read growth " + step, readGrowth, "x", "tinyxml2 growth", tinyReadGrowth,
                      readGrowth / tinyReadGrowth, bench::OursAtMost(12.0));
        bench::Report("XML write growth " + step, writeGrowth, "x", "tinyxml2 growth", tinyWriteGrowth,
                      writeGrowth / tinyWriteGrowth, bench::OursAtMost(12.0));
    }
    return met;
}

std::vector<Row> MeasureAll() {
    const struct {
        size_t bytes;
        // Fewer repetitions as the input grows keep the total time bounded: about 10, 20 and 80 MB
        // go through each operation.
        int reps;
    } sizes[] = {{100 * 1024, 100}, {1024 * 1024, 20}, {10 * 1024 * 1024, 8}};
    std::vector<Row> rows;
    for (const auto& s : sizes) rows.push_back(Measure(s.bytes, s.reps));
    return rows;
}

}  // namespace

int main() {
    platform::SetAnsiCodePage("UTF-8");
    std::printf("Best of several runs, inputs in memory; ratio = ours / tinyxml2 (goal: at most 2.0)\n\n");
    bool met = Report(MeasureAll());
    // A zero sum means that no result was produced, and its code 2 takes precedence over the
    // goals.
    return g_sink == 0 ? 2 : (met ? 0 : 1);
}
