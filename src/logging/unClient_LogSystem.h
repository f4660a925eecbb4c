// TClient_LogSystem: this program's client of the module system's log service.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/unGlobals.h"
#include "platform/automation.h"

// Connects the selected roles of the log service, registers with each and sends messages to the
// work role. Sending is fire and forget: it never waits for the service. Every failure is silent.
// After construction nothing changes, so SendToLog may be called from any thread.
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
    // there is no work role, formatting fails (nothing is sent), or the message cannot be sent.
    bool SendToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);

    bool HasInfo() const { return FInfo != nullptr; }
    bool HasWork() const { return FWork != nullptr; }
    bool HasConfig() const { return FConfig != nullptr; }

private:
    std::unique_ptr<platform::AutomationObject> FInfo;
    std::unique_ptr<platform::AutomationObject> FWork;
    std::unique_ptr<platform::AutomationObject> FConfig;
};

// The log service's role identifiers.
extern const char* const LogSystemInfoId;
extern const char* const LogSystemConfigId;
extern const char* const LogSystemWorkId;
