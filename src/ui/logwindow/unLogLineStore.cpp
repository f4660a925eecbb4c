// The log window's store of lines: newest first at every level, the oldest going over the cap.
#include "ui/logwindow/unLogLineStore.h"

#include <algorithm>

TLogLineStore::TLogLineStore(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

TLogLineStore::~TLogLineStore() = default;

void TLogLineStore::SetCapacity(std::size_t capacity) {
    capacity_ = std::max<std::size_t>(capacity, 1);
    MakeRoom(0);
}

TLogLine* TLogLineStore::FindFirst(int32_t id) const {
    auto it = byID_.find(id);
    return it == byID_.end() || it->second.empty() ? nullptr : it->second.front();
}

TLogLine* TLogLineStore::Append(std::vector<TLogWindowLine>& lines) {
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
            if (observer_)
                observer_->BeginInsertChild(*parent);
            added->Parent = parent;
            added->Seq = parent->Children.size();
            parent->Children.push_back(std::move(node));
            for (TLogLine* up = parent; up; up = up->Parent)
                ++up->Descendants;
            if (observer_)
                observer_->EndInsertChild();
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

void TLogLineStore::FlushTopLevel() {
    if (incoming_.empty())
        return;
    MakeRoom(0);
    if (observer_)
        observer_->BeginInsertTop(incoming_.size());
    for (auto& node : incoming_) {
        node->Seq = nextSeq_++;
        top_.push_back(std::move(node));
    }
    incoming_.clear();
    if (observer_)
        observer_->EndInsertTop();
}

void TLogLineStore::MakeRoom(std::size_t incoming) {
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
    if (observer_)
        observer_->BeginRemoveOldest(top_.size() - rows, top_.size() - 1);
    if (nested == 0) {
        // Lines added after the oldest top-level ones are either newer top-level lines or lie
        // below a line that stays, so without anything below them the oldest are the first entries.
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(rows));
    } else {
        // Lines of the batch still coming have no number yet; a mark on the roots that go tells
        // them apart.
        for (std::size_t i = 0; i < rows; ++i)
            top_[i]->Seq = UINT64_MAX;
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
    if (observer_)
        observer_->EndRemoveOldest();
}

void TLogLineStore::Forget(TLogLine* node) {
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

void TLogLineStore::Clear() {
    if (observer_)
        observer_->BeginReset();
    top_.clear();
    incoming_.clear();
    entries_.clear();
    byID_.clear();
    // Numbers go on from where they were, so that a number taken before still names no line.
    frontSeq_ = nextSeq_;
    if (observer_)
        observer_->EndReset();
}

std::size_t TLogLineStore::RowCount(const TLogLine* parent) const {
    return parent ? parent->Children.size() : top_.size();
}

TLogLine* TLogLineStore::Line(const TLogLine* parent, std::size_t row) const {
    if (!parent)
        return row < top_.size() ? top_[top_.size() - 1 - row].get() : nullptr;
    return row < parent->Children.size() ? parent->Children[parent->Children.size() - 1 - row].get() : nullptr;
}

std::size_t TLogLineStore::RowOf(const TLogLine& line) const {
    if (line.Parent)
        return line.Parent->Children.size() - 1 - static_cast<std::size_t>(line.Seq);
    return top_.size() - 1 - static_cast<std::size_t>(line.Seq - frontSeq_);
}

uint64_t TLogLineStore::RootNumber(const TLogLine& line) const {
    const TLogLine* root = &line;
    while (root->Parent)
        root = root->Parent;
    return root->Seq;
}
