// The log window on Windows over a virtual list view.
#include "win32ui/unWin32LogWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ui/logwindow/unFormLog.h"
#include "ui/logwindow/unFormShablon.h"
#include "win32ui/unWin32Dialogs.h"

namespace win32ui {
namespace {

// Control ids stay below kFirstMenuId, so a WM_COMMAND that comes from the command line is turned
// down by RunCommand and goes on to the base class.
constexpr int kListId = 1;
constexpr int kCommandLineId = 2;
// Menu commands are numbered from here in the order of LogWindowMenu().
constexpr int kFirstMenuId = 1000;
constexpr UINT_PTR kScrollBarTimer = 1;
// Posted to the window itself: the page follows the changes of the turn that posted it.
constexpr UINT kUpdatePageMessage = WM_APP + 1;
// In milliseconds: while rows keep changing, the scroll bar is brought up to date about four times
// a second.
constexpr UINT kScrollBarInterval = 250;

// One command of the menu with the submenus taken away. Its place in MenuCommands() gives its menu
// id, so the same table serves clicks, keys and MenuCommandId.
struct TMenuCommand {
    TLogCommand Command;
    // Together with Command this identifies an entry: several entries may share a Command and
    // differ by Index alone.
    int Index;
    bool Checkable;
    TMenuKey Key;
};

// Appends the commands depth first and skips the separators, which use up no number. A menu of A,
// separator, submenu {B, C}, D gives A, B, C, D, and so the ids 1000 to 1003. ShowMenu walks the
// items in the same order, and the two must stay in step.
void Flatten(const std::vector<TLogMenuItem>& items, std::vector<TMenuCommand>& out) {
    for (const TLogMenuItem& item : items) {
        if (item.Kind == TLogMenuItem::Submenu)
            Flatten(item.Items, out);
        else if (item.Kind == TLogMenuItem::Command)
            out.push_back({item.Id, item.Index, item.Checkable, item.Key});
    }
}

// The flat table is built once, on the first call, and kept for the life of the program. The ids
// rest on LogWindowMenu() giving the same items in the same order each time, since ShowMenu reads
// it afresh.
const std::vector<TMenuCommand>& MenuCommands() {
    static const std::vector<TMenuCommand> commands = [] {
        std::vector<TMenuCommand> out;
        Flatten(LogWindowMenu(), out);
        return out;
    }();
    return commands;
}

// The images of RunImages, opaque. Without an alpha channel an image is drawn by a plain copy;
// with one, every draw blends it through a bitmap made for the purpose.
TUniqueImageList MakeImageList(const std::vector<TRunImage>& images) {
    const int size = TfmShablon::ImageSize;
    // Grows by 5, as the form's image list does.
    TUniqueImageList list(::ImageList_Create(size, size, ILC_COLOR24, static_cast<int>(images.size()), 5));
    for (const TRunImage& image : images) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = image.Width;
        info.bmiHeader.biHeight = -image.Height;  // top-down, as the pixels are given
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = ::GetDC(nullptr);
        // The pixels behind bits belong to the bitmap, so they are written while it is alive.
        // ImageList_Add copies the picture, and the bitmap can be deleted at the end of each turn
        // of the loop.
        TUniqueBitmap bitmap(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ::ReleaseDC(nullptr, screen);
        if (!bitmap || !bits) continue;
        // 0xRRGGBB is B, G, R in memory; the fourth byte stays 0.
        auto* out = static_cast<uint32_t*>(bits);
        for (std::size_t i = 0; i < image.Pixels.size(); ++i) out[i] = image.Pixels[i] & 0xFFFFFFu;
        ::ImageList_Add(list.get(), bitmap.get(), nullptr);
    }
    return list;
}

// Reads a control's text into a buffer with one more unit for the terminating null, then cuts it
// to the number of characters really copied. An empty control or a failed call gives an empty
// string.
std::u16string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int n = ::GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

}  // namespace

// Makes the top-level window first, since the children need its handle, then the command line, the
// list and the scroll bar, all of zero size until LayOut places them. No controller is attached
// yet, so the list's requests for rows during this time find no line and are answered with
// nothing.
TWin32LogWindow::TWin32LogWindow() : font_(MakeFont(TfmShablon::Layout().Font)) {
    const TFormLayout& layout = TfmShablon::Layout();
    Create(ClassName, layout.Caption, layout.Bounds);
    HWND window = Handle();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Made without WS_VISIBLE: the command line starts hidden, and LayOut gives it room only while
    // it is visible.
    commandLine_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCommandLineId)), instance, nullptr);
    ::SendMessageW(commandLine_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    commandLineProc_ = HookControl(commandLine_, &TWin32LogWindow::CommandLineProc);
    // LVS_OWNERDATA makes the list hold a row count but no rows; it asks for their contents
    // through LVN_GETDISPINFOW. LVS_NOSCROLL leaves it without bars of its own, because it is
    // given just one page of rows and the separate scroll bar stands for the whole log.
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER |
                                  LVS_SHOWSELALWAYS | LVS_NOSCROLL,
                              0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance,
                              nullptr);
    ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    images_ = MakeImageList(TfmShablon::MakeRunImages());
    // The list keeps the images for the rows' measures (height, indent, the image's place).
    ListView_SetImageList(list_, images_.get(), LVSIL_SMALL);
    // The colours are 0xRRGGBB while GDI wants red in the lowest byte, so the parts are taken out
    // one by one: 0xFF8000 becomes RGB(255, 128, 0). The brushes keep the order of the colours, as
    // CustomDraw picks one by the image index.
    for (uint32_t colour : TfmShablon::SquareColours)
        squares_.emplace_back(::CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)));
    // A report view shows no rows without a column. The width here is provisional, and LayOut
    // stretches the column to the list's width.
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    ListView_InsertColumn(list_, 0, &column);
    listProc_ = HookControl(list_, &TWin32LogWindow::ListProc);
    scroll_ = ::CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, window, nullptr,
                                instance, nullptr);
    scrollProc_ = HookControl(scroll_, &TWin32LogWindow::ScrollBarProc);
    barPainter_.Open(scroll_);
    // The height of a row, measured on one row while the window is still hidden.
    ListView_SetItemCountEx(list_, 1, 0);
    RECT row{};
    // LVM_GETITEMRECT reads from the left field which rectangle is wanted and then overwrites the
    // whole structure with the answer.
    row.left = LVIR_BOUNDS;
    if (::SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) && row.bottom > row.top) {
        rowHeight_ = row.bottom - row.top;
        rowTop_ = row.top;
    }
    // Kept relative to the row's left edge, so that CustomDraw can add them to its own bounds. If
    // a rectangle can't be had, the field keeps the value it had.
    RECT icon{}, label{};
    if (ListView_GetItemRect(list_, 0, &icon, LVIR_ICON)) iconLeft_ = icon.left - row.left;
    if (ListView_GetItemRect(list_, 0, &label, LVIR_LABEL)) labelLeft_ = label.left - row.left;
    // Takes away the row that was there for measuring, before LayOut sizes the controls.
    ListView_SetItemCountEx(list_, 0, 0);
    LayOut();
}

