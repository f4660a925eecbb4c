// The form windows' factory hook.
#include "ui/forms/unFormWindow.h"

#include "platform/hook.h"
#include "ui/forms/Nord_Form.h"
#include "ui/forms/unMemoryWindow.h"

namespace {

// Makes each form's window through an installed factory, or in memory when there is none. The hook
// is built on first use, so it is ready whenever it is set.
platform::Hook<std::unique_ptr<TWindow>(const TFormLayout&, TNordForm&)>& Factory() {
    static platform::Hook<std::unique_ptr<TWindow>(const TFormLayout&, TNordForm&)> factory;
    return factory;
}

}  // namespace

void SetFormWindowFactory(TFormWindowFactory factory) { Factory().Set(std::move(factory)); }

std::unique_ptr<TWindow> MakeFormWindow(const TFormLayout& layout, TNordForm& form) {
    if (const TFormWindowFactory factory = Factory().Get()) {
        if (std::unique_ptr<TWindow> window = factory(layout, form))
            return window;
    }
    // Also reached when the factory returns null.
    auto window = std::make_unique<TMemoryWindow>(layout);
    // The form owns this window, so the captured reference stays valid.
    window->OnClosed = [&form] { form.WindowClosed(); };
    return window;
}
