// The hold on work until the first frame: an application event filter that waits for the first
// paint of any widget and a timer for a start that never paints.
#include "qt/platform/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace platform {
namespace {

class FirstFrameHold : public QObject {
public:
    explicit FirstFrameHold(int limitMs) : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        // Counted from the loop's first turn: what comes before the loop is the start's own work.
        QTimer::singleShot(0, this, [this, limitMs] { QTimer::singleShot(limitMs, this, [this] { Release(); }); });
    }

    ~FirstFrameHold() override {
        if (current == this)
            current = nullptr;
    }

    static inline FirstFrameHold* current = nullptr;

    void Add(QObject* context, std::function<void()> task) {
        tasks_.push_back({QPointer<QObject>(context), std::move(task)});
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // The frame this paint belongs to ends when the loop is back from it; what else was
            // already waiting for the loop goes first.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return QObject::eventFilter(watched, event);
    }

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == QEvent::User)
            Release();
    }

private:
    struct Task {
        QPointer<QObject> Context;
        std::function<void()> Run;
    };

    void Release() {
        if (current != this)
            return;
        current = nullptr;
        QCoreApplication::instance()->removeEventFilter(this);
        // A task may give further tasks; with the hold off, they run at once.
        std::vector<Task> tasks = std::move(tasks_);
        for (Task& task : tasks)
            if (task.Context)
                task.Run();
        deleteLater();
    }

    bool painted_ = false;
    std::vector<Task> tasks_;
};

}  // namespace

void HoldUntilFirstFrame(int limitMs) {
    if (FirstFrameHold::current || !QCoreApplication::instance())
        return;
    FirstFrameHold::current = new FirstFrameHold(limitMs);
}

bool FirstFramePending() { return FirstFrameHold::current != nullptr; }

void AfterFirstFrame(QObject* context, std::function<void()> task) {
    if (FirstFrameHold::current)
        FirstFrameHold::current->Add(context, std::move(task));
    else
        task();
}

}  // namespace platform
