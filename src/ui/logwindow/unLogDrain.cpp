// The log window's drain: a time budget per turn of the loop, and a turn once a frame when caught up.
#include "ui/logwindow/unLogDrain.h"

#include <algorithm>

#include "ui/unUiThread.h"

namespace {
std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }
}  // namespace

TLogDrain::TLogDrain(TFrameTimer& timer) : timer_(timer), clock_(SteadyNow) {}

void TLogDrain::SetBudget(std::chrono::nanoseconds budget, TClock clock) {
    budget_ = budget;
    clock_ = clock ? std::move(clock) : TClock(SteadyNow);
    nextTurn_ = std::chrono::steady_clock::time_point::min();
    linesPerTurn_ = SIZE_MAX;
}

bool TLogDrain::TakeFrame() {
    const auto now = clock_();
    if (now < nextTurn_) return false;
    nextTurn_ = now + Interval;
    return true;
}

bool TLogDrain::WaitForFrame(std::function<void()> retry) {
    // Every turn that adds rows makes the view lay out all of them again; a frame's worth of
    // lines at a time keeps that to once a frame however fast lines come.
    const auto now = clock_();
    if (now < nextTurn_) {
        timer_.Start(std::chrono::ceil<std::chrono::milliseconds>(nextTurn_ - now), std::move(retry));
        return true;
    }
    nextTurn_ = now + Interval;
    return false;
}

std::size_t TLogDrain::TakeChunk(TLogBacklog& backlog, std::size_t capacity, std::vector<TLogWindowLine>& batch) {
    // Without nested lines waiting, a line with a window's worth of newer lines behind it would
    // be pushed out before it was ever painted: dropped unseen.
    if (backlog.Nested() == 0 && backlog.Size() > capacity)
        return backlog.Drop(std::min(DropChunk, backlog.Size() - capacity));
    return backlog.Take(batch, Chunk);
}

void TLogDrain::Turn(TLogBacklog& backlog, std::size_t capacity, const TInsert& insert) {
    const auto start = clock_();
    const auto deadline = start + budget_;
    std::vector<TLogWindowLine> batch;
    std::size_t taken = 0;
    // Taking lines costs little; putting them in costs most. So the clock stops the taking, and
    // what past turns cost a line stops it before the putting in would overrun the budget.
    while (!backlog.Empty() && batch.size() < linesPerTurn_) {
        taken += TakeChunk(backlog, capacity, batch);
        if (clock_() >= deadline)
            break;
    }
    lastLines_ = taken;
    insert(batch);
    const auto spent = clock_() - start;
    if (batch.size() >= Chunk && spent.count() > 0) {
        const double afforded = double(batch.size()) * double(budget_.count()) / double(spent.count());
        // Halfway to the new figure, so that one turn the machine slowed does not halve the next.
        const std::size_t previous = linesPerTurn_ == SIZE_MAX ? std::size_t(afforded) : linesPerTurn_;
        linesPerTurn_ = std::max<std::size_t>(Chunk, (previous + std::size_t(afforded)) / 2);
    }
}

void TLogDrain::All(TLogBacklog& backlog, std::size_t capacity, const TInsert& insert) {
    std::vector<TLogWindowLine> batch;
    std::size_t taken = 0;
    while (!backlog.Empty())
        taken += TakeChunk(backlog, capacity, batch);
    lastLines_ = taken;
    insert(batch);
}
