// Small modal dialogs of the Win32 windows, made without a resource: asking for one line of text.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace win32ui {

// "OK" and "Отмена" under a label and a one-line entry that starts with `initial`; none when
// cancelled.
std::optional<std::u16string> AskTextDialog(HWND owner, const std::u16string& caption, const std::u16string& label,
                                            const std::u16string& initial);

}  // namespace win32ui
