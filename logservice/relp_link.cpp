// A link to a collector over RELP (librelp), plain or inside TLS.
//
// What a collector acknowledged is known only inside librelp: its client keeps the frames not yet
// acknowledged (at most a window of them) and, when a broken session is made again, sends them
// once more before anything new. So a broken session is kept until the next Open instead of being
// thrown away, or those frames would be lost. A frame that the collector took but whose
// acknowledgement was lost with the connection arrives twice; RELP allows that and nothing else.
// librelp does not say how many frames it sent again, so the link counts the most there can have
// been: the frames sent on the session, up to the window (one more right after a resumption).
#include "relp_link.h"

extern "C" {  // librelp's header declares C functions without saying so
#include <librelp.h>
}

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
        if (client_ && resumable_) {
            // The frames the collector has not acknowledged go again, before anything new.
            const relpRetVal code = relpCltReconnect(client_);
            if (code != RELP_RET_OK) {
                why = Explain(code);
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
        const relpRetVal code = relpCltConnect(client_, AF_UNSPEC, Bytes(port_), Bytes(host_));
        if (code != RELP_RET_OK) {
            why = Explain(code);
            relpEngineCltDestruct(engine_, &client_);
            client_ = nullptr;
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
        const relpRetVal code =
            relpCltSendSyslog(client_, reinterpret_cast<unsigned char*>(frame.data()), frame.size());
        if (code == RELP_RET_OK) {
            inFlight_ = std::min<uint64_t>(inFlight_ + 1, kWindow + 1);
            return Result::Sent;
        }
        why = Explain(code);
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

    void DropClient() {
        if (client_) relpEngineCltDestruct(engine_, &client_);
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
};

}  // namespace

std::unique_ptr<SyslogLink> MakeRelpLink(const std::string& host, const std::string& port, const RelpTls* tls) {
    return std::make_unique<RelpLink>(host, port, tls);
}

}  // namespace logservice
