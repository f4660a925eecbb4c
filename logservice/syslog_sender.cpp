// Delivery of syslog messages to one destination, on a thread of its own behind a bounded queue.
#include "syslog_sender.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace logservice {
namespace {

using Clock = std::chrono::steady_clock;

// Waits inside the links are cut into slices so that a stop request is seen soon.
constexpr int kSliceMs = 200;
// How long a TCP connect may take before the attempt counts as failed.
constexpr auto kConnectLimit = std::chrono::seconds(5);
// Pauses between attempts to reach a destination that cannot be reached.
constexpr auto kFirstPause = std::chrono::milliseconds(100);
constexpr auto kLongestPause = std::chrono::milliseconds(5000);

std::string ErrnoText(int error) { return std::strerror(error); }

// Waits until `fd` is ready for `events`; false when given up.
bool WaitFor(int fd, short events, const SyslogLink::GiveUp& giveUp,
             Clock::time_point limit = Clock::time_point::max()) {
    while (true) {
        pollfd p{fd, events, 0};
        int ready = poll(&p, 1, kSliceMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (giveUp() || Clock::now() >= limit) return false;
    }
}

class DatagramLink final : public SyslogLink {
public:
    explicit DatagramLink(std::string path) : path_(std::move(path)) {}
    ~DatagramLink() override { Close(); }

    bool Open(const GiveUp&, std::string& why) override {
        Close();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path) {
            why = "the socket path is too long";
            return false;
        }
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            why = ErrnoText(errno);
            return false;
        }
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            why = ErrnoText(errno);
            Close();
            return false;
        }
        // Linux refuses a datagram longer than the sending socket's buffer less 32 bytes.
        int buffer = 0;
        socklen_t size = sizeof buffer;
        largest_ = getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, &size) == 0 && buffer > 1024
                       ? static_cast<size_t>(buffer) - 32
                       : std::numeric_limits<size_t>::max();
        return true;
    }

    size_t LargestMessage() const override { return largest_; }

    Result Send(const std::string& message, const GiveUp& giveUp, std::string& why) override {
        while (true) {
            if (send(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return Result::Sent;
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
                // The reader is behind; its queue frees up as it reads.
                if (!WaitFor(fd_, POLLOUT, giveUp)) {
                    why = "the reader takes nothing";
                    return Result::Broken;
                }
                continue;
            }
            why = ErrnoText(error);
            return error == EMSGSIZE ? Result::Unsendable : Result::Broken;
        }
    }

    void Close() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    std::string Name() const override { return "unix:" + path_; }

private:
    const std::string path_;
    int fd_ = -1;
    size_t largest_ = std::numeric_limits<size_t>::max();
};

class TcpLink final : public SyslogLink {
public:
    TcpLink(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
    ~TcpLink() override { Close(); }

    bool Open(const GiveUp& giveUp, std::string& why) override {
        Close();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (int failed = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found)) {
            why = gai_strerror(failed);
            return false;
        }
        why = "no address";
        for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
            int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                why = ErrnoText(errno);
                continue;
            }
            int error = 0;
            if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                error = errno;
                if (error == EINPROGRESS) {
                    if (WaitFor(fd, POLLOUT, giveUp, Clock::now() + kConnectLimit)) {
                        socklen_t size = sizeof error;
                        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
                    } else {
                        error = ETIMEDOUT;
                    }
                }
            }
            if (error == 0) {
                fd_ = fd;
            } else {
                why = ErrnoText(error);
                close(fd);
            }
        }
        freeaddrinfo(found);
        return fd_ >= 0;
    }

    Result Send(const std::string& message, const GiveUp& giveUp, std::string& why) override {
        // A collector says nothing on this connection, so anything to read is its end: a message
        // written now would be taken by the kernel and lost with the connection.
        if (Hungup()) {
            why = "the collector closed the connection";
            return Result::Broken;
        }
        const std::string frame = std::to_string(message.size()) + " " + message;
        size_t done = 0;
        while (done < frame.size()) {
            ssize_t n = send(fd_, frame.data() + done, frame.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                if (!WaitFor(fd_, POLLOUT, giveUp)) {
                    why = "the collector takes nothing";
                    return Result::Broken;
                }
                continue;
            }
            why = ErrnoText(error);
            return Result::Broken;
        }
        return Result::Sent;
    }

    void Close() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    std::string Name() const override {
        const bool v6 = host_.find(':') != std::string::npos;
        return "tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + port_;
    }

