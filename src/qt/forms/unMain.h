// TfmMain: the program's main form, with its one button; a second instance finds it by its
// class name "TfmMain".
#pragma once
#include "qt/forms/Nord_QM_Form_Main.h"

class QPushButton;

class TfmMain : public TQMFormMain {
    Q_OBJECT
public:
    // Built from the form resource, then the creation step and FormCreate run.
    explicit TfmMain(QWidget* owner = nullptr);
    // FormDestroy runs first, unless Dispose ran it already.
    ~TfmMain() override;

    // "Создать робота"; pressing it does nothing.
    QPushButton* Button1 = nullptr;

    // Shows the program's log window when the program has a hub.
    void FormCreate();
    // Saves the configuration. The program object may be gone by now, so it is not used.
    void FormDestroy();
};
