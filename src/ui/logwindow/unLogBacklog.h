// TLogBacklog: lines handed over to the UI thread and not yet in the window.
#pragma once
#include <cstddef>
#include <deque>
#include <vector>

#include "ui/logwindow/unLogWindowLine.h"

// Oldest first: the lists as the queue handed them over, so that taking them over costs nothing
// per line.
class TLogBacklog {
public:
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // Lines with a parent ID among them.
    std::size_t Nested() const { return nested_; }
    void Add(std::vector<TLogWindowLine>&& lines, std::size_t nested);
    // Moves up to `count` of the oldest lines to the end of `out`; returns how many.
    std::size_t Take(std::vector<TLogWindowLine>& out, std::size_t count);
    // Drops up to `count` of the oldest lines; returns how many.
    std::size_t Drop(std::size_t count);
    void Clear();

private:
    void PopEmptyFront();

    std::deque<std::vector<TLogWindowLine>> lists_;
    std::size_t front_ = 0;  // lines of lists_.front() already gone
    std::size_t size_ = 0;
    std::size_t nested_ = 0;
};
