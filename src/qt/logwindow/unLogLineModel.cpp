// The log window's store of lines as an item model, and its filter by type and group.
#include "qt/logwindow/unLogLineModel.h"

#include <algorithm>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"

std::string TLogWindowLine::FileLineText() const {
    // The file has the group's code where the window has "[T] code: " in front of the message.
    std::string message;
    if (const char* code = GroupCode(Group)) {
        message = code;
        message += ": ";
    } else if (Group >= 0) {
        message = ": ";
    }
    const QStringView body = QStringView(Text).mid(std::min<qsizetype>(MessageStart, Text.size()));
    message += platform::ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(body.utf16()), body.size()));
    return LogFileLineText(Type, message, Time);
}

// --- TLogLineModel ---------------------------------------------------------------------------

TLogLineModel::TLogLineModel(QObject* parent) : QAbstractItemModel(parent), capacity_(10001) {}

TLogLineModel::~TLogLineModel() = default;

void TLogLineModel::SetCapacity(std::size_t capacity) {
    capacity_ = std::max<std::size_t>(capacity, 1);
    MakeRoom(0);
}

void TLogLineModel::SetTypeIcon(int type, const QIcon& icon) {
    if (type >= 0 && type < LogTypeCount)
        icons_[type] = icon;
}

TLogLine* TLogLineModel::FindFirst(int32_t id) const {
    auto it = byID_.find(id);
    return it == byID_.end() || it->second.empty() ? nullptr : it->second.front();
}

TLogLine* TLogLineModel::Append(std::vector<TLogWindowLine>& lines) {
    TLogLine* last = nullptr;
    for (TLogWindowLine& line : lines) {
        auto node = std::make_unique<TLogLine>();
        static_cast<TLogWindowLine&>(*node) = std::move(line);
        TLogLine* added = node.get();
        TLogLine* parent = nullptr;
        if (added->ParentID != 0) {
            // The parent is whatever the oldest line with that ID is once every earlier line is
            // in and the oldest have made room for this one, as if lines came one at a time.
            FlushTopLevel();
            MakeRoom(1);
            parent = FindFirst(added->ParentID);
        }
        entries_.push_back(TLogEntry{added->ID, added});
        if (added->ID != 0)
            byID_[added->ID].push_back(added);
        if (parent) {
            beginInsertRows(IndexOf(parent), 0, 0);
            added->Parent = parent;
            added->Seq = parent->Children.size();
            parent->Children.push_back(std::move(node));
            for (TLogLine* up = parent; up; up = up->Parent)
                ++up->Descendants;
            endInsertRows();
        } else {
            incoming_.push_back(std::move(node));
            // More new lines than fit: the older of them make room like any old line.
            if (incoming_.size() >= capacity_)
                FlushTopLevel();
        }
        last = added;
    }
    FlushTopLevel();
    return last;
}

void TLogLineModel::FlushTopLevel() {
    if (incoming_.empty())
        return;
    MakeRoom(0);
    const int count = static_cast<int>(incoming_.size());
    beginInsertRows(QModelIndex(), 0, count - 1);
    for (auto& node : incoming_) {
        node->Seq = nextSeq_++;
        top_.push_back(std::move(node));
    }
    incoming_.clear();
    endInsertRows();
}

void TLogLineModel::MakeRoom(std::size_t incoming) {
    // How many of the oldest top-level lines must go, each with everything below it.
    std::size_t rows = 0, freed = 0, nested = 0;
    const std::size_t wanted = entries_.size() + incoming;
    while (rows < top_.size() && wanted - freed > capacity_) {
        freed += 1 + top_[rows]->Descendants;
        nested += top_[rows]->Descendants;
        ++rows;
    }
    if (rows == 0)
        return;
    const int count = static_cast<int>(top_.size());
    beginRemoveRows(QModelIndex(), count - static_cast<int>(rows), count - 1);
    if (nested == 0) {
        // Lines added after the oldest top-level ones are either newer top-level lines or lie
        // below a line that stays, so without anything below them the oldest are the first entries.
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(rows));
    } else {
        for (std::size_t i = 0; i < rows; ++i)
            top_[i]->Seq = UINT64_MAX;  // marks the subtree's root
        std::erase_if(entries_, [](const TLogEntry& entry) {
            const TLogLine* root = entry.Node;
            while (root->Parent)
                root = root->Parent;
            return root->Seq == UINT64_MAX;
        });
    }
    for (std::size_t i = 0; i < rows; ++i) {
        Forget(top_.front().get());
        top_.pop_front();
        ++frontSeq_;
    }
    endRemoveRows();
}

