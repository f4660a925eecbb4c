// Form placement in configuration nodes, and TNordForm.
#include "qt/forms/Nord_Form.h"

#include <QtGlobal>

#include <exception>
#include <stdexcept>
#include <string_view>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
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

void StorePlacement(TNordXmlNode1& node, QWidget& form) {
    const TWindowState state = FormWindowState(form);
    if (state != wsMaximized) {
        WriteInteger(node, u"Left", form.x());
        WriteInteger(node, u"Top", form.y());
        WriteInteger(node, u"Width", form.width());
        WriteInteger(node, u"Height", form.height());
    }
    WriteInteger(node, u"WindowState", state);
    WordBool ok = WordFalse;
    Check(node.SetChildString(u"Caption", form.windowTitle().toStdU16String(), ok), u"Caption");
}

void ApplyPlacement(TNordXmlNode1& node, QWidget& form) {
    // Each value moves or resizes the form at once, as a property assignment would.
    int32_t value = 0;
    if (ReadInteger(node, u"Left", value))
        form.move(value, form.y());
    if (ReadInteger(node, u"Top", value))
        form.move(form.x(), value);
    if (ReadInteger(node, u"Width", value))
        form.resize(value, form.height());
    if (ReadInteger(node, u"Height", value))
        form.resize(form.width(), value);
    // A form has exactly three states; another stored number is not one of them.
    if (ReadInteger(node, u"WindowState", value) && value >= wsNormal && value <= wsMaximized)
        SetFormWindowState(form, static_cast<TWindowState>(value));
    std::u16string caption;
    WordBool ok = WordFalse;
    Check(node.GetChildString(u"Caption", caption, ok), u"Caption");
    if (ok)
        form.setWindowTitle(QString::fromStdU16String(caption));
}

}  // namespace

TWindowState FormWindowState(const QWidget& form) {
    const Qt::WindowStates state = form.windowState();
    // Minimized from a maximized window is still minimized.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void SetFormWindowState(QWidget& form, TWindowState state) {
    switch (state) {
    case wsMinimized:
        form.setWindowState(Qt::WindowMinimized);
        break;
    case wsMaximized:
        form.setWindowState(Qt::WindowMaximized);
        break;
    default:
        form.setWindowState(Qt::WindowNoState);
        break;
    }
}

bool SaveFormPlacement(TNordXmlNode1* node, QWidget* form) {
    if (!node || !form)
        return false;
    try {
        StorePlacement(*node, *form);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadFormPlacement(TNordXmlNode1* node, QWidget* form) {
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

TNordForm::TNordForm(QWidget* parent) : QWidget(parent) {}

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
    ApplyPlacement(*FPlacementNode, *this);
    return true;
}

bool TNordForm::SavePlacement() {
    if (!FPlacementNode)
        return false;
    StorePlacement(*FPlacementNode, *this);
    return true;
}

void TNordForm::Dispose() {
    Destroying();
    hide();
}

void TNordForm::DoCreate() {
    if (OnCreate)
        OnCreate();
}

void TNordForm::DoDestroy() {
    if (OnDestroy)
        OnDestroy();
}

void TNordForm::Created() { RunEventStep("creation", &TNordForm::DoCreate); }

void TNordForm::Destroying() {
    if (destroyed_)
        return;
    destroyed_ = true;
    RunEventStep("destroy", &TNordForm::DoDestroy);
}

void TNordForm::RunEventStep(const char* what, void (TNordForm::*step)()) {
    try {
        (this->*step)();
    } catch (const std::exception& error) {
        qWarning("%s: error in the %s step: %s", metaObject()->className(), what, error.what());
    } catch (...) {
        qWarning("%s: error in the %s step", metaObject()->className(), what);
    }
}
