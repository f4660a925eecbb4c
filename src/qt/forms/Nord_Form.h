// Form placement kept in a configuration node, and TNordForm, the base form that owns the link
// to its placement node and routes its log calls to a log hub and to an event.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/unGlobals.h"
#include "base/unOwnership.h"

class TLogDocuments;
class TNordXmlDocument1;
class TNordXmlNode1;

// The window state as the placement record stores it.
enum TWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The form's state as one of the three; a form that fills the screen counts as maximized.
TWindowState FormWindowState(const QWidget& form);
void SetFormWindowState(QWidget& form, TWindowState state);

// Stores the form's placement in the node: "Left", "Top", "Width", "Height" (not while it is
// maximized, so the normal bounds of an earlier save stay), "WindowState", "Caption". Left and
// top are the window's frame position, width and height its size, as move() and resize() take
// them. False when the node or the form is missing or a step fails; earlier steps stay done.
bool SaveFormPlacement(TNordXmlNode1* node, QWidget* form);
// Applies a stored placement: each child that exists and reads well sets its one property, in
// the order of the record; a "WindowState" outside 0 to 2 is ignored. Nothing is clamped.
bool LoadFormPlacement(TNordXmlNode1* node, QWidget* form);

class TNordForm : public QWidget {
    Q_OBJECT
public:
    explicit TNordForm(QWidget* parent = nullptr);
    ~TNordForm() override;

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

protected:
    // The creation step: raises OnCreate. Overrides do their part and then call the base.
    virtual void DoCreate();
    // The destroy step: raises OnDestroy.
    virtual void DoDestroy();
    // A concrete form calls this at the end of its constructor, once the resource is built.
    void Created();
    // The most derived form with a destroy step calls this first thing in its destructor, while
    // everything the step needs still exists. Runs DoDestroy unless Dispose already did.
    void Destroying();

private:
    // What the creation and destroy steps raise goes to the application's error report, as for
    // any event handler; it never leaves a constructor or a destructor.
    void RunEventStep(const char* what, void (TNordForm::*step)());

    bool destroyed_ = false;
};

