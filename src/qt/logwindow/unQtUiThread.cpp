// The UI thread and the frame timer on Qt's event loop.
#include "qt/logwindow/unQtUiThread.h"

#include <QThread>

TQtUiThread::TQtUiThread() = default;

TQtUiThread::~TQtUiThread() = default;

bool TQtUiThread::IsCurrent() const { return QThread::currentThread() == context_.thread(); }

void TQtUiThread::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

TQtFrameTimer::TQtFrameTimer() {
    timer_.setSingleShot(true);
    // A frame is 16 ms; a coarse timer may stretch it by a twentieth or round it to a second.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (fire_)
            fire_();
    });
}

TQtFrameTimer::~TQtFrameTimer() = default;

void TQtFrameTimer::Start(std::chrono::milliseconds delay, std::function<void()> fire) {
    fire_ = std::move(fire);
    timer_.start(delay);
}

void TQtFrameTimer::Stop() { timer_.stop(); }

bool TQtFrameTimer::Active() const { return timer_.isActive(); }