// The hooks come off before the window is destroyed: they reach this object through the controls'
// user data, and destroying the children sends them more messages. DestroyNow runs here in the
// body, while the fields that HandleMessage uses still exist.
TWin32LogWindow::~TWin32LogWindow() {
    Unhook(commandLine_, &TWin32LogWindow::CommandLineProc, commandLineProc_);
    Unhook(list_, &TWin32LogWindow::ListProc, listProc_);
    Unhook(scroll_, &TWin32LogWindow::ScrollBarProc, scrollProc_);
    // The children ask for rows while they go; the controller is already detached.
    DestroyNow();
}

// The inverse of the lookup in RunCommand: finds the id for a command and its index. Returns 0
// when the menu has no such entry, which can't be mistaken for an id as those start at
// kFirstMenuId.
int TWin32LogWindow::MenuCommandId(TLogCommand command, int index) {
    const auto& commands = MenuCommands();
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (commands[i].Command == command && commands[i].Index == index)
            return kFirstMenuId + static_cast<int>(i);
    return 0;
}

// The filter's state is read before RowsChanged, because Direct() depends on it and decides how
// the rows are looked up. The controller is kept as a plain pointer, so it has to outlive the
// window or be taken off with Detach.
void TWin32LogWindow::Attach(TFormLog& controller) {
    controller_ = &controller;
    controller.Store().SetObserver(this);
    filtering_ = controller.Filter().Filtering();
    RowsChanged();
}

// Stops the store's notices first, then drops every pointer to a line, since the lines belong to
// the store and may go once the controller is detached. With controller_ null, RowCount gives 0
// and LineAt gives null.
void TWin32LogWindow::Detach() {
    if (controller_) controller_->Store().SetObserver(nullptr);
    controller_ = nullptr;
    rows_.clear();
    rowOf_.clear();
    selected_.clear();
    current_ = nullptr;
    if (list_) ListView_SetItemCountEx(list_, 0, 0);
}

bool TWin32LogWindow::ScreenSize(int32_t& width, int32_t& height) const {
    width = ::GetSystemMetrics(SM_CXSCREEN);
    height = ::GetSystemMetrics(SM_CYSCREEN);
    return width > 0 && height > 0;
}

// --- rows -------------------------------------------------------------------------------------

bool TWin32LogWindow::Direct() const { return !hasChildren_ && !filtering_; }

// Rows are counted over the whole log, not the page. In the direct case the store's top-level
// order is the row order and no table is needed; otherwise the laid-out table answers, brought up
// to date first.
std::size_t TWin32LogWindow::RowCount() const {
    if (!controller_) return 0;
    if (Direct()) return controller_->Store().RowCount(nullptr);
    EnsureRows();
    return rows_.size();
}

// Takes a row of the whole log. A row the list names must have first_ added before it comes here.
// Callers have to be ready for null, which comes back without a controller or past the end of the
// laid-out rows.
const TLogLine* TWin32LogWindow::LineAt(std::size_t row) const {
    if (!controller_) return nullptr;
    if (Direct()) return controller_->Store().Line(nullptr, row);
    EnsureRows();
    return row < rows_.size() ? rows_[row] : nullptr;
}

// The inverse of LineAt. A line has no row when the filter hides it or a line above it, and in the
// direct case when it is a child, as only top-level lines are shown then.
std::optional<std::size_t> TWin32LogWindow::RowOf(const TLogLine& line) const {
    if (!controller_) return std::nullopt;
    if (Direct()) {
        if (line.Parent) return std::nullopt;
        return controller_->Store().RowOf(line);
    }
    EnsureRows();
    auto found = rowOf_.find(&line);
    if (found == rowOf_.end()) return std::nullopt;
    return found->second;
}

// Counts the parents: 0 for a top-level line, 1 for its child. The indent of a row is this many
// image widths.
int TWin32LogWindow::Depth(const TLogLine& line) const {
    int depth = 0;
    for (const TLogLine* p = line.Parent; p; p = p->Parent) ++depth;
    return depth;
}

