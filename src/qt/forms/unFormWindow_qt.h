// The forms' windows in Qt: a top-level widget per form, built from the form's layout, that is
// the form's TWindow and tells it when it is closed.
#pragma once
#include <QIcon>
#include <QWidget>

#include <memory>

#include "ui/forms/Nord_Form.h"
#include "ui/unWindow.h"

class TQtFormWindow : public QWidget, public TWindow {
    Q_OBJECT
public:
    // Name, bounds, caption, font and controls from the layout; hidden until the form shows it.
    TQtFormWindow(const TFormLayout& layout, TNordForm& form);

    // Left and top are the frame's position, width and height the size, as move() and resize()
    // take them, so a stored placement comes back exactly.
    TBounds Bounds() const override;
    void SetBounds(const TBounds& bounds) override;
    // Minimized from a maximized window is still minimized; full screen counts as maximized.
    TWindowState State() const override;
    void SetState(TWindowState state) override;
    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;
    bool Visible() const override;
    void Show() override;
    void Hide() override;
    void Close() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TNordForm& form_;
};

// Installs the factory that gives every form a TQtFormWindow (TfmMain's is of the Qt class
// "TfmMain", which a second start looks for) and makes the program's icon the application's.
// Forms made without a QApplication, or off its thread, get in-memory windows.
void InstallQtFormWindows();

// The form's widget, or null when its window is not a Qt one.
QWidget* FormWidget(const TNordForm& form);

// The program's icon, compiled into the program.
QIcon ProgramIcon();

// The window of TfmMain: a TQtFormWindow that Qt's meta-object system names "TfmMain".
std::unique_ptr<TQtFormWindow> MakeTfmMainWindow(const TFormLayout& layout, TNordForm& form);
