// A vertical scroll bar control's picture, drawn from what the control reports of itself.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include <vector>

#include "win32ui/unWin32Handles.h"

namespace win32ui {

// Paints an SBS_VERT scroll bar control in the parts of its visual style, or in the classic look
// when none is on. Drawing a themed arrow button costs about 1.5 ms each time under wine (a
// scroll bar paint about 4 ms, more than a page of the log's rows), so the arrows are drawn once
// for each state and size and copied from then on; the track and the thumb cost little.
class TScrollBarPainter {
public:
    TScrollBarPainter() = default;
    ~TScrollBarPainter();
    TScrollBarPainter(const TScrollBarPainter&) = delete;
    TScrollBarPainter& operator=(const TScrollBarPainter&) = delete;

    // Takes the theme of `bar` (again, after WM_THEMECHANGED) and forgets the arrows kept.
    void Open(HWND bar);
    void Paint(HWND bar, HDC dc);

private:
    void Close();
    // The arrow button in `state` at that size, drawn once and kept; null when no bitmap can be had.
    HBITMAP Arrow(HDC dc, int state, int width, int height);
    void DrawArrow(HDC dc, const RECT& rect, int state);

    struct TArrow {
        int State, Width, Height;
        TUniqueBitmap Bitmap;
    };
    HTHEME theme_ = nullptr;
    std::vector<TArrow> arrows_;
};

}  // namespace win32ui
