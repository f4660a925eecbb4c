// The factory of the forms' windows.
#include "win32ui/unWin32FormWindows.h"

#include <memory>

#include "ui/forms/Nord_Form.h"
#include "ui/forms/unFormWindow.h"
#include "win32ui/unWin32Form.h"

namespace win32ui {

void InstallFormWindows() {
    SetFormWindowFactory([](const TFormLayout& layout, TNordForm& form) -> std::unique_ptr<TWindow> {
        auto window = std::make_unique<TWin32Form>(layout);
        // Kept for later: the form is still being made while its window is.
        window->OnClose = [&form] { form.WindowClosed(); };
        return window;
    });
}

HWND FormHandle(const TNordForm& form) {
    auto* window = dynamic_cast<TWin32Window*>(&form.Window());
    return window ? window->Handle() : nullptr;
}

}  // namespace win32ui
