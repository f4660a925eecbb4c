// A dialog asking for one line of text, from a template built in memory.
#include "win32ui/unWin32Dialogs.h"

#include <vector>

#include "win32ui/unWin32Handles.h"

namespace win32ui {
namespace {

// Builds a dialog template word by word, runs it modally and returns the typed text. AskTextDialog
// keeps a TAsk on its stack and passes its address as the creation parameter; AskProc stores it in
// DWLP_USER and writes Result through it on OK. The address stays valid because
// DialogBoxIndirectParamW returns only after the dialog has ended.
constexpr WORD kEditId = 200;

// A dialog template in memory: WORDs, with the items on DWORD boundaries.
class TTemplate {
public:
    void Word(WORD w) { words_.push_back(w); }
    // Low word first, as a DWORD lies in memory: 0x00010002 goes in as 0x0002, then 0x0001.
    void DWord(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const std::u16string& text) {
        for (char16_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }
    void Align() {
        // An odd count of words gets one 0 as padding: 13 words become 14, which is 28 bytes and a
        // multiple of 4.
        if (words_.size() % 2) Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const std::u16string& text) {
        Align();
        DWord(style | WS_CHILD | WS_VISIBLE);
        DWord(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF marks the next word as a predefined class atom; without it a class name string
        // would be expected.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        // Zero bytes of creation data for this item.
        Word(0);
    }
    // Points into the vector, so adding another word may invalidate it.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

struct TAsk {
    std::u16string Initial;
    std::u16string Result;
};

INT_PTR CALLBACK AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* ask = reinterpret_cast<TAsk*>(lParam);
        ::SetDlgItemTextW(dialog, kEditId, Wide(ask->Initial));
        ::SendDlgItemMessageW(dialog, kEditId, EM_SETSEL, 0, -1);
        // TRUE lets the system focus the first tab stop, the entry; its text is selected, so
        // typing replaces it.
        return TRUE;
    }
    // Enter arrives as IDOK, Escape and the close box as IDCANCEL.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK) {
            auto* ask = reinterpret_cast<TAsk*>(::GetWindowLongPtrW(dialog, DWLP_USER));
            HWND edit = ::GetDlgItem(dialog, kEditId);
            // One extra place for the terminating null: "abc" needs 4, GetWindowTextW returns 3,
            // and the resize drops the null.
            std::u16string text(static_cast<size_t>(::GetWindowTextLengthW(edit)) + 1, u'\0');
            const int n = ::GetWindowTextW(edit, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()));
            text.resize(static_cast<size_t>(n > 0 ? n : 0));
            ask->Result = text;
        }
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::optional<std::u16string> AskTextDialog(HWND owner, const std::u16string& caption, const std::u16string& label,
                                            const std::u16string& initial) {
    TTemplate t;
    t.DWord(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.DWord(0);
    // Must equal the number of Item calls below.
    t.Word(4);  // items
    t.Word(0);
    t.Word(0);
    t.Word(200);
    t.Word(62);
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(caption);
    // DS_SETFONT requires the point size and face name here, straight after the caption.
    t.Word(8);
    t.Text(u"MS Shell Dlg");
    t.Item(SS_LEFT, 7, 7, 186, 9, static_cast<WORD>(-1), 0x0082, label);
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 186, 13, kEditId, 0x0081, u"");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 40, 50, 14, IDOK, 0x0080, u"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 143, 40, 50, 14, IDCANCEL, 0x0080, u"Отмена");
    TAsk ask{initial, {}};
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), owner, AskProc,
                                                     reinterpret_cast<LPARAM>(&ask));
    // Cancelling or failing to create the dialog gives none; OK on an empty entry gives an empty
    // string.
    if (result != IDOK) return std::nullopt;
    return ask.Result;
}

}  // namespace win32ui
