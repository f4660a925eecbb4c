// What the program's entry point asks of the windows' toolkit of the build: the application
// object, the toolkit's hooks into the core, the graphical self-test runner and the main form's
// message loop. One implementation per toolkit (Qt, Win32, or none: the core alone), chosen by
// the build; the entry point itself knows no toolkit.
//
// Everything here runs on the main thread, in the order the entry point calls it, while the
// application object lives: at most one StartApplication per process, InstallHooks right after
// it, then either the self-test runner or the activation listener, ReadyForWindows, the making
// of the program and its main form, and RunMainForm.
#pragma once
#include <memory>
#include <string>

#include "framework/TestFramework.h"

class TNordForm;

namespace toolkit {

// What the process was started for; each asks for a different application object.
enum class TStart {
    Windowed,        // the program with its main form
    SelfTest,        // the self-test suite, whose case makes the main form itself
    AlreadyRunning,  // another instance holds the lock: a message, then the end
};

// False for a build without windows: a self-test on the console is all it runs, and the help
// says so.
bool HasWindows();

// Whether the self-test reports as text when -CONSOLE does not say so: where nothing graphical
// can be shown or the user is looking at a terminal (on Linux standard output is a terminal or
// no display can be reached; on Windows the process was started from a console, which it then
// attaches to for its output). A build without windows always says true. Asked before
// StartApplication(TStart::SelfTest).
bool SelfTestUsesTextRunner();

// The toolkit's application object with what it needs for its life; the windows end before it.
class TApplication {
public:
    virtual ~TApplication() = default;
};

// Makes the toolkit's application object for `start` (a self-test without a display draws its
// forms offscreen). Null when the start cannot go on, with `why` set to the line for standard
// error after "ZE_Dadadi: " (no display can be opened, the window system has no screen, the
// build has no windows); the caller then ends with status 1. A window system that fails while
// it is being started ends the process itself with one such line and status 1, and in a
// windowed start so does a fatal error of the toolkit until RunMainForm's loop runs.
std::unique_ptr<TApplication> StartApplication(int& argc, char** argv, TStart start, std::string& why);

// Installs the toolkit's hooks into the core, those the application object made can serve: the
// message box, the request that brings the running instance `instanceName`'s main form to the
// front, automation objects, the log window, the forms' windows.
void InstallHooks(const char* instanceName);

// The first instance's end of the window activation: while it lives, a second start's request
// brings the main form to the front.
class TActivationListener {
public:
    virtual ~TActivationListener() = default;
    virtual bool Listening() const = 0;
    // Why it is not listening; empty while it is.
    virtual std::string Error() const = 0;
};
// Starts listening for requests to the instance `instanceName`. Never null.
std::unique_ptr<TActivationListener> ListenForActivation(const char* instanceName);

// Waits until what the first window needs to measure its text is ready (read meanwhile since
// StartApplication); called just before the program and its forms are made.
void ReadyForWindows();

// Runs the graphical self-test runner, which runs every registered test as it opens, until its
// window is closed; the counts of the latest run.
TTestCounts RunGraphicalSelfTest();

// Shows the main form and runs the message loop until the main form is closed (its OnClose,
// which this binds; SIGINT and SIGTERM close it where the system has them); other windows may
// still be open then.
void RunMainForm(TNordForm& form);

}  // namespace toolkit
