// TFormLog, the log window, TLogLineQueue, its thread-safe entry, and TLogForm, its document.
#include "qt/logwindow/unLogFormTree.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"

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

TLogWindowLine StampedLine(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    return TLogWindowLine{type, id, parentID, TFormLog::TimeText(platform::NowLocal()) + u" " + text};
}

}  // namespace

// --- TLogLineQueue -------------------------------------------------------------------------

TLogLineQueue::TLogLineQueue(TFormLog* window) : window_(window), guiThread_(window->thread()) {}

TLogLineQueue::~TLogLineQueue() = default;

int32_t TLogLineQueue::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                 const TArgs& args) {
    Post(StampedLine(type, 0, 0, TFormLog::MessageText(group, type, format, args)));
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
    return pending_.size();
}

void TLogLineQueue::Post(TLogWindowLine line) {
    if (QThread::currentThread() == guiThread_) {
        Drain(&line);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!window_)
        return;
    const bool first = pending_.empty();
    pending_.push_back(std::move(line));
    // Posting under the lock: the window's destructor takes the same lock before the window
    // stops accepting events, so the target is alive here.
    if (first) {
        QMetaObject::invokeMethod(
            window_.data(), [self = shared_from_this()] { self->Drain(); }, Qt::QueuedConnection);
    }
}

void TLogLineQueue::Drain(TLogWindowLine* extra) {
    std::vector<TLogWindowLine> batch;
    TFormLog* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
        window = window_.data();
    }
    // Only the GUI thread destroys the window, and this is the GUI thread.
    if (!window)
        return;
    if (extra)
        batch.push_back(std::move(*extra));
    window->InsertLines(batch);
}

void TLogLineQueue::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

void TLogLineQueue::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    window_.clear();
    pending_.clear();
}

// --- TFormLog ------------------------------------------------------------------------------

TFormLog::TFormLog(QWidget* parent) : TfmShablon(parent) {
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

    FTree = new QTreeWidget(this);
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setIconSize(RunImages.Size());
    // Every line has one text row; the view then need not measure each one.
    FTree->setUniformRowHeights(true);
    FTree->setContextMenuPolicy(Qt::NoContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTree, 1);
    layout->addWidget(FCommandLine);

    queue_.reset(new TLogLineQueue(this));
}

TFormLog::~TFormLog() {
    // From here on, lines from other threads are dropped instead of posted to a dying window.
    queue_->Detach();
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

QTreeWidgetItem* TFormLog::AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    TLogWindowLine line = StampedLine(type, id, parentID, text);
    // Lines other threads logged earlier go in first.
    queue_->Drain(&line);
    return FEntries.empty() ? nullptr : FEntries.back().Node;
}

int32_t TFormLog::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    return queue_->AddToLogW(group, type, format, args);
}

void TFormLog::RemoveAll() {
    FTree->clear();
    FEntries.clear();
}

void TFormLog::NClearClick() {
    queue_->Discard();
    RemoveAll();
}

void TFormLog::InsertLines(std::vector<TLogWindowLine>& lines) {
    if (lines.empty())
        return;
    // Inserting one by one would empty the window whenever it holds more than MaxEntries; only
    // the lines after the last such emptying would survive it, so start there.
    std::size_t start = 0;
    std::size_t count = FEntries.size();
    bool empties = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (count > MaxEntries) {
            count = 0;
            start = i;
            empties = true;
        }
        ++count;
    }

    const bool batch = empties || lines.size() - start > 1;
    if (batch)
        FTree->setUpdatesEnabled(false);
    if (empties)
        RemoveAll();

    // New top-level lines go in front of each other and of what is there: collected here and
    // inserted in one go, newest first. A child may still find its parent among them.
    QList<QTreeWidgetItem*> topLevel;
    for (std::size_t i = start; i < lines.size(); ++i) {
        TLogWindowLine& line = lines[i];
        FEntries.push_back(TLogEntry{line.ID, nullptr});
        auto* node = new QTreeWidgetItem(QStringList(QString::fromStdU16String(line.Text)));
        const int image = ImageIndex(line.Type);
        if (image >= 0)
            node->setIcon(0, RunImages.Icon(image));

        QTreeWidgetItem* parent = nullptr;
        if (line.ParentID != 0) {
            // The first entry with that ID decides, even the new one, whose node is still unset.
            auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                   [&](const TLogEntry& e) { return e.ID == line.ParentID; });
            if (it != FEntries.end())
                parent = it->Node;
        }
        if (parent)
            parent->insertChild(0, node);
        else
            topLevel.append(node);
        FEntries.back().Node = node;
    }
    std::reverse(topLevel.begin(), topLevel.end());
    FTree->insertTopLevelItems(0, topLevel);

    if (batch)
        FTree->setUpdatesEnabled(true);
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
