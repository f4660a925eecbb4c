// Form placement kept in a configuration node, and TNordForm, the base form that owns the link
// to its placement node and routes its log calls to a log hub and to an event.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/unGlobals.h"
#include "base/unOwnership.h"
#include "ui/unWindow.h"

class TLogDocuments;
class TNordXmlDocument1;
class TNordXmlNode1;

// Stores the window's placement in the node: "Left", "Top", "Width", "Height" (not while it is
// maximized, so the normal bounds of an earlier save stay), "WindowState", "Caption". False when
// the node or the window is missing or a step fails; earlier steps stay done.
bool SaveFormPlacement(TNordXmlNode1* node, TWindow* form);
// Applies a stored placement: each child that exists and reads well sets its one value, in the
// order of the record; a "WindowState" outside 0 to 2 is ignored. Nothing is clamped.
bool LoadFormPlacement(TNordXmlNode1* node, TWindow* form);

class TNordForm {
public:
    // The window comes from the toolkit's factory (an in-memory one without), made from `layout`.
    explicit TNordForm(const TFormLayout& layout = TFormLayout());
    virtual ~TNordForm();
    TNordForm(const TNordForm&) = delete;
    TNordForm& operator=(const TNordForm&) = delete;

    // The placement node. Not owned: it lives in FConfigDocument and goes with it.
    TNordXmlNode1* FPlacementNode = nullptr;
    // The configuration document. Owned; only the main form's configuration steps set it.
    std::unique_ptr<TNordXmlDocument1> FConfigDocument;
    // The hub that receives the form's log calls. Not owned.
    TLogDocuments* FLogDocuments = nullptr;
    TAddToLog OnAddToLog;
    // The creation and destroy events of the form resource; empty unless a form binds them.
    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;
    // The window was closed, by the user or by Close; empty unless the owner binds it. It runs
    // inside the toolkit's close handling, so it must not destroy the form.
    std::function<void()> OnClose;

    // The hub's result (false when it raises), then the event's, which wins when both are set.
    virtual bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);
    // The hub's result (-1 when it raises); without a hub the call goes to AddToLog, and the
    // result is 1 when that took it, -1 when not.
    virtual int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                              const TArgs& args);
    // False (and nothing done) without a placement node. A failing step raises.
    virtual bool LoadPlacement();
    virtual bool SavePlacement();
    // The form's end: its destroy event runs (once for the form's whole life) and it is hidden.
    // The owner destroys it right after (see DisposeOwned).
    virtual void Dispose();

    const TFormLayout& Layout() const { return layout_; }
    TWindow& Window() const { return *window_; }
    void Show() { window_->Show(); }
    void Hide() { window_->Hide(); }
    bool Visible() const { return window_->Visible(); }
    // As if the user closed the window: it goes away and OnClose runs.
    void Close() { window_->Close(); }

    // The window's report that it has been closed.
    void WindowClosed();

protected:
    // The creation step: raises OnCreate. Overrides do their part and then call the base.
    virtual void DoCreate();
    // The destroy step: raises OnDestroy.
    virtual void DoDestroy();
    // A concrete form calls this at the end of its constructor, once its fields are set.
    void Created();
    // The most derived form with a destroy step calls this first thing in its destructor, while
    // everything the step needs still exists. Runs DoDestroy unless Dispose already did.
    void Destroying();

private:
    // What the creation and destroy steps and OnClose raise goes to standard error, as an event
    // handler's error would go to the application's report; it never leaves a constructor, a
    // destructor or the window's notification.
    void RunEventStep(const char* what, const std::function<void()>& step);

    TFormLayout layout_;
    std::unique_ptr<TWindow> window_;
    bool destroyed_ = false;
};
