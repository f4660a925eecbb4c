// Owners of the system's handles: each destroys its handle once, with the call that fits it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <type_traits>

namespace win32ui {

struct TWindowDestroyer {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
struct TGdiObjectDeleter {
    void operator()(void* object) const { ::DeleteObject(static_cast<HGDIOBJ>(object)); }
};
struct TImageListDestroyer {
    void operator()(HIMAGELIST list) const { ::ImageList_Destroy(list); }
};
struct TMenuDestroyer {
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
struct TIconDestroyer {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};

using TUniqueHwnd = std::unique_ptr<std::remove_pointer_t<HWND>, TWindowDestroyer>;
using TUniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, TGdiObjectDeleter>;
using TUniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, TGdiObjectDeleter>;
using TUniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, TGdiObjectDeleter>;
using TUniqueImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, TImageListDestroyer>;
using TUniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, TMenuDestroyer>;
using TUniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, TIconDestroyer>;

// Our UTF-16 text as the wide calls take it (the same 16-bit units).
inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace win32ui