// The layout is put off until a row is asked for, so many changes in a row cost one pass over the
// store.
void TWin32LogWindow::EnsureRows() const {
    if (rowsDirty_) LayOutRows();
}

// Fills rows_ and rowOf_, which are each other's inverse, from the store and the filter. In the
// direct case both are left empty, as the store answers by itself.
void TWin32LogWindow::LayOutRows() const {
    rowsDirty_ = false;
    rows_.clear();
    rowOf_.clear();
    if (!controller_ || Direct()) return;
    const TLogLineStore& store = controller_->Store();
    const TLogLineFilter& filter = controller_->Filter();
    // Depth first, newest first at every level; nothing under a hidden line.
    std::vector<const TLogLine*> stack;
    // Pushed from the last row to the first, so that row 0 comes off the stack first. With top
    // lines A and B, and A having children a1 and a2, the stack starts as B, A; taking A pushes
    // a2, a1 over B, and the rows come out as A, a1, a2, B.
    for (std::size_t row = store.RowCount(nullptr); row-- > 0;) stack.push_back(store.Line(nullptr, row));
    while (!stack.empty()) {
        const TLogLine* line = stack.back();
        stack.pop_back();
        // Leaving here also skips pushing the children, so a whole branch goes with its hidden
        // line.
        if (!filter.Accepts(*line)) continue;
        // The size before push_back is the index the line is about to get, so this must come
        // first.
        rowOf_.emplace(line, rows_.size());
        rows_.push_back(line);
        for (std::size_t row = store.RowCount(line); row-- > 0;) stack.push_back(store.Line(line, row));
    }
}

// Every change of the store or the filter ends here. It marks the table stale and either updates
// the page at once or posts one message for it; pagePosted_ keeps further changes from posting
// again until that message or a paint has been served.
void TWin32LogWindow::RowsChanged() {
    rowsDirty_ = true;
    // Lines in the store's own order cost nothing to show; laid-out rows are shown once a turn.
    if (Direct() || !Handle()) {
        UpdatePage();
    } else if (!pagePosted_) {
        pagePosted_ = ::PostMessageW(Handle(), kUpdatePageMessage, 0, 0) != 0;
        // If the message could not be queued nothing would bring the page up to date later, so it
        // is done now.
        if (!pagePosted_) UpdatePage();
    }
}

void TWin32LogWindow::UpdatePostedPage() {
    // Whichever comes first, the posted message or a paint, does it.
    if (!pagePosted_ || !controller_) return;
    // Cleared first, so that a change arriving from now on can post again. When a paint got here
    // before the message, the message later finds the flag down and does nothing.
    pagePosted_ = false;
    UpdatePage();
}

// Counts whole rows only: a list 205 high with rows of 20 has a page of 10. The result is at least
// 1, even for a list with no height, and the inner max keeps an unmeasured row height from
// dividing by zero.
std::size_t TWin32LogWindow::PageRows() const {
    RECT client{};
    ::GetClientRect(list_, &client);
    return static_cast<std::size_t>(std::max<LONG>(client.bottom / std::max(rowHeight_, 1), 1));
}

// Callers may pass a row past the end, as UpdatePage cuts first_ down to the last full page. The
// bar is set after that, so it shows the corrected position, and without waiting for the timer.
void TWin32LogWindow::ScrollTo(std::size_t first) {
    first_ = first;
    UpdatePage();
    UpdateScrollBar();
}

