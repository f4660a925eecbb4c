// The top-level window over an HWND.
#include "win32ui/unWin32Window.h"

#include <set>

namespace win32ui {
namespace {

// The icon's resource identifier in the program's resource file.
constexpr int kProgramIconId = 1;

// Names are remembered for the life of the process, so the first registration fixes the procedure
// for a name. A failed one is not remembered and is tried again at the next Create.
void RegisterOnce(const std::u16string& className, WNDPROC procedure) {
    static std::set<std::u16string> registered;
    if (registered.count(className)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour as its index plus one, so that index 0 is not mistaken for a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = Wide(className);
    wc.hIcon = ProgramIcon(false);
    wc.hIconSm = ProgramIcon(true);
    // A class that exists already counts as registered; it keeps the procedure and icons it was
    // made with.
    if (::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) registered.insert(className);
}

// Measures against the primary monitor and lets the frame hang over its edges: on a 1920x1080
// screen, -8,-8 to 1928,1088 passes, while a bottom of 1040 does not.
bool FillsScreen(const RECT& r) {
    return r.left <= 0 && r.top <= 0 && r.right >= ::GetSystemMetrics(SM_CXSCREEN) &&
           r.bottom >= ::GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace

// LR_SHARED leaves the icon with the system: repeated calls give the same handle, and callers must
// not destroy it.
HICON ProgramIcon(bool small) {
    const int size = ::GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                           size, size, LR_SHARED));
}

// CreateFontW reads a negative Height as the character height, a positive one as the cell height
// and 0 as a default size.
TUniqueFont MakeFont(const TFormFont& face) {
    return TUniqueFont(::CreateFontW(face.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, Wide(face.Name)));
}

TWin32WindowBase::~TWin32WindowBase() { DestroyNow(); }

// Safe to repeat: a derived destructor may call it early, and the base destructor then finds no
// window. Because the object is detached first, HandleMessage gets no WM_DESTROY on this path.
void TWin32WindowBase::DestroyNow() {
    if (!window_) return;
    // The object is going: its procedure hears nothing more.
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    HWND window = window_;
    window_ = nullptr;
    ::DestroyWindow(window);
}

// The handle is stored by WindowProc at WM_NCCREATE, not taken from the return value, so Handle()
// already works in messages sent during creation, such as WM_CREATE.
void TWin32WindowBase::Create(const std::u16string& className, const std::u16string& caption, const TBounds& bounds,
                          DWORD style, DWORD exStyle) {
    RegisterOnce(className, &TWin32WindowBase::WindowProc);
    ::CreateWindowExW(exStyle, Wide(className), Wide(caption), style, bounds.Left, bounds.Top, bounds.Width,
                      bounds.Height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
}

LRESULT CALLBACK TWin32WindowBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWin32WindowBase* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<TWin32WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TWin32WindowBase*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, or after the object has
    // let go have no object to handle them.
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        // Uses the parameter rather than Default, which would pass the window_ just set to null.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT TWin32WindowBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        CloseRequested();
        // Returning without Default matters: DefWindowProcW answers WM_CLOSE by destroying the
        // window.
        return 0;
    }
    return Default(message, wParam, lParam);
}

TBounds TWin32WindowBase::GetBounds() const {
    RECT r{};
    // The rectangle of a minimized window is a parking place off the screen, so the restored
    // position is reported instead.
    if (::IsIconic(window_)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        ::GetWindowPlacement(window_, &placement);
        r = placement.rcNormalPosition;
    } else {
        ::GetWindowRect(window_, &r);
    }
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TWin32WindowBase::PutBounds(const TBounds& b) { ::MoveWindow(window_, b.Left, b.Top, b.Width, b.Height, TRUE); }

TWindowState TWin32WindowBase::GetState() const {
    if (!::IsWindowVisible(window_)) return shownState_;
    if (::IsIconic(window_)) return wsMinimized;
    if (::IsZoomed(window_)) return wsMaximized;
    RECT r{};
    ::GetWindowRect(window_, &r);
    return FillsScreen(r) ? wsMaximized : wsNormal;
}

void TWin32WindowBase::PutState(TWindowState state) {
    // Any other value counts as normal, so shownState_ only ever holds one of the three states.
    if (state != wsMinimized && state != wsMaximized) state = wsNormal;
    shownState_ = state;
    // A hidden window keeps the state for its Show, as ShowWindow would show it now.
    if (!::IsWindowVisible(window_)) return;
    if (state == wsMinimized) {
        ::ShowWindow(window_, SW_MINIMIZE);
    } else if (state == wsMaximized) {
        ::ShowWindow(window_, SW_MAXIMIZE);
    } else {
        // A window minimized from maximized restores to maximized first; a second restore makes
        // it normal.
        if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
        if (::IsZoomed(window_)) ::ShowWindow(window_, SW_RESTORE);
    }
}

std::u16string TWin32WindowBase::GetCaption() const {
    const int length = ::GetWindowTextLengthW(window_);
    // One extra character for the terminator GetWindowTextW writes. The reported length may exceed
    // the real one, so the text is cut to the count copied: for "Abc", a buffer of 4 shrinks to 3.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int n = ::GetWindowTextW(window_, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

void TWin32WindowBase::PutCaption(const std::u16string& caption) { ::SetWindowTextW(window_, Wide(caption)); }

bool TWin32WindowBase::IsShown() const { return ::IsWindowVisible(window_) != 0; }

// Does nothing to a visible window, even a minimized one; PutState changes that.
void TWin32WindowBase::ShowNow() {
    if (::IsWindowVisible(window_)) return;
    ::ShowWindow(window_, shownState_ == wsMinimized   ? SW_SHOWMINIMIZED
                          : shownState_ == wsMaximized ? SW_SHOWMAXIMIZED
                                                       : SW_SHOW);
    ::UpdateWindow(window_);
}

// The forms' objects own their windows; closing one only hides it.
void TWin32Window::Close() {
    // Hidden first, so OnClose already sees IsShown false. It is called even if the window was
    // hidden before.
    HideNow();
    if (OnClose) OnClose();
}

void TWin32WindowBase::HideNow() {
    if (!::IsWindowVisible(window_)) return;
    // Must be read before SW_HIDE, for the next ShowNow. Minimized is tested first, so a window
    // minimized from maximized comes back minimized.
    shownState_ = ::IsIconic(window_) ? wsMinimized : ::IsZoomed(window_) ? wsMaximized : wsNormal;
    ::ShowWindow(window_, SW_HIDE);
}

}  // namespace win32ui
