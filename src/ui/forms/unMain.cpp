// TfmMain and its form resource.
#include "ui/forms/unMain.h"

#include "shell/Nord_QM_Program_Webots.h"

// Builds the main form from a constant layout and ties its creation and destruction steps to
// FormCreate, which sets the folders and log types and shows the log window, and FormDestroy,
// which saves the configuration.
const TFormLayout& FmMainLayout() {
    static const TFormLayout layout{
        u"fmMain",
        u"TfmMain",
        u"ZE_Dadadi",
        TBounds{192, 107, 341, 293},
        TFormFont{u"MS Sans Serif", -11},
        {TControlLayout{TControlKind::Button, u"Button1", u"Создать робота", TBounds{0, 0, 161, 25}, true}},
    };
    return layout;
}

TfmMain::TfmMain() : TQMFormMain(FmMainLayout()) {
    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    Created();
}

// Runs here, while the TfmMain part still exists, because OnDestroy calls FormDestroy on it.
TfmMain::~TfmMain() { Destroying(); }

void TfmMain::FormCreate() {
    ConfigFilePath = ConfigFolder();
    LogFilePath = LogFolder();
    LogTypeSet = DefaultLogTypeSet;
    if (TQMProgramWebots* program = PeekProgramWebots()) {
        if (auto hub = program->Hub())
            hub->Show();
    }
}

void TfmMain::FormDestroy() { SaveConfig(); }
