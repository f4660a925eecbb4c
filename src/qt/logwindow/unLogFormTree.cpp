// TLogWindowWidget: the log window's view in Qt widgets, and the hub's factory of window documents.
#include "qt/logwindow/unLogFormTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include "qt/logwindow/unQtUiThread.h"
#include "qt/platform/first_frame.h"

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The menu's key in Qt: the platform's own keys where the command is a standard one.
QKeySequence KeysOf(const TMenuKey& key) {
    // A command without a key gets an empty sequence, and BuildMenu then sets no shortcut for it.
    if (key.Empty())
        return QKeySequence();
    if (key.Ctrl) {
        // Any other letter with Ctrl falls through to the code below, which builds the sequence
        // from the letter itself.
        switch (key.Key) {
            case 'C': return QKeySequence(QKeySequence::Copy);
            case 'A': return QKeySequence(QKeySequence::SelectAll);
            case 'F': return QKeySequence(QKeySequence::Find);
            default: break;
        }
    }
    int code = 0;
    // Letters and F1 to F24 are offsets from the first of their kind: 'P' is 'A' + 15 and gives
    // Key_A + 15, VkF1 + 2 gives Key_F3. Anything else has no shortcut.
    if (key.Key >= 'A' && key.Key <= 'Z')
        code = Qt::Key_A + (key.Key - 'A');
    else if (key.Key >= TMenuKey::VkF1 && key.Key < TMenuKey::VkF1 + 24)
        code = Qt::Key_F1 + (key.Key - TMenuKey::VkF1);
    else
        return QKeySequence();
    return QKeySequence(key.Ctrl ? QKeyCombination(Qt::ControlModifier, Qt::Key(code)) : QKeyCombination(Qt::Key(code)));
}

}  // namespace

TLogWindowWidget::TLogWindowWidget(QWidget* parent) : TfmShablonWidget(parent) {}

// Detaching here takes the model off the store before QWidget's destructor deletes it with the
// other children. The model's own destructor then has nothing left to undo.
TLogWindowWidget::~TLogWindowWidget() { Detach(); }

// Only the pointer is kept at this point, so every method that may be called before Build has to
// cope with a null FTree.
void TLogWindowWidget::Attach(TFormLog& controller) {
    controller_ = &controller;
    // The widgets inside cost milliseconds that a windowed start's first frame does not wait for.
    platform::AfterFirstFrame(this, [this] { Build(); });
}

void TLogWindowWidget::Build() {
    // Detach may have come before the postponed call, which leaves no controller to build for. A
    // second call finds the tree already made.
    if (FTree || !controller_)
        return;
    FCommandLine = new QLineEdit(this);
    FCommandLine->setFixedHeight(TFormLog::CommandLineHeight);
    // Key presses in the entry pass through eventFilter, which hands them to the controller.
    FCommandLine->installEventFilter(this);
    FCommandLine->hide();

    FTree = new QTreeView(this);
    FTree->setHeaderHidden(true);
    FTree->setIconSize(RunImages.Size());
    // Every line has one text row; the view then need not measure each one.
    FTree->setUniformRowHeights(true);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tree takes all the spare height. The command entry takes none while it is hidden.
    layout->addWidget(FTree, 1);
    layout->addWidget(FCommandLine);

    // The model reads the store as it is: lines that came before the widgets are in it.
    FModel = new TLogLineModel(controller_->Store(), this);
    // Drawn once; every line of a type shares its icon.
    for (int type = 0; type < LogTypeCount; ++type)
        FModel->SetTypeIcon(type, RunImages.Icon(TFormLog::EntryImageIndex[type]));
    // Before any view or filter hears of it: a current line about to go is let go first, or the
    // view would move it to the next oldest line on every turn of a storm and lay out all its
    // rows each time to keep it in sight.
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) { LetGoOfCurrentIn(parent, first, last); });
    // The connection above has to stay ahead of ShowThrough, which hooks the view and the filter
    // to the model: Qt calls slots in the order they were connected.
    FFilter = new TLogLineFilterProxy(FModel, controller_->Filter(), this);
    // The filter stands between only while it hides something: every row the view lays out
    // would cost a look-up through it.
    ShowThrough(controller_->Filter().Filtering());

    FMenu = new QMenu(this);
    BuildMenu(FMenu, LogWindowMenu());
    // These look-ups need BuildMenu to have filled actions_. A command that is not in the menu
    // would give a null action here and leave a null entry in the map.
    FCopyAction = actions_[{TLogCommand::Copy, 0}];
    FSelectAllAction = actions_[{TLogCommand::SelectAll, 0}];
    FFindAction = actions_[{TLogCommand::Find, 0}];
    FFindNextAction = actions_[{TLogCommand::FindNext, 0}];
    FPauseAction = actions_[{TLogCommand::Pause, 0}];
    FSaveAction = actions_[{TLogCommand::SaveAsText, 0}];
    FClearAction = actions_[{TLogCommand::Clear, 0}];
    for (int type = 0; type < LogTypeCount; ++type)
        FTypeActions[type] = actions_[{TLogCommand::ShowType, type}];
    for (int group = 0; group < LogGroupCount; ++group)
        FGroupActions[group] = actions_[{TLogCommand::ShowGroup, group}];

    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FMenu->popup(FTree->viewport()->mapToGlobal(at)); });
    // A Show that came before the widgets existed only set the flag; it is carried out now.
    if (showWanted_)
        show();
}

