// A form window made from its layout: the window class the layout names, its bounds, caption and
// font, and its controls in their places.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "ui/unWindow.h"
#include "win32ui/unWin32Window.h"

namespace win32ui {

class TWin32Form : public TWin32Window {
public:
    // The window class is the layout's class name, or "T" and the form's name without one.
    explicit TWin32Form(const TFormLayout& layout);
    ~TWin32Form() override;

    // The control of that name, or null. Controls are numbered from FirstControlId in layout order.
    HWND Control(const std::u16string& name) const;
    static constexpr int FirstControlId = 100;

private:
    TUniqueFont font_;
    std::vector<std::pair<std::u16string, HWND>> controls_;
};

}  // namespace win32ui
