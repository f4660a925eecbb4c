// Delivery of syslog messages to one destination, on a thread of its own behind a bounded queue:
// whoever hands a message over never waits for the destination.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace logservice {

// A way to a destination. Used by one thread only, but for StopBy.
class SyslogLink {
public:
    enum class Result { Sent, Broken, Unsendable };
    // Says when a wait inside Open or Send should be given up.
    using GiveUp = std::function<bool()>;

    virtual ~SyslogLink() = default;
    // Makes the link; `why` says what went wrong when it could not.
    virtual bool Open(const GiveUp& giveUp, std::string& why) = 0;
    // Sends one message. Broken: the link is gone (the message was not taken, try again after
    // Open). Unsendable: this message is too large for the link (a datagram); the sender tries it
    // again cut shorter.
    virtual Result Send(const std::string& message, const GiveUp& giveUp, std::string& why) = 0;
    virtual void Close() = 0;
    // The largest message Send can take whole, once open; a larger one is cut to fit first.
    virtual size_t LargestMessage() const { return std::numeric_limits<size_t>::max(); }
    // "unix:/dev/log", "tcp://host:port", for messages about the link.
    virtual std::string Name() const = 0;
    // Called from another thread when the service stops: from `deadline` on, a wait inside Open,
    // Send or Close that GiveUp cannot reach (one inside a library) ends as a failure.
    virtual void StopBy(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
};

// A datagram socket of the local domain, as /dev/log: one message per datagram.
std::unique_ptr<SyslogLink> MakeDatagramLink(const std::string& path);
// A TCP connection with RFC 6587 octet counting: "LENGTH SP MESSAGE".
std::unique_ptr<SyslogLink> MakeTcpLink(const std::string& host, const std::string& port);

// How much may wait for one destination: a message that would pass either bound is dropped.
struct QueueLimits {
    size_t messages = 10000;
    size_t bytes = 4 << 20;
};

// What a destination missed since it was last told.
struct SyslogLosses {
    uint64_t dropped = 0;  // the queue was full
    uint64_t cut = 0;      // too large for the destination or the queue: sent cut, with a marker
    uint64_t refused = 0;  // the destination refused it even cut short: dropped
    bool Any() const { return dropped || cut || refused; }
};

class SyslogSender {
public:
    // Makes the message that reports the losses, when there is room for it again.
    using DropReport = std::function<std::string(const SyslogLosses& losses)>;

    SyslogSender(std::unique_ptr<SyslogLink> link, QueueLimits limits, DropReport dropReport);
    ~SyslogSender();  // stops at once when RequestStop was not called, and waits for the thread
    SyslogSender(const SyslogSender&) = delete;
    SyslogSender& operator=(const SyslogSender&) = delete;

    // Queues a message; with the queue full it is dropped and counted instead, and one larger than
    // the whole queue may hold keeps its head. Never waits for the destination.
    void Push(std::string message);

    // Asks the thread to send what it can until `deadline` and end; the link's own waits are cut
    // short at the deadline.
    void RequestStop(std::chrono::steady_clock::time_point deadline);
    // Waits for the thread until `limit` at the latest; returns how many messages were not
    // delivered. A thread still inside its link then (in a wait nothing can cut short, as a name
    // lookup) is left running, and Running says so: the process can only end without destroying
    // this sender.
    uint64_t Join(std::chrono::steady_clock::time_point limit);
    bool Running() const;

    std::string Name() const { return name_; }

private:
    // A queued message. One larger than the queue may hold keeps only its head; `lost` says how
    // much is gone, for the marker that goes out with it.
    struct Entry {
        std::string text;
        size_t lost = 0;
    };

    void Run();
    void PopLocked();
    void QueueDropReportLocked();
    bool PastDeadline() const;
    // Waits for `pause`, or less when asked to stop; false when the thread should end.
    bool Pause(std::chrono::milliseconds pause);

    const std::unique_ptr<SyslogLink> link_;
    const std::string name_;
    const QueueLimits limits_;
    const DropReport dropReport_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Entry> queue_;
    size_t queuedBytes_ = 0;
    SyslogLosses losses_;     // since the last report
    bool saidFull_ = false;   // that the queue is full, said once until the losses are reported
    bool stopping_ = false;
    bool finished_ = false;  // the thread has left Run
    std::chrono::steady_clock::time_point deadline_;

    std::thread thread_;
};

// The head of `text` that fits in `limit` bytes with a marker saying how many bytes are gone
// (`lost` of them before `text` came here), cut where a UTF-8 character starts. Empty when not even
// the marker fits.
std::string CutToFit(const std::string& text, size_t lost, size_t limit);

}  // namespace logservice