private:
    bool Hungup() {
        while (true) {
            pollfd p{fd_, POLLIN | POLLRDHUP, 0};
            if (poll(&p, 1, 0) <= 0) return false;
            if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
            char junk[512];
            ssize_t n = recv(fd_, junk, sizeof junk, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
    }

    const std::string host_;
    const std::string port_;
    int fd_ = -1;
};

// The largest length up to `at` that ends `text` where a UTF-8 character starts.
size_t CharBoundary(const std::string& text, size_t at) {
    if (at >= text.size()) return text.size();
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::string CutToFit(const std::string& text, size_t lost, size_t limit) {
    // The marker is reckoned with the most bytes that could be gone, so it never grows past its room.
    const size_t markerRoom = (" [" + std::to_string(lost + text.size()) + " bytes cut]").size();
    if (limit <= markerRoom) return std::string();
    const size_t keep = CharBoundary(text, limit - markerRoom);
    return text.substr(0, keep) + " [" + std::to_string(lost + text.size() - keep) + " bytes cut]";
}

std::unique_ptr<SyslogLink> MakeDatagramLink(const std::string& path) { return std::make_unique<DatagramLink>(path); }

std::unique_ptr<SyslogLink> MakeTcpLink(const std::string& host, const std::string& port) {
    return std::make_unique<TcpLink>(host, port);
}

SyslogSender::SyslogSender(std::unique_ptr<SyslogLink> link, QueueLimits limits, DropReport dropReport)
    : link_(std::move(link)), name_(link_->Name()), limits_(limits), dropReport_(std::move(dropReport)) {
    thread_ = std::thread([this] {
        Run();
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        ended_.notify_all();
    });
}

SyslogSender::~SyslogSender() {
    RequestStop(Clock::now());
    if (thread_.joinable()) thread_.join();
}

void SyslogSender::Push(std::string message) {
    Entry entry;
    // A message that the queue could not hold even empty keeps the head that fills it (cut outside
    // the lock: it may be large), so it still goes out, cut, rather than being dropped whole.
    if (message.size() > limits_.bytes) {
        const size_t keep = CharBoundary(message, limits_.bytes);
        entry.lost = message.size() - keep;
        message.resize(keep);
    }
    entry.text = std::move(message);
    bool sayFull = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        if (queue_.size() >= limits_.messages || queuedBytes_ + entry.text.size() > limits_.bytes) {
            ++losses_.dropped;
            sayFull = !saidFull_;
            saidFull_ = true;
        } else {
            queuedBytes_ += entry.text.size();
            queue_.push_back(std::move(entry));
            wake_.notify_one();
        }
    }
    if (sayFull)
        std::fprintf(stderr,
                     "ulm-logsystem: the queue for %s is full (%zu messages or %zu bytes); what does not fit is "
                     "dropped and counted\n",
                     name_.c_str(), limits_.messages, limits_.bytes);
}

void SyslogSender::RequestStop(Clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        deadline_ = deadline;
        wake_.notify_all();
    }
    link_->StopBy(deadline);
}

uint64_t SyslogSender::Join(Clock::time_point limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_until(lock, limit, [this] { return finished_; });
    // The message the thread may be sending still heads the queue: it counts as not delivered.
    const uint64_t lost = queue_.size() + losses_.dropped + losses_.refused;
    const bool finished = finished_;
    lock.unlock();
    if (finished && thread_.joinable()) thread_.join();
    return lost;
}

