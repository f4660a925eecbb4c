// TLogWindowWidget, the log window as Qt shows it: a tree of message lines over the window's
// store, newest first, and a hidden command entry below it; and the factory that gives the hub
// its window documents (ui's TLogForm with a TFormLog over this widget).
#pragma once
#include <QModelIndex>
#include <QString>

#include <array>
#include <map>
#include <utility>

#include "qt/logwindow/unFormShablon.h"
#include "qt/logwindow/unLogLineModel.h"
#include "ui/logwindow/unFormLog.h"
#include "ui/logwindow/unLogForm.h"

class QAction;
class QLineEdit;
class QMenu;
class QTreeView;

class TLogWindowWidget : public TfmShablonWidget, public TLogWindowView {
    Q_OBJECT
public:
    explicit TLogWindowWidget(QWidget* parent = nullptr);
    ~TLogWindowWidget() override;

    // The widgets inside, made by Attach (in a windowed start once the main form's first frame is
    // done: until then these are null and the window shows nothing).
    QLineEdit* FCommandLine = nullptr;
    QTreeView* FTree = nullptr;
    // Over the controller's store.
    TLogLineModel* FModel = nullptr;
    TLogLineFilterProxy* FFilter = nullptr;
    // The tree's context menu and its commands, also reachable by their keys.
    QMenu* FMenu = nullptr;
    QAction* FCopyAction = nullptr;
    QAction* FSelectAllAction = nullptr;
    QAction* FFindAction = nullptr;
    QAction* FFindNextAction = nullptr;
    QAction* FPauseAction = nullptr;
    QAction* FSaveAction = nullptr;
    QAction* FClearAction = nullptr;
    std::array<QAction*, LogTypeCount> FTypeActions{};
    std::array<QAction*, LogGroupCount> FGroupActions{};

    // Between the view's indexes and the model's, whether the filter stands between or not.
    QModelIndex ToSource(const QModelIndex& index) const;
    QModelIndex FromSource(const QModelIndex& index) const;

    // TLogWindowView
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

    // TWindow
    TBounds Bounds() const override;
    void SetBounds(const TBounds& bounds) override;
    TWindowState State() const override;
    void SetState(TWindowState state) override;
    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;
    bool Visible() const override;
    void Show() override;
    void Hide() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the widgets inside, the model and the menu; shows the window if it was asked to.
    void Build();
    void BuildMenu(QMenu* menu, const std::vector<TLogMenuItem>& items);
    void LetGoOfCurrentIn(const QModelIndex& parent, int first, int last);
    // The tree shows the model through the filter while it hides something, else the model itself.
    void ShowThrough(bool filtering);

    TFormLog* controller_ = nullptr;
    // Show came; the window is shown once its widgets are made.
    bool showWanted_ = false;
    std::map<std::pair<TLogCommand, int>, QAction*> actions_;
};

// A log window of its own (tests, tools): the controller over a new widget on this thread's loop.
TLogWindowParts MakeLogWindowParts();
// The widget of a window made by MakeLogWindowParts.
TLogWindowWidget& LogWindowWidget(const TFormLog& window);

// Makes ui's TLogForm the hub's window document, over the widget. Creation fails, so that the hub
// leaves the window out, when no QApplication exists or the hub is built off the GUI thread.
void InstallLogWindowFactory();
