// TLogForm, the hub's window document, and the hook through which a toolkit makes its windows.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "logging/unLogGlobals.h"
#include "ui/logwindow/unFormLog.h"
#include "ui/unUiThread.h"

// What a toolkit makes for one log window: the view, the UI thread it lives on, a frame timer
// there.
struct TLogWindowParts {
    std::unique_ptr<TLogWindowView> View;
    std::shared_ptr<TUiThread> Thread;
    std::unique_ptr<TFrameTimer> Timer;
};

// Owns one TFormLog, hidden until Show. Log calls and NewNode may come from any thread (they go
// through the window's line queue); Show and Close from another thread are posted to the UI
// thread; Dispose belongs to the UI thread, as do construction and destruction.
class TLogForm : public TLogDocumentA {
public:
    explicit TLogForm(TLogWindowParts parts);
    ~TLogForm() override;

    // The window, or none once disposed of.
    TFormLog* Window() const { return FWindow.get(); }

    // Destroys the window (a failure there is swallowed), then the base Dispose.
    void Dispose() override;
    // The window's AddToLogW: always 1; after Dispose the line is dropped.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // The base Close, then hides the window.
    bool Close() override;
    // Numbered NextNodeID whatever `id` says; the window shows it under the line of `parentID`.
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override;
    void Show() override;

private:
    // Runs `action` with the window on the UI thread: at once there, else posted (and dropped
    // should the window go first).
    void OnWindowThread(std::function<void(TFormLog&)> action);

    std::shared_ptr<TFormLog> FWindow;
    const std::shared_ptr<TUiThread> thread_;
    // Set once by the constructor and kept after Dispose, so that a late line from another
    // thread meets a queue that drops it rather than a window that is gone.
    const std::shared_ptr<TLogLineQueue> queue_;
};

// Makes TLogForm the hub's window document, with the view, UI thread and timer `makeParts`
// makes; when it makes no view (no display, the wrong thread) the hub goes on without a window.
using TLogWindowPartsFactory = std::function<TLogWindowParts()>;
void InstallLogWindowFactory(TLogWindowPartsFactory makeParts);
