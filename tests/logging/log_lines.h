// Checking log lines against a layout without regular expressions.
#pragma once
#include <string_view>

namespace logtest {

// True when `text` has the length of `layout` and matches it: '9' stands for any digit, every
// other character for itself.
inline bool MatchesLayout(std::string_view text, std::string_view layout) {
    if (text.size() != layout.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (layout[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != layout[i]) return false;
    }
    return true;
}

// The stamp of a text log line: date, blank, time with milliseconds.
constexpr std::string_view kFileStamp = "9999.99.99 99:99:99:999";
// The stamp in front of a node's text.
constexpr std::string_view kNodeStamp = "99.99.9999 99:99:99";

}  // namespace logtest
