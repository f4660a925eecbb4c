// TfmMain: built in code from its form resource.
#include "qt/forms/unMain.h"

#include <QFont>
#include <QPushButton>

#include "shell/Nord_QM_Program_Webots.h"

TfmMain::TfmMain(QWidget* owner) : TQMFormMain(owner) {
    setObjectName(QStringLiteral("fmMain"));
    // Left and top place the window's frame; width and height are its size.
    move(192, 107);
    resize(341, 293);
    setWindowTitle(QStringLiteral("ZE_Dadadi"));
    // "MS Sans Serif", height -11: the desktop's sans-serif face at 11 pixels.
    QFont face(QStringLiteral("Sans Serif"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
    setFont(face);

    Button1 = new QPushButton(QStringLiteral("Создать робота"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, 161, 25);

    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    Created();
}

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