// Fits the list to the part of the log that starts at first_: corrects first_, sets how many rows
// the list holds, asks for a repaint and puts the selection back. The list's row n stands for the
// log's row first_ + n.
void TWin32LogWindow::UpdatePage() {
    const std::size_t rows = RowCount();
    const std::size_t page = PageRows();
    // With 100 rows and a page of 20, first_ is at most 80, so the last page is full. When
    // everything fits it becomes 0, and the subtraction is guarded because the types are unsigned.
    first_ = std::min(first_, rows > page ? rows - page : 0);
    // The page and a row cut off at its foot.
    const int inList = static_cast<int>(std::min(rows - first_, page + 1));
    // In the middle of a long log the number of rows in the list doesn't change, so the call is
    // needed only near the end or after a resize.
    if (ListView_GetItemCount(list_) != inList) {
        // A list that shrinks past its focused row says so; that is not the user's choice.
        applying_ = true;
        ListView_SetItemCountEx(list_, inList, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
        applying_ = false;
    }
    ::InvalidateRect(list_, nullptr, FALSE);
    // In a storm the bar follows a few times a second; what the user scrolls shows at once.
    if (!scrollTimer_) {
        scrollTimer_ = true;
        ::SetTimer(Handle(), kScrollBarTimer, kScrollBarInterval, nullptr);
    }
    // The list keeps its selection by its own row numbers, while the lines behind those numbers
    // may have moved, so the marks are set again from selected_ and current_.
    ApplySelection();
}

// Takes down the timer that UpdatePage started and clears its flag, so the next change can start a
// new one. This holds too when it is called straight from ScrollTo, and the bar isn't then updated
// twice.
void TWin32LogWindow::UpdateScrollBar() {
    if (scrollTimer_) ::KillTimer(Handle(), kScrollBarTimer);
    scrollTimer_ = false;
    const std::size_t rows = RowCount();
    const std::size_t page = PageRows();
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // With nMax at rows - 1 and nPage at the page, the bar's last position is rows - page, the
    // same limit as in UpdatePage: 100 rows and a page of 20 give a range of 0 to 99 and a last
    // position of 80.
    info.nMax = rows ? static_cast<int>(rows - 1) : 0;
    info.nPage = static_cast<UINT>(page);
    info.nPos = static_cast<int>(first_);
    // In a storm the thumb seldom moves by a pixel: the bar is painted again only when what it
    // shows has changed.
    SCROLLBARINFO before{}, after{};
    before.cbSize = after.cbSize = sizeof(SCROLLBARINFO);
    // Taken before the new values are set. SetScrollInfo is told not to redraw, so the comparison
    // below alone decides on a repaint; if either state can't be read, the bar is painted to be
    // sure.
    const bool known = ::GetScrollBarInfo(scroll_, OBJID_CLIENT, &before) != FALSE;
    ::SetScrollInfo(scroll_, SB_CTL, &info, FALSE);
    if (!known || !::GetScrollBarInfo(scroll_, OBJID_CLIENT, &after) || before.xyThumbTop != after.xyThumbTop ||
        before.xyThumbBottom != after.xyThumbBottom ||
        std::memcmp(before.rgstate, after.rgstate, sizeof(before.rgstate)) != 0)
        ::InvalidateRect(scroll_, nullptr, FALSE);
}

// Carries the window's selection over to the list, one way only: clears every mark, then marks the
// selected and current lines that are on the page. Lines outside the page stay in selected_ and
// are marked when they scroll into view.
void TWin32LogWindow::ApplySelection() {
    // The common case in a storm: nothing selected before or now.
    if (selected_.empty() && !current_ && ListView_GetSelectedCount(list_) == 0 &&
        ListView_GetNextItem(list_, -1, LVNI_FOCUSED) < 0)
        return;
    // Each change of state below makes the list send LVN_ITEMCHANGED. The flag makes
    // TakeSelectionFromList ignore these notices, which would otherwise overwrite selected_ while
    // it is being read.
    applying_ = true;
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    const std::size_t inList = static_cast<std::size_t>(ListView_GetItemCount(list_));
    // Turns a line into a row of the list, or nothing when it is off the page. With first_ at 80,
    // the log's row 83 is the list's row 3. The comparison with first_ comes before the
    // subtraction, which would wrap around.
    auto listRow = [&](const TLogLine& line) -> std::optional<std::size_t> {
        auto row = RowOf(line);
        if (!row || *row < first_ || *row - first_ >= inList) return std::nullopt;
        return *row - first_;
    };
    for (const TLogLine* line : selected_) {
        if (auto row = listRow(*line)) {
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED;
            item.state = LVIS_SELECTED;
            ::SendMessageW(list_, LVM_SETITEMSTATE, *row, reinterpret_cast<LPARAM>(&item));
        }
    }
    if (current_) {
        if (auto row = listRow(*current_)) {
            LVITEMW item{};
            item.stateMask = LVIS_FOCUSED;
            item.state = LVIS_FOCUSED;
            ::SendMessageW(list_, LVM_SETITEMSTATE, *row, reinterpret_cast<LPARAM>(&item));
            ::SendMessageW(list_, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(*row));
        }
    }
    applying_ = false;
}

// The list knows the page only: lines selected outside it stay selected, unless a click in the
// page chose lines of its own without Ctrl or Shift.
void TWin32LogWindow::TakeSelectionFromList() {
    if (applying_ || !controller_) return;
    const bool adding = (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_SHIFT) & 0x8000);
    const std::size_t inList = static_cast<std::size_t>(ListView_GetItemCount(list_));
    // With Ctrl or Shift only the page's lines are taken out, and those the list reports as
    // selected are put back below. A line unselected by Ctrl+click thus goes, while lines off the
    // page remain.
    if (adding) {
        for (std::size_t row = 0; row < inList; ++row) selected_.erase(LineAt(first_ + row));
    } else {
        selected_.clear();
    }
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        if (const TLogLine* line = LineAt(first_ + static_cast<std::size_t>(row))) selected_.insert(line);
    const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    // With no focused row on the page the current line is kept, as it may have been scrolled out
    // of view.
    if (focused >= 0) current_ = LineAt(first_ + static_cast<std::size_t>(focused));
}

// Drops a line and everything below it from the selection and the current line, which hold plain
// pointers into the store. It reads the children, so it has to run while the line still exists.
void TWin32LogWindow::Forget(const TLogLine& line) {
    selected_.erase(&line);
    if (current_ == &line) current_ = nullptr;
    for (const auto& child : line.Children) Forget(*child);
}

// --- the store's notices ----------------------------------------------------------------------

void TWin32LogWindow::BeginInsertTop(std::size_t) {}
void TWin32LogWindow::EndInsertTop() { RowsChanged(); }
// The first child ends the direct case: from here on rows come from the laid-out table, and only a
// reset of the store goes back.
void TWin32LogWindow::BeginInsertChild(const TLogLine&) { hasChildren_ = true; }
void TWin32LogWindow::EndInsertChild() { RowsChanged(); }

// Done before the removal, while the store can still name the lines; first and last are both
// included. With nothing selected and no current line there is no pointer to drop, and the walk is
// skipped.
void TWin32LogWindow::BeginRemoveOldest(std::size_t first, std::size_t last) {
    if (!controller_ || (selected_.empty() && !current_)) return;
    const TLogLineStore& store = controller_->Store();
    for (std::size_t row = first; row <= last; ++row)
        if (const TLogLine* line = store.Line(nullptr, row)) Forget(*line);
}

void TWin32LogWindow::EndRemoveOldest() { RowsChanged(); }

