// Turns SIGINT and SIGTERM into a call on the GUI thread, so the program can close its main form
// as a user would and run its whole finish.
#pragma once
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `onSignal` runs on the GUI thread for every signal received.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void OnReadable();
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
