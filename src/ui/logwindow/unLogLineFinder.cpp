// Find in the log window: a walk of the rows in the order the view shows them.
#include "ui/logwindow/unLogLineFinder.h"

#include "base/unFoldCase.h"

void TLogLineFinder::SetText(const std::u16string& text) {
    text_ = text;
    folded_ = FoldCase(text);
}

namespace {

// The first row at or after `row` under `parent` that the filter lets through; null when none.
TLogLine* ShownFrom(const TLogLineStore& store, const TLogLineFilter& filter, const TLogLine* parent,
                    std::size_t row) {
    for (const std::size_t count = store.RowCount(parent); row < count; ++row) {
        TLogLine* line = store.Line(parent, row);
        if (filter.Accepts(*line))
            return line;
    }
    return nullptr;
}

// The row below `line` as the view shows them: its first child when expanded, else the next row
// at its level or further up; the first row after the last. `line` is shown.
TLogLine* NextShown(const TLogLineStore& store, const TLogLineFilter& filter, const TLogLine* line,
                    const TLogLineFinder::TExpanded& expanded) {
    if (!line)
        return ShownFrom(store, filter, nullptr, 0);
    if (!line->Children.empty() && expanded && expanded(*line))
        if (TLogLine* child = ShownFrom(store, filter, line, 0))
            return child;
    for (const TLogLine* at = line; at; at = at->Parent)
        if (TLogLine* next = ShownFrom(store, filter, at->Parent, store.RowOf(*at) + 1))
            return next;
    return ShownFrom(store, filter, nullptr, 0);
}

}  // namespace

TLogLine* TLogLineFinder::Next(const TLogLineStore& store, const TLogLineFilter& filter, const TLogLine* from,
                               const TExpanded& expanded) const {
    if (folded_.empty())
        return nullptr;
    // A line the view does not show is no place to go on from.
    if (from && !filter.Shown(from))
        from = nullptr;
    const TLogLine* at = from;
    // Each row once at most, round to the row it began at.
    for (std::size_t left = store.Entries().size() + 1; left > 0; --left) {
        TLogLine* next = NextShown(store, filter, at, expanded);
        if (!next)
            return nullptr;
        if (ContainsFolded(next->Text, folded_))
            return next;
        at = next;
    }
    return nullptr;
}
