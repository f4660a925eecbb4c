// TFormLog, the log window, TLogLineQueue, its thread-safe entry, and TLogForm, its document.
#include "qt/logwindow/unLogFormTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

void AppendDigits(std::u16string& out, int value, int digits) {
    std::u16string part;
    for (int i = 0; i < digits; ++i, value /= 10)
        part.insert(part.begin(), static_cast<char16_t>(u'0' + value % 10));
    out += part;
}

// "nn:ss:zzz " and the text; the message begins `messageOffset` characters into the text.
TLogWindowLine StampedLine(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text,
                           int group = -1, std::size_t messageOffset = 0) {
    TLogWindowLine line;
    line.Type = type;
    line.ID = id;
    line.ParentID = parentID;
    line.Time = platform::NowLocal();
    line.Group = group;
    std::u16string stamped = TFormLog::TimeText(line.Time);
    stamped += u' ';
    line.MessageStart = static_cast<int>(stamped.size() + std::min(messageOffset, text.size()));
    stamped += text;
    line.Text = QString::fromStdU16String(stamped);
    return line;
}

std::size_t MessageOffset(const std::u16string& text) {
    // After "[T] code: ", which holds no ": " of its own.
    const std::size_t colon = text.find(u": ");
    return colon == std::u16string::npos ? 0 : colon + 2;
}

}  // namespace

// --- TLogBacklog ----------------------------------------------------------------------------

void TLogBacklog::Add(std::vector<TLogWindowLine>&& lines, std::size_t nested) {
    if (lines.empty())
        return;
    size_ += lines.size();
    nested_ += nested;
    lists_.push_back(std::move(lines));
}

void TLogBacklog::PopEmptyFront() {
    while (!lists_.empty() && front_ == lists_.front().size()) {
        lists_.pop_front();
        front_ = 0;
    }
}

std::size_t TLogBacklog::Take(std::vector<TLogWindowLine>& out, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count && !lists_.empty()) {
        std::vector<TLogWindowLine>& list = lists_.front();
        const std::size_t n = std::min(count - taken, list.size() - front_);
        for (std::size_t i = 0; i < n; ++i) {
            if (list[front_ + i].ParentID != 0)
                --nested_;
            out.push_back(std::move(list[front_ + i]));
        }
        front_ += n;
        taken += n;
        PopEmptyFront();
    }
    size_ -= taken;
    return taken;
}

std::size_t TLogBacklog::Drop(std::size_t count) {
    std::size_t dropped = 0;
    while (dropped < count && !lists_.empty()) {
        std::vector<TLogWindowLine>& list = lists_.front();
        const std::size_t n = std::min(count - dropped, list.size() - front_);
        // Freed here, a chunk at a time, not all at once when their list goes.
        for (std::size_t i = 0; i < n; ++i) {
            if (list[front_ + i].ParentID != 0)
                --nested_;
            list[front_ + i].Text = QString();
        }
        front_ += n;
        dropped += n;
        PopEmptyFront();
    }
    size_ -= dropped;
    return dropped;
}

void TLogBacklog::Clear() {
    lists_.clear();
    front_ = size_ = nested_ = 0;
}

// --- TLogLineQueue -------------------------------------------------------------------------

TLogLineQueue::TLogLineQueue(TFormLog* window) : window_(window), guiThread_(window->thread()) {}

TLogLineQueue::~TLogLineQueue() = default;

int32_t TLogLineQueue::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                 const TArgs& args) {
    const std::u16string text = TFormLog::MessageText(group, type, format, args);
    Post(StampedLine(type, 0, 0, text, group, MessageOffset(text)));
    return 1;
}

void TLogLineQueue::AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    Post(StampedLine(type, id, parentID, text));
}

bool TLogLineQueue::HasWindow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !window_.isNull();
}

std::size_t TLogLineQueue::PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size() + backlogSize_.load(std::memory_order_relaxed);
}

