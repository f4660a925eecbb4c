// A link to a collector over RELP (librelp), plain or inside TLS.
//
// What a collector acknowledged is known only inside librelp: its client keeps the frames not yet
// acknowledged (at most a window of them) and, when a broken session is made again, sends them
// once more before anything new. So a broken session is kept until the next Open instead of being
// thrown away, or those frames would be lost. A frame that the collector took but whose
// acknowledgement was lost with the connection arrives twice; RELP allows that and nothing else.
// librelp does not say how many frames it sent again, so the link counts the most there can have
// been: the frames sent on the session, up to the window (one more right after a resumption).
//
// librelp puts no time limit on the TLS handshake inside relpCltConnect: a collector that accepts
// and never answers holds the call for ever. Its other waits end after its own timeout, longer than
// a stopping service may wait. So a second thread watches every call into librelp and, when the
// call outlasts its limit or the service's stop deadline, shuts down the connection's socket: the
// wait ends at once with the connection broken, and the call fails like any other attempt.
#include "relp_link.h"

extern "C" {  // librelp's header declares C functions without saying so
#include <librelp.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace logservice {
namespace {

// Frames on their way before the next one waits for an acknowledgement. A small window keeps the
// count of frames that may arrive twice small; on a loopback or a LAN the collector's answers come
// fast enough that the queue in front of the link does the buffering.
constexpr int kWindow = 8;
// Seconds to wait for a connection, and for an answer on one; a collector that says nothing for
// that long counts as gone.
constexpr int kConnectSeconds = 5;
constexpr unsigned kAnswerSeconds = 10;
// The most a connection may take, from the first packet to the collector's answer to "open",
// through the TLS handshake: past that, the attempt has failed.
constexpr auto kOpenLimit = std::chrono::seconds(kAnswerSeconds);

using Clock = std::chrono::steady_clock;

std::string CodeText(relpRetVal code) {
    switch (code) {
        case RELP_RET_SESSION_BROKEN: return "the connection broke";
        case RELP_RET_SESSION_CLOSED: return "the collector closed the connection";
        case RELP_RET_TIMED_OUT: return "the collector did not answer in time";
        case RELP_RET_IO_ERR: return "input/output error";
        case RELP_RET_INVALID_PORT: return "invalid port";
        case RELP_RET_RSP_STATE_ERR: return "the collector refused a message";
        case RELP_RET_INCOMPAT_OFFERS:
        case RELP_RET_RQD_FEAT_MISSING: return "the collector does not take syslog messages over RELP";
        case RELP_RET_ERR_TLS_SETUP: return "TLS could not be set up";
        case RELP_RET_ERR_TLS_HANDS: return "the TLS handshake failed";
        case RELP_RET_ERR_TLS: return "TLS error";
        case RELP_RET_AUTH_ERR_NAME: return "the collector's certificate does not carry the expected name";
        case RELP_RET_AUTH_ERR_FP: return "the collector's certificate is not the expected one";
        case RELP_RET_AUTH_NO_CERT: return "the collector showed no certificate";
        case RELP_RET_AUTH_CERT_INVL: return "the collector's certificate does not verify against the CA file";
        case RELP_RET_ERR_NO_TLS: return "this librelp has no TLS";
        default: return "librelp error " + std::to_string(code);
    }
}

bool SameEndpoint(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// Ends whatever waits on a connection to one of `peers`: every socket of the process connected to
// one is shut down, and left open for its owner to close. The process has one link to a collector,
// so a socket connected to it is that link's.
void ShutDownConnectionsTo(const std::vector<sockaddr_storage>& peers) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        for (const sockaddr_storage& wanted : peers) {
            if (SameEndpoint(peer, wanted)) {
                shutdown(static_cast<int>(fd), SHUT_RDWR);
                break;
            }
        }
    }
    closedir(fds);
}

// Watches the calls into librelp from a thread of its own, and cuts the connection of one that
// lasts past its limit or past the stop deadline.
class Cutter {
public:
    enum class Cut { None, TimeLimit, Stop };

    Cutter() : thread_([this] { Run(); }) {}
    ~Cutter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    // Where the connections go, as found before connecting.
    void SetPeers(std::vector<sockaddr_storage> peers) {
        std::lock_guard<std::mutex> lock(mutex_);
        peers_ = std::move(peers);
    }

    // A call into librelp begins; its connection is cut once `limit` has passed.
    void Arm(Clock::time_point limit = Clock::time_point::max()) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        limit_ = limit;
        cut_ = Cut::None;
        wake_.notify_all();
    }

    // The call has ended; says whether and why its connection was cut.
    Cut Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        return cut_;
    }

    // From any thread: calls that last past `deadline` are cut, and those after it at once.
    void StopBy(Clock::time_point deadline) {
        std::lock_guard<std::mutex> lock(mutex_);
        stopAt_ = std::min(stopAt_, deadline);
        wake_.notify_all();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point due = std::min(limit_, stopAt_);
            if (due == Clock::time_point::max()) {
                wake_.wait(lock);
                continue;
            }
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            ShutDownConnectionsTo(peers_);
            if (cut_ == Cut::None) cut_ = due == stopAt_ ? Cut::Stop : Cut::TimeLimit;
            // librelp may try another address in the same call: that connection goes too.
            wake_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<sockaddr_storage> peers_;
    bool armed_ = false;
    Clock::time_point limit_ = Clock::time_point::max();
    Clock::time_point stopAt_ = Clock::time_point::max();
    Cut cut_ = Cut::None;
    bool quit_ = false;
    std::thread thread_;  // last: it uses the members above
};

