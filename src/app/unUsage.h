// What the program prints for --help and --version, and its start-up reports.
#pragma once
#include <string>

#include "framework/TestFramework.h"

// What the help says differently on each system, defined by the system's source
// (unUsage_posix.cpp, unUsage_win32.cpp): whom one instance belongs to ("user"), and the user's
// folder for the log when the program's own cannot be written to.
extern const char* const UsageInstanceScope;
extern const char* const UsageStateFolder;

// "ZE_Dadadi <version>" and a line end.
std::string VersionText();
// How to start the program: switches, environment, exit status, and the controller library and
// log file a start with the same command line and environment would use.
std::string HelpText();

// --help or --version, in the usual spelling beside the program's own switches, when asked for
// (answered before anything else: no instance lock, no window, no log); null otherwise.
const char* InformationAsked(int argc, char** argv);
// Prints what `asked` names on standard output; 1 when standard output cannot be written to.
int PrintInformation(const char* asked);
// Without the lock the program goes on as the only instance; the user and the log are told.
void ReportNoInstanceLock(const std::string& why);
// Another instance runs: says so (a message box, or standard error where there are no windows
// or the self-test was to report as text), brings its main form to the front, and gives the exit
// status, 1 when a self-test was asked for, which must not be taken for a passed one.
int ReportAlreadyRunning(bool textRunner);
// True, with the reason on standard error, when the self-test ran no test at all: its caller
// must not end as if it had passed.
bool ReportNoTestRan(const TTestCounts& counts);
