// The message box: an information box with one OK button. The windowing layer installs the
// real box; without it the text goes to standard error.
#pragma once
#include <functional>
#include <string>

namespace platform {

using MessageBoxHook = std::function<void(const std::u16string& caption, const std::u16string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);
void ShowInfoMessage(const std::u16string& caption, const std::u16string& text);
// What stands in for the box where no window can be shown: "caption: text" on standard error,
// through WriteStandardError (platform/codepage.h).
void WriteInfoMessage(const std::u16string& caption, const std::u16string& text);

}  // namespace platform