void TLogLineQueue::PostDrainLocked() {
    if (drainPosted_ || !window_)
        return;
    drainPosted_ = true;
    // Posting under the lock: the window's destructor takes the same lock before the window
    // stops accepting events, so the target is alive here. A queued call goes behind the input
    // and paint events already waiting, so each turn of lines leaves the loop to them first.
    QMetaObject::invokeMethod(
        window_.data(), [self = shared_from_this()] { self->DrainTurn(); }, Qt::QueuedConnection);
}

void TLogLineQueue::Post(TLogWindowLine line) {
    const bool onGuiThread = QThread::currentThread() == guiThread_;
    TFormLog* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!window_)
            return;
        if (!onGuiThread || !pending_.empty() || backlogSize_.load(std::memory_order_relaxed) != 0) {
            if (line.ParentID != 0)
                ++pendingNested_;
            pending_.push_back(std::move(line));
            PostDrainLocked();
            return;
        }
        window = window_.data();
    }
    // The GUI thread with nothing waiting: at once. Only the GUI thread destroys the window.
    std::vector<TLogWindowLine> one;
    one.push_back(std::move(line));
    window->InsertLines(one);
}

bool TLogLineQueue::TakePending(TFormLog*& window) {
    std::vector<TLogWindowLine> fresh;
    std::size_t nested = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drainPosted_ = false;
        window = window_.data();
        if (!window)
            return false;
        fresh.swap(pending_);
        std::swap(nested, pendingNested_);
        backlog_.Add(std::move(fresh), nested);
        backlogSize_.store(backlog_.Size(), std::memory_order_relaxed);
    }
    return true;
}

void TLogLineQueue::DrainTurn() {
    TFormLog* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window = window_.data();
    }
    // Caught up, the window takes lines once a frame; the drain stays posted meanwhile, so
    // nobody posts another.
    if (!window || (backlog_.Empty() && window->WaitForFrame()))
        return;
    if (!TakePending(window))
        return;
    window->DrainTurn(backlog_);
    std::lock_guard<std::mutex> lock(mutex_);
    backlogSize_.store(backlog_.Size(), std::memory_order_relaxed);
    if (!backlog_.Empty())
        PostDrainLocked();
}

void TLogLineQueue::DrainAll() {
    TFormLog* window = nullptr;
    if (!TakePending(window))
        return;
    window->DrainAll(backlog_);
    backlogSize_.store(0, std::memory_order_relaxed);
}

void TLogLineQueue::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    pendingNested_ = 0;
    backlog_.Clear();
    backlogSize_.store(0, std::memory_order_relaxed);
}

void TLogLineQueue::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    window_.clear();
    pending_.clear();
    pendingNested_ = 0;
    backlog_.Clear();
    backlogSize_.store(0, std::memory_order_relaxed);
}

// --- TFormLog ------------------------------------------------------------------------------

TFormLog::TFormLog(QWidget* parent)
    : TfmShablon(parent), FModel(new TLogLineModel(this)), FEntries(FModel->Entries()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        // A strip across the whole screen, 30 pixels above its bottom edge.
        move(0, size.height() - 200);
        resize(size.width(), 170);
    }
    setWindowTitle(QStringLiteral("Сообщения программы"));

    FCommandLine = new QLineEdit(this);
    FCommandLine->setFixedHeight(17);
    FCommandLine->installEventFilter(this);
    FCommandLine->hide();

    FModel->SetCapacity(MaxLines);
    // Drawn once; every line of a type shares its icon.
    for (int type = 0; type < LogTypeCount; ++type)
        FModel->SetTypeIcon(type, RunImages.Icon(EntryImageIndex[type]));
    // Before any view or filter hears of it: a current line about to go is let go first, or the
    // view would move it to the next oldest line on every turn of a storm and lay out all its
    // rows each time to keep it in sight.
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) { LetGoOfCurrentIn(parent, first, last); });
    FFilter = new TLogLineFilter(FModel, this);

    FTree = new QTreeView(this);
    FTree->setHeaderHidden(true);
    FTree->setIconSize(RunImages.Size());
    // Every line has one text row; the view then need not measure each one.
    FTree->setUniformRowHeights(true);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter stands between only while it hides something: every row the view lays out
    // would cost a look-up through it.
    FTree->setModel(FModel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTree, 1);
    layout->addWidget(FCommandLine);

    BuildMenu();
    clock_ = [] { return std::chrono::steady_clock::now(); };
    queue_.reset(new TLogLineQueue(this));
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] { queue_->DrainTurn(); });
}

