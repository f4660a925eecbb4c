// Work that the first frame of a windowed start does not need, kept out of its way.
#pragma once
#include <QObject>

#include <functional>

namespace platform {

// From now until the turn of the event loop after the application's first paint, tasks given to
// AfterFirstFrame wait; they then run in the order given. Should nothing paint (a main form
// started minimized, a start that fails first), they run at most `limitMs` after the event loop's first turn.
// Call on the GUI thread with a QApplication; a second hold while one is on does nothing.
void HoldUntilFirstFrame(int limitMs = 250);
// Whether tasks given now would wait.
bool FirstFramePending();
// Runs `task` now, or, while a hold is on, on the turn after the first frame; dropped if
// `context` is destroyed first. GUI thread only.
void AfterFirstFrame(QObject* context, std::function<void()> task);

}  // namespace platform