// librelp calls its debug printer unconditionally; without one it calls nothing at all.
void IgnoreDebugOutput(char*, ...) {}

class RelpLink;
// librelp's generic error callback carries no pointer of ours; it runs on the thread that called
// into librelp, which is the link's.
thread_local RelpLink* tCalling = nullptr;

class RelpLink final : public SyslogLink {
public:
    RelpLink(std::string host, std::string port, const RelpTls* tls)
        : host_(std::move(host)), port_(std::move(port)), tls_(tls != nullptr) {
        if (tls) tlsSettings_ = *tls;
        // Whether librelp writes with MSG_NOSIGNAL is its own business (and GnuTLS's); a collector
        // that goes away must not end the service with SIGPIPE.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    }

    ~RelpLink() override {
        const Calling calling(this);
        if (client_ && inFlight_ > 0)
            Report("up to " + std::to_string(inFlight_) + " messages sent before the connection broke were not " +
                   "confirmed by the collector and may be lost");
        DropClient();
        if (engine_) relpEngineDestruct(&engine_);
    }

    bool Open(const GiveUp&, std::string& why) override {
        const Calling calling(this);
        errors_.clear();
        if (!engine_ && !MakeEngine(why)) return false;
        if (!FindPeers(why)) return false;
        const Clock::time_point limit = Clock::now() + kOpenLimit;
        if (client_ && resumable_) {
            // The frames the collector has not acknowledged go again, before anything new.
            cutter_.Arm(limit);
            const relpRetVal code = relpCltReconnect(client_);
            const Cutter::Cut cut = cutter_.Disarm();
            if (code != RELP_RET_OK) {
                why = cut != Cutter::Cut::None ? CutText(cut) : Explain(code);
                return false;
            }
            resumable_ = false;
            if (inFlight_ > 0) {
                mayRepeat_ += inFlight_;
                Report("up to " + std::to_string(inFlight_) +
                       " messages not confirmed when the connection broke were sent again and may arrive twice (" +
                       std::to_string(mayRepeat_) + " so far)");
            }
            return true;
        }
        DropClient();
        if (!MakeClient(why)) return false;
        cutter_.Arm(limit);
        const relpRetVal code = relpCltConnect(client_, AF_UNSPEC, Bytes(port_), Bytes(host_));
        const Cutter::Cut cut = cutter_.Disarm();
        if (code != RELP_RET_OK) {
            why = cut != Cutter::Cut::None ? CutText(cut) : Explain(code);
            DropClient();
            return false;
        }
        inFlight_ = 0;
        return true;
    }

    Result Send(const std::string& message, const GiveUp&, std::string& why) override {
        const Calling calling(this);
        errors_.clear();
        if (!client_) {
            why = "not connected";
            return Result::Broken;
        }
        std::string frame = message;  // librelp takes a non-const buffer, though it only reads it
        cutter_.Arm();
        const relpRetVal code =
            relpCltSendSyslog(client_, reinterpret_cast<unsigned char*>(frame.data()), frame.size());
        const Cutter::Cut cut = cutter_.Disarm();
        if (code == RELP_RET_OK) {
            inFlight_ = std::min<uint64_t>(inFlight_ + 1, kWindow + 1);
            return Result::Sent;
        }
        why = cut != Cutter::Cut::None ? CutText(cut) : Explain(code);
        // Only a session that broke on the way can be made again with its frames; anything else is
        // started afresh.
        resumable_ = code == RELP_RET_SESSION_BROKEN || code == RELP_RET_TIMED_OUT || code == RELP_RET_IO_ERR;
        return Result::Broken;
    }

    void Close() override {
        const Calling calling(this);
        // A broken session waits for Open with the frames it still owes.
        if (resumable_) return;
        if (!client_) return;
        // Closing politely waits for the collector's answer to "close", which comes after those
        // to every message before it: with no error on the way, all of them were confirmed.
        errors_.clear();
        DropClient();
        if (!errors_.empty() && inFlight_ > 0)
            Report("the collector did not confirm up to " + std::to_string(inFlight_) +
                   " messages before the connection closed (" + errors_ + "); they may be lost");
        inFlight_ = 0;
    }

    std::string Name() const override {
        const bool v6 = host_.find(':') != std::string::npos;
        return std::string(tls_ ? "relp+tls://" : "relp://") + (v6 ? "[" + host_ + "]" : host_) + ":" + port_;
    }

    void StopBy(Clock::time_point deadline) override { cutter_.StopBy(deadline); }

    void NoteError(const char* text) {
        if (!text || !*text) return;
        if (!errors_.empty()) errors_ += "; ";
        errors_ += text;
    }

    void NoteAuthError(const char* info, const char* text) {
        authError_ = std::string(text ? text : "");
        if (info && *info) authError_ += std::string(" (") + info + ")";
    }

private:
    // Marks the link as the one calling into librelp, for the callbacks.
    struct Calling {
        explicit Calling(RelpLink* link) : previous(tCalling) { tCalling = link; }
        ~Calling() { tCalling = previous; }
        RelpLink* previous;
    };

    static unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }
    static char* Chars(std::string& text) { return text.data(); }