TFormLog::~TFormLog() {
    // From here on, lines from other threads are dropped instead of posted to a dying window.
    queue_->Detach();
}

void TFormLog::BuildMenu() {
    FMenu = new QMenu(this);
    auto add = [this](const QString& text, const QKeySequence& keys, auto handler) {
        QAction* action = FMenu->addAction(text);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The keys work wherever the tree has the focus, with or without the menu.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            FTree->addAction(action);
        }
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    FCopyAction = add(QStringLiteral("Копировать"), QKeySequence::Copy, [this] { CopySelection(); });
    FSelectAllAction = add(QStringLiteral("Выделить все"), QKeySequence::SelectAll, [this] { FTree->selectAll(); });
    FMenu->addSeparator();
    FFindAction = add(QStringLiteral("Найти..."), QKeySequence::Find, [this] { FindClick(); });
    FFindNextAction = add(QStringLiteral("Найти далее"), QKeySequence(Qt::Key_F3), [this] { FindNext(); });
    FMenu->addSeparator();
    FPauseAction = add(QStringLiteral("Не прокручивать к новым"), QKeySequence(), [this] {
        SetPaused(FPauseAction->isChecked());
    });
    FPauseAction->setCheckable(true);

    QMenu* types = FMenu->addMenu(QStringLiteral("Типы"));
    for (int type = 0; type < LogTypeCount; ++type) {
        QAction* action = types->addAction(QStringLiteral("[%1] %2").arg(QLatin1String(LogTypeCodes[type]),
                                                                         QString::fromUtf16(LogTypeNames[type])));
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this,
                [this, type](bool shown) {
                    FFilter->SetTypeShown(type, shown);
                    ShowFiltered(FFilter->Filtering());
                });
        FTypeActions[type] = action;
    }
    QMenu* groups = FMenu->addMenu(QStringLiteral("Группы"));
    for (int group = 0; group < LogGroupCount; ++group) {
        QAction* action = groups->addAction(QStringLiteral("%1 %2").arg(QLatin1String(LogGroupCodes[group]),
                                                                       QString::fromUtf16(LogGroupNames[group])));
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this,
                [this, group](bool shown) {
                    FFilter->SetGroupShown(group, shown);
                    ShowFiltered(FFilter->Filtering());
                });
        FGroupActions[group] = action;
    }
    FMenu->addSeparator();
    FSaveAction = add(QStringLiteral("Сохранить как текст..."), QKeySequence(), [this] { SaveAsTextClick(); });
    FClearAction = add(QStringLiteral("Очистить"), QKeySequence(), [this] { NClearClick(); });

    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FMenu->popup(FTree->viewport()->mapToGlobal(at)); });
}

int TFormLog::ImageIndex(TLogTypeMessage type) {
    return type < LogTypeCount ? EntryImageIndex[type] : -1;
}

std::u16string TFormLog::TimeText(const platform::LocalDateTime& time) {
    std::u16string out;
    AppendDigits(out, time.minute, 2);
    out += u':';
    AppendDigits(out, time.second, 2);
    out += u':';
    AppendDigits(out, time.millisecond, 3);
    return out;
}

std::u16string TFormLog::MessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                     const TArgs& args) {
    const char* letter = TypeCode(type);
    const char* code = GroupCode(group);
    std::u16string line = u"[" + (letter ? Ascii(letter) : u"?") + u"] " + (code ? Ascii(code) : u"?") + u": ";
    std::string text;
    if (FormatLogText(platform::ToAnsi(format), args, text))
        line += platform::FromAnsi(text);
    else
        line += format;
    return line;
}

TLogLine* TFormLog::AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    std::vector<TLogWindowLine> one;
    one.push_back(StampedLine(type, id, parentID, text));
    // Lines other threads logged earlier go in first.
    queue_->DrainAll();
    return InsertLines(one);
}

