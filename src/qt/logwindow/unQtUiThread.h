// The UI thread and a frame timer on Qt's event loop.
#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

#include "ui/unUiThread.h"

// The thread it is made on is the UI thread. Posted tasks still waiting when it goes are dropped.
class TQtUiThread : public TUiThread {
public:
    TQtUiThread();
    ~TQtUiThread() override;
    bool IsCurrent() const override;
    void Post(std::function<void()> task) override;

private:
    // Posted calls are queued to it, behind the events already waiting on its thread.
    QObject context_;
};

class TQtFrameTimer : public TFrameTimer {
public:
    TQtFrameTimer();
    ~TQtFrameTimer() override;
    void Start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void Stop() override;
    bool Active() const override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};
