// TQMFormMain: the module system's main form, with its configuration and log folders under the
// executable's folder.
#pragma once
#include "ui/forms/Nord_Form_Main.h"

class TQMFormMain : public TNordFormMain {
public:
    // The folders the module system keeps beside the executable, each with its separator.
    static std::u16string ConfigFolder();
    static std::u16string LogFolder();
    // File, window and log service.
    static constexpr TLogTypeSet DefaultLogTypeSet = LogTypeBit(lFile) | LogTypeBit(lWindow) | LogTypeBit(lLogSystem);

protected:
    // A base only: the concrete form's constructor raises the creation step.
    explicit TQMFormMain(const TFormLayout& layout);

    // Sets LogTypeSet, ConfigFilePath and LogFilePath, then the base step (OnCreate).
    void DoCreate() override;
};
