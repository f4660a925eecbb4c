// A top-level window as the forms' logic sees it, and a form's layout given as data. Each toolkit
// implements TWindow; the forms never touch the toolkit's own objects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where a window or a control stands: left and top of the frame (of the control within its
// form), width and height of the whole.
struct TBounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// The window state as the placement record stores it.
enum TWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// A font as a form resource names it: the face and the height (negative: the character's height
// in pixels, without the leading).
struct TFormFont {
    std::u16string Name;
    int32_t Height = 0;
    friend bool operator==(const TFormFont&, const TFormFont&) = default;
};

enum class TControlKind { Button, Edit, TreeView };

struct TControlLayout {
    TControlKind Kind = TControlKind::Button;
    std::u16string Name;
    std::u16string Caption;
    TBounds Bounds;
    bool Visible = true;
};

// A form as its resource describes it: its name, the window class a second start looks for,
// bounds, caption, font and controls.
struct TFormLayout {
    std::u16string Name;
    std::u16string ClassName;
    std::u16string Caption;
    TBounds Bounds;
    TFormFont Font;
    std::vector<TControlLayout> Controls;
};

// A top-level window of the toolkit. Called on the UI thread only.
class TWindow {
public:
    virtual ~TWindow() = default;
    virtual TBounds Bounds() const = 0;
    virtual void SetBounds(const TBounds& bounds) = 0;
    // A window that fills the screen counts as maximized.
    virtual TWindowState State() const = 0;
    virtual void SetState(TWindowState state) = 0;
    virtual std::u16string Caption() const = 0;
    virtual void SetCaption(const std::u16string& caption) = 0;
    virtual bool Visible() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // As if the user closed it. A toolkit's window reports every close, this one or the user's,
    // to its form (TNordForm::WindowClosed); without that it is only hidden.
    virtual void Close() { Hide(); }
};
