// The forms' windows on Windows: the factory that gives every TNordForm a TWin32Form.
#pragma once
#include <windows.h>

class TNordForm;

namespace win32ui {

// Installs the factory of the forms' windows (see ui/forms/unFormWindow.h).
void InstallFormWindows();
// The HWND of a form's window, or null when it has none of ours.
HWND FormHandle(const TNordForm& form);

}  // namespace win32ui