// The store's lines are about to go, so the pointers to them go first.
void TWin32LogWindow::BeginReset() {
    selected_.clear();
    current_ = nullptr;
}

void TWin32LogWindow::EndReset() {
    // Set before RowsChanged, which asks Direct() how to show the rows.
    hasChildren_ = false;
    RowsChanged();
}

// --- TLogWindowView ---------------------------------------------------------------------------

void TWin32LogWindow::ScrollToTop() {
    if (first_ != 0) ScrollTo(0);
}

const TLogLine* TWin32LogWindow::TopLine() const { return LineAt(first_); }

// PositionAtTop puts the line first, as far as the last full page allows; any other hint scrolls
// no further than needed. With a page of 10 and first_ at 0, row 15 is brought in by scrolling to
// 6, which shows rows 6 to 15. A line without a row changes nothing.
void TWin32LogWindow::ScrollToLine(const TLogLine& line, TScrollHint hint) {
    const auto row = RowOf(line);
    if (!row) return;
    if (hint == PositionAtTop) {
        if (*row != first_) ScrollTo(*row);
        return;
    }
    const std::size_t page = PageRows();
    if (*row < first_)
        ScrollTo(*row);
    else if (*row >= first_ + page)
        ScrollTo(*row + 1 - page);
}

const TLogLine* TWin32LogWindow::CurrentLine() const { return current_; }

// Makes the line the only selected one and the current one. It doesn't scroll; MoveByKey calls
// ScrollToLine after it for that.
void TWin32LogWindow::SetCurrentLine(const TLogLine& line) {
    selected_.clear();
    selected_.insert(&line);
    current_ = &line;
    ApplySelection();
}

// Lines can't be folded here: LayOutRows puts the children of each accepted line under it.
bool TWin32LogWindow::Expanded(const TLogLine&) const { return true; }

// The lines come in the order of the set, which is not that of the rows.
std::vector<const TLogLine*> TWin32LogWindow::SelectedLines() const {
    return std::vector<const TLogLine*>(selected_.begin(), selected_.end());
}

// Selects all rows that are now shown, so lines hidden by the filter are left out. The list itself
// gets marks for its page only.
void TWin32LogWindow::SelectAll() {
    selected_.clear();
    const std::size_t count = RowCount();
    selected_.reserve(count);
    for (std::size_t row = 0; row < count; ++row) selected_.insert(LineAt(row));
    ApplySelection();
}

bool TWin32LogWindow::FilterChanged(bool filtering) {
    // Set before RowsChanged, since turning the filter on or off can switch between the store's
    // order and the laid-out table.
    filtering_ = filtering;
    // Lines no longer shown are no longer selected.
    if (controller_)
        for (auto it = selected_.begin(); it != selected_.end();)
            it = controller_->Filter().Shown(*it) ? std::next(it) : selected_.erase(it);
    if (current_ && controller_ && !controller_->Filter().Shown(current_)) current_ = nullptr;
    RowsChanged();
    return true;
}

// The menu is made each time it opens, with the controller's check marks.
void TWin32LogWindow::SetCommandChecked(TLogCommand, int, bool) {}

void TWin32LogWindow::SetClipboardText(const std::u16string& lines) {
    // Text on the clipboard ends its lines with CR LF.
    std::u16string text;
    // Leaves room for one added CR in every 32 characters; with shorter lines the string just
    // grows.
    text.reserve(lines.size() + lines.size() / 32);
    for (char16_t c : lines) {
        // Adds a CR only where one is missing: "a\nb" becomes "a\r\nb", and "a\r\nb" stays as it
        // is.
        if (c == u'\n' && (text.empty() || text.back() != u'\r')) text.push_back(u'\r');
        text.push_back(c);
    }
    if (!::OpenClipboard(Handle())) return;
    ::EmptyClipboard();
    // CF_UNICODETEXT is null-terminated, so the terminator is counted and copied too.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
        ::GlobalUnlock(memory);
        // Once SetClipboardData succeeds the memory belongs to the system and must not be freed
        // here; only when it fails is it still ours.
        if (!::SetClipboardData(CF_UNICODETEXT, memory)) ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

// Falls back from the documents folder to the user's profile folder, and to an empty string when
// neither can be found.
std::u16string TWin32LogWindow::DocumentsFolder() const {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return reinterpret_cast<const char16_t*>(path);
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return reinterpret_cast<const char16_t*>(path);
    return {};
}

// Shows the system's save dialog and returns the chosen path, or an empty string when the user
// cancels or the dialog fails. The dialog asks about overwriting an existing file itself.
std::u16string TWin32LogWindow::AskSaveFileName(const TSaveFileRequest& request) {
    // "Name\0*.a;*.b\0...\0\0"
    std::u16string filter;
    for (const auto& f : request.Filters) {
        filter += f.Name;
        filter.push_back(u'\0');
        // Joins the patterns with semicolons. A filter named Log with *.txt and *.log becomes
        // "Log\0*.txt;*.log\0", and the null added after the loop ends the whole list.
        for (std::size_t i = 0; i < f.Patterns.size(); ++i) filter += (i ? u";" : u"") + f.Patterns[i];
        filter.push_back(u'\0');
    }
    filter.push_back(u'\0');
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = Handle();
    // The structure only points at the strings, so filter and request must live until the dialog
    // returns. Empty settings are passed as null, which leaves the choice to the dialog.
    ofn.lpstrFilter = request.Filters.empty() ? nullptr : Wide(filter);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = request.Folder.empty() ? nullptr : Wide(request.Folder);
    ofn.lpstrTitle = request.Caption.empty() ? nullptr : Wide(request.Caption);
    ofn.lpstrDefExt = request.DefaultSuffix.empty() ? nullptr : Wide(request.DefaultSuffix);
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!::GetSaveFileNameW(&ofn)) return {};
    return reinterpret_cast<const char16_t*>(file);
}