void TLogLineModel::Forget(TLogLine* node) {
    if (node->ID != 0) {
        auto it = byID_.find(node->ID);
        if (it != byID_.end()) {
            auto& list = it->second;
            auto at = std::find(list.begin(), list.end(), node);
            if (at != list.end())
                list.erase(at);
            if (list.empty())
                byID_.erase(it);
        }
    }
    for (auto& child : node->Children)
        Forget(child.get());
}

void TLogLineModel::Clear() {
    beginResetModel();
    top_.clear();
    incoming_.clear();
    entries_.clear();
    byID_.clear();
    frontSeq_ = nextSeq_ = 0;
    endResetModel();
}

TLogLine* TLogLineModel::Node(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<TLogLine*>(index.internalPointer()) : nullptr;
}

int TLogLineModel::RowOf(const TLogLine* node) const {
    if (node->Parent)
        return static_cast<int>(node->Parent->Children.size() - 1 - node->Seq);
    return static_cast<int>(top_.size() - 1 - (node->Seq - frontSeq_));
}

QModelIndex TLogLineModel::IndexOf(const TLogLine* node) const {
    if (!node)
        return QModelIndex();
    return createIndex(RowOf(node), 0, const_cast<TLogLine*>(node));
}

QModelIndex TLogLineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return QModelIndex();
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= top_.size())
            return QModelIndex();
        return createIndex(row, 0, top_[top_.size() - 1 - row].get());
    }
    const TLogLine* node = Node(parent);
    if (!node || static_cast<std::size_t>(row) >= node->Children.size())
        return QModelIndex();
    return createIndex(row, 0, node->Children[node->Children.size() - 1 - row].get());
}

QModelIndex TLogLineModel::parent(const QModelIndex& index) const {
    const TLogLine* node = Node(index);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TLogLineModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(top_.size());
    const TLogLine* node = Node(parent);
    return node ? static_cast<int>(node->Children.size()) : 0;
}

int TLogLineModel::columnCount(const QModelIndex&) const { return 1; }

bool TLogLineModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return !top_.empty();
    const TLogLine* node = Node(parent);
    return node && !node->Children.empty();
}

QVariant TLogLineModel::data(const QModelIndex& index, int role) const {
    const TLogLine* node = Node(index);
    if (!node)
        return QVariant();
    switch (role) {
        case Qt::DisplayRole: return node->Text;
        case Qt::DecorationRole:
            if (node->Type < LogTypeCount && !icons_[node->Type].isNull())
                return icons_[node->Type];
            return QVariant();
        default: return QVariant();
    }
}

Qt::ItemFlags TLogLineModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// --- TLogLineFilter --------------------------------------------------------------------------

TLogLineFilter::TLogLineFilter(TLogLineModel* source, QObject* parent) : QSortFilterProxyModel(parent), source_(source) {
    types_.fill(true);
    groups_.fill(true);
}

bool TLogLineFilter::TypeShown(int type) const { return type < 0 || type >= LogTypeCount || types_[type]; }

bool TLogLineFilter::GroupShown(int group) const { return group < 0 || group >= LogGroupCount || groups_[group]; }

void TLogLineFilter::SetTypeShown(int type, bool shown) {
    if (type < 0 || type >= LogTypeCount || types_[type] == shown)
        return;
    types_[type] = shown;
    invalidateFilter();
}

void TLogLineFilter::SetGroupShown(int group, bool shown) {
    if (group < 0 || group >= LogGroupCount || groups_[group] == shown)
        return;
    groups_[group] = shown;
    invalidateFilter();
}

bool TLogLineFilter::Filtering() const {
    return std::find(types_.begin(), types_.end(), false) != types_.end() ||
           std::find(groups_.begin(), groups_.end(), false) != groups_.end();
}

bool TLogLineFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const TLogLine* node = source_->Node(source_->index(sourceRow, 0, sourceParent));
    return node && TypeShown(node->Type) && GroupShown(node->Group);
}
