// A form window made from its layout.
#include "win32ui/unWin32Form.h"

#include <commctrl.h>

namespace win32ui {

// Turns a layout into a window with child controls that can be looked up by name. The constructor
// creates the form first, because each control needs Handle() as its parent, then gives each child
// the shared font and records its name and handle in controls_, which Control searches.
TWin32Form::TWin32Form(const TFormLayout& layout) : font_(MakeFont(layout.Font)) {
    // A form named Main with no class name gets the class TMain.
    const std::u16string className = layout.ClassName.empty() ? u"T" + layout.Name : layout.ClassName;
    Create(className, layout.Caption, layout.Bounds);
    int id = FirstControlId;
    for (const TControlLayout& control : layout.Controls) {
        const wchar_t* windowClass = L"BUTTON";
        DWORD style = WS_CHILD | WS_TABSTOP;
        DWORD exStyle = 0;
        switch (control.Kind) {
            case TControlKind::Button: style |= BS_PUSHBUTTON; break;
            case TControlKind::Edit:
                windowClass = L"EDIT";
                style |= ES_AUTOHSCROLL;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case TControlKind::TreeView:
                windowClass = WC_TREEVIEWW;
                style |= TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
                exStyle = WS_EX_CLIENTEDGE;
                break;
        }
        // A hidden control is still created, takes its number and can be found by name.
        if (control.Visible) style |= WS_VISIBLE;
        // A control's bounds are in its form's client area.
        HWND child = ::CreateWindowExW(exStyle, windowClass, Wide(control.Caption), style, control.Bounds.Left,
                                       control.Bounds.Top, control.Bounds.Width, control.Bounds.Height, Handle(),
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                                       ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        // If creation failed the handle stored is null, so Control answers as for an unknown name.
        controls_.emplace_back(control.Name, child);
    }
}

// The controls go with the window, before the font they use.
TWin32Form::~TWin32Form() {
    // The base destructor would be too late, as it runs after font_ has been destroyed.
    DestroyNow();
}

HWND TWin32Form::Control(const std::u16string& name) const {
    // With duplicate names the first in layout order wins.
    for (const auto& [controlName, child] : controls_)
        if (controlName == name) return child;
    return nullptr;
}

}  // namespace win32ui
