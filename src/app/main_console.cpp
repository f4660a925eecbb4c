// Entry point of ZE_Dadadi on Windows, a console program: one instance per session, then the
// self-test with the text runner. The windowed program is not part of this build.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/unMainTests.h"
#include "app/unUsage.h"
#include "base/unStartup.h"
#include "platform/instance.h"
#include "platform/paths.h"

namespace {

const char* const kInstanceName = "ZE_Dadadi";

// A console program always reports with the text runner.
int SelfTest() {
    RegisterMainTests();
    return RunSelfTest(true);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Numbers in log lines and configuration files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The arguments as the system's ANSI code page spells them, like every other 8-bit text here.
    platform::SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (const char* asked = InformationAsked(argc, argv)) return PrintInformation(asked);

    platform::InstanceLock mutex;
    switch (mutex.Acquire(kInstanceName)) {
        case platform::InstanceLock::Result::AlreadyExists: return ReportAlreadyRunning();
        case platform::InstanceLock::Result::Failed: ReportNoInstanceLock(mutex.Error()); break;
        case platform::InstanceLock::Result::Acquired: break;
    }
    if (IsSwitchPresent(swTest)) return SelfTest();
    std::fprintf(stderr, "ZE_Dadadi: this build has no windows; run with -TEST -CONSOLE\n");
    return 1;
}
