// TLogLineStore: the log window's lines, a bounded tree kept newest first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/logwindow/unLogLineObserver.h"
#include "ui/logwindow/unLogWindowLine.h"

class TLogLineStore {
public:
    explicit TLogLineStore(std::size_t capacity = 10001);
    ~TLogLineStore();
    TLogLineStore(const TLogLineStore&) = delete;
    TLogLineStore& operator=(const TLogLineStore&) = delete;

    // Lines over this number push out the oldest (with what lies below them).
    std::size_t Capacity() const { return capacity_; }
    void SetCapacity(std::size_t capacity);

    // The one view that hears of every change; none when null.
    void SetObserver(TLogLineObserver* observer) { observer_ = observer; }

    // Every line, oldest first.
    const std::deque<TLogEntry>& Entries() const { return entries_; }

    // Adds the lines in their order, each as the newest at the top level or as the newest child
    // of the oldest line with its parent ID. Top-level lines that follow each other are announced
    // as one insertion at row 0, and the oldest lines over the capacity as one removal. Returns
    // the node of the last line.
    TLogLine* Append(std::vector<TLogWindowLine>& lines);
    void Clear();

    // The tree as views show it, newest first at every level; a null parent is the top level.
    std::size_t RowCount(const TLogLine* parent) const;
    // Null when `row` is past the last.
    TLogLine* Line(const TLogLine* parent, std::size_t row) const;
    std::size_t RowOf(const TLogLine& line) const;

    // A number for the top-level line that `line` lies under, which stays its own while the
    // line is held; HoldsRoot tells afterwards whether that line is still there, without
    // touching a line that may be gone.
    uint64_t RootNumber(const TLogLine& line) const;
    bool HoldsRoot(uint64_t number) const { return number >= frontSeq_ && number < nextSeq_; }

private:
    // Announces and adds the top-level lines collected so far, after making room for them.
    void FlushTopLevel();
    // Removes the oldest top-level lines until `incoming` more lines fit.
    void MakeRoom(std::size_t incoming);
    void Forget(TLogLine* node);
    TLogLine* FindFirst(int32_t id) const;

    std::size_t capacity_;
    TLogLineObserver* observer_ = nullptr;
    // Oldest first; views show them reversed.
    std::deque<std::unique_ptr<TLogLine>> top_;
    // The number of top_.front() and of the next top-level line; never reused, not even by Clear.
    uint64_t frontSeq_ = 0;
    uint64_t nextSeq_ = 0;
    std::deque<TLogEntry> entries_;
    // Lines by their non-zero ID, oldest first: the parent lookup without a walk of every entry.
    std::unordered_map<int32_t, std::deque<TLogLine*>> byID_;
    // Top-level lines of the batch being added, counted in entries_ but not yet in top_.
    std::vector<std::unique_ptr<TLogLine>> incoming_;
};