// Lets go from the outside in: the view drops its model, the filter its source, and the model the
// store. With controller_ null, menu commands and key presses that still arrive are ignored.
void TLogWindowWidget::Detach() {
    if (!controller_)
        return;
    // Nothing is built yet. Clearing the pointer is enough, because the postponed Build then
    // returns at once.
    if (!FTree) {
        controller_ = nullptr;
        return;
    }
    FTree->setModel(nullptr);
    FFilter->setSourceModel(nullptr);
    FModel->Detach();
    controller_ = nullptr;
}

// Calls itself for submenus, and all levels fill the same actions_ map. A command is therefore
// found by its id and index, however deep in the menu it sits.
void TLogWindowWidget::BuildMenu(QMenu* menu, const std::vector<TLogMenuItem>& items) {
    for (const TLogMenuItem& item : items) {
        switch (item.Kind) {
            case TLogMenuItem::Separator: menu->addSeparator(); continue;
            case TLogMenuItem::Submenu: BuildMenu(menu->addMenu(Q(item.Caption)), item.Items); continue;
            case TLogMenuItem::Command: break;
        }
        QAction* action = menu->addAction(Q(item.Caption));
        const QKeySequence keys = KeysOf(item.Key);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The keys work wherever the tree has the focus, with or without the menu.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            FTree->addAction(action);
        }
        if (item.Checkable) {
            action->setCheckable(true);
            action->setChecked(controller_->CommandChecked(item.Id, item.Index));
        }
        // Setting the check mark from code does not emit triggered, so SetCommandChecked can
        // update an action without sending the command back to the controller. The id and index
        // are copied, as the action outlives this loop.
        connect(action, &QAction::triggered, this, [this, id = item.Id, index = item.Index](bool checked) {
            if (controller_)
                controller_->Command(id, index, checked);
        });
        actions_[{item.Id, item.Index}] = action;
    }
}

// Goes by the model the tree has at the moment, so it holds on both sides of a switch in
// ShowThrough. Needs FTree to exist.
QModelIndex TLogWindowWidget::ToSource(const QModelIndex& index) const {
    return FTree->model() == FFilter ? FFilter->mapToSource(index) : index;
}

// A line the filter hides has no row in the proxy and comes back as an invalid index, which
// callers have to expect.
QModelIndex TLogWindowWidget::FromSource(const QModelIndex& index) const {
    return FTree->model() == FFilter ? FFilter->mapFromSource(index) : index;
}

void TLogWindowWidget::LetGoOfCurrentIn(const QModelIndex& parent, int first, int last) {
    QModelIndex top = ToSource(FTree->currentIndex());
    if (!top.isValid())
        return;
    // A child line goes together with its top line, so the top line's row decides. If rows 900 to
    // 999 go and the current line is a child of row 950, the climb ends at 950 and the current
    // index is cleared.
    while (top.parent().isValid())
        top = top.parent();
    if (top.parent() == parent && top.row() >= first && top.row() <= last)
        FTree->selectionModel()->clearCurrentIndex();
}

// Gives the full size of the primary screen. Without a screen it returns false and leaves both
// values as they were.
bool TLogWindowWidget::ScreenSize(int32_t& width, int32_t& height) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    width = screen->size().width();
    height = screen->size().height();
    return true;
}

