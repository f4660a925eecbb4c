// The log-service client.
#include "logging/unClient_LogSystem.h"

#include "platform/codepage.h"

const char* const LogSystemInfoId = "ULM_LogSystem.Service_Info";
const char* const LogSystemConfigId = "ULM_LogSystem.Service_Config";
const char* const LogSystemWorkId = "ULM_LogSystem.Service_Work";

namespace {

// Makes the role object and registers with it; empty when either fails.
std::unique_ptr<platform::AutomationObject> ConnectRole(const char* progId, int32_t clientNumber,
                                                        const std::string& clientName) {
    try {
        std::unique_ptr<platform::AutomationObject> role = platform::CreateAutomationObject(progId);
        if (!role) return nullptr;
        // The service may hand back another number; this client keeps its own.
        platform::AutomationReply reply =
            role->Call("RegisterClient", {clientNumber, platform::FromAnsi(clientName)});
        if (!reply.ok) return nullptr;
        return role;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

TClient_LogSystem::TClient_LogSystem(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName) {
    if (roles & ClientTypeBit(cltInfo)) FInfo = ConnectRole(LogSystemInfoId, clientNumber, clientName);
    if (roles & ClientTypeBit(cltConfig)) FConfig = ConnectRole(LogSystemConfigId, clientNumber, clientName);
    if (roles & ClientTypeBit(cltWork)) FWork = ConnectRole(LogSystemWorkId, clientNumber, clientName);
}

TClient_LogSystem::~TClient_LogSystem() {
    FWork.reset();
    FConfig.reset();
    FInfo.reset();
}

bool TClient_LogSystem::SendToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                                  const TArgs& args) {
    if (!FWork) return false;
    try {
        std::string text;
        if (!FormatLogText(format, args, text)) return false;
        // Checked before sending, not reserved: threads sending at once may pass the limit by
        // one message each, which keeps the caller free of any lock.
        if (FWork->Undelivered() >= LogSystemUndeliveredLimit) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        // Type before group: that is the order the service takes them in.
        return FWork->Send("ToLog", {int32_t(type), int32_t(group), platform::FromAnsi(text)});
    } catch (...) {
        return false;
    }
}

uint64_t TClient_LogSystem::TakeDropped(bool atEnd) {
    if (dropped_.load(std::memory_order_relaxed) == 0) return 0;
    try {
        if (!atEnd && FWork && FWork->Undelivered() > LogSystemUndeliveredLimit / 2) return 0;
    } catch (...) {
        return 0;
    }
    return dropped_.exchange(0, std::memory_order_relaxed);
}