bool SyslogSender::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !finished_;
}

void SyslogSender::PopLocked() {
    queuedBytes_ -= queue_.front().text.size();
    queue_.pop_front();
}

// The report takes a place in the queue like any message, so it follows what was queued before the
// losses and comes before what arrives after them.
void SyslogSender::QueueDropReportLocked() {
    if (!losses_.Any() || stopping_ || queue_.size() >= limits_.messages) return;
    std::string report = dropReport_(losses_);
    if (queuedBytes_ + report.size() > limits_.bytes) return;
    queuedBytes_ += report.size();
    queue_.push_back(Entry{std::move(report), 0});
    losses_ = SyslogLosses();
    saidFull_ = false;
}

bool SyslogSender::PastDeadline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ && Clock::now() >= deadline_;
}

bool SyslogSender::Pause(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point until = Clock::now() + pause;
    while (true) {
        // A stop request may come during the pause and bring its end closer.
        const Clock::time_point end = stopping_ ? std::min(until, deadline_) : until;
        if (Clock::now() >= end) break;
        wake_.wait_until(lock, end);
    }
    return !(stopping_ && Clock::now() >= deadline_);
}

void SyslogSender::Run() {
    const SyslogLink::GiveUp giveUp = [this] { return PastDeadline(); };
    bool open = false;
    bool reported = false;  // that the destination cannot be reached, said once per outage
    bool carried = false;   // whether the link has carried a message since it was made
    auto pause = kFirstPause;
    // The room a message of the queue's head gets: the link's, less after it refused one as too
    // large. Starts anew with each message.
    size_t room = std::numeric_limits<size_t>::max();
    while (true) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty() || (stopping_ && Clock::now() >= deadline_)) break;
            // Copied, not taken: it stays in its place until the destination has it.
            entry = queue_.front();
        }
        if (!open) {
            std::string why;
            if (!link_->Open(giveUp, why)) {
                // Cut short by the stop, the attempt says nothing of the destination.
                if (!reported && !PastDeadline())
                    std::fprintf(stderr, "ulm-logsystem: cannot reach %s: %s; messages wait for it\n", name_.c_str(),
                                 why.c_str());
                reported = true;
                if (!Pause(pause)) break;
                pause = std::min(pause * 2, kLongestPause);
                continue;
            }
            open = true;
            if (reported) std::fprintf(stderr, "ulm-logsystem: %s reached again\n", name_.c_str());
            reported = false;
        }
        const size_t limit = std::min(room, link_->LargestMessage());
        const bool cut = entry.lost > 0 || entry.text.size() > limit;
        const std::string message = cut ? CutToFit(entry.text, entry.lost, limit) : std::move(entry.text);
        std::string why;
        const SyslogLink::Result result =
            message.empty() && cut ? SyslogLink::Result::Unsendable : link_->Send(message, giveUp, why);
        if (result == SyslogLink::Result::Broken) {
            link_->Close();
            open = false;
            // A link that carried messages is made again at once (the other end may simply have
            // restarted); one that broke before carrying any waits like a failed attempt.
            if (!carried && !Pause(pause)) break;
            if (!carried) pause = std::min(pause * 2, kLongestPause);
            carried = false;
            continue;
        }
        if (!carried) pause = kFirstPause;
        carried = true;
        // Too large for the destination: tried again at half the length, down to where even the
        // marker would not fit.
        if (result == SyslogLink::Result::Unsendable && !message.empty()) {
            room = message.size() / 2;
            continue;
        }
        room = std::numeric_limits<size_t>::max();
        std::lock_guard<std::mutex> lock(mutex_);
        PopLocked();
        if (result == SyslogLink::Result::Unsendable)
            ++losses_.refused;
        else if (cut)
            ++losses_.cut;
        QueueDropReportLocked();
    }
    link_->Close();
}

}  // namespace logservice