void TLogWindowWidget::ScrollToTop() {
    // A tree already at the top is left alone.
    if (FTree && FTree->verticalScrollBar()->value() != 0)
        FTree->scrollToTop();
}

const TLogLine* TLogWindowWidget::TopLine() const {
    // The point is in the viewport's coordinates, so this is the topmost line in sight. An empty
    // tree gives an invalid index there, and Node turns that into null.
    return FTree ? FModel->Node(ToSource(FTree->indexAt(QPoint(0, 0)))) : nullptr;
}

void TLogWindowWidget::ScrollToLine(const TLogLine& line, TScrollHint hint) {
    if (!FTree)
        return;
    const QModelIndex index = FromSource(FModel->IndexOf(&line));
    // The index is invalid when the filter hides the line, and the tree then stays where it is.
    // Any hint but PositionAtTop scrolls just far enough to bring the line into sight.
    if (index.isValid())
        FTree->scrollTo(index, hint == PositionAtTop ? QAbstractItemView::PositionAtTop
                                                     : QAbstractItemView::EnsureVisible);
}

const TLogLine* TLogWindowWidget::CurrentLine() const {
    return FTree ? FModel->Node(ToSource(FTree->currentIndex())) : nullptr;
}

void TLogWindowWidget::SetCurrentLine(const TLogLine& line) {
    if (!FTree)
        return;
    // This selects the line as well. For a line the filter hides the index is invalid, which
    // leaves the tree without a current line.
    FTree->setCurrentIndex(FromSource(FModel->IndexOf(&line)));
}

bool TLogWindowWidget::Expanded(const TLogLine& line) const {
    if (!FTree)
        return false;
    const QModelIndex index = FromSource(FModel->IndexOf(&line));
    return index.isValid() && FTree->isExpanded(index);
}

// The lines come in the order of Qt's selection, which need not be the order in the tree.
std::vector<const TLogLine*> TLogWindowWidget::SelectedLines() const {
    std::vector<const TLogLine*> lines;
    if (!FTree)
        return lines;
    for (const QModelIndex& index : FTree->selectionModel()->selectedRows())
        if (const TLogLine* node = FModel->Node(ToSource(index)))
            lines.push_back(node);
    return lines;
}

void TLogWindowWidget::SelectAll() {
    if (FTree)
        FTree->selectAll();
}

void TLogWindowWidget::ShowThrough(bool filtering) {
    // The order differs by direction so that the view never watches the filter change: the filter
    // gets its source before the view takes it, and loses it only after the view has moved to the
    // model.
    if (filtering) {
        FFilter->setSourceModel(FModel);
        FTree->setModel(FFilter);
    } else {
        FTree->setModel(FModel);
        // Unhooked, it no longer follows every batch.
        FFilter->setSourceModel(nullptr);
    }
}

// Returns true only when the tree was given another model. That resets its selection and expanded
// lines; the current line alone is put back here.
bool TLogWindowWidget::FilterChanged(bool filtering) {
    // Widgets still to be made take the filter as it then is.
    if (!FTree)
        return false;
    // The tree already has the right model, so at most the accepted lines have changed. With
    // filtering off before and after, Refilter finds no source and does nothing.
    if (filtering == (FTree->model() == FFilter)) {
        FFilter->Refilter();
        return false;
    }
    // Kept as an index of the model below, because one of the view's own would be lost with the
    // proxy's rows. Being persistent, it also follows its line if rows move.
    const QPersistentModelIndex current = ToSource(FTree->currentIndex());
    // Must be fetched before the switch: setModel replaces the selection model without deleting
    // the old one.
    QItemSelectionModel* old = FTree->selectionModel();
    ShowThrough(filtering);
    // The view made a selection model of its own for the new model; the old one is no use.
    old->deleteLater();
    if (current.isValid())
        FTree->setCurrentIndex(FromSource(current));
    return true;
}

void TLogWindowWidget::SetCommandChecked(TLogCommand command, int index, bool checked) {
    // Looked up with find, so a command without an action is ignored and adds no entry to the map.
    auto it = actions_.find({command, index});
    if (it != actions_.end() && it->second->isChecked() != checked)
        it->second->setChecked(checked);
}