int32_t TFormLog::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    return queue_->AddToLogW(group, type, format, args);
}

void TFormLog::NClearClick() {
    queue_->Discard();
    FModel->Clear();
}

void TFormLog::SetDrainBudget(std::chrono::nanoseconds budget, TClock clock) {
    budget_ = budget;
    clock_ = clock ? std::move(clock) : TClock([] { return std::chrono::steady_clock::now(); });
    nextTurn_ = std::chrono::steady_clock::time_point::min();
    linesPerTurn_ = SIZE_MAX;
}

bool TFormLog::WaitForFrame() {
    // Every turn that adds rows makes the view lay out all of them again; a frame's worth of
    // lines at a time keeps that to once a frame however fast lines come.
    const auto now = clock_();
    if (now < nextTurn_) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextTurn_ - now);
        frameTimer_->start(static_cast<int>(wait.count()));
        return true;
    }
    nextTurn_ = now + DrainInterval;
    return false;
}

std::size_t TFormLog::TakeChunk(TLogBacklog& backlog, std::vector<TLogWindowLine>& batch) {
    // Without nested lines waiting, a line with a window's worth of newer lines behind it would
    // be pushed out before it was ever painted: dropped unseen.
    const std::size_t capacity = FModel->Capacity();
    if (backlog.Nested() == 0 && backlog.Size() > capacity)
        return backlog.Drop(std::min(DropChunk, backlog.Size() - capacity));
    return backlog.Take(batch, DrainChunk);
}

void TFormLog::DrainTurn(TLogBacklog& backlog) {
    if (OnDrainTurn)
        OnDrainTurn(true);
    const auto start = clock_();
    const auto deadline = start + budget_;
    std::vector<TLogWindowLine> batch;
    std::size_t taken = 0;
    // Taking lines costs little; putting them in costs most. So the clock stops the taking, and
    // what past turns cost a line stops it before the putting in would overrun the budget.
    while (!backlog.Empty() && batch.size() < linesPerTurn_) {
        taken += TakeChunk(backlog, batch);
        if (clock_() >= deadline)
            break;
    }
    lastDrainLines_ = taken;
    InsertLines(batch);
    const auto spent = clock_() - start;
    if (batch.size() >= DrainChunk && spent.count() > 0) {
        const double afforded = double(batch.size()) * double(budget_.count()) / double(spent.count());
        // Halfway to the new figure, so that one turn the machine slowed does not halve the next.
        const std::size_t previous = linesPerTurn_ == SIZE_MAX ? std::size_t(afforded) : linesPerTurn_;
        linesPerTurn_ = std::max<std::size_t>(DrainChunk, (previous + std::size_t(afforded)) / 2);
    }
    if (OnDrainTurn)
        OnDrainTurn(false);
}

void TFormLog::DrainAll(TLogBacklog& backlog) {
    std::vector<TLogWindowLine> batch;
    std::size_t taken = 0;
    while (!backlog.Empty())
        taken += TakeChunk(backlog, batch);
    lastDrainLines_ = taken;
    InsertLines(batch);
}

TLogLine* TFormLog::InsertLines(std::vector<TLogWindowLine>& lines) {
    if (lines.empty())
        return nullptr;
    // While paused the first row shown stays the first row shown, however many lines come in
    // above it.
    QPersistentModelIndex anchor;
    if (paused_)
        anchor = ToSource(FTree->indexAt(QPoint(0, 0)));
    TLogLine* last = FModel->Append(lines);
    if (paused_) {
        if (anchor.isValid())
            FTree->scrollTo(FromSource(anchor), QAbstractItemView::PositionAtTop);
    } else if (FTree->verticalScrollBar()->value() != 0) {
        FTree->scrollToTop();
    }
    return last;
}

void TFormLog::SetPaused(bool paused) {
    paused_ = paused;
    if (FPauseAction->isChecked() != paused)
        FPauseAction->setChecked(paused);
    if (!paused)
        FTree->scrollToTop();
}

