// TFormLog: the log window's logic over its view.
#include "ui/logwindow/unFormLog.h"

#include <algorithm>
#include <unordered_set>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "ui/logwindow/unLogLineText.h"

// Runs the log window's logic over a view, the UI thread and a frame timer. Lines given to
// AddToLogW go into the queue, which hands its backlog back through DrainTurn or DrainAll; the
// drain makes a batch of it, and InsertLines appends that to the store and settles the scroll
// position. AddEntry empties the queue first, so its line stays in order. The store holds hidden
// lines too; the filter decides which ones count for scrolling, finding and saving.
const std::u16string TFormLog::Caption = u"Сообщения программы";

TFormLog::TFormLog(std::unique_ptr<TLogWindowView> view, std::shared_ptr<TUiThread> thread,
                   std::unique_ptr<TFrameTimer> timer)
    : store_(MaxLines),
      FEntries(store_.Entries()),
      view_(std::move(view)),
      thread_(std::move(thread)),
      timer_(std::move(timer)),
      drain_(*timer_) {
    int32_t width = 0, height = 0;
    // On a screen 1080 high this gives top 880 and bottom edge 1050. Without a screen size the
    // view keeps the bounds it has.
    if (view_->ScreenSize(width, height)) {
        // A strip across the whole screen, 30 pixels above its bottom edge.
        view_->SetBounds({0, height - 200, width, 170});
    }
    view_->SetCaption(Caption);
    view_->Attach(*this);
    // Made last, since it is given this window to call back into: the store, the view and the
    // drain are ready by then.
    queue_.reset(new TLogLineQueue(this, thread_.get()));
}

TFormLog::~TFormLog() {
    // From here on, lines from other threads are dropped instead of posted to a dying window.
    queue_->Detach();
    // Stopped while the view still exists, because the timer's retry starts a turn that inserts
    // lines and scrolls the view.
    timer_->Stop();
    view_->Detach();
    view_.reset();
}

int TFormLog::ImageIndex(int type) { return type >= 0 && type < LogTypeCount ? EntryImageIndex[type] : -1; }

std::u16string TFormLog::TimeText(const platform::LocalDateTime& time) { return LogWindowTimeText(time); }

std::u16string TFormLog::MessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                     const TArgs& args) {
    return LogWindowMessageText(group, type, format, args);
}

TLogLine* TFormLog::AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    std::vector<TLogWindowLine> one;
    one.push_back(StampedLogLine(type, id, parentID, text));
    // Lines other threads logged earlier go in first.
    queue_->DrainAll();
    return InsertLines(one);
}

int32_t TFormLog::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    return queue_->AddToLogW(group, type, format, args);
}

void TFormLog::NClearClick() {
    // Waiting lines go as well, or the next turn would bring in messages logged before the clear.
    queue_->Discard();
    store_.Clear();
}

void TFormLog::DrainBeforePaint() {
    // A view may paint while lines go in; nothing is drained into the middle of that.
    if (!inserting_) queue_->DrainBeforePaint();
}

bool TFormLog::WaitForFrame() {
    // The retry holds a plain pointer to the queue: queue_ keeps the queue alive as long as the
    // window, and the destructor stops the timer.
    return drain_.WaitForFrame([queue = queue_.get()] { queue->DrainTurn(); });
}

void TFormLog::DrainTurn(TLogBacklog& backlog) {
    if (OnDrainTurn)
        OnDrainTurn(true);
    drain_.Turn(backlog, store_.Capacity(), [this](std::vector<TLogWindowLine>& lines) { InsertLines(lines); });
    if (OnDrainTurn)
        OnDrainTurn(false);
}

void TFormLog::DrainAll(TLogBacklog& backlog) {
    // No time budget applies here. Against a capacity of 10001, a backlog of 12000 lines without
    // parent IDs loses its 1999 oldest (1024, then 975), and the rest go in as one batch.
    drain_.All(backlog, store_.Capacity(), [this](std::vector<TLogWindowLine>& lines) { InsertLines(lines); });
}

TLogLine* TFormLog::InsertLines(std::vector<TLogWindowLine>& lines) {
    if (lines.empty())
        return nullptr;
    inserting_ = true;
    // Clears the flag on every way out, an exception included; if it stayed set, DrainBeforePaint
    // would drain nothing from then on.
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{inserting_};
    // While paused the first row shown stays the first row shown, however many lines come in
    // above it, unless it goes over the cap.
    const TLogLine* anchor = paused_ ? view_->TopLine() : nullptr;
    // Read before Append, which may push the anchor's root over the cap. Afterwards HoldsRoot
    // tells by this number alone whether the anchor pointer may still be used.
    const uint64_t anchorRoot = anchor ? store_.RootNumber(*anchor) : 0;
    // Only a line the view shows is worth going to the top for: a hidden one would take the
    // view away from where the user scrolled, for nothing to see.
    const bool shownArrives = !paused_ && std::any_of(lines.begin(), lines.end(), [this](const TLogWindowLine& line) {
                                  return filter_.Accepts(line);
                              });
    TLogLine* last = store_.Append(lines);
    if (anchor) {
        if (store_.HoldsRoot(anchorRoot))
            view_->ScrollToLine(*anchor, TLogWindowView::PositionAtTop);
    } else if (shownArrives) {
        view_->ScrollToTop();
    }
    return last;
}

