// Damaged and oversized configuration files read the way the main form reads its file (a document
// created with the file name): no crash, the tree read up to the fault, and memory and time that
// stay in proportion to the file. Each file is read in a child with a bound on its memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <random>
#include <string>

#include "faults_support.h"
#include "platform/files.h"
#include "xml/unXml.h"
#include "xml/xml_log.h"

namespace {

using faulttest::ChildChecks;
using faulttest::RunInChild;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::U16;
using testsupport::U8;

constexpr size_t kMB = 1024 * 1024;

// The sanitizers reserve far more address space than any bound we could set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanBoundAddressSpace = false;
#else
constexpr bool kCanBoundAddressSpace = true;
#endif

// What reading a file may cost at most, however it is built: a few copies of the file in wide text.
constexpr size_t kMemoryBound = 3u * 1024 * kMB;

// The nesting depth of the first-child chain below `node`, the node itself counted.
int ChainDepth(const TNordXmlNode1* node) {
    int depth = 0;
    for (; node; node = node->ChildCount() ? node->Children().Item(0) : nullptr) ++depth;
    return depth;
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct ConfigCase {
    const char* name;
    std::function<std::string()> file;
    // Looks at the document read from the file and at the messages it sent.
    std::function<void(const TNordXmlDocument1&, const xmltest::LogRecorder&, ChildChecks&)> check;
};

bool HasMessage(const xmltest::LogRecorder& log, const std::string& text) {
    for (const std::string& t : log.Texts())
        if (t == text) return true;
    return false;
}

const std::string kUnclosedInside = "Не найдена закрывающая символ \">\"";
const std::string kTooDeep = "Вложенность элементов больше 256 уровней, чтение прервано";

// A line of 100 characters of text, the pieces of a 50 MB text.
const std::string kTextLine = std::string(98, 'x') + "\r\n";
const size_t kTextLines = 50 * kMB / kTextLine.size();

const ConfigCase kCases[] = {
    {"binary garbage",
     [] {
         std::mt19937 random(20240601);
         std::string bytes(kMB, '\0');
         for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
         return bytes;
     },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         c.Expect(doc.Root() != nullptr, "the root is gone");
         c.Expect(!doc.SaveToString().empty(), "the tree read cannot be written");
     }},
    {"markup garbage",
     [] { return Repeat("<a b=\"<\"></c d><?x<?></</<><<>>&lt;&gt;\r\n<? ?>< / >\x1B", 20000) + "\x1A<tail>"; },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         c.Expect(doc.Root() != nullptr, "the root is gone");
         c.Expect(!doc.SaveToString().empty(), "the tree read cannot be written");
     }},
    {"a million levels", [] { return Repeat("<a>\r\n", 1000000); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, kTooDeep), "no message about the depth");
         c.ExpectEq(ChainDepth(doc.Root()), kXmlMaxDepth + 1, "the root and the levels read below it");
     }},
    {"an unterminated tag",
     [] { return std::string("<Config>\r\n  <FormMain>\r\n    <Left>10</Left>\r\n    <Top"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, kUnclosedInside), "no message about the unclosed tag");
         const TNordXmlNode1* form = doc.Root()->FindChild(u"FormMain");
         c.Expect(form && form->FindChild(u"Left") && form->FindChild(u"Left")->Text() == u"10",
                  "the element before the fault was lost");
     }},
    {"an unterminated element",
     [] { return std::string("<Config>\r\n  <FormMain>\r\n    <Left>10</Left>\r\n    <Top>2"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         const TNordXmlNode1* form = doc.Root()->FindChild(u"FormMain");
         c.Expect(form && form->FindChild(u"Left") && form->FindChild(u"Left")->Text() == u"10",
                  "the element before the fault was lost");
         c.Expect(form && form->FindChild(u"Top") && form->FindChild(u"Top")->Text() == u"2",
                  "the element cut short was lost");
         c.Expect(form && form->Text() == u"2" && doc.Root()->Text() == u"2",
                  "the text at the end belongs to every element still open");
     }},
    {"an unterminated declaration",
     [] { return std::string("<?xml version=\"1.0\"\r\n<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, "Не найден закрывающий тег \"?>\" Line=1"), "no message about the declaration");
         c.ExpectEq(U8(doc.Root()->GetXml()), std::string("<Config />"), "the root read past the fault");
     }},
    {"a 50 MB text",
     [] { return "<Config>\r\n<Big>" + Repeat(kTextLine, kTextLines) + "</Big>\r\n<After>1</After>\r\n</Config>\r\n"; },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         const TNordXmlNode1* big = doc.Root()->FindChild(u"Big");
         c.Expect(big && big->Text().size() == 98 * kTextLines, "the big text was not read whole");
         const TNordXmlNode1* after = doc.Root()->FindChild(u"After");
         c.Expect(after && after->Text() == u"1", "the element after the big text was lost");
     }},
    // Text after the last tag of a file cut short belongs to every element still open.
    {"a 50 MB text after 255 open elements",
     [] { return Repeat("<a>", 255) + Repeat(kTextLine, kTextLines); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, "Текст после последнего тега слишком велик для 254 незакрытых элементов, чтение "
                                  "прервано"),
                  "no message about the text left out");
         c.ExpectEq(ChainDepth(doc.Root()), 255, "the open elements");
         const TNordXmlNode1* innermost = doc.Root();
         while (innermost->ChildCount()) innermost = innermost->Children().Item(0);
         c.Expect(innermost->Text().size() == 98 * kTextLines, "the innermost element lost its text");
     }},
};

