// TLogLineModel: the log window's lines, a bounded tree kept newest first, as an item model;
// TLogLineFilter: the view's filter of those lines by message type and group.
#pragma once
#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unGlobals.h"
#include "platform/clock.h"

// One line on its way into the window, its text already complete with the time in front.
struct TLogWindowLine {
    TLogTypeMessage Type = ltNone;
    int32_t ID = 0;
    int32_t ParentID = 0;
    // "nn:ss:zzz " and the line's body.
    QString Text;
    // Where the message begins in Text: after the time and, on a message line, after "[T] code: ".
    int MessageStart = 0;
    // The group of a message line; -1 on a line added as an entry, which has none.
    int Group = -1;
    // When the line was logged, for its text-file form.
    platform::LocalDateTime Time;

    // The line as the text log file would hold it (8-bit, without the line end).
    std::string FileLineText() const;
};

// A line in the window: a node of the tree, owned by its parent or, at the top level, by the model.
struct TLogLine : TLogWindowLine {
    TLogLine* Parent = nullptr;
    // Oldest first, so that a new child costs no move of the others; the view shows them reversed.
    std::vector<std::unique_ptr<TLogLine>> Children;
    // At the top level, the line's number in the order lines were added; under a parent, its
    // index in the parent's Children.
    uint64_t Seq = 0;
    // Lines below this one; they go when it goes.
    std::size_t Descendants = 0;
};

// One line of the window as its entry list has it: its ID (0 for plain messages, not unique)
// and its node.
struct TLogEntry {
    int32_t ID = 0;
    TLogLine* Node = nullptr;
};

class TLogLineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TLogLineModel(QObject* parent = nullptr);
    ~TLogLineModel() override;

    // Lines over this number push out the oldest (with what lies below them).
    std::size_t Capacity() const { return capacity_; }
    void SetCapacity(std::size_t capacity);

    // Every line, oldest first.
    const std::deque<TLogEntry>& Entries() const { return entries_; }

    // Adds the lines in their order, each as the newest at the top level or as the newest child
    // of the oldest line with its parent ID. Top-level lines that follow each other are announced
    // as one insertion at row 0, and the oldest lines over the capacity as one removal. Returns
    // the node of the last line.
    TLogLine* Append(std::vector<TLogWindowLine>& lines);
    void Clear();

    void SetTypeIcon(int type, const QIcon& icon);

    TLogLine* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(const TLogLine* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int RowOf(const TLogLine* node) const;
    // Announces and adds the top-level lines collected so far, after making room for them.
    void FlushTopLevel();
    // Removes the oldest top-level lines until `incoming` more lines fit.
    void MakeRoom(std::size_t incoming);
    void Forget(TLogLine* node);
    TLogLine* FindFirst(int32_t id) const;

    std::size_t capacity_;
    // Oldest first; the view shows them reversed.
    std::deque<std::unique_ptr<TLogLine>> top_;
    uint64_t frontSeq_ = 0;
    uint64_t nextSeq_ = 0;
    std::deque<TLogEntry> entries_;
    // Lines by their non-zero ID, oldest first: the parent lookup without a walk of every entry.
    std::unordered_map<int32_t, std::deque<TLogLine*>> byID_;
    // Top-level lines of the batch being added, counted in entries_ but not yet in top_.
    std::vector<std::unique_ptr<TLogLine>> incoming_;
    std::array<QIcon, LogTypeCount> icons_;
};

// Hides lines by message type and group; a line outside the tables, or one without a group, is
// never hidden for that reason. Hiding leaves the lines in the model. Its source is set only
// while it is in use.
class TLogLineFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TLogLineFilter(TLogLineModel* source, QObject* parent = nullptr);

    bool TypeShown(int type) const;
    bool GroupShown(int group) const;
    void SetTypeShown(int type, bool shown);
    void SetGroupShown(int group, bool shown);
    bool Filtering() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TLogLineModel* source_;
    std::array<bool, LogTypeCount> types_;
    std::array<bool, LogGroupCount> groups_;
};
