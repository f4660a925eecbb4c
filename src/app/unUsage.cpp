// What the program prints for --help and --version.
#include "app/unUsage.h"

#include <cstdio>
#include <cstring>

#include "base/unResources.h"
#include "base/unStartup.h"
#include "logging/unLogDocuments.h"
#include "platform/activation.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"

// The build passes the project's version; a build that does not cannot tell it.
#ifndef ZE_VERSION
#define ZE_VERSION "unknown"
#endif

std::string VersionText() { return std::string("ZE_Dadadi ") + ZE_VERSION + "\n"; }

#if defined(_WIN32)
// The console build: the self-test is all it runs.
std::string HelpText() {
    std::string text =
        "Usage: ZE_Dadadi -TEST -CONSOLE [-SWITCH]... [-CONTROLLER=PATH]\n"
        "       ZE_Dadadi --help | --version\n"
        "\n"
        "Test program of the QM module system's binding to the Webots robot simulator. This\n"
        "build has no windows: it runs the self-test on the console, which loads the\n"
        "controller library, acts as a robot controller and writes every step to its log\n"
        "file and the log service. One instance runs per session.\n"
        "\n"
        "Switches begin with \"-\" or \"/\"; their names may be written in any letter case.\n"
        "  -TEST             run the self-test suite, reported as text on standard output\n"
        "  -CONSOLE          accepted with -TEST (a console program always reports as text)\n"
        "  -DEBUG            the robot runs in debug mode\n"
        "  -CONTROLLER=PATH  the controller library to load\n"
        "  -SILENT, -NOSPLASH, -TEACH, -INSTALL, -UNINSTALL, -START, -STOP\n"
        "                    accepted; no effect in this program\n"
        "  --help            print this help and exit\n"
        "  --version         print the version and exit\n"
        "\n"
        "The controller library is the first of:\n"
        "  -CONTROLLER=PATH\n"
        "  the environment variable ZE_DADADI_CONTROLLER\n"
        "  ";
    text += DefaultControllerLibraryPath;
    text +=
        " in the program's folder\n"
        "\n"
        "The log file lies beside the program when its folder can be written to, else in\n"
        "%LOCALAPPDATA%\\ZE_Dadadi\\.\n"
        "\n"
        "Controller library: ";
    text += ControllerLibraryPath();
    text += "\nLog file: ";
    text += TLogDocuments::LogFileName(std::u16string());
    text +=
        "\n"
        "\n"
        "Exit status: 0 when the self-test passed; 1 when it failed or did not run, and\n"
        "when started without -TEST.\n";
    return text;
}
#else
std::string HelpText() {
    std::string text =
        "Usage: ZE_Dadadi [-SWITCH]... [-CONTROLLER=PATH]\n"
        "       ZE_Dadadi --help | --version\n"
        "\n"
        "Test program of the QM module system's binding to the Webots robot simulator: it\n"
        "loads the controller library, acts as a robot controller and writes every step to\n"
        "its log window and log file. One instance runs per user; a second start brings the\n"
        "first one's main window to the front.\n"
        "\n"
        "Switches begin with \"-\" or \"/\"; their names may be written in any letter case.\n"
        "  -TEST             run the self-test suite instead of the program\n"
        "  -CONSOLE          with -TEST: report as text on standard output (also the choice\n"
        "                    without a display or when standard output is a terminal)\n"
        "  -DEBUG            show the log window as soon as logging starts; the robot runs\n"
        "                    in debug mode\n"
        "  -CONTROLLER=PATH  the controller library to load\n"
        "  -SILENT, -NOSPLASH, -TEACH, -INSTALL, -UNINSTALL, -START, -STOP\n"
        "                    accepted; no effect in this program\n"
        "  --help            print this help and exit\n"
        "  --version         print the version and exit\n"
        "\n"
        "The controller library is the first of:\n"
        "  -CONTROLLER=PATH\n"
        "  the environment variable ZE_DADADI_CONTROLLER\n"
        "  ";
    text += DefaultControllerLibraryPath;
    text += ", when it exists\n  the simulated library installed with the program, when it exists:\n    ";
    text += InstalledControllerLibraryPath();
    text += "\n  else the simulator's path above.\n";
    text +=
        "\n"
        "The log file lies beside the program when its folder can be written to, else in\n"
        "$XDG_STATE_HOME/ZE_Dadadi/ (by default ~/.local/state/ZE_Dadadi/).\n"
        "\n"
        "Controller library: ";
    text += ControllerLibraryPath();
    text += "\nLog file: ";
    text += TLogDocuments::LogFileName(std::u16string());
    text +=
        "\n"
        "\n"
        "Exit status: 0 when the program or the self-test ends normally; 1 when it cannot\n"
        "start (no display, for one) or a self-test failed or did not run.\n";
    return text;
}
#endif

const char* InformationAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) return argv[i];
    return nullptr;
}

int PrintInformation(const char* asked) {
    const std::string text = std::strcmp(asked, "--help") == 0 ? HelpText() : VersionText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "ZE_Dadadi: standard output cannot be written to.\n");
        return 1;
    }
    return 0;
}

void ReportNoInstanceLock(const std::string& why) {
    const std::string text = "the single-instance lock cannot be taken (" + why + "); the program runs without it";
    std::fprintf(stderr, "ZE_Dadadi: %s.\n", text.c_str());
    // The file the program's hub will write, named as the file system spells it.
    TLogFileText log(TLogDocuments::LogFileName(std::u16string()));
    log.AddToLog(lgSystem, ltError, "%s", LogArgs(text));
}

int ReportAlreadyRunning() {
    StdMessageBox(nullptr, DefaultApplicationTitle(platform::ExeName()),
                  std::u16string(LoadResString(resAlreadyRunning)));
    // The first instance's main form, found by its class name.
    platform::BringWindowToFront("TfmMain");
    if (IsSwitchPresent(swTest)) {
        std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: another instance of the program is running.\n");
        return 1;
    }
    return 0;
}

bool ReportNoTestRan(const TTestCounts& counts) {
    if (counts.Passed + counts.Failed != 0) return false;
    std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: no test was run.\n");
    return true;
}
