// Form placement in configuration nodes, and TNordForm.
#include "ui/forms/Nord_Form.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "ui/forms/unFormWindow.h"
#include "xml/unXml.h"

namespace {

// A node operation that reports a negative status ends the placement step.
void Check(int32_t status, std::u16string_view child) {
    if (status < 0)
        throw std::runtime_error("placement child \"" + platform::Utf16ToUtf8(child) + "\" failed with status " +
                                 std::to_string(status));
}

void WriteInteger(TNordXmlNode1& node, std::u16string_view name, int32_t value) {
    WordBool ok = WordFalse;
    Check(node.SetChildInteger(name, value, ok), name);
}

// The child's value when it exists and reads as an integer.
bool ReadInteger(TNordXmlNode1& node, std::u16string_view name, int32_t& value) {
    WordBool ok = WordFalse;
    Check(node.GetChildInteger(name, value, ok), name);
    return ok != WordFalse;
}

void StorePlacement(TNordXmlNode1& node, const TWindow& form) {
    const TWindowState state = form.State();
    if (state != wsMaximized) {
        const TBounds bounds = form.Bounds();
        WriteInteger(node, u"Left", bounds.Left);
        WriteInteger(node, u"Top", bounds.Top);
        WriteInteger(node, u"Width", bounds.Width);
        WriteInteger(node, u"Height", bounds.Height);
    }
    WriteInteger(node, u"WindowState", state);
    WordBool ok = WordFalse;
    Check(node.SetChildString(u"Caption", form.Caption(), ok), u"Caption");
}

// Each value moves or resizes the window at once, as a property assignment would, so a failing
// child leaves the ones before it applied.
void ApplyBound(TNordXmlNode1& node, TWindow& form, std::u16string_view name, int32_t TBounds::*field) {
    int32_t value = 0;
    if (!ReadInteger(node, name, value))
        return;
    TBounds bounds = form.Bounds();
    bounds.*field = value;
    form.SetBounds(bounds);
}

void ApplyPlacement(TNordXmlNode1& node, TWindow& form) {
    ApplyBound(node, form, u"Left", &TBounds::Left);
    ApplyBound(node, form, u"Top", &TBounds::Top);
    ApplyBound(node, form, u"Width", &TBounds::Width);
    ApplyBound(node, form, u"Height", &TBounds::Height);
    // A window has exactly three states; another stored number is not one of them.
    int32_t value = 0;
    if (ReadInteger(node, u"WindowState", value) && value >= wsNormal && value <= wsMaximized)
        form.SetState(static_cast<TWindowState>(value));
    std::u16string caption;
    WordBool ok = WordFalse;
    Check(node.GetChildString(u"Caption", caption, ok), u"Caption");
    if (ok)
        form.SetCaption(caption);
}

}  // namespace

bool SaveFormPlacement(TNordXmlNode1* node, TWindow* form) {
    if (!node || !form)
        return false;
    try {
        StorePlacement(*node, *form);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadFormPlacement(TNordXmlNode1* node, TWindow* form) {
    if (!node || !form)
        return false;
    try {
        ApplyPlacement(*node, *form);
        return true;
    } catch (...) {
        return false;
    }
}

// --- TNordForm -----------------------------------------------------------------------------

TNordForm::TNordForm(const TFormLayout& layout) : layout_(layout), window_(MakeFormWindow(layout_, *this)) {}

TNordForm::~TNordForm() {
    // A form class with members its destroy step needs has run it in its own destructor already.
    Destroying();
    // A configuration nobody saved goes without being written; the node goes with its document.
    FPlacementNode = nullptr;
    try {
        DisposeOwned(FConfigDocument);
    } catch (...) {
    }
}

bool TNordForm::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                         const TArgs& args) {
    bool result = false;
    if (FLogDocuments) {
        try {
            result = FLogDocuments->AddToLog(group, type, format, args);
        } catch (...) {
            result = false;
        }
    }
    if (OnAddToLog) {
        try {
            result = OnAddToLog(group, type, format, args);
        } catch (...) {
            // The event's failure leaves the hub's result.
        }
    }
    return result;
}

int32_t TNordForm::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                             const TArgs& args) {
    if (FLogDocuments) {
        try {
            return FLogDocuments->AddToLogW(group, type, format, args);
        } catch (...) {
            return -1;
        }
    }
    // Without a hub only the event can take the message; nothing took it when it says so.
    return AddToLog(group, type, platform::ToAnsi(format), args) ? 1 : -1;
}

bool TNordForm::LoadPlacement() {
    if (!FPlacementNode)
        return false;
    ApplyPlacement(*FPlacementNode, *window_);
    return true;
}

bool TNordForm::SavePlacement() {
    if (!FPlacementNode)
        return false;
    StorePlacement(*FPlacementNode, *window_);
    return true;
}

void TNordForm::Dispose() {
    Destroying();
    window_->Hide();
}

void TNordForm::WindowClosed() {
    if (OnClose)
        RunEventStep("close", OnClose);
}

void TNordForm::DoCreate() {
    if (OnCreate)
        OnCreate();
}

void TNordForm::DoDestroy() {
    if (OnDestroy)
        OnDestroy();
}

void TNordForm::Created() {
    RunEventStep("creation", [this] { DoCreate(); });
}

void TNordForm::Destroying() {
    if (destroyed_)
        return;
    destroyed_ = true;
    RunEventStep("destroy", [this] { DoDestroy(); });
}

void TNordForm::RunEventStep(const char* what, const std::function<void()>& step) {
    const std::string form =
        layout_.ClassName.empty() ? std::string("TNordForm") : platform::Utf16ToUtf8(layout_.ClassName);
    try {
        step();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: error in the %s step: %s\n", form.c_str(), what, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: error in the %s step\n", form.c_str(), what);
    }
}
