// TLogForm: the hub's window document, and the factory hook the toolkit installs.
#include "ui/logwindow/unLogForm.h"

#include <utility>

#include "logging/unLogDocuments.h"

TLogForm::TLogForm(TLogWindowParts parts)
    : TLogDocumentA(lWindow, std::u16string(), nullptr),
      FWindow(std::make_shared<TFormLog>(std::move(parts.View), parts.Thread, std::move(parts.Timer))),
      thread_(parts.Thread),
      queue_(FWindow->LineQueue()) {}

TLogForm::~TLogForm() = default;

void TLogForm::Dispose() {
    std::shared_ptr<TFormLog> window = std::move(FWindow);
    try {
        window.reset();
    } catch (...) {
        // The window is gone for this document whatever its destruction did.
    }
    TLogDocumentA::Dispose();
}

int32_t TLogForm::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    return queue_->AddToLogW(group, type, format, args);
}

void TLogForm::OnWindowThread(std::function<void(TFormLog&)> action) {
    if (!FWindow)
        return;
    if (thread_->IsCurrent()) {
        action(*FWindow);
        return;
    }
    thread_->Post([window = std::weak_ptr<TFormLog>(FWindow), action = std::move(action)] {
        // Only the UI thread lets the window go, so what is locked here stays until the end.
        if (std::shared_ptr<TFormLog> alive = window.lock())
            action(*alive);
    });
}

bool TLogForm::Close() {
    const bool result = TLogDocumentA::Close();
    OnWindowThread([](TFormLog& window) { window.Hide(); });
    return result;
}

TLogNode* TLogForm::NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t /*id*/) {
    auto node = std::make_unique<TLogNode>(this, parentID, std::string(), 0);
    // Kept wide as given; the 8-bit round trip of the constructor could lose characters.
    node->FText = text;
    TLogNode* result = node.get();
    const int32_t nodeID = AppendNumbered(std::move(node), true);
    // Outside the nodes' lock: on the UI thread this inserts the line at once, and no other thread
    // should wait for that.
    queue_->AddEntry(type, nodeID, parentID, text);
    return result;
}

void TLogForm::Show() {
    OnWindowThread([](TFormLog& window) { window.Show(); });
}

void InstallLogWindowFactory(TLogWindowPartsFactory makeParts) {
    if (!makeParts) {
        SetLogWindowFactory(nullptr);
        return;
    }
    SetLogWindowFactory([makeParts = std::move(makeParts)]() -> std::unique_ptr<TLogDocument> {
        TLogWindowParts parts = makeParts();
        if (!parts.View || !parts.Thread || !parts.Timer)
            return nullptr;
        return std::make_unique<TLogForm>(std::move(parts));
    });
}
