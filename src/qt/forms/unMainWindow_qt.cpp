// The Qt class of TfmMain's window. Its own translation unit: the class shares its name with the
// form it belongs to, which Qt's meta-object system reports and a second start looks for.
#include "qt/forms/unFormWindow_qt.h"

namespace {

class TfmMain : public TQtFormWindow {
    Q_OBJECT
public:
    using TQtFormWindow::TQtFormWindow;
};

}  // namespace

std::unique_ptr<TQtFormWindow> MakeTfmMainWindow(const TFormLayout& layout, TNordForm& form) {
    return std::make_unique<TfmMain>(layout, form);
}

#include "unMainWindow_qt.moc"
