// What a view of the log window's lines hears from their store, in pairs around each change so
// that an item model can announce it before and after (the rows named are the view's: newest
// first at every level).
#pragma once
#include <cstddef>

struct TLogLine;

class TLogLineObserver {
public:
    virtual ~TLogLineObserver() = default;
    // `count` new lines at the top level, rows 0 .. count - 1.
    virtual void BeginInsertTop(std::size_t count) = 0;
    virtual void EndInsertTop() = 0;
    // One new line under `parent`, its row 0.
    virtual void BeginInsertChild(const TLogLine& parent) = 0;
    virtual void EndInsertChild() = 0;
    // The oldest top-level lines, rows first .. last (the last rows), with everything below them.
    virtual void BeginRemoveOldest(std::size_t first, std::size_t last) = 0;
    virtual void EndRemoveOldest() = 0;
    // Every line goes.
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
};
