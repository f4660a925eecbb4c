// TQMFormMain: its creation step.
#include "ui/forms/Nord_QM_Form_Main.h"

#include "platform/codepage.h"
#include "platform/paths.h"

namespace {

// Builds the main form's folder paths beside the executable, each ending in a separator because
// file names are appended directly.
std::u16string ExeSubfolder(const char16_t* name) {
    return platform::FromAnsi(platform::ExeDir()) + name + static_cast<char16_t>(platform::PathDelim);
}

}  // namespace

TQMFormMain::TQMFormMain(const TFormLayout& layout) : TNordFormMain(layout) {}

std::u16string TQMFormMain::ConfigFolder() { return ExeSubfolder(u"Configs"); }

std::u16string TQMFormMain::LogFolder() { return ExeSubfolder(u"Logs"); }

// The fields are set before the base step, so an OnCreate handler finds them filled and may
// replace them.
void TQMFormMain::DoCreate() {
    LogTypeSet = DefaultLogTypeSet;
    ConfigFilePath = ConfigFolder();
    LogFilePath = LogFolder();
    TNordFormMain::DoCreate();
}
