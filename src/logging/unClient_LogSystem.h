// TClient_LogSystem: this program's client of the module system's log service.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/unGlobals.h"
#include "platform/automation.h"

// The most messages that may be on their way to the work role, sent but not yet taken by the
// service. Beyond it messages are dropped: a service that hangs would otherwise have the bus hold
// every line (about half a kilobyte each) for as long as the program runs.
constexpr size_t LogSystemUndeliveredLimit = 1000;

// How a client connects: in its constructor, or on a thread of its own while the caller goes on.
enum class TLogSystemConnect { Now, Meanwhile };

// Connects the selected roles of the log service, registers with each and sends messages to the
// work role. Sending is fire and forget: it never waits for the service. Every failure is silent;
// only messages dropped because the service did not take the earlier ones are counted, for the
// owner to report (TakeDropped). Once connected the roles do not change, so SendToLog and
// TakeDropped may be called from any thread.
//
// Connecting meanwhile, the bus and the service's answer to "RegisterClient" are waited for on the
// client's own thread. The messages sent in the meantime are kept, in the order they came, and go
// to the work role right after its registration, before any later message; should no work role
// come of it they go nowhere, as they would have without a service. At most
// LogSystemUndeliveredLimit are kept: the ones beyond are dropped and, once there is a work role,
// counted with those the service did not take.
class TClient_LogSystem {
public:
    // Tries each role of `roles` once, in the order information, configuration, work. A role whose
    // object cannot be made, or whose "RegisterClient" fails, stays empty.
    TClient_LogSystem(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName,
                      TLogSystemConnect connect = TLogSystemConnect::Now);
    // Waits for the connecting to end (the kept messages sent), then releases FWork, then FConfig,
    // then FInfo; nothing is said to the service.
    ~TClient_LogSystem();
    TClient_LogSystem(const TClient_LogSystem&) = delete;
    TClient_LogSystem& operator=(const TClient_LogSystem&) = delete;

    // Formats the message and sends it to the work role's "ToLog" (type, group, text). False when
    // there is no work role, formatting fails (nothing is sent), the message cannot be sent, or
    // LogSystemUndeliveredLimit messages are still on their way (it is dropped and counted).
    bool SendToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);

    // The number of messages dropped since the last time it was taken, once the service has caught
    // up again (at most half the limit still on its way), or in any case when `atEnd`; the count
    // then starts again from 0. Otherwise 0. Each dropped message is handed out once.
    uint64_t TakeDropped(bool atEnd);

    // Whether the role is connected; these wait for the connecting to end.
    bool HasInfo() const;
    bool HasWork() const;
    bool HasConfig() const;
    // Whether SendToLog may still send: while connecting, or with a work role. Never waits.
    bool MayTakeMessages() const { return connecting_.load(std::memory_order_acquire) || FWork != nullptr; }
    // Until the connecting has ended and the messages kept meanwhile have been sent.
    void WaitConnected() const;

private:
    struct Kept {
        TLogTypeMessage type;
        TLogGroupMessage group;
        std::u16string text;
    };

    void Connect(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName);
    // The connecting thread: connects, then sends what was kept and lets senders through.
    void ConnectMeanwhile(TClientTypeSet roles, int32_t clientNumber, std::string clientName);
    // While connecting: keeps the message (true) or drops it when too many are kept (false).
    // Not connecting any more: false, and `sendNow` is set.
    bool Keep(TLogTypeMessage type, TLogGroupMessage group, std::u16string& text, bool& sendNow);
    bool SendNow(TLogTypeMessage type, TLogGroupMessage group, std::u16string text);

    std::unique_ptr<platform::AutomationObject> FInfo;
    std::unique_ptr<platform::AutomationObject> FWork;
    std::unique_ptr<platform::AutomationObject> FConfig;
    std::atomic<uint64_t> dropped_{0};

    // Set while the roles are being connected; the roles are written only then, by that thread,
    // and read by others once they have seen it cleared.
    std::atomic<bool> connecting_{false};
    mutable std::mutex keptLock_;            // guards kept_, keptDropped_ and the end of connecting_
    mutable std::condition_variable connected_;
    std::deque<Kept> kept_;
    uint64_t keptDropped_ = 0;
    std::thread connector_;
};

// The log service's role identifiers.
extern const char* const LogSystemInfoId;
extern const char* const LogSystemConfigId;
extern const char* const LogSystemWorkId;
