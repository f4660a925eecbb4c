// Delivery of syslog messages to one destination, on a thread of its own behind a bounded queue:
// whoever hands a message over never waits for the destination.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace logservice {

// A way to a destination. Used by one thread only.
class SyslogLink {
public:
    enum class Result { Sent, Broken, Unsendable };
    // Says when a wait inside Open or Send should be given up.
    using GiveUp = std::function<bool()>;

    virtual ~SyslogLink() = default;
    // Makes the link; `why` says what went wrong when it could not.
    virtual bool Open(const GiveUp& giveUp, std::string& why) = 0;
    // Sends one message. Broken: the link is gone (the message was not taken, try again after
    // Open). Unsendable: this message can never be taken (too large for a datagram).
    virtual Result Send(const std::string& message, const GiveUp& giveUp, std::string& why) = 0;
    virtual void Close() = 0;
    // "unix:/dev/log", "tcp://host:port", for messages about the link.
    virtual std::string Name() const = 0;
};

// A datagram socket of the local domain, as /dev/log: one message per datagram.
std::unique_ptr<SyslogLink> MakeDatagramLink(const std::string& path);
// A TCP connection with RFC 6587 octet counting: "LENGTH SP MESSAGE".
std::unique_ptr<SyslogLink> MakeTcpLink(const std::string& host, const std::string& port);

class SyslogSender {
public:
    // Makes the message that reports `count` messages dropped, when there is room for it again.
    using DropReport = std::function<std::string(uint64_t count)>;

    SyslogSender(std::unique_ptr<SyslogLink> link, size_t limit, DropReport dropReport);
    ~SyslogSender();  // stops at once when Stop was not called
    SyslogSender(const SyslogSender&) = delete;
    SyslogSender& operator=(const SyslogSender&) = delete;

    // Queues a message; with the queue full it is dropped and counted instead. Never waits for the
    // destination.
    void Push(std::string message);

    // Asks the thread to send what it can until `deadline` and end.
    void RequestStop(std::chrono::steady_clock::time_point deadline);
    // Waits for the thread; returns how many messages were never delivered.
    uint64_t Join();

    std::string Name() const { return name_; }

private:
    void Run();
    void QueueDropReportLocked();
    bool PastDeadline() const;
    // Waits for `pause`, or less when asked to stop; false when the thread should end.
    bool Pause(std::chrono::milliseconds pause);

    const std::unique_ptr<SyslogLink> link_;
    const std::string name_;
    const size_t limit_;
    const DropReport dropReport_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    uint64_t dropped_ = 0;  // since the last report
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;

    std::thread thread_;
};

}  // namespace logservice
