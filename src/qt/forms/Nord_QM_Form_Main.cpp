// TQMFormMain: its creation step.
#include "qt/forms/Nord_QM_Form_Main.h"

#include "platform/codepage.h"
#include "platform/paths.h"

TQMFormMain::TQMFormMain(QWidget* owner) : TNordFormMain(owner) {}

// The name is appended without a separator, so ExeDir() must end with one.
std::u16string TQMFormMain::ConfigFolder() { return platform::FromAnsi(platform::ExeDir()) + u"Configs/"; }

std::u16string TQMFormMain::LogFolder() { return platform::FromAnsi(platform::ExeDir()) + u"Logs/"; }

// The log types and both folders are set before the base step, so they are in place when it runs.
void TQMFormMain::DoCreate() {
    LogTypeSet = DefaultLogTypeSet;
    ConfigFilePath = ConfigFolder();
    LogFilePath = LogFolder();
    TNordFormMain::DoCreate();
}
