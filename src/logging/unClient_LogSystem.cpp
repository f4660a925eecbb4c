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

TClient_LogSystem::TClient_LogSystem(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName,
                                     TLogSystemConnect connect) {
    const bool anyRole = roles & (ClientTypeBit(cltInfo) | ClientTypeBit(cltConfig) | ClientTypeBit(cltWork));
    if (connect == TLogSystemConnect::Meanwhile && anyRole) {
        connecting_.store(true, std::memory_order_relaxed);
        try {
            connector_ = std::thread(&TClient_LogSystem::ConnectMeanwhile, this, roles, clientNumber, clientName);
            return;
        } catch (...) {
            // No thread to be had: connected here, as always before.
            connecting_.store(false, std::memory_order_relaxed);
        }
    }
    Connect(roles, clientNumber, clientName);
}

TClient_LogSystem::~TClient_LogSystem() {
    if (connector_.joinable()) connector_.join();
    FWork.reset();
    FConfig.reset();
    FInfo.reset();
}

void TClient_LogSystem::Connect(TClientTypeSet roles, int32_t clientNumber, const std::string& clientName) {
    if (roles & ClientTypeBit(cltInfo)) FInfo = ConnectRole(LogSystemInfoId, clientNumber, clientName);
    if (roles & ClientTypeBit(cltConfig)) FConfig = ConnectRole(LogSystemConfigId, clientNumber, clientName);
    if (roles & ClientTypeBit(cltWork)) FWork = ConnectRole(LogSystemWorkId, clientNumber, clientName);
}

void TClient_LogSystem::ConnectMeanwhile(TClientTypeSet roles, int32_t clientNumber, std::string clientName) {
    Connect(roles, clientNumber, clientName);
    // Senders keep their messages until connecting_ is cleared, so this thread alone sends, and
    // what was kept goes in its order before anything sent afterwards.
    std::unique_lock<std::mutex> lock(keptLock_);
    while (!kept_.empty()) {
        std::deque<Kept> batch;
        batch.swap(kept_);
        lock.unlock();
        if (FWork)
            for (Kept& message : batch) SendNow(message.type, message.group, std::move(message.text));
        lock.lock();
    }
    if (FWork && keptDropped_ > 0) dropped_.fetch_add(keptDropped_, std::memory_order_relaxed);
    keptDropped_ = 0;
    connecting_.store(false, std::memory_order_release);
    connected_.notify_all();
}

void TClient_LogSystem::WaitConnected() const {
    if (!connecting_.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(keptLock_);
    connected_.wait(lock, [this] { return !connecting_.load(std::memory_order_acquire); });
}

bool TClient_LogSystem::HasInfo() const {
    WaitConnected();
    return FInfo != nullptr;
}

bool TClient_LogSystem::HasWork() const {
    WaitConnected();
    return FWork != nullptr;
}

bool TClient_LogSystem::HasConfig() const {
    WaitConnected();
    return FConfig != nullptr;
}

bool TClient_LogSystem::Keep(TLogTypeMessage type, TLogGroupMessage group, std::u16string& text, bool& sendNow) {
    std::lock_guard<std::mutex> lock(keptLock_);
    if (!connecting_.load(std::memory_order_relaxed)) {
        sendNow = true;
        return false;
    }
    if (kept_.size() >= LogSystemUndeliveredLimit) {
        ++keptDropped_;
        return false;
    }
    kept_.push_back(Kept{type, group, std::move(text)});
    return true;
}

bool TClient_LogSystem::SendNow(TLogTypeMessage type, TLogGroupMessage group, std::u16string text) {
    if (!FWork) return false;
    try {
        // Checked before sending, not reserved: threads sending at once may pass the limit by
        // one message each, which keeps the caller free of any lock.
        if (FWork->Undelivered() >= LogSystemUndeliveredLimit) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        // Type before group: that is the order the service takes them in.
        return FWork->Send("ToLog", {int32_t(type), int32_t(group), std::move(text)});
    } catch (...) {
        return false;
    }
}

bool TClient_LogSystem::SendToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                                  const TArgs& args) {
    if (!MayTakeMessages()) return false;
    try {
        std::string text;
        if (!FormatLogText(format, args, text)) return false;
        std::u16string wide = platform::FromAnsi(text);
        if (connecting_.load(std::memory_order_acquire)) {
            bool sendNow = false;
            if (Keep(type, group, wide, sendNow)) return true;
            if (!sendNow) return false;
        }
        return SendNow(type, group, std::move(wide));
    } catch (...) {
        return false;
    }
}

uint64_t TClient_LogSystem::TakeDropped(bool atEnd) {
    // While connecting nothing is sent, so nothing can have caught up; at the end the count waits
    // for the kept messages to have gone.
    if (atEnd)
        WaitConnected();
    else if (connecting_.load(std::memory_order_acquire))
        return 0;
    if (dropped_.load(std::memory_order_relaxed) == 0) return 0;
    try {
        if (!atEnd && FWork && FWork->Undelivered() > LogSystemUndeliveredLimit / 2) return 0;
    } catch (...) {
        return 0;
    }
    return dropped_.exchange(0, std::memory_order_relaxed);
}
