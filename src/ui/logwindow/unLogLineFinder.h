// TLogLineFinder: Find and Find next over the log window's lines, in the order a view shows them.
#pragma once
#include <functional>
#include <string>

#include "ui/logwindow/unLogLineFilter.h"
#include "ui/logwindow/unLogLineStore.h"

class TLogLineFinder {
public:
    // Whether the view shows the lines under `line` (a line without children may say either).
    using TExpanded = std::function<bool(const TLogLine& line)>;

    // What Find looks for, case ignored; empty finds nothing.
    void SetText(const std::u16string& text);
    const std::u16string& Text() const { return text_; }

    // The first line after `from`, in the order the view shows the lines the filter lets
    // through, whose text (with its time) contains the text, round to the top past the last row
    // and back to `from` itself at most. Null `from` starts above the first row. Null when none.
    TLogLine* Next(const TLogLineStore& store, const TLogLineFilter& filter, const TLogLine* from,
                   const TExpanded& expanded) const;

private:
    std::u16string text_;
    std::u16string folded_;
};
