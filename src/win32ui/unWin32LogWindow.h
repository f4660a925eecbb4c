// The log window on Windows: a top-level window with a virtual list view of the controller's
// lines (child lines indented under their parents), the hidden command entry below it, the
// context menu and keys of LogWindowMenu().
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/logwindow/unLogLineObserver.h"
#include "ui/logwindow/unLogWindowView.h"
#include "win32ui/unWin32Handles.h"
#include "win32ui/unWin32ScrollBarPaint.h"
#include "win32ui/unWin32Window.h"

namespace win32ui {

// A tree view has no virtual mode: each of the storm's lines would be an item made and, past the
// cap, destroyed in the control. The list asks only for the rows it paints (LVS_OWNERDATA). While
// no line has children and nothing is filtered out, row r is the store's top-level line r;
// otherwise the rows are laid out anew once per batch. The selection is kept as lines, not rows,
// since every new line moves every row down.
//
// The list holds only the page in view (LVS_NOSCROLL) and the window scrolls it over the rows
// with a scroll bar of its own: a list view that scrolls itself sets its scroll bar, drawn at once,
// on every change of its item count, which under wine costs tens of milliseconds a batch. Ours is
// set without drawing, a few times a second at most while lines come, and painted with the rest
// of the window.
class TWin32LogWindow final : public TWin32TopLevel<TLogWindowView>, private TLogLineObserver {
public:
    // The window class of the log window.
    static constexpr const char16_t* ClassName = u"TFormLog";

    TWin32LogWindow();
    ~TWin32LogWindow() override;

    HWND ListHandle() const { return list_; }
    HWND CommandLineHandle() const { return commandLine_; }
    HIMAGELIST Images() const { return images_.get(); }
    // The WM_COMMAND identifier of a menu command (its `index` for a type or a group); 0 for none.
    static int MenuCommandId(TLogCommand command, int index = 0);
    HWND ScrollBarHandle() const { return scroll_; }
    // Rows of the view (the list shows those from FirstRow() on), and the line in one.
    std::size_t RowCount() const;
    const TLogLine* LineAt(std::size_t row) const;
    std::size_t FirstRow() const { return first_; }

    // TLogWindowView.
    void Attach(TFormLog& controller) override;
    void Detach() override;
    bool ScreenSize(int32_t& width, int32_t& height) const override;
    void ScrollToTop() override;
    const TLogLine* TopLine() const override;
    void ScrollToLine(const TLogLine& line, TScrollHint hint) override;
    const TLogLine* CurrentLine() const override;
    void SetCurrentLine(const TLogLine& line) override;
    bool Expanded(const TLogLine& line) const override;
    std::vector<const TLogLine*> SelectedLines() const override;
    void SelectAll() override;
    bool FilterChanged(bool filtering) override;
    void SetCommandChecked(TLogCommand command, int index, bool checked) override;
    void SetClipboardText(const std::u16string& text) override;
    std::u16string DocumentsFolder() const override;
    std::u16string AskSaveFileName(const TSaveFileRequest& request) override;
    std::optional<std::u16string> AskText(const std::u16string& caption, const std::u16string& label,
                                          const std::u16string& initial) override;
    std::u16string CommandText() const override;

private:
    // TLogLineObserver.
    void BeginInsertTop(std::size_t count) override;
    void EndInsertTop() override;
    void BeginInsertChild(const TLogLine& parent) override;
    void EndInsertChild() override;
    void BeginRemoveOldest(std::size_t first, std::size_t last) override;
    void EndRemoveOldest() override;
    void BeginReset() override;
    void EndReset() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT Notify(NMHDR& header);
    // Draws the rows itself: a filled square and a line of text each, far fewer calls into the
    // system than the list's own drawing of an image and a label.
    LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
    void LayOut();
    void ShowMenu(POINT at);
    // A menu command or its key; false when `id` names none.
    bool RunCommand(int id);
    bool RunKey(UINT key, bool ctrl);
    static LRESULT CALLBACK CommandLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The rows anew after the lines changed, then the list's count and selection.
    void RowsChanged();
    bool Direct() const;
    void LayOutRows() const;
    void EnsureRows() const;
    std::optional<std::size_t> RowOf(const TLogLine& line) const;
    int Depth(const TLogLine& line) const;
    // Puts the selection kept as lines back onto the list's rows.
    void ApplySelection();
    // Forgets a line that goes, with everything below it.
    void Forget(const TLogLine& line);
    void TakeSelectionFromList();
    // Shows the rows from `first` on (kept within the rows), with the list's page and scroll bar.
    void ScrollTo(std::size_t first);
    void UpdatePage();
    // The page update RowsChanged posted, unless done already.
    void UpdatePostedPage();
    // The scroll bar to the rows and the page in view.
    void UpdateScrollBar();
    std::size_t PageRows() const;
    // Moves the current line by the arrow and page keys; false for another key.
    bool MoveByKey(UINT key);
    // Puts `hook` in front of the control's own procedure, which it returns; the hook finds this
    // window in the control's user data. Not SetWindowSubclass: that looks its data up in a window
    // property on every message, which under wine is a round trip to its server, and a paint of
    // the list is dozens of messages.
    WNDPROC HookControl(HWND control, WNDPROC hook);
    // The window whose hook `control` calls.
    static TWin32LogWindow* HookOwner(HWND control);
    // Gives the control back its own procedure `own`, if `hook` is still the one in front.
    static void Unhook(HWND control, WNDPROC hook, WNDPROC own);
    // Paints the scroll bar itself (see TScrollBarPainter); the control does the rest.
    static LRESULT CALLBACK ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TFormLog* controller_ = nullptr;
    TUniqueFont font_;
    TUniqueImageList images_;
    // The squares of the images, as CustomDraw fills them.
    std::vector<TUniqueBrush> squares_;
    // Measured once on a row at the top level: where its image and its text begin from the row's
    // left edge. A child line's move right by an image's width for each level.
    int iconLeft_ = 0, labelLeft_ = 0;
    // The first row's top; for the paint under way, the list's width and whether the focus
    // rectangle shows.
    int rowTop_ = 0, paintWidth_ = 0;
    bool showFocus_ = true;
    bool listFocused_ = false;
    HWND list_ = nullptr;
    HWND commandLine_ = nullptr;
    HWND scroll_ = nullptr;
    WNDPROC listProc_ = nullptr, scrollProc_ = nullptr, commandLineProc_ = nullptr;  // the controls' own
    TScrollBarPainter barPainter_;
    // The first row in view, and the height of a row in pixels.
    std::size_t first_ = 0;
    int rowHeight_ = 16;
    bool scrollTimer_ = false;
    // Set while this window puts states onto the list itself, so their notices are not taken back.
    bool applying_ = false;
    bool hasChildren_ = false;
    bool filtering_ = false;
    // The rows when not Direct(): each shown line in display order, and its row. Laid out when
    // first asked for after a change, so a batch of child lines costs one layout, not one each.
    mutable std::vector<const TLogLine*> rows_;
    mutable std::unordered_map<const TLogLine*, std::size_t> rowOf_;
    mutable bool rowsDirty_ = false;
    // A page update is posted for the changes of one turn.
    bool pagePosted_ = false;
    // Wheel movement short of a row, from precise wheels and touchpads.
    int wheelRest_ = 0;
    std::unordered_set<const TLogLine*> selected_;
    const TLogLine* current_ = nullptr;
};

}  // namespace win32ui