void TLogWindowWidget::SetClipboardText(const std::u16string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

std::u16string TLogWindowWidget::DocumentsFolder() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may name a folder that was never created; the home folder stands in for it
    // then.
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents.toStdU16String();
    return QDir::homePath().toStdU16String();
}

std::u16string TLogWindowWidget::AskSaveFileName(const TSaveFileRequest& request) {
    QStringList filters;
    for (const TSaveFileRequest::TFilter& filter : request.Filters) {
        QStringList patterns;
        for (const std::u16string& pattern : filter.Patterns)
            patterns << Q(pattern);
        // Builds Qt's filter syntax: a name "Logs" with the patterns "*.txt" and "*.log" becomes
        // "Logs (*.txt *.log)". The filters are then joined with ";;".
        filters << Q(filter.Name) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    QFileDialog dialog(this, Q(request.Caption), Q(request.Folder), filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Q(request.DefaultSuffix));
    // Cancelling gives an empty name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdU16String();
}

std::optional<std::u16string> TLogWindowWidget::AskText(const std::u16string& caption, const std::u16string& label,
                                                        const std::u16string& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, Q(caption), Q(label), QLineEdit::Normal, Q(initial), &ok);
    // Cancelling gives no value at all, which keeps it apart from an empty text that was
    // confirmed.
    if (!ok)
        return std::nullopt;
    return text.toStdU16String();
}

std::u16string TLogWindowWidget::CommandText() const {
    return FCommandLine ? FCommandLine->text().toStdU16String() : std::u16string();
}

// Position includes the window frame and size leaves it out, the same mix that SetBounds takes.
TBounds TLogWindowWidget::Bounds() const { return {x(), y(), width(), height()}; }

void TLogWindowWidget::SetBounds(const TBounds& bounds) {
    move(bounds.Left, bounds.Top);
    resize(bounds.Width, bounds.Height);
}

TWindowState TLogWindowWidget::State() const {
    // Tested first, because Qt can hold the minimized and maximized flags together.
    if (windowState() & Qt::WindowMinimized)
        return wsMinimized;
    return windowState() & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TLogWindowWidget::SetState(TWindowState state) {
    setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                   : state == wsMaximized ? Qt::WindowMaximized
                                          : Qt::WindowNoState);
}

std::u16string TLogWindowWidget::Caption() const { return windowTitle().toStdU16String(); }

void TLogWindowWidget::SetCaption(const std::u16string& caption) { setWindowTitle(Q(caption)); }

// Until the widgets are made the window is not on screen, so the answer is what Show or Hide last
// asked for.
bool TLogWindowWidget::Visible() const { return FTree ? isVisible() : showWanted_; }

void TLogWindowWidget::Show() {
    showWanted_ = true;
    if (FTree)
        show();
}

void TLogWindowWidget::Hide() {
    // Also withdraws a Show that Build has yet to carry out.
    showWanted_ = false;
    hide();
}

bool TLogWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCommandLine && event->type() == QEvent::KeyPress && controller_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both the main and the keypad Enter reach the controller as LogKeyEnter; other keys keep
        // Qt's codes.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        controller_->CommandKeyDown(enter ? LogKeyEnter : key->key(), key->modifiers() & Qt::ControlModifier);
    }
    // The base class does not swallow the event, so the entry still handles the key after the
    // controller has seen it.
    return TfmShablonWidget::eventFilter(watched, event);
}

// --- the factory ----------------------------------------------------------------------------

TLogWindowParts MakeLogWindowParts() {
    TLogWindowParts parts;
    parts.View = std::make_unique<TLogWindowWidget>();
    parts.Thread = std::make_shared<TQtUiThread>();
    parts.Timer = std::make_unique<TQtFrameTimer>();
    return parts;
}

// Throws std::bad_cast when the window's view is not a TLogWindowWidget.
TLogWindowWidget& LogWindowWidget(const TFormLog& window) { return dynamic_cast<TLogWindowWidget&>(window.View()); }

void InstallLogWindowFactory() {
    // The checks sit inside the factory, so they are made when a window is asked for and not when
    // the factory is installed.
    InstallLogWindowFactory([]() -> TLogWindowParts {
        // Widgets need a QApplication and its thread; without them the hub goes on windowless.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return {};
        return MakeLogWindowParts();
    });
}
