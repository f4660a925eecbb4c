// The message-box hook and, where no window can be shown, its fallback to standard error.
#include "platform/msgbox.h"

#include "platform/codepage.h"
#include "platform/hook.h"

namespace platform {
namespace {
Hook<void(const std::u16string&, const std::u16string&)>& Installed() {
    static Hook<void(const std::u16string&, const std::u16string&)> hook;
    return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Installed().Set(std::move(hook)); }

void ShowInfoMessage(const std::u16string& caption, const std::u16string& text) {
    MessageBoxHook hook = Installed().Get();
    if (hook)
        hook(caption, text);
    else
        WriteInfoMessage(caption, text);
}

void WriteInfoMessage(const std::u16string& caption, const std::u16string& text) {
    WriteStandardError(ToAnsi(caption) + ": " + ToAnsi(text) + "\n");
}

}  // namespace platform
