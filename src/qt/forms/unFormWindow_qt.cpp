// TQtFormWindow and the forms' window factory.
#include "qt/forms/unFormWindow_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include "qt/platform/first_frame.h"
#include "ui/forms/unFormWindow.h"

namespace {

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

// A form resource's font in the desktop's terms: "MS Sans Serif" is the desktop's sans-serif
// face; a negative height is the character's height in pixels.
QFont DesktopFont(const TFormFont& face, const QFont& base) {
    QFont font(base);
    if (face.Name == u"MS Sans Serif") {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    } else if (!face.Name.empty()) {
        font.setFamily(Text(face.Name));
    }
    if (face.Height != 0)
        font.setPixelSize(face.Height < 0 ? -face.Height : face.Height);
    return font;
}

QWidget* MakeControl(const TControlLayout& control, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (control.Kind) {
    case TControlKind::Button:
        widget = new QPushButton(Text(control.Caption), parent);
        break;
    case TControlKind::Edit:
        widget = new QLineEdit(Text(control.Caption), parent);
        break;
    case TControlKind::TreeView:
        widget = new QTreeView(parent);
        break;
    }
    widget->setObjectName(Text(control.Name));
    widget->setGeometry(control.Bounds.Left, control.Bounds.Top, control.Bounds.Width, control.Bounds.Height);
    if (!control.Visible)
        widget->hide();
    return widget;
}

// The first frame needs no icon, and decoding it costs several milliseconds of the start: it is
// given to the application (and so to every window without one of its own) once that frame is
// done, or at once when no start is waiting for its first frame.
void SetProgramIcon() {
    if (!QApplication::windowIcon().isNull())
        return;
    platform::AfterFirstFrame(QCoreApplication::instance(), [] { QApplication::setWindowIcon(ProgramIcon()); });
}

}  // namespace

TQtFormWindow::TQtFormWindow(const TFormLayout& layout, TNordForm& form) : form_(form) {
    setObjectName(Text(layout.Name));
    // A layout without bounds leaves the placement to Qt.
    if (layout.Bounds.Width > 0 && layout.Bounds.Height > 0)
        SetBounds(layout.Bounds);
    setWindowTitle(Text(layout.Caption));
    if (!layout.Font.Name.empty() || layout.Font.Height != 0)
        setFont(DesktopFont(layout.Font, font()));
    for (const TControlLayout& control : layout.Controls)
        MakeControl(control, this);
}

TBounds TQtFormWindow::Bounds() const { return TBounds{x(), y(), width(), height()}; }

void TQtFormWindow::SetBounds(const TBounds& bounds) {
    move(bounds.Left, bounds.Top);
    resize(bounds.Width, bounds.Height);
}

TWindowState TQtFormWindow::State() const {
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TQtFormWindow::SetState(TWindowState state) {
    switch (state) {
    case wsMinimized:
        setWindowState(Qt::WindowMinimized);
        break;
    case wsMaximized:
        setWindowState(Qt::WindowMaximized);
        break;
    default:
        setWindowState(Qt::WindowNoState);
        break;
    }
}

std::u16string TQtFormWindow::Caption() const { return windowTitle().toStdU16String(); }

void TQtFormWindow::SetCaption(const std::u16string& caption) { setWindowTitle(Text(caption)); }

bool TQtFormWindow::Visible() const { return isVisible(); }

void TQtFormWindow::Show() { show(); }

void TQtFormWindow::Hide() { hide(); }

void TQtFormWindow::Close() { close(); }

void TQtFormWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        form_.WindowClosed();
}

void InstallQtFormWindows() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetProgramIcon();
    SetFormWindowFactory([](const TFormLayout& layout, TNordForm& form) -> std::unique_ptr<TWindow> {
        // Widgets exist only in a QApplication, on its thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread())
            return nullptr;
        if (layout.ClassName == u"TfmMain")
            return MakeTfmMainWindow(layout, form);
        return std::make_unique<TQtFormWindow>(layout, form);
    });
}

QWidget* FormWidget(const TNordForm& form) { return dynamic_cast<TQtFormWindow*>(&form.Window()); }

// Not kept in a static: a pixmap must not outlive the application that made it.
QIcon ProgramIcon() { return QIcon(QStringLiteral(":/ze-dadadi/ze-dadadi-48.png")); }
