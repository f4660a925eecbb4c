// TLogDrain: how much of the backlog one turn of the UI thread's loop takes into the window.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/logwindow/unLogBacklog.h"

class TFrameTimer;

class TLogDrain {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    using TInsert = std::function<void(std::vector<TLogWindowLine>& lines)>;
    // The time lines may take of one turn of the loop; the rest waits for the next turn.
    static constexpr std::chrono::microseconds DefaultBudget{3000};
    // A turn that finds nothing waiting before it comes this long after the last such turn:
    // lines that come steadily are taken once a frame.
    static constexpr std::chrono::milliseconds Interval{16};
    // Lines taken between two looks at the clock.
    static constexpr std::size_t Chunk = 64;
    // Lines dropped unseen between two looks at the clock: those with a window's worth of newer
    // lines behind them, which would be pushed out before they were ever painted.
    static constexpr std::size_t DropChunk = 1024;

    explicit TLogDrain(TFrameTimer& timer);

    // The budget per turn and the clock it reads (the steady clock when empty).
    void SetBudget(std::chrono::nanoseconds budget, TClock clock = {});
    // True when the last turn that started caught up was less than Interval ago; `retry` then
    // runs on the frame timer when the interval is over.
    bool WaitForFrame(std::function<void()> retry);
    // The same look at the clock without the retry: true, and the frame's turn taken, when a
    // turn may take lines now.
    bool TakeFrame();
    // One turn: lines within the budget, inserted as one batch.
    void Turn(TLogBacklog& backlog, std::size_t capacity, const TInsert& insert);
    // All of it, as one batch.
    void All(TLogBacklog& backlog, std::size_t capacity, const TInsert& insert);
    // Lines the last turn took off the backlog, shown or dropped unseen.
    std::size_t LastLines() const { return lastLines_; }

private:
    // Takes from the backlog what is worth inserting, a chunk at a time.
    std::size_t TakeChunk(TLogBacklog& backlog, std::size_t capacity, std::vector<TLogWindowLine>& batch);

    TFrameTimer& timer_;
    std::chrono::nanoseconds budget_ = DefaultBudget;
    TClock clock_;
    std::size_t lastLines_ = 0;
    // The lines a turn's budget affords, as turns so far cost; none known at first.
    std::size_t linesPerTurn_ = SIZE_MAX;
    std::chrono::steady_clock::time_point nextTurn_ = std::chrono::steady_clock::time_point::min();
};
