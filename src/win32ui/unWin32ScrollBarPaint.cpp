// Painting a vertical scroll bar from its SCROLLBARINFO.
#include "win32ui/unWin32ScrollBarPaint.h"

#include <vsstyle.h>

#include <algorithm>

namespace win32ui {

namespace {

// The parts in SCROLLBARINFO::rgstate.
enum { kBar = 0, kUpArrow = 1, kPageUp = 2, kThumb = 3, kPageDown = 4, kDownArrow = 5 };

// `state` may join several flags, and one of them being set is enough: the thumb test in Paint
// asks for invisible or off-screen in one call.
bool Has(const SCROLLBARINFO& info, int part, DWORD state) { return (info.rgstate[part] & state) != 0; }

// The theme numbers the states of each arrow direction in the order normal, hot, pressed,
// disabled, so an offset from the normal one picks the state: a pressed down arrow is
// ABS_DOWNNORMAL + 2, that is ABS_DOWNPRESSED. The order of the tests matters when several flags
// are set: disabled wins over pressed, and pressed over hot.
int ArrowState(const SCROLLBARINFO& info, int part, bool disabled) {
    const int base = part == kUpArrow ? ABS_UPNORMAL : ABS_DOWNNORMAL;
    if (disabled || Has(info, part, STATE_SYSTEM_UNAVAILABLE)) return base + 3;  // ..DISABLED
    if (Has(info, part, STATE_SYSTEM_PRESSED)) return base + 2;                // ..PRESSED
    if (Has(info, part, STATE_SYSTEM_HOTTRACKED)) return base + 1;             // ..HOT
    return base;
}

// For the tracks and the thumb. Unlike ArrowState it takes the disabled state from the caller
// alone, not from the part's own flags.
int PartState(const SCROLLBARINFO& info, int part, bool disabled) {
    if (disabled) return SCRBS_DISABLED;
    if (Has(info, part, STATE_SYSTEM_PRESSED)) return SCRBS_PRESSED;
    if (Has(info, part, STATE_SYSTEM_HOTTRACKED)) return SCRBS_HOT;
    return SCRBS_NORMAL;
}

}  // namespace

TScrollBarPainter::~TScrollBarPainter() { Close(); }

// The kept arrows were drawn with this theme, so they go together with it. Leaving theme_ null
// lets Open and the destructor call this at any time, also twice.
void TScrollBarPainter::Close() {
    if (theme_) ::CloseThemeData(theme_);
    theme_ = nullptr;
    arrows_.clear();
}

void TScrollBarPainter::Open(HWND bar) {
    Close();
    // Null when visual styles are off, which is how Paint knows to draw the classic look.
    theme_ = ::OpenThemeData(bar, L"SCROLLBAR");
}

// The bitmap returned stays owned by arrows_: the caller must not delete it, and it is valid until
// the next Close. State, width and height together are the key, so a resized bar gets new arrows
// instead of stretched ones.
HBITMAP TScrollBarPainter::Arrow(HDC dc, int state, int width, int height) {
    for (const TArrow& arrow : arrows_)
        if (arrow.State == state && arrow.Width == width && arrow.Height == height) return arrow.Bitmap.get();
    // Made compatible with `dc`, not with the memory DC: a new memory DC holds a monochrome
    // bitmap, and one compatible with it would lose the colours.
    TUniqueBitmap bitmap(::CreateCompatibleBitmap(dc, width, height));
    HDC memory = bitmap ? ::CreateCompatibleDC(dc) : nullptr;
    if (!memory) return nullptr;
    // The previous bitmap is selected back before the DC goes, since a bitmap can be in only one
    // DC at a time and DrawArrow selects this one into another.
    HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    // On the track, for a style whose buttons are not opaque.
    const RECT inside{0, 0, width, height};
    ::DrawThemeBackground(theme_, memory, SBP_LOWERTRACKVERT, SCRBS_NORMAL, &inside, nullptr);
    ::DrawThemeBackground(theme_, memory, SBP_ARROWBTN, state, &inside, nullptr);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    // Only a finished picture is kept; after a failure above nothing is stored, and the next paint
    // tries again.
    arrows_.push_back({state, width, height, std::move(bitmap)});
    return arrows_.back().Bitmap.get();
}

void TScrollBarPainter::DrawArrow(HDC dc, const RECT& rect, int state) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Empty when the bar is under two pixels high, as Paint gives each arrow half of it, rounded
    // down.
    if (width <= 0 || height <= 0) return;
    HBITMAP arrow = Arrow(dc, state, width, height);
    HDC memory = arrow ? ::CreateCompatibleDC(dc) : nullptr;
    // Without a bitmap or a memory DC the button is drawn straight onto the target: slower, but
    // the same part and state.
    if (!memory) {
        ::DrawThemeBackground(theme_, dc, SBP_ARROWBTN, state, &rect, nullptr);
        return;
    }
    HGDIOBJ old = ::SelectObject(memory, arrow);
    ::BitBlt(dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

// Draws in the control's client coordinates and covers all of the client area, so no background
// needs erasing first. The caller provides the DC and releases it.
void TScrollBarPainter::Paint(HWND bar, HDC dc) {
    RECT client{};
    ::GetClientRect(bar, &client);
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetScrollBarInfo(bar, OBJID_CLIENT, &info)) {
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_SCROLLBAR));
        return;
    }
    const bool disabled = Has(info, kBar, STATE_SYSTEM_UNAVAILABLE);
    // An arrow button is as high as the system's vertical scroll bar arrow, or half a bar too
    // short for two. (Not dxyLineButton: wine reports the thumb's height there at times.)
    const int arrow = std::min<int>(::GetSystemMetrics(SM_CYVSCROLL), (client.bottom - client.top) / 2);
    // With a bar 100 high and arrows of 17, up is 0..17 and down 83..100. With a bar only 20 high
    // each arrow gets 10 and no track is left.
    const RECT up{client.left, client.top, client.right, client.top + arrow};
    const RECT down{client.left, client.bottom - arrow, client.right, client.bottom};
    // No thumb when the bar is disabled or too short for one: the lower track is then all of it.
    const bool thumb = !disabled && !Has(info, kThumb, STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN) &&
                       info.xyThumbBottom > info.xyThumbTop;
    // The thumb's position is counted from the top of the bar, arrow included. In the bar of 100
    // with a thumb at 30..50, upper is 17..30, knob 30..50 and lower 50..83; without a thumb upper
    // is empty and lower is 17..83.
    const int thumbTop = thumb ? client.top + info.xyThumbTop : up.bottom;
    const int thumbBottom = thumb ? client.top + info.xyThumbBottom : up.bottom;
    const RECT upper{client.left, up.bottom, client.right, thumbTop};
    const RECT knob{client.left, thumbTop, client.right, thumbBottom};
    const RECT lower{client.left, thumbBottom, client.right, down.top};

    if (theme_) {
        DrawArrow(dc, up, ArrowState(info, kUpArrow, disabled));
        DrawArrow(dc, down, ArrowState(info, kDownArrow, disabled));
        // Empty when the thumb stands right against the arrow, or when there is no thumb.
        if (upper.bottom > upper.top)
            ::DrawThemeBackground(theme_, dc, SBP_UPPERTRACKVERT, PartState(info, kPageUp, disabled), &upper, nullptr);
        if (lower.bottom > lower.top)
            ::DrawThemeBackground(theme_, dc, SBP_LOWERTRACKVERT, PartState(info, kPageDown, disabled), &lower, nullptr);
        if (thumb) {
            // A thumb exists only on an enabled bar, so the disabled state cannot apply here.
            const int state = PartState(info, kThumb, false);
            ::DrawThemeBackground(theme_, dc, SBP_THUMBBTNVERT, state, &knob, nullptr);
            ::DrawThemeBackground(theme_, dc, SBP_GRIPPERVERT, state, &knob, nullptr);
        }
        return;
    }
    // The classic look has no hot state; only a pressed part is drawn differently.
    auto pressed = [&](int part) { return Has(info, part, STATE_SYSTEM_PRESSED); };
    const UINT inactive = disabled ? DFCS_INACTIVE : 0;
    RECT r = up;
    ::DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLUP | inactive | (pressed(kUpArrow) ? DFCS_PUSHED | DFCS_FLAT : 0));
    r = down;
    ::DrawFrameControl(dc, &r, DFC_SCROLL,
                       DFCS_SCROLLDOWN | inactive | (pressed(kDownArrow) ? DFCS_PUSHED | DFCS_FLAT : 0));
    if (upper.bottom > upper.top)
        ::FillRect(dc, &upper, ::GetSysColorBrush(pressed(kPageUp) ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR));
    if (lower.bottom > lower.top)
        ::FillRect(dc, &lower, ::GetSysColorBrush(pressed(kPageDown) ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR));
    if (thumb) {
        r = knob;
        ::DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

}  // namespace win32ui
