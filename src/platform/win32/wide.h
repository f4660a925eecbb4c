// Between the core's 8-bit paths and the wide Win32 calls, for the win32 implementations only.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform::win32 {

// Paths and the system's other texts are 8-bit text in the process's code page (platform/codepage.h),
// like every other 8-bit text of the program. A character that page cannot spell is narrowed to
// "?", never to a look-alike: no Windows file name holds a "?", so a path narrowed with a loss
// names no file at all instead of another one (see SpelledWithLoss).
inline std::wstring Widen(std::string_view text) {
    const std::u16string wide = platform::FromAnsi(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string Narrow(std::wstring_view text) {
    std::u16string wide(text.begin(), text.end());
    // A lone surrogate: UTF-8 would write the replacement character, which a file name may hold.
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            wide[i] = u'?';
    }
    return platform::ToAnsi(wide);
}

// True for a path that holds a "?" outside the "\\?\" prefix: on Windows that is no file's name,
// and where the path came from the system, a character the process's code page cannot spell.
inline bool SpelledWithLoss(std::string_view path) {
    const size_t start = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    return path.find('?', start) != std::string_view::npos;
}

// What to say of a path SpelledWithLoss finds.
inline std::string LossyPathReason() {
    return "the path holds characters that the program's code page (" + platform::AnsiCodePage() +
           ") cannot spell, each written as \"?\"";
}

// The system's words for an error code, without the line break it ends with.
inline std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return Narrow(text);
}

// Closes a handle at the end of a scope.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }
    bool Close() {
        bool ok = true;
        if (valid()) ok = ::CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

}  // namespace platform::win32
