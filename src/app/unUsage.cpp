// What the program prints for --help and --version.
#include "app/unUsage.h"

#include <cstdio>
#include <cstring>

#include "base/unResources.h"
#include "base/unStartup.h"
#include "logging/unLogDocuments.h"
#include "platform/activation.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/unToolkit.h"

// The build passes the project's version; a build that does not cannot tell it.
#ifndef ZE_VERSION
#define ZE_VERSION "unknown"
#endif

// Builds the text behind --help and --version and reports the start-up conditions that keep a run
// from going as asked. InformationAsked scans the arguments and its result goes to
// PrintInformation, which picks HelpText or VersionText and returns the exit status. HelpText
// mixes fixed wording with paths looked up at the time of the call, so the arguments must have
// reached the platform layer first, as main arranges. The reporting functions keep no state of
// their own; those that return a value let the caller end with status 1 when a self-test did not
// run.
std::string VersionText() { return std::string("ZE_Dadadi ") + ZE_VERSION + "\n"; }

// The controller library's places, in the order they are tried.
std::string ControllerPlacesText() {
    const std::string fallback = DefaultControllerLibraryPath();
    const std::string installed = InstalledControllerLibraryPath();
    // Where the simulated library is installed in the default's own place, there is one place.
    if (fallback == installed) return "  " + platform::ExtractFileName(fallback) + " in the program's folder\n";
    // The paths differ here, so both are listed in the order tried. "The simulator's path above"
    // points back to `fallback` on the first line, which is why that line must stay first.
    return "  " + fallback + ", when it exists\n  the simulated library installed with the program, when it exists:\n    " +
           installed + "\n  else the simulator's path above.\n";
}

std::string HelpText() {
    // Taken once and used to pick between paired wordings below, so a switch or exit status that
    // changes has to be edited in both branches.
    const bool windows = toolkit::HasWindows();
    std::string text = windows ? "Usage: ZE_Dadadi [-SWITCH]... [-CONTROLLER=PATH]\n"
                               : "Usage: ZE_Dadadi -TEST -CONSOLE [-SWITCH]... [-CONTROLLER=PATH]\n";
    text += "       ZE_Dadadi --help | --version\n\n";
    if (windows) {
        // The wrapping in std::string is needed because UsageInstanceScope is a plain character
        // pointer, and two such pointers cannot be joined with +.
        text += std::string(
                    "Test program of the QM module system's binding to the Webots robot simulator: it\n"
                    "loads the controller library, acts as a robot controller and writes every step to\n"
                    "its log window and log file. One instance runs per ") +
                UsageInstanceScope +
                "; a second start brings the\n"
                "first one's main window to the front.\n";
    } else {
        text += std::string(
                    "Test program of the QM module system's binding to the Webots robot simulator. This\n"
                    "build has no windows: it runs the self-test on the console, which loads the\n"
                    "controller library, acts as a robot controller and writes every step to its log\n"
                    "file and the log service. One instance runs per ") +
                UsageInstanceScope + ".\n";
    }
    text +=
        "\n"
        "Switches begin with \"-\" or \"/\"; their names may be written in any letter case.\n";
    text += windows ? "  -TEST             run the self-test suite instead of the program\n"
                      "  -CONSOLE          with -TEST: report as text on standard output (also the choice\n"
                      "                    without a display or when standard output is a terminal)\n"
                      "  -DEBUG            show the log window as soon as logging starts; the robot runs\n"
                      "                    in debug mode\n"
                    : "  -TEST             run the self-test suite, reported as text on standard output\n"
                      "  -CONSOLE          accepted with -TEST (a console program always reports as text)\n"
                      "  -DEBUG            the robot runs in debug mode\n";
    text +=
        "  -CONTROLLER=PATH  the controller library to load\n"
        "  -SILENT, -NOSPLASH, -TEACH, -INSTALL, -UNINSTALL, -START, -STOP\n"
        "                    accepted; no effect in this program\n"
        "  --help            print this help and exit\n"
        "  --version         print the version and exit\n"
        "\n"
        "The controller library is the first of:\n"
        "  -CONTROLLER=PATH\n"
        "  the environment variable ZE_DADADI_CONTROLLER\n";
    text += ControllerPlacesText();
    text +=
        "\n"
        "The log file lies beside the program when its folder can be written to, else in\n";
    text += UsageStateFolder;
    text += ".\n\nController library: ";
    // Resolved now rather than described, so a -CONTROLLER=PATH given beside --help shows its
    // effect here.
    text += ControllerLibraryPath();
    text += "\nLog file: ";
    // ReportNoInstanceLock opens its log through the same call, so the help names the file that
    // report goes to.
    text += TLogDocuments::LogFileName(std::u16string());
    text += "\n\n";
    text += windows ? "Exit status: 0 when the program or the self-test ends normally; 1 when it cannot\n"
                      "start (no display, for one) or a self-test failed or did not run.\n"
                    : "Exit status: 0 when the self-test passed; 1 when it failed or did not run, and\n"
                      "when started without -TEST.\n";
    return text;
}