// `index` is a message type for ShowType and a group for ShowGroup; the other commands ignore it.
void TFormLog::Command(TLogCommand command, int index, bool checked) {
    switch (command) {
        case TLogCommand::Copy: CopySelection(); break;
        case TLogCommand::SelectAll: view_->SelectAll(); break;
        case TLogCommand::Find: FindClick(); break;
        case TLogCommand::FindNext: FindNext(); break;
        case TLogCommand::Pause: SetPaused(checked); break;
        case TLogCommand::ShowType: SetTypeShown(static_cast<TLogTypeMessage>(index), checked); break;
        case TLogCommand::ShowGroup: SetGroupShown(static_cast<TLogGroupMessage>(index), checked); break;
        case TLogCommand::SaveAsText: SaveAsTextClick(); break;
        case TLogCommand::Clear: NClearClick(); break;
    }
}

bool TFormLog::CommandChecked(TLogCommand command, int index) const {
    switch (command) {
        case TLogCommand::Pause: return paused_;
        // The range test comes first, so an index outside the types reads as unchecked and never
        // reaches the filter.
        case TLogCommand::ShowType: return index >= 0 && index < LogTypeCount && filter_.TypeShown(index);
        case TLogCommand::ShowGroup: return index >= 0 && index < LogGroupCount && filter_.GroupShown(index);
        default: return false;
    }
}

void TFormLog::SetPaused(bool paused) {
    paused_ = paused;
    view_->SetCommandChecked(TLogCommand::Pause, 0, paused);
    // While paused, InsertLines held the rows in place, so resuming has to go back to the newest
    // line itself.
    if (!paused)
        view_->ScrollToTop();
}

void TFormLog::SetTypeShown(TLogTypeMessage type, bool shown) {
    if (!filter_.SetTypeShown(type, shown))
        return;
    view_->SetCommandChecked(TLogCommand::ShowType, type, shown);
    FilterChanged();
}

void TFormLog::SetGroupShown(TLogGroupMessage group, bool shown) {
    if (!filter_.SetGroupShown(group, shown))
        return;
    view_->SetCommandChecked(TLogCommand::ShowGroup, group, shown);
    FilterChanged();
}

void TFormLog::FilterChanged() {
    // The view is told of the change even while paused; with the two conditions swapped, a pause
    // would skip that call.
    if (view_->FilterChanged(filter_.Filtering()) && !paused_)
        view_->ScrollToTop();
}

std::u16string TFormLog::SelectedFileText() const {
    const std::vector<const TLogLine*> lines = view_->SelectedLines();
    if (lines.empty())
        return {};
    // The selection serves only for lookup: walking FEntries puts the text in order, oldest first,
    // whatever order the view returned.
    const std::unordered_set<const TLogLine*> selected(lines.begin(), lines.end());
    std::u16string text;
    for (const TLogEntry& entry : FEntries) {
        if (selected.count(entry.Node)) {
            // FileLineText is 8-bit text, so it is converted for the clipboard. Lines end in LF
            // here, while SaveAsText writes CR LF.
            text += platform::FromAnsi(entry.Node->FileLineText());
            text += u'\n';
        }
    }
    return text;
}

void TFormLog::CopySelection() {
    const std::u16string text = SelectedFileText();
    if (!text.empty())
        view_->SetClipboardText(text);
}

bool TFormLog::SaveAsText(const std::u16string& fileName) {
    std::string contents;
    for (const TLogEntry& entry : FEntries) {
        if (!filter_.Shown(entry.Node))
            continue;
        contents += entry.Node->FileLineText();
        contents += "\r\n";
    }
    if (platform::ReplaceFileContents(platform::ToAnsi(fileName), contents))
        return true;
    platform::ShowInfoMessage(Caption, u"Не удалось сохранить сообщения в файл \"" + fileName + u"\".");
    return false;
}

void TFormLog::SaveAsTextClick() {
    TSaveFileRequest request;
    request.Caption = u"Сохранить сообщения";
    request.Folder = view_->DocumentsFolder();
    request.Filters = {{u"Текст", {u"*.txt", u"*.log"}}, {u"Все файлы", {u"*"}}};
    request.DefaultSuffix = u"txt";
    const std::u16string name = view_->AskSaveFileName(request);
    if (!name.empty())
        SaveAsText(name);
}

bool TFormLog::Find(const std::u16string& text) {
    // The finder keeps the text, so that FindNext can repeat the search and FindClick can offer it
    // again.
    finder_.SetText(text);
    return FindNext();
}

bool TFormLog::FindNext() {
    TLogLine* found = finder_.Next(store_, filter_, view_->CurrentLine(),
                                   [this](const TLogLine& line) { return view_->Expanded(line); });
    if (!found)
        return false;
    // The line found becomes the current one, which is where the following FindNext starts from.
    view_->SetCurrentLine(*found);
    view_->ScrollToLine(*found, TLogWindowView::EnsureVisible);
    return true;
}

void TFormLog::FindClick() {
    // When the view returns no text, the previous search text stays in place.
    if (std::optional<std::u16string> text = view_->AskText(u"Найти", u"Текст:", finder_.Text()))
        Find(*text);
}

void TFormLog::CommandKeyDown(int key, bool ctrl) {
    if (key != LogKeyEnter || ctrl)
        return;
    const std::u16string command = view_->CommandText();
    if (command.empty())
        return;
    // Queued before the receiver runs, so the command's line precedes those the receiver logs and
    // is there even if the receiver throws.
    AddToLogW(lgNone, ltInformation, u"Команда \"%s\"", LogArgs(command));
    if (OnCommand) {
        try {
            OnCommand(command);
        } catch (...) {
            // What the command's receiver does wrong stays with it.
        }
    }
}

void TFormLog::Show() { view_->Show(); }

void TFormLog::Hide() { view_->Hide(); }

bool TFormLog::Visible() const { return view_->Visible(); }
