// The common controls, the message box and the activation of a running instance.
#include "win32ui/unWin32System.h"

#include <commctrl.h>

#include "platform/msgbox.h"
#include "win32ui/unWin32Handles.h"

namespace win32ui {

// The flags choose the families of window classes to register. A window using a control of another
// family needs its flag added here first.
void InitCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES |
                     ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);
}

void ShowMessageBox(HWND owner, const std::u16string& caption, const std::u16string& text) {
    UINT style = MB_OK | MB_ICONINFORMATION;
    // The system accepts this flag only with a null owner, so it is added in that case alone.
    if (!owner) style |= MB_SERVICE_NOTIFICATION;
    // A failure while the text is converted costs the box, not the caller.
    try {
        ::MessageBoxExW(owner, Wide(text), Wide(caption), style, MessageBoxLanguage);
    } catch (...) {
    }
}

void InstallMessageBox() {
    platform::SetMessageBoxHook(
        [](const std::u16string& caption, const std::u16string& text) { ShowMessageBox(nullptr, caption, text); });
}

}  // namespace win32ui
