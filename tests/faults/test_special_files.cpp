// A FIFO where the program expects a regular file: at the log path, as a configuration file, as
// the controller library. Nothing waits for a peer of the FIFO, nothing is written into it, and
// each is refused the way a file that cannot be used is. Every case runs in a child under an
// alarm, so one that would wait for ever ends as a failure (signal 14) instead of hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "faults_support.h"
#include "logging/unLogDocuments.h"
#include "platform/dynlib.h"
#include "xml/unXml.h"

namespace {

using faulttest::ChildChecks;
using faulttest::RunInChild;
using testsupport::TempDir;
using testsupport::U16;

// Far longer than any of these needs; only a case that waits for ever reaches it.
constexpr unsigned kHangGuardSeconds = 30;

struct SpecialFileCase {
    const char* name;
    std::function<void(const std::string& fifo, ChildChecks&)> use;
};

const SpecialFileCase kCases[] = {
    {"log file",
     [](const std::string& fifo, ChildChecks& c) {
         TLogFileText file(U16(fifo));
         c.Expect(!file.AddToLog(lgGeneral, ltInformation, "line", {}), "a line into a FIFO reported as written");
         c.ExpectEq(file.AddToLogW(lgGeneral, ltInformation, u"line", {}), -1, "the wide call");
     }},
    {"configuration file",
     [](const std::string& fifo, ChildChecks& c) {
         TNordXmlDocument1 doc;
         c.Expect(!doc.Load(U16(fifo)), "a FIFO read as a configuration file");
     }},
    {"controller library",
     [](const std::string& fifo, ChildChecks& c) {
         int error = 0;
         c.ExpectEq(platform::OpenLibrary(fifo, error), platform::InvalidLibrary, "the handle");
         c.ExpectEq(error, platform::ErrorBadFormat, "the error code");
     }},
};

TEST(SpecialFiles, AFifoIsRefusedWithoutWaitingForItsPeer) {
    for (const SpecialFileCase& k : kCases) {
        // Without a peer, and with one that both reads and writes (so an open of either end
        // succeeds and only reading or writing could wait).
        for (const bool peer : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (peer ? ", with a peer" : ", without a peer"));
            TempDir dir("ze_faults_");
            const std::string fifo = dir / "special";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
                ::alarm(kHangGuardSeconds);
                const int peerFd = peer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
                c.Expect(!peer || peerFd >= 0, "opening the peer");
                k.use(fifo, c);
                if (peerFd >= 0) {
                    char byte;
                    c.ExpectEq(::read(peerFd, &byte, 1), ssize_t{-1}, "something was written into the FIFO");
                    ::close(peerFd);
                }
                struct stat st {};
                c.Expect(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode), "the FIFO was moved or replaced");
            });
            EXPECT_EQ(outcome.text, "") << "(signal 14 is the alarm: it waited for the FIFO's peer)";
        }
    }
}

}  // namespace
