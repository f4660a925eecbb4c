// TProgramLog: the program object that owns the log hub and passes every log call to it.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "logging/unLogDocuments.h"
#include "framework/unProgram.h"

class TProgramLog : public TProgram {
public:
    // A hold on the program's hub: while one exists the hub stays, and Done waits for it to go.
    // Empty before PreInit, after DoDone, and while DoDone is taking the hub down. Keep it for
    // one call only, and never on the thread that runs Done.
    class HubRef {
    public:
        HubRef() = default;
        TLogDocuments* operator->() const { return hub_; }
        TLogDocuments& operator*() const { return *hub_; }
        TLogDocuments* get() const { return hub_; }
        explicit operator bool() const { return hub_ != nullptr; }

    private:
        friend class TProgramLog;
        HubRef(std::shared_lock<std::shared_mutex> lock, TLogDocuments* hub) : lock_(std::move(lock)), hub_(hub) {}
        std::shared_lock<std::shared_mutex> lock_;
        TLogDocuments* hub_ = nullptr;
    };

    TProgramLog();
    ~TProgramLog() override;

    // Folder of the text log, handed to the hub; empty: the hub's default (DefaultLogFolder).
    std::u16string LogFilePath;
    // The documents the hub makes: file, window and log service.
    TLogTypeSet LogTypeSet = LogTypeBit(lFile) | LogTypeBit(lWindow) | LogTypeBit(lLogSystem);

    // Any thread may use the hub through this, e.g. `if (auto hub = program.Hub()) hub->Show();`.
    HubRef Hub();

    // slot 3: the hub's AddToLogW; -1 when there is no hub.
    int32_t DoAddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                       const TArgs& args) override;
    // slot 4: the inherited one (false).
    WordBool DoCommand(const std::u16string& command) override;
    // slot 5: makes the hub, hands it DoCommand as its command event and shows it with DEBUG.
    // When the hub's default put the text log elsewhere than beside the executable, the log's
    // first line names the file.
    WordBool PreInit() override;
    // slot 8: takes the hub away from log calls, then closes, disposes of and frees it; the hub
    // is gone even when Close or Dispose raises (the error then propagates).
    WordBool DoDone(WordBool flag) override;

private:
    // Log calls hold the guard shared; DoDone takes it exclusively only to take the hub out.
    std::shared_mutex hubGuard_;
    // Set while DoDone waits for the guard, so that a stream of log calls cannot keep it waiting.
    std::atomic<bool> hubClosing_{false};
    std::unique_ptr<TLogDocuments> hub_;
};