QModelIndex TFormLog::ToSource(const QModelIndex& index) const {
    return FTree->model() == FFilter ? FFilter->mapToSource(index) : index;
}

QModelIndex TFormLog::FromSource(const QModelIndex& index) const {
    return FTree->model() == FFilter ? FFilter->mapFromSource(index) : index;
}

void TFormLog::ShowFiltered(bool filtered) {
    if (filtered == (FTree->model() == FFilter))
        return;
    const QPersistentModelIndex current = ToSource(FTree->currentIndex());
    QItemSelectionModel* old = FTree->selectionModel();
    if (filtered) {
        FFilter->setSourceModel(FModel);
        FTree->setModel(FFilter);
    } else {
        FTree->setModel(FModel);
        // Unhooked, it no longer follows every batch.
        FFilter->setSourceModel(nullptr);
    }
    // The view made a selection model of its own for the new model; the old one is no use.
    old->deleteLater();
    if (current.isValid())
        FTree->setCurrentIndex(FromSource(current));
    if (!paused_)
        FTree->scrollToTop();
}

void TFormLog::LetGoOfCurrentIn(const QModelIndex& parent, int first, int last) {
    QModelIndex top = ToSource(FTree->currentIndex());
    if (!top.isValid())
        return;
    while (top.parent().isValid())
        top = top.parent();
    if (top.parent() == parent && top.row() >= first && top.row() <= last)
        FTree->selectionModel()->clearCurrentIndex();
}

void TFormLog::SetTypeShown(TLogTypeMessage type, bool shown) {
    if (type < LogTypeCount)
        FTypeActions[type]->setChecked(shown);
}

void TFormLog::SetGroupShown(TLogGroupMessage group, bool shown) {
    if (group < LogGroupCount)
        FGroupActions[group]->setChecked(shown);
}

bool TFormLog::Shown(const TLogLine* node) const {
    for (; node; node = node->Parent)
        if (!FFilter->TypeShown(node->Type) || !FFilter->GroupShown(node->Group))
            return false;
    return true;
}

QString TFormLog::SelectedFileText() const {
    std::unordered_set<const TLogLine*> selected;
    for (const QModelIndex& index : FTree->selectionModel()->selectedRows())
        if (const TLogLine* node = FModel->Node(ToSource(index)))
            selected.insert(node);
    QString text;
    for (const TLogEntry& entry : FEntries) {
        if (selected.count(entry.Node)) {
            text += QString::fromStdU16String(platform::FromAnsi(entry.Node->FileLineText()));
            text += u'\n';
        }
    }
    return text;
}

void TFormLog::CopySelection() {
    const QString text = SelectedFileText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

bool TFormLog::SaveAsText(const QString& fileName) {
    std::string contents;
    for (const TLogEntry& entry : FEntries) {
        if (!Shown(entry.Node))
            continue;
        contents += entry.Node->FileLineText();
        contents += "\r\n";
    }
    if (platform::ReplaceFileContents(QFile::encodeName(fileName).toStdString(), contents))
        return true;
    platform::ShowInfoMessage(windowTitle().toStdU16String(),
                              u"Не удалось сохранить сообщения в файл \"" + fileName.toStdU16String() + u"\".");
    return false;
}

void TFormLog::SaveAsTextClick() {
    const QString name = SaveFileNameHook ? SaveFileNameHook()
                                          : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить сообщения"),
                                                                         QString(),
                                                                         QStringLiteral("Текст (*.txt *.log);;Все файлы (*)"));
    if (!name.isEmpty())
        SaveAsText(name);
}

namespace {
// The row below `index` as the view shows them: its first child when expanded, else the next
// row at its level or further up; the first row after the last.
QModelIndex NextShown(const QTreeView& tree, const QAbstractItemModel& model, const QModelIndex& index) {
    if (!index.isValid())
        return model.index(0, 0);
    if (tree.isExpanded(index) && model.rowCount(index) > 0)
        return model.index(0, 0, index);
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        const QModelIndex parent = at.parent();
        if (at.row() + 1 < model.rowCount(parent))
            return model.index(at.row() + 1, 0, parent);
    }
    return model.index(0, 0);
}
}  // namespace