const char* InformationAsked(int argc, char** argv) {
    // Starts at 1 to pass over the program's name. The first match wins, so "--version --help"
    // prints the version. The spelling must match exactly, letter case included, and the pointer
    // returned belongs to argv.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) return argv[i];
    return nullptr;
}

int PrintInformation(const char* asked) {
    // `asked` must not be null. Whatever is not --help prints the version, which is enough because
    // InformationAsked returns just the two spellings.
    const std::string text = std::strcmp(asked, "--help") == 0 ? HelpText() : VersionText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // fwrite may leave the text in the buffer, so a full disk can show up as late as the flush;
    // ferror catches a failure that fwrite itself already met. Without both checks a lost text
    // would still end with status 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "ZE_Dadadi: standard output cannot be written to.\n");
        return 1;
    }
    return 0;
}

void ReportNoInstanceLock(const std::string& why) {
    // Standard error comes first, so the reason is out before the log file is touched.
    platform::WriteStandardError("ZE_Dadadi: the single-instance lock cannot be taken (" + why +
                                 "); the program runs without it.\n");
    // The file the program's hub will write, named as the file system spells it.
    TLogFileText log(TLogDocuments::LogFileName(std::u16string()));
    log.AddToLog(lgSystem, ltError,
                 platform::ToAnsi(u"Блокировку единственного экземпляра взять нельзя (%s); программа работает без неё"),
                 LogArgs(why));
}

int ReportAlreadyRunning(bool textRunner) {
    const std::u16string caption = DefaultApplicationTitle(platform::ExeName());
    const std::u16string text(LoadResString(resAlreadyRunning));
    // A self-test reported as text may run where nobody looks at the display (a pipeline, a
    // remote session): a box there would wait for ever, so the message goes where its report
    // would have gone.
    if (textRunner)
        platform::WriteInfoMessage(caption, text);
    else
        StdMessageBox(nullptr, caption, text);
    // The first instance's main form, found by its class name.
    platform::BringWindowToFront("TfmMain");
    // Tests the switch, not `textRunner`: a self-test meant for the graphical runner arrives with
    // `textRunner` false and must end with 1 as well.
    if (IsSwitchPresent(swTest)) {
        std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: another instance of the program is running.\n");
        return 1;
    }
    return 0;
}

bool ReportNoTestRan(const TTestCounts& counts) {
    // A failed test counts as having run, so the sum is tested and not Passed alone. RunSelfTest
    // asks this before it looks at Failed, because 0 passed and 0 failed would otherwise give
    // status 0.
    if (counts.Passed + counts.Failed != 0) return false;
    std::fprintf(stderr, "ZE_Dadadi: the self-test did not run: no test was run.\n");
    return true;
}
