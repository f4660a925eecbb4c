// The system services of the Win32 windows: the common controls, the message box in the
// program's language, and bringing a running instance's main form to the front.
#pragma once
#include <windows.h>

#include <string>

namespace win32ui {

// The language the program's message boxes ask for: Russian.
constexpr WORD MessageBoxLanguage = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

// Once per process, before the first window: the common controls of comctl32 version 6.
void InitCommonControls();
// Information box with one OK button; without an owner it is a service notification, shown even
// though the program has no window yet. Never throws.
void ShowMessageBox(HWND owner, const std::u16string& caption, const std::u16string& text);
// Installs ShowMessageBox (no owner) as the platform's message box.
void InstallMessageBox();

}  // namespace win32ui
