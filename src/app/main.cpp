// Entry point of ZE_Dadadi: one instance per user, then the self-test or the windowed program.
// The windows' toolkit is the build's (ui/unToolkit.h); this file knows none.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/unMainTests.h"
#include "app/unUsage.h"
#include "base/unStartup.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/forms/unMain.h"
#include "ui/unToolkit.h"

namespace {

const char* const kInstanceName = "ZE_Dadadi";
constexpr std::u16string_view kNoActivation = u"Повторный запуск не сможет вывести это окно на передний план: %s.";

// A start the toolkit cannot serve: its reason, one line on standard error, and status 1.
int CannotStartApplication(const std::string& why) {
    platform::WriteStandardError("ZE_Dadadi: " + why + "\n");
    return 1;
}

// The text runner: asked for, or the only one there can be.
bool SelfTestReportsAsText() { return toolkit::SelfTestUsesTextRunner() || IsSwitchPresent(swConsole); }

int AlreadyRunning(int& argc, char** argv) {
    std::string why;
    auto app = toolkit::StartApplication(argc, argv, toolkit::TStart::AlreadyRunning, why);
    if (!app) return CannotStartApplication(why);
    toolkit::InstallHooks(kInstanceName);
    return ReportAlreadyRunning(IsSwitchPresent(swTest) && SelfTestReportsAsText());
}

int SelfTest(int& argc, char** argv) {
    const bool console = SelfTestReportsAsText();
    std::string why;
    auto app = toolkit::StartApplication(argc, argv, toolkit::TStart::SelfTest, why);
    if (!app) return CannotStartApplication(why);
    toolkit::InstallHooks(kInstanceName);
    RegisterMainTests();
    return RunSelfTest(console);
}

// The end of a start that failed once the program was being made: what was made goes, as at a
// normal end, and the reason is one line on standard error.
int CannotStart(const char* why) {
    platform::WriteStandardError(std::string("ZE_Dadadi: the program cannot start: ") + why + "\n");
    try {
        FreeProgramWebots();
    } catch (...) {
    }
    return 1;
}

int Windowed(int& argc, char** argv, platform::InstanceLock& mutex) {
    std::string why;
    auto app = toolkit::StartApplication(argc, argv, toolkit::TStart::Windowed, why);
    if (!app) return CannotStartApplication(why);
    toolkit::InstallHooks(kInstanceName);
    auto activation = toolkit::ListenForActivation(kInstanceName);

    // What escapes the making of the program or of its main form ends the start, said in one line.
    TQMProgramWebots* program = nullptr;
    std::unique_ptr<TfmMain> form;
    toolkit::ReadyForWindows();
    try {
        program = GetProgramWebots();
        form = std::make_unique<TfmMain>();
    } catch (const std::exception& e) {
        return CannotStart(e.what());
    } catch (...) {
        return CannotStart("an unknown error");
    }
    if (!activation->Listening()) {
        // The program runs all the same; only a second start cannot bring this window forward.
        const std::string why = activation->Error();
        platform::WriteStandardError("ZE_Dadadi: a second start cannot bring this window to the front: " + why + ".\n");
        if (program) program->AddToLog(lgSystem, ltWarning, platform::ToAnsi(kNoActivation), LogArgs(why));
    }
    toolkit::RunMainForm(*form);
    mutex.Release();
    // The program goes first; the main form's destroy handler runs with it gone.
    FreeProgramWebots();
    form.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    std::setlocale(LC_ALL, "");
    // Numbers in log lines and configuration files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The arguments as the system's 8-bit code page spells them, like every other 8-bit text here.
    platform::SetCommandLineArgsFromMain(argc, argv);
    if (const char* asked = InformationAsked(argc, argv)) return PrintInformation(asked);

    platform::InstanceLock mutex;
    switch (mutex.Acquire(kInstanceName)) {
        case platform::InstanceLock::Result::AlreadyExists: return AlreadyRunning(argc, argv);
        case platform::InstanceLock::Result::Failed: ReportNoInstanceLock(mutex.Error()); break;
        case platform::InstanceLock::Result::Acquired: break;
    }
    if (IsSwitchPresent(swTest)) return SelfTest(argc, argv);
    return Windowed(argc, argv, mutex);
}