std::optional<std::u16string> TWin32LogWindow::AskText(const std::u16string& caption, const std::u16string& label,
                                                       const std::u16string& initial) {
    return AskTextDialog(Handle(), caption, label, initial);
}

std::u16string TWin32LogWindow::CommandText() const { return WindowText(commandLine_); }

// --- messages ---------------------------------------------------------------------------------

void TWin32LogWindow::LayOut() {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    int listHeight = client.bottom;
    if (::IsWindowVisible(commandLine_)) {
        listHeight -= TFormLog::CommandLineHeight;
        ::MoveWindow(commandLine_, 0, listHeight, client.right, TFormLog::CommandLineHeight, TRUE);
    }
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    // In a client area 800 wide with a bar of 17 the list gets 783. The limit at 0 keeps a very
    // small window from giving a negative size.
    const int listWidth = std::max<int>(client.right - bar, 0);
    ::MoveWindow(list_, 0, 0, listWidth, std::max(listHeight, 0), TRUE);
    ::MoveWindow(scroll_, listWidth, 0, bar, std::max(listHeight, 0), TRUE);
    RECT inner{};
    ::GetClientRect(list_, &inner);
    ListView_SetColumnWidth(list_, 0, std::max<LONG>(inner.right, 100));
    // A new height means a new page size, so the number of rows in the list and the limit of
    // first_ have to be worked out again.
    if (controller_) UpdatePage();
}

LRESULT TWin32LogWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: LayOut(); return 0;
        case kUpdatePageMessage: UpdatePostedPage(); return 0;
        case WM_TIMER:
            if (wParam == kScrollBarTimer) {
                UpdateScrollBar();
                return 0;
            }
            break;
        // The window has no use for the focus itself; passing it on lets the keys reach ListProc.
        case WM_SETFOCUS: ::SetFocus(list_); return 0;
        case WM_NOTIFY: return Notify(*reinterpret_cast<NMHDR*>(lParam));
        case WM_CONTEXTMENU: {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Both coordinates are -1 when the menu was called from the keyboard. It then opens at
            // the list's top left corner.
            if (at.x == -1 && at.y == -1) {
                at = {0, 0};
                ::ClientToScreen(list_, &at);
            }
            ShowMenu(at);
            return 0;
        }
        case WM_COMMAND:
            if (RunCommand(LOWORD(wParam))) return 0;
            break;
        case WM_VSCROLL: {
            // The cases below may go past the end, as SB_BOTTOM does with RowCount(): ScrollTo
            // brings the value back to the last full page. Going up is limited here, because an
            // unsigned value below 0 would wrap around.
            const std::size_t page = PageRows();
            std::size_t first = first_;
            switch (LOWORD(wParam)) {
                case SB_LINEUP: first = first ? first - 1 : 0; break;
                case SB_LINEDOWN: ++first; break;
                case SB_PAGEUP: first = first > page ? first - page : 0; break;
                case SB_PAGEDOWN: first += page; break;
                case SB_TOP: first = 0; break;
                case SB_BOTTOM: first = RowCount(); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: {
                    // The message itself carries only 16 bits of the thumb's position, too few
                    // beyond 65535 rows. GetScrollInfo gives the full 32-bit position.
                    SCROLLINFO info{};
                    info.cbSize = sizeof(info);
                    info.fMask = SIF_TRACKPOS;
                    ::GetScrollInfo(scroll_, SB_CTL, &info);
                    first = static_cast<std::size_t>(std::max(info.nTrackPos, 0));
                    break;
                }
            }
            ScrollTo(first);
            return 0;
        }
    }
    return TWin32TopLevel::HandleMessage(message, wParam, lParam);
}

LRESULT TWin32LogWindow::Notify(NMHDR& header) {
    if (header.hwndFrom != list_) return 0;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(header).item;
            // The list names a row of its page, so first_ is added to find the line.
            const TLogLine* line = item.iItem >= 0 ? LineAt(first_ + static_cast<std::size_t>(item.iItem)) : nullptr;
            if (!line) return 0;
            // The list copies the text before the store can change.
            if (item.mask & LVIF_TEXT) item.pszText = const_cast<wchar_t*>(Wide(line->Text));
            if (item.mask & LVIF_IMAGE) {
                // -1 would be I_IMAGECALLBACK to the list.
                const int image = TFormLog::ImageIndex(line->Type);
                item.iImage = image >= 0 ? image : I_IMAGENONE;
            }
            // The list multiplies this by the width of an image to get the indent.
            if (item.mask & LVIF_INDENT) item.iIndent = Depth(*line);
            return 0;
        }
        case NM_CUSTOMDRAW: return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
        // A virtual list reports a change of a whole range with LVN_ODSTATECHANGED instead of one
        // notice for each row, so both lead to the same reading of the selection.
        case LVN_ITEMCHANGED:
        case LVN_ODSTATECHANGED: TakeSelectionFromList(); return 0;
        case LVN_KEYDOWN: {
            auto& key = reinterpret_cast<NMLVKEYDOWN&>(header);
            // Gets here only for keys that ListProc let through to the list, so the keys that move
            // over the rows are not looked up as shortcuts.
            RunKey(key.wVKey, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
            return 0;
        }
    }
    return 0;
}

