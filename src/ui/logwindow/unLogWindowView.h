// TLogWindowView: the log window as its toolkit shows it. The controller (TFormLog) decides; the
// view draws, asks the user and hands on what the user does. Called on the UI thread only.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ui/logwindow/unLogWindowMenu.h"
#include "ui/logwindow/unLogWindowLine.h"
#include "ui/unWindow.h"

class TFormLog;

// The Enter key as the command entry reports it (the Windows virtual-key number).
constexpr int LogKeyEnter = 13;

// What the save dialog is asked.
struct TSaveFileRequest {
    struct TFilter {
        std::u16string Name;
        // "*.txt" and the like.
        std::vector<std::u16string> Patterns;
    };
    std::u16string Caption;
    // Where the dialog starts.
    std::u16string Folder;
    std::vector<TFilter> Filters;
    // Added to a name given without one, without its dot.
    std::u16string DefaultSuffix;
};

// The window (bounds, caption, show and hide) and, inside it, a view of the controller's lines
// with the filter's lines hidden, newest first at every level, a one-line command entry below it
// (hidden) and the context menu built from LogWindowMenu().
class TLogWindowView : public TWindow {
public:
    // Wires the view to its controller: the view shows controller.Store() (as the store's
    // observer), builds the menu from LogWindowMenu() with its check marks from
    // controller.CommandChecked(), and hands on the menu's commands and keys
    // (controller.Command) and the command entry's keys (controller.CommandKeyDown). Called once,
    // from the controller's constructor.
    virtual void Attach(TFormLog& controller) = 0;
    // Called by the controller's destructor before it lets the view go: from here on the view
    // calls nothing of the controller's and stops observing the store.
    virtual void Detach() = 0;

    // Width and height of the screen the window goes on; false when none is known.
    virtual bool ScreenSize(int32_t& width, int32_t& height) const = 0;

    // Shows the first row at the top.
    virtual void ScrollToTop() = 0;
    // The line in the row shown at the top; null when no row is shown.
    virtual const TLogLine* TopLine() const = 0;
    enum TScrollHint { EnsureVisible, PositionAtTop };
    // Brings the line's row into view; nothing for a line the view does not show.
    virtual void ScrollToLine(const TLogLine& line, TScrollHint hint) = 0;
    // The line with the keyboard focus; null when none.
    virtual const TLogLine* CurrentLine() const = 0;
    // Makes the line current and the only one selected.
    virtual void SetCurrentLine(const TLogLine& line) = 0;
    // Whether the view shows the lines under `line`.
    virtual bool Expanded(const TLogLine& line) const = 0;
    // The selected lines, in any order.
    virtual std::vector<const TLogLine*> SelectedLines() const = 0;
    virtual void SelectAll() = 0;
    // The filter changed and, with `filtering`, hides something or nothing. True when the view
    // laid out all its rows anew (its scroll position is then its own).
    virtual bool FilterChanged(bool filtering) = 0;
    // Sets a checkable command's check mark to the controller's state.
    virtual void SetCommandChecked(TLogCommand command, int index, bool checked) = 0;

    virtual void SetClipboardText(const std::u16string& text) = 0;
    // The user's documents folder, else the home folder; empty when neither is known.
    virtual std::u16string DocumentsFolder() const = 0;
    // The file name the user chose; empty when cancelled.
    virtual std::u16string AskSaveFileName(const TSaveFileRequest& request) = 0;
    // The text the user entered, starting from `initial`; none when cancelled.
    virtual std::optional<std::u16string> AskText(const std::u16string& caption, const std::u16string& label,
                                                  const std::u16string& initial) = 0;

    // The command entry's text.
    virtual std::u16string CommandText() const = 0;
};
