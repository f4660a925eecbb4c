// The log window's filter by message type and group.
#include "ui/logwindow/unLogLineFilter.h"

// Keeps one flag per type and per group, all shown at first, and a count of hidden ones that the
// setters keep in step, so Filtering needs no scan.
TLogLineFilter::TLogLineFilter() {
    types_.fill(true);
    groups_.fill(true);
}

bool TLogLineFilter::TypeShown(int type) const { return type < 0 || type >= LogTypeCount || types_[type]; }

bool TLogLineFilter::GroupShown(int group) const { return group < 0 || group >= LogGroupCount || groups_[group]; }

bool TLogLineFilter::SetTypeShown(int type, bool shown) {
    if (type < 0 || type >= LogTypeCount || types_[type] == shown)
        return false;
    types_[type] = shown;
    // The early return lets only a real change through, so hiding the same type twice counts once.
    hidden_ += shown ? -1 : 1;
    return true;
}

bool TLogLineFilter::SetGroupShown(int group, bool shown) {
    if (group < 0 || group >= LogGroupCount || groups_[group] == shown)
        return false;
    groups_[group] = shown;
    hidden_ += shown ? -1 : 1;
    return true;
}

bool TLogLineFilter::Filtering() const { return hidden_ != 0; }

bool TLogLineFilter::Shown(const TLogLine* line) const {
    // A null line skips the loop and counts as shown.
    for (; line; line = line->Parent)
        if (!Accepts(*line))
            return false;
    return true;
}
