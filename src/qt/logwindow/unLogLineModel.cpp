// The log window's store as an item model, and its filter proxy.
#include "qt/logwindow/unLogLineModel.h"

// Registers as the store's observer, through which the store's changes become Qt's row signals.
// The store has to outlive the model or its Detach.
TLogLineModel::TLogLineModel(TLogLineStore& store, QObject* parent) : QAbstractItemModel(parent), store_(store) {
    store_.SetObserver(this);
}

TLogLineModel::~TLogLineModel() { Detach(); }

void TLogLineModel::Detach() {
    // The flag makes this happen once, so a later call, such as the destructor's, no longer
    // touches the store.
    if (attached_)
        store_.SetObserver(nullptr);
    attached_ = false;
}

void TLogLineModel::SetTypeIcon(int type, const QIcon& icon) {
    if (type >= 0 && type < LogTypeCount)
        icons_[type] = icon;
}

// Qt takes the last row inclusively: three new lines are rows 0 to 2. The count must be at least
// 1.
void TLogLineModel::BeginInsertTop(std::size_t count) { beginInsertRows(QModelIndex(), 0, static_cast<int>(count) - 1); }

void TLogLineModel::EndInsertTop() { endInsertRows(); }

// A new child goes in at row 0, above its older siblings.
void TLogLineModel::BeginInsertChild(const TLogLine& parent) { beginInsertRows(IndexOf(&parent), 0, 0); }

void TLogLineModel::EndInsertChild() { endInsertRows(); }

// Both ends are inclusive. This has to run while the lines are still in the store, since listeners
// look at them before they go.
void TLogLineModel::BeginRemoveOldest(std::size_t first, std::size_t last) {
    beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void TLogLineModel::EndRemoveOldest() { endRemoveRows(); }

void TLogLineModel::BeginReset() { beginResetModel(); }

void TLogLineModel::EndReset() { endResetModel(); }

TLogLine* TLogLineModel::Node(const QModelIndex& index) const {
    // An index of another model, such as the proxy's, gives null, because its internal pointer is
    // not a TLogLine. Callers map it with ToSource first.
    return index.isValid() && index.model() == this ? static_cast<TLogLine*>(index.internalPointer()) : nullptr;
}

QModelIndex TLogLineModel::IndexOf(const TLogLine* node) const {
    if (!node)
        return QModelIndex();
    // The pointer identifies the line, while the row is asked of the store each time, as new lines
    // on top shift the older ones down.
    return createIndex(static_cast<int>(store_.RowOf(*node)), 0, const_cast<TLogLine*>(node));
}

QModelIndex TLogLineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return QModelIndex();
    const TLogLine* above = parent.isValid() ? Node(parent) : nullptr;
    // Without this check a foreign parent would pass for the top level, which a null line stands
    // for in the store.
    if (parent.isValid() && !above)
        return QModelIndex();
    TLogLine* line = store_.Line(above, static_cast<std::size_t>(row));
    return line ? createIndex(row, 0, line) : QModelIndex();
}

QModelIndex TLogLineModel::parent(const QModelIndex& index) const {
    const TLogLine* node = Node(index);
    // A top line has no Parent, and IndexOf turns that null into the invalid index, Qt's root.
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TLogLineModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(store_.RowCount(nullptr));
    const TLogLine* node = Node(parent);
    return node ? static_cast<int>(node->Children.size()) : 0;
}

int TLogLineModel::columnCount(const QModelIndex&) const { return 1; }

bool TLogLineModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return store_.RowCount(nullptr) != 0;
    const TLogLine* node = Node(parent);
    return node && !node->Children.empty();
}

QVariant TLogLineModel::data(const QModelIndex& index, int role) const {
    const TLogLine* node = Node(index);
    if (!node)
        return QVariant();
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdU16String(node->Text);
        case Qt::DecorationRole:
            // The type is checked against the array's size before it is used as an index. A type
            // without an icon gives an empty value.
            if (node->Type < LogTypeCount && !icons_[node->Type].isNull())
                return icons_[node->Type];
            return QVariant();
        default: return QVariant();
    }
}

Qt::ItemFlags TLogLineModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// --- TLogLineFilterProxy ------------------------------------------------------------------------

TLogLineFilterProxy::TLogLineFilterProxy(TLogLineModel* source, const TLogLineFilter& filter, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source), filter_(filter) {}

// The proxy holds the filter by reference and gets no word of its changes, so this has to be
// called after each one.
void TLogLineFilterProxy::Refilter() {
    // Without a source there is nothing to filter again; it is filtered afresh when it gets one.
    if (sourceModel())
        invalidateRowsFilter();
}

// Qt asks this about children only under a parent that was accepted, so a rejected line hides its
// children too.
bool TLogLineFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const TLogLine* node = source_->Node(source_->index(sourceRow, 0, sourceParent));
    return node && filter_.Accepts(*node);
}