bool TFormLog::Find(const QString& text) {
    findText_ = text;
    return FindNext();
}

bool TFormLog::FindNext() {
    if (findText_.isEmpty())
        return false;
    const QAbstractItemModel& model = *FTree->model();
    QModelIndex at = FTree->currentIndex();
    // Each row once at most, round to the row it began at.
    for (std::size_t left = FEntries.size() + 1; left > 0; --left) {
        at = NextShown(*FTree, model, at);
        if (!at.isValid())
            return false;
        if (model.data(at).toString().contains(findText_, Qt::CaseInsensitive)) {
            FTree->setCurrentIndex(at);
            FTree->scrollTo(at);
            return true;
        }
    }
    return false;
}

void TFormLog::FindClick() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Найти"), QStringLiteral("Текст:"),
                                               QLineEdit::Normal, findText_, &ok);
    if (ok)
        Find(text);
}

void TFormLog::CommandKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    if (modifiers & Qt::ControlModifier)
        return;
    const QString entered = FCommandLine->text();
    if (entered.isEmpty())
        return;
    const std::u16string command = entered.toStdU16String();
    AddToLogW(lgNone, ltInformation, u"Команда \"%s\"", LogArgs(command));
    if (OnCommand) {
        try {
            OnCommand(command);
        } catch (...) {
            // What the command's receiver does wrong stays with it.
        }
    }
}

bool TFormLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCommandLine && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        CommandKeyDown(key->key(), key->modifiers());
    }
    return TfmShablon::eventFilter(watched, event);
}

// --- TLogForm ------------------------------------------------------------------------------

void TLogForm::WindowDeleter::operator()(TFormLog* window) const {
    // A widget dies on its own thread; from anywhere else its event loop is asked to do it.
    if (QThread::currentThread() == window->thread())
        delete window;
    else
        window->deleteLater();
}

TLogForm::TLogForm()
    : TLogDocumentA(lWindow, std::u16string(), nullptr), FWindow(new TFormLog()), queue_(FWindow->LineQueue()) {}

TLogForm::~TLogForm() = default;

void TLogForm::Dispose() {
    std::unique_ptr<TFormLog, WindowDeleter> window = std::move(FWindow);
    try {
        window.reset();
    } catch (...) {
        // The window is gone for this document whatever its destruction did.
    }
    TLogDocumentA::Dispose();
}

int32_t TLogForm::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    return queue_->AddToLogW(group, type, format, args);
}

namespace {
// Runs `action` on the window's thread: at once when that is this thread, else posted (and
// dropped should the window die first).
template <class Action>
void OnWindowThread(TFormLog* window, Action action) {
    if (!window)
        return;
    if (QThread::currentThread() == window->thread())
        action(window);
    else
        QMetaObject::invokeMethod(window, [window, action] { action(window); }, Qt::QueuedConnection);
}
}  // namespace

bool TLogForm::Close() {
    const bool result = TLogDocumentA::Close();
    OnWindowThread(FWindow.get(), [](TFormLog* window) { window->hide(); });
    return result;
}

TLogNode* TLogForm::NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t /*id*/) {
    auto node = std::make_unique<TLogNode>(this, parentID, std::string(), 0);
    // Kept wide as given; the 8-bit round trip of the constructor could lose characters.
    node->FText = text;
    TLogNode* result = node.get();
    const int32_t nodeID = AppendNumbered(std::move(node), true);
    // Outside the nodes' lock: on the GUI thread this inserts the line at once, and no other thread
    // should wait for that.
    queue_->AddEntry(type, nodeID, parentID, text);
    return result;
}

void TLogForm::Show() {
    OnWindowThread(FWindow.get(), [](TFormLog* window) { window->show(); });
}

void InstallLogWindowFactory() {
    SetLogWindowFactory([]() -> std::unique_ptr<TLogDocument> {
        // Widgets need a QApplication and its thread; without them the hub goes on windowless.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        return std::make_unique<TLogForm>();
    });
}
