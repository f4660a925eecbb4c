// TLogLineModel: the log window's store of lines as an item model; TLogLineFilterProxy: the
// window's filter between that model and the view.
#pragma once
#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>

#include <array>

#include "base/unGlobals.h"
#include "ui/logwindow/unLogLineFilter.h"
#include "ui/logwindow/unLogLineObserver.h"
#include "ui/logwindow/unLogLineStore.h"

// Over a store that outlives it; it hears of every change as the store's observer while attached.
class TLogLineModel : public QAbstractItemModel, public TLogLineObserver {
    Q_OBJECT
public:
    explicit TLogLineModel(TLogLineStore& store, QObject* parent = nullptr);
    ~TLogLineModel() override;

    TLogLineStore& Store() const { return store_; }
    // Stops hearing of the store's changes.
    void Detach();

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

    void BeginInsertTop(std::size_t count) override;
    void EndInsertTop() override;
    void BeginInsertChild(const TLogLine& parent) override;
    void EndInsertChild() override;
    void BeginRemoveOldest(std::size_t first, std::size_t last) override;
    void EndRemoveOldest() override;
    void BeginReset() override;
    void EndReset() override;

private:
    TLogLineStore& store_;
    bool attached_ = true;
    std::array<QIcon, LogTypeCount> icons_;
};

// Lets through what the window's filter shows. Its source is set only while the filter hides
// something.
class TLogLineFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TLogLineFilterProxy(TLogLineModel* source, const TLogLineFilter& filter, QObject* parent = nullptr);
    // The filter changed.
    void Refilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TLogLineModel* source_;
    const TLogLineFilter& filter_;
};
