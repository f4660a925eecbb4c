// A running instance's main window, found by its class and brought to the foreground.
#include "platform/activation.h"

#include <windows.h>

#include "platform/codepage.h"

namespace platform {

bool SystemBringWindowToFront(const std::string& className) {
    const std::u16string wide = FromAnsi(className);
    HWND window = ::FindWindowW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr);
    if (!window) return false;
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    return ::SetForegroundWindow(window) != 0;
}

}  // namespace platform
