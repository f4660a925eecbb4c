// TClient_LogSystem: this program's client of the module system's log service.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/unGlobals.h"
#include "platform/automation.h"

// The most messages that may be on their way to the work role, sent but not yet taken by the
// service. Beyond it messages are dropped: a service that hangs would otherwise have the bus hold
// every line (about half a kilobyte each) for as long as the program runs.
constexpr size_t LogSystemUndeliveredLimit = 1000;

// Connects the selected roles of the log service, registers with each and sends messages to the
// work role. Sending is fire and forget: it never waits for the service. Every failure is silent;
// only messages dropped because the service did not take the earlier ones are counted, for the
// owner to report (TakeDropped). After construction the roles do not change, so SendToLog and
// TakeDropped may be called from any thread.
class TClient_LogSystem {
public:
    // Tries each role of `roles` once, in the order information, configuration, work. A role whose
    // object cannot be made, or whose "RegisterClient" fails, stays empty.
    TClient_LogSystem(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName);
    // Releases FWork, then FConfig, then FInfo; nothing is said to the service.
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

    bool HasInfo() const { return FInfo != nullptr; }
    bool HasWork() const { return FWork != nullptr; }
    bool HasConfig() const { return FConfig != nullptr; }

private:
    std::unique_ptr<platform::AutomationObject> FInfo;
    std::unique_ptr<platform::AutomationObject> FWork;
    std::unique_ptr<platform::AutomationObject> FConfig;
    std::atomic<uint64_t> dropped_{0};
};

// The log service's role identifiers.
extern const char* const LogSystemInfoId;
extern const char* const LogSystemConfigId;
extern const char* const LogSystemWorkId;