TEST(ConfigFaults, DamagedAndHugeFilesReadWithoutCrashingAndWithinBounds) {
    for (const ConfigCase& k : kCases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_faults_");
        const std::string path = dir / "ZE_Dadadi.xml";
        ASSERT_TRUE(platform::WriteWholeFile(path, k.file()));
        faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
            if (kCanBoundAddressSpace) {
                struct rlimit limit {kMemoryBound, kMemoryBound};
                c.ExpectEq(::setrlimit(RLIMIT_AS, &limit), 0, "bounding the memory");
            }
            xmltest::LogRecorder log;
            std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path), log.Callback());
            k.check(*doc, log, c);
            DisposeOwned(doc);
            struct rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            c.Expect(static_cast<size_t>(usage.ru_maxrss) * 1024 < kMemoryBound,
                     "reading took " + std::to_string(usage.ru_maxrss / 1024) + " MB");
        });
        EXPECT_EQ(outcome.text, "");
    }
}

// ---- saving on a full disk, made with a file-size limit in a child ----

// In a child: a write past `bytes` fails with EFBIG instead of raising SIGXFSZ; 0 lifts the limit.
bool LimitFileSizeTo(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes ? bytes : limit.rlim_max;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST(ConfigFaults, SaveThatDoesNotFitLeavesTheOldFileAsItWas) {
    TempDir dir("ze_faults_");
    const std::string path = dir / "ZE_Dadadi.xml";
    const std::string old = "<? xml version=\"1.0\" ?>\r\n<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n\r\n";
    ASSERT_TRUE(platform::WriteWholeFile(path, old));
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
        WordBool ok;
        for (int i = 0; i < 100; ++i) doc->Root()->SetChildInteger(U16("Value" + std::to_string(i)), i, ok);
        c.Expect(LimitFileSizeTo(1024), "setrlimit");
        c.Expect(!doc->Save(u""), "a save that did not fit reported success");
        c.ExpectEq(ReadFile(path), old, "the old file");
        c.ExpectEq(testsupport::FolderEntries(dir.path()), std::vector<std::string>{"ZE_Dadadi.xml"},
                   "what the folder holds");
        c.Expect(LimitFileSizeTo(0), "lifting the limit");
        c.Expect(doc->Save(u""), "a save once there is room");
        c.ExpectEq(ReadFile(path), doc->SaveToString(), "the file once there is room");
        DisposeOwned(doc);
    });
    EXPECT_EQ(outcome.text, "");
}

}  // namespace
