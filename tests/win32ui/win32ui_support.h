// What the tests of the Win32 windows share: running the thread's messages for a while.
#pragma once
#include <windows.h>

#include <chrono>
#include <string>

namespace win32ui_test {

// Runs the thread's messages until `done` or the time is over; false when it was over.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

inline std::u16string WindowText(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// The top-level window of `className` that this process made, found the way a second start
// finds one by its class; other test programs on the same display have windows of that class too.
inline HWND FindOwnWindow(const wchar_t* className) {
    for (HWND w = ::FindWindowW(className, nullptr); w; w = ::FindWindowExW(nullptr, w, className, nullptr)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(w, &process);
        if (process == ::GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

}  // namespace win32ui_test
