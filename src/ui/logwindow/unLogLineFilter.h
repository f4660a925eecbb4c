// TLogLineFilter: which lines of the log window are shown, by message type and group.
#pragma once
#include <array>

#include "base/unGlobals.h"
#include "ui/logwindow/unLogWindowLine.h"

// A line outside the tables, or one without a group, is never hidden for that reason. Hiding
// leaves the lines in the store.
class TLogLineFilter {
public:
    TLogLineFilter();

    bool TypeShown(int type) const;
    bool GroupShown(int group) const;
    // True when the setting changed.
    bool SetTypeShown(int type, bool shown);
    bool SetGroupShown(int group, bool shown);
    // True while anything is hidden.
    bool Filtering() const;

    // The line's own type and group let it through.
    bool Accepts(const TLogWindowLine& line) const { return TypeShown(line.Type) && GroupShown(line.Group); }
    // The line and every line above it let through: a view shows nothing under a hidden line.
    bool Shown(const TLogLine* line) const;

private:
    std::array<bool, LogTypeCount> types_;
    std::array<bool, LogGroupCount> groups_;
    int hidden_ = 0;
};