// Paints the rows in place of the list. The stage before the paint stores what all rows share,
// paintWidth_ and showFocus_, and asks for a notice per row; each row is then drawn whole and the
// list is told to skip its own drawing.
LRESULT TWin32LogWindow::CustomDraw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        RECT client{};
        ::GetClientRect(list_, &client);
        paintWidth_ = client.right;
        // The focus rectangle shows once the keyboard has been used, as in every list.
        showFocus_ = (::SendMessageW(list_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
        return CDRF_NOTIFYITEMDRAW;
    }
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    const int item = static_cast<int>(draw.nmcd.dwItemSpec);
    const TLogLine* line = LineAt(first_ + static_cast<std::size_t>(item));
    if (!line) return CDRF_DODEFAULT;
    // The row's rectangle is worked out from the measures of the constructor: with rowTop_ 0 and a
    // height of 17, item 2 covers 34 to 51.
    HDC dc = draw.nmcd.hdc;
    // The list shows its page from the top, one row after another, across its whole width.
    const RECT bounds{0, rowTop_ + item * rowHeight_, paintWidth_, rowTop_ + (item + 1) * rowHeight_};
    // Selected and current as this window keeps them: the list's own flags in the notice say
    // "selected" for every row while it lacks the focus and shows its selection anyway.
    const bool selected = selected_.count(line) != 0;
    // The list's own colours: the selection in the highlight while the list has the focus, in
    // the face colour otherwise.
    int background = COLOR_WINDOW, text = COLOR_WINDOWTEXT;
    if (selected) {
        background = listFocused_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
        text = listFocused_ ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
    }
    ::FillRect(dc, &bounds, ::GetSysColorBrush(background));
    const int indent = Depth(*line) * TfmShablon::ImageSize;
    const int image = TFormLog::ImageIndex(line->Type);
    // A type without an image, or with an index beyond the brushes, gets no square; the text keeps
    // its place.
    if (image >= 0 && static_cast<std::size_t>(image) < squares_.size()) {
        const int left = bounds.left + iconLeft_ + indent;
        const int top = bounds.top + std::max<int>((rowHeight_ - TfmShablon::ImageSize) / 2, 0);
        // SquareFirst and SquareLast are both part of the square, while FillRect leaves out the
        // right and bottom edge, hence the + 1.
        const RECT square{left + TfmShablon::SquareFirst, top + TfmShablon::SquareFirst,
                          left + TfmShablon::SquareLast + 1, top + TfmShablon::SquareLast + 1};
        ::FillRect(dc, &square, squares_[static_cast<std::size_t>(image)].get());
    }
    ::SetTextColor(dc, ::GetSysColor(text));
    ::SetBkMode(dc, TRANSPARENT);
    RECT label = bounds;
    label.left += labelLeft_ + indent + 2;
    ::DrawTextW(dc, Wide(line->Text), static_cast<int>(line->Text.size()), &label,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (line == current_ && listFocused_ && showFocus_) ::DrawFocusRect(dc, &bounds);
    return CDRF_SKIPDEFAULT;
}

void TWin32LogWindow::ShowMenu(POINT at) {
    if (!controller_) return;
    // Shared by all levels of the recursion, so the numbering runs on through the submenus as it
    // does in Flatten.
    std::size_t next = 0;
    // Builds the menu in the order of MenuCommands(), so that the n-th command gets kFirstMenuId + n.
    std::function<HMENU(const std::vector<TLogMenuItem>&)> build = [&](const std::vector<TLogMenuItem>& items) {
        HMENU menu = ::CreatePopupMenu();
        for (const TLogMenuItem& item : items) {
            if (item.Kind == TLogMenuItem::Separator) {
                ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else if (item.Kind == TLogMenuItem::Submenu) {
                // Built before the items after it, which keeps the order of the numbers. Once
                // appended, the submenu belongs to its parent and is destroyed with it.
                HMENU sub = build(item.Items);
                ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), Wide(item.Caption));
            } else {
                std::u16string caption = item.Caption;
                if (!item.Key.Empty()) {
                    caption += u"\t";
                    if (item.Key.Ctrl) caption += u"Ctrl+";
                    if (item.Key.Key >= TMenuKey::VkF1 && item.Key.Key < TMenuKey::VkF1 + 24)
                        caption += u"F" + std::u16string(1, static_cast<char16_t>(u'1' + item.Key.Key - TMenuKey::VkF1));
                    else
                        caption.push_back(static_cast<char16_t>(item.Key.Key));
                }
                UINT flags = MF_STRING;
                if (item.Checkable && controller_->CommandChecked(item.Id, item.Index)) flags |= MF_CHECKED;
                ::AppendMenuW(menu, flags, kFirstMenuId + next++, Wide(caption));
            }
        }
        return menu;
    };
    // Owning the top menu is enough, as DestroyMenu also destroys the submenus attached to it.
    TUniqueMenu menu(build(LogWindowMenu()));
    // TPM_RETURNCMD gives the chosen id back instead of sending WM_COMMAND, so the command is run
    // here. 0 means the menu was closed without a choice.
    const int id = ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr);
    if (id) RunCommand(id);
}

// The common end of the menu, the shortcuts and WM_COMMAND. Returns false for an id outside the
// table or without a controller, which lets HandleMessage pass the message on.
bool TWin32LogWindow::RunCommand(int id) {
    const auto& commands = MenuCommands();
    if (id < kFirstMenuId || id >= kFirstMenuId + static_cast<int>(commands.size()) || !controller_) return false;
    const TMenuCommand& command = commands[static_cast<std::size_t>(id - kFirstMenuId)];
    // A checkable command turns its state over.
    const bool checked = command.Checkable && !controller_->CommandChecked(command.Command, command.Index);
    controller_->Command(command.Command, command.Index, checked);
    return true;
}

