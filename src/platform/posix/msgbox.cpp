// The message-box hook and its fallback to standard error.
#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

#include "platform/codepage.h"

namespace platform {
namespace {
// Passes a message to the hook set last, or writes it to standard error when there is none.
std::mutex g_mutex;
MessageBoxHook g_hook;
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = std::move(hook);
}

void ShowInfoMessage(const std::u16string& caption, const std::u16string& text) {
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The copy lets the hook run with the mutex free: a hook that sets another one would
        // otherwise block on it.
        hook = g_hook;
    }
    if (hook) {
        hook(caption, text);
        return;
    }
    std::string line = ToAnsi(caption) + ": " + ToAnsi(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
