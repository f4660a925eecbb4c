// TfmMain: the program's main form, with its one button; a second instance finds its window by
// the class name "TfmMain".
#pragma once
#include "ui/forms/Nord_QM_Form_Main.h"

// The form resource of TfmMain (object name "fmMain"): class "TfmMain", left 192, top 107, width
// 341, height 293, caption "ZE_Dadadi", font "MS Sans Serif" height -11, and the push button
// Button1 "Создать робота" at 0, 0, 161 x 25, which has no click handler.
const TFormLayout& FmMainLayout();

class TfmMain : public TQMFormMain {
public:
    // Built from its resource, then the creation step and FormCreate run. Hidden: the owner
    // shows it.
    TfmMain();
    // FormDestroy runs first, unless Dispose ran it already.
    ~TfmMain() override;

    // Shows the program's log window when the program has a hub.
    void FormCreate();
    // Saves the configuration. The program object may be gone by now, so it is not used.
    void FormDestroy();
};