// Looks for the first entry with this key and the same state of Ctrl, and runs it by its id.
// Entries without a key are passed over.
bool TWin32LogWindow::RunKey(UINT key, bool ctrl) {
    const auto& commands = MenuCommands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const TMenuKey& k = commands[i].Key;
        if (!k.Empty() && static_cast<UINT>(k.Key) == key && k.Ctrl == ctrl)
            return RunCommand(kFirstMenuId + static_cast<int>(i));
    }
    return false;
}

// Moves the current line over the whole log, which the list can't do as it knows one page. Returns
// false when there are no rows or the key is not one of these, and ListProc then hands the key to
// the list.
bool TWin32LogWindow::MoveByKey(UINT key) {
    const std::size_t rows = RowCount();
    if (rows == 0) return false;
    const std::size_t page = PageRows();
    // Starts from the current line, or from the top of the page when there is none or it has no
    // row.
    std::size_t row = current_ ? RowOf(*current_).value_or(first_) : first_;
    switch (key) {
        case VK_UP: row = row ? row - 1 : 0; break;
        case VK_DOWN: row = std::min(row + 1, rows - 1); break;
        case VK_PRIOR: row = row > page ? row - page : 0; break;
        case VK_NEXT: row = std::min(row + page, rows - 1); break;
        case VK_HOME: row = 0; break;
        case VK_END: row = rows - 1; break;
        default: return false;
    }
    const TLogLine* line = LineAt(row);
    if (!line) return false;
    SetCurrentLine(*line);
    ScrollToLine(*line, EnsureVisible);
    return true;
}

// Puts a procedure of ours in front of the control's own and returns the old one, which the caller
// must keep for passing messages on and for Unhook. The user data is set first, because the hooks
// use the owner without testing it for null.
WNDPROC TWin32LogWindow::HookControl(HWND control, WNDPROC hook) {
    ::SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook)));
}

TWin32LogWindow* TWin32LogWindow::HookOwner(HWND control) {
    return reinterpret_cast<TWin32LogWindow*>(::GetWindowLongPtrW(control, GWLP_USERDATA));
}

void TWin32LogWindow::Unhook(HWND control, WNDPROC hook, WNDPROC own) {
    // Only while ours is still in front: a procedure put in front of ours stays there.
    if (!control || !own || reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(control, GWLP_WNDPROC)) != hook) return;
    ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    ::SetWindowLongPtrW(control, GWLP_USERDATA, 0);
}

LRESULT CALLBACK TWin32LogWindow::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWin32LogWindow* self = HookOwner(window);
    // Noted before the list handles the message, so that a repaint it causes already has the right
    // colours in CustomDraw.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) self->listFocused_ = message == WM_SETFOCUS;
    // Lines due now go in before the rows are painted: this paint shows them, and none follows
    // for them alone.
    if (message == WM_PAINT && !wParam && self->controller_) {
        self->controller_->DrainBeforePaint();
        // Laid-out rows follow at once, so the paint shows them as they now are.
        self->UpdatePostedPage();
    }
    if (message == WM_MOUSEWHEEL) {
        // Three rows a notch; a precise wheel's smaller steps add up to rows.
        self->wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
        // A full notch of 120 gives 3 rows. Two steps of 30 give 0 rows and then 1: 60 * 3 / 120
        // is 1, which uses up 40 and leaves 20 for the next step.
        const int rows = self->wheelRest_ * 3 / WHEEL_DELTA;
        self->wheelRest_ -= rows * WHEEL_DELTA / 3;
        // Turning the wheel forward is positive and moves towards the first row, hence the sign.
        // The sum is signed so that it can be limited at 0 before the cast; the far end is limited
        // in UpdatePage.
        const std::ptrdiff_t by = -rows;
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(self->first_) + by;
        self->ScrollTo(static_cast<std::size_t>(std::max<std::ptrdiff_t>(first, 0)));
        return 0;
    }
    // The list sees only its page; the window moves over the rows itself.
    if (message == WM_KEYDOWN && !(::GetKeyState(VK_SHIFT) & 0x8000) && self->MoveByKey(static_cast<UINT>(wParam)))
        return 0;
    return ::CallWindowProcW(self->listProc_, window, message, wParam, lParam);
}

LRESULT CALLBACK TWin32LogWindow::ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWin32LogWindow* self = HookOwner(window);
    switch (message) {
        case WM_ERASEBKGND: return 1;  // the paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            if (HDC dc = ::BeginPaint(window, &paint)) {
                self->barPainter_.Paint(window, dc);
                ::EndPaint(window, &paint);
            }
            return 0;
        }
        case WM_THEMECHANGED:
            // The painter is opened again for the new theme before the bar's own procedure sees
            // the message.
            self->barPainter_.Open(window);
            break;
    }
    return ::CallWindowProcW(self->scrollProc_, window, message, wParam, lParam);
}

LRESULT CALLBACK TWin32LogWindow::CommandLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWin32LogWindow* self = HookOwner(window);
    // The controller sees the key first, and the edit control then handles it as usual.
    if (message == WM_KEYDOWN && self->controller_)
        self->controller_->CommandKeyDown(static_cast<int>(wParam), (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
    return ::CallWindowProcW(self->commandLineProc_, window, message, wParam, lParam);
}

}  // namespace win32ui