    void Report(const std::string& text) const {
        std::fprintf(stderr, "ulm-logsystem: %s: %s\n", Name().c_str(), text.c_str());
    }

    // The code's meaning, with what librelp said on the way: its own words name the cause (a
    // refused connection, a certificate that does not verify).
    std::string Explain(relpRetVal code) {
        std::string why = CodeText(code);
        if (!authError_.empty()) {
            why = "the collector's certificate was refused: " + authError_ + "; it must verify against " +
                  tlsSettings_.caFile + " and name " + tlsSettings_.peerName;
            authError_.clear();
        } else if (!errors_.empty()) {
            why += ": " + errors_;
        }
        // A collector that wants to know who sends ends the handshake without saying why.
        if (tls_ && tlsSettings_.certFile.empty() &&
            (code == RELP_RET_ERR_TLS_SETUP || code == RELP_RET_ERR_TLS_HANDS))
            why += " (does the collector want a client certificate? see --tls-cert)";
        return why;
    }

    static std::string CutText(Cutter::Cut cut) {
        if (cut == Cutter::Cut::Stop) return "cut short as the service stops";
        return "the collector took the connection but did not complete it within " +
               std::to_string(kOpenLimit.count()) + " seconds";
    }

    // The collector's addresses, for the cutter to know its connections by.
    bool FindPeers(std::string& why) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int failed = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found)) {
            why = gai_strerror(failed);
            return false;
        }
        std::vector<sockaddr_storage> peers;
        for (const addrinfo* a = found; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            sockaddr_storage peer{};
            std::memcpy(&peer, a->ai_addr, a->ai_addrlen);
            peers.push_back(peer);
        }
        freeaddrinfo(found);
        cutter_.SetPeers(std::move(peers));
        return true;
    }

    bool MakeEngine(std::string& why) {
        if (relpEngineConstruct(&engine_) != RELP_RET_OK) {
            engine_ = nullptr;
            why = "librelp could not start";
            return false;
        }
        relpEngineSetDbgprint(engine_, IgnoreDebugOutput);
        relpEngineSetEnableCmd(engine_, Bytes(syslogCommand_), eRelpCmdState_Required);
        relpEngineSetOnErr(engine_, [](void* user, char*, char* text, relpRetVal) {
            if (user) static_cast<RelpLink*>(user)->NoteError(text);
        });
        relpEngineSetOnAuthErr(engine_, [](void* user, char* info, char* text, relpRetVal) {
            if (user) static_cast<RelpLink*>(user)->NoteAuthError(info, text);
        });
        relpEngineSetOnGenericErr(engine_, [](char*, char* text, relpRetVal) {
            if (tCalling) tCalling->NoteError(text);
        });
        return true;
    }

    bool MakeClient(std::string& why) {
        if (relpEngineCltConstruct(engine_, &client_) != RELP_RET_OK) {
            client_ = nullptr;
            why = "librelp could not make a client";
            return false;
        }
        relpCltSetUsrPtr(client_, this);
        relpCltSetConnTimeout(client_, kConnectSeconds);
        relpCltSetTimeout(client_, kAnswerSeconds);
        relpCltSetWindowSize(client_, kWindow);
        if (!tls_) return true;
        // The name mode checks the chain to the CA file and then the name; without a mode librelp
        // would encrypt with anyone.
        relpRetVal code = relpCltEnableTLS(client_);
        if (code == RELP_RET_OK) code = relpCltSetCACert(client_, Chars(tlsSettings_.caFile));
        if (code == RELP_RET_OK && !tlsSettings_.certFile.empty()) {
            code = relpCltSetOwnCert(client_, Chars(tlsSettings_.certFile));
            if (code == RELP_RET_OK) code = relpCltSetPrivKey(client_, Chars(tlsSettings_.keyFile));
        }
        if (code == RELP_RET_OK) code = relpCltSetAuthMode(client_, Chars(nameMode_));
        if (code == RELP_RET_OK) code = relpCltAddPermittedPeer(client_, Chars(tlsSettings_.peerName));
        if (code != RELP_RET_OK) {
            why = Explain(code);
            relpEngineCltDestruct(engine_, &client_);
            client_ = nullptr;
            return false;
        }
        return true;
    }

    // Ending a session politely waits for the collector's answer to "close".
    void DropClient() {
        if (client_) {
            cutter_.Arm();
            relpEngineCltDestruct(engine_, &client_);
            cutter_.Disarm();
        }
        client_ = nullptr;
        resumable_ = false;
    }

    std::string host_;
    std::string port_;
    const bool tls_;
    RelpTls tlsSettings_;
    std::string syslogCommand_ = "syslog";
    std::string nameMode_ = "name";

    relpEngine_t* engine_ = nullptr;
    relpClt_t* client_ = nullptr;
    bool resumable_ = false;  // client_ holds a broken session whose unconfirmed frames go again
    uint64_t inFlight_ = 0;   // frames on the session that may not have been confirmed, at most
    uint64_t mayRepeat_ = 0;  // frames sent again after a break, at most
    std::string errors_;      // what librelp said during the current call
    std::string authError_;
    Cutter cutter_;
};

}  // namespace

std::unique_ptr<SyslogLink> MakeRelpLink(const std::string& host, const std::string& port, const RelpTls* tls) {
    return std::make_unique<RelpLink>(host, port, tls);
}

}  // namespace logservice
