// The log window's backlog: lists of lines taken over whole, given out a few at a time.
#include "ui/logwindow/unLogBacklog.h"

#include <algorithm>

// Keeps waiting lines in the lists they came in and moves them out or drops them, oldest first.
// Take and Drop work through the front list, with front_ marking how far, and PopEmptyFront
// removes it once used up. The totals size_ and nested_ follow each change, as TLogDrain chooses
// between Take and Drop by them.
void TLogBacklog::Add(std::vector<TLogWindowLine>&& lines, std::size_t nested) {
    if (lines.empty())
        return;
    size_ += lines.size();
    nested_ += nested;
    lists_.push_back(std::move(lines));
}

void TLogBacklog::PopEmptyFront() {
    while (!lists_.empty() && front_ == lists_.front().size()) {
        lists_.pop_front();
        front_ = 0;
    }
}

std::size_t TLogBacklog::Take(std::vector<TLogWindowLine>& out, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count && !lists_.empty()) {
        std::vector<TLogWindowLine>& list = lists_.front();
        // With front_ at 90 in a list of 100 and 64 lines wanted, this takes 10, and the next
        // round asks the next list for 54.
        const std::size_t n = std::min(count - taken, list.size() - front_);
        for (std::size_t i = 0; i < n; ++i) {
            // Undoes the count given to Add, which must therefore equal the number of lines with a
            // nonzero ParentID.
            if (list[front_ + i].ParentID != 0)
                --nested_;
            out.push_back(std::move(list[front_ + i]));
        }
        front_ += n;
        taken += n;
        PopEmptyFront();
    }
    size_ -= taken;
    return taken;
}

std::size_t TLogBacklog::Drop(std::size_t count) {
    std::size_t dropped = 0;
    while (dropped < count && !lists_.empty()) {
        std::vector<TLogWindowLine>& list = lists_.front();
        const std::size_t n = std::min(count - dropped, list.size() - front_);
        // Freed here, a chunk at a time, not all at once when their list goes.
        for (std::size_t i = 0; i < n; ++i) {
            if (list[front_ + i].ParentID != 0)
                --nested_;
            std::u16string().swap(list[front_ + i].Text);
        }
        front_ += n;
        dropped += n;
        PopEmptyFront();
    }
    size_ -= dropped;
    return dropped;
}

void TLogBacklog::Clear() {
    lists_.clear();
    front_ = size_ = nested_ = 0;
}
