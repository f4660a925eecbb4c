// A top-level window of our own over an HWND: one C++ object per window, its window procedure
// forwarding to HandleMessage, and the TWindow operations (bounds, state, caption, show) over it.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "ui/unWindow.h"
#include "win32ui/unWin32Handles.h"

namespace win32ui {

// The window class is registered on first use, with the program's icon. The object owns its
// window: destroying the object destroys the window, and a window destroyed by the system leaves
// the object without one (Handle() null).
class TWin32WindowBase {
public:
    TWin32WindowBase() = default;
    virtual ~TWin32WindowBase();
    TWin32WindowBase(const TWin32WindowBase&) = delete;
    TWin32WindowBase& operator=(const TWin32WindowBase&) = delete;

    HWND Handle() const { return window_; }

protected:
    // Registers `className` once and creates the window with the frame's bounds.
    void Create(const std::u16string& className, const std::u16string& caption, const TBounds& bounds,
                DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, DWORD exStyle = 0);
    // WM_CLOSE goes to CloseRequested.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void CloseRequested() = 0;
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
    // Destroys the window now (a derived class whose children need its members alive).
    void DestroyNow();

    // The TWindow operations.
    TBounds GetBounds() const;
    void PutBounds(const TBounds& bounds);
    TWindowState GetState() const;
    void PutState(TWindowState state);
    std::u16string GetCaption() const;
    void PutCaption(const std::u16string& caption);
    bool IsShown() const;
    void ShowNow();
    void HideNow();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    // The state a hidden window takes when it is shown.
    TWindowState shownState_ = wsNormal;
};

// A TWindow (or an interface derived from it) over the window.
template <class TInterface>
class TWin32TopLevel : public TInterface, public TWin32WindowBase {
public:
    TBounds Bounds() const override { return GetBounds(); }
    void SetBounds(const TBounds& bounds) override { PutBounds(bounds); }
    // A hidden window tells the state it will be shown in; a visible one filling the screen is
    // maximized.
    TWindowState State() const override { return GetState(); }
    void SetState(TWindowState state) override { PutState(state); }
    std::u16string Caption() const override { return GetCaption(); }
    void SetCaption(const std::u16string& caption) override { PutCaption(caption); }
    bool Visible() const override { return IsShown(); }
    void Show() override { ShowNow(); }
    void Hide() override { HideNow(); }

protected:
    void CloseRequested() override { this->Close(); }
};

// A form's window: closing it (the close box, Alt+F4, WM_CLOSE or Close) hides it, then tells
// OnClose.
class TWin32Window : public TWin32TopLevel<TWindow> {
public:
    void Close() override;
    std::function<void()> OnClose;
};

// The program's icon from the resources (null without one); every window class carries it.
HICON ProgramIcon(bool small);

// A font as a form resource names it: the face and the height in pixels.
TUniqueFont MakeFont(const TFormFont& face);

}  // namespace win32ui
