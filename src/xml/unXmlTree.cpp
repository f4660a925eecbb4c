// The element tree: nodes and their ordered child collections, and how a tree is taken apart.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xml/unXml.h"

namespace {

// Nodes being disposed by the outermost Clear of this thread. A Clear called from inside a
// Dispose hands its items over instead of disposing them itself, so that a deep tree is taken
// apart by one loop and not by one nested call per level.
thread_local std::vector<std::unique_ptr<TNordXmlNode1>>* t_disposing = nullptr;

}  // namespace

// ---- TNordXmlCollection ----

TNordXmlCollection::TNordXmlCollection(TNordXmlNode1* owner) : FOwner(owner) {}

TNordXmlCollection::~TNordXmlCollection() {
    // Freed by a loop, never by nested destructors, whatever the depth of the tree.
    std::vector<std::unique_ptr<TNordXmlNode1>> pending = std::move(FItems);
    while (!pending.empty()) {
        std::unique_ptr<TNordXmlNode1> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren.FItems) pending.push_back(std::move(child));
        node->FChildren.FItems.clear();
    }
}

TNordXmlNode1* TNordXmlCollection::Add(std::unique_ptr<TNordXmlNode1> node) {
    if (!node) return nullptr;
    TNordXmlDocument1* document = FOwner ? FOwner->FDocument : nullptr;
    node->FDocument = document;
    // The whole subtree moves to this tree's document, so that no node keeps reporting to a
    // document that may end before it.
    std::vector<TNordXmlNode1*> pending;
    for (auto& child : node->FChildren.FItems) pending.push_back(child.get());
    while (!pending.empty()) {
        TNordXmlNode1* n = pending.back();
        pending.pop_back();
        n->FDocument = document;
        for (auto& child : n->FChildren.FItems) pending.push_back(child.get());
    }
    FItems.push_back(std::move(node));
    return FItems.back().get();
}

TNordXmlNode1* TNordXmlCollection::AddNew(std::u16string_view name) {
    auto node = std::make_unique<TNordXmlNode1>(FOwner ? FOwner->FDocument : nullptr);
    node->FName.assign(name.data(), name.size());
    return Add(std::move(node));
}

TNordXmlNode1* TNordXmlCollection::FindByName(std::u16string_view name) const {
    for (const auto& item : FItems)
        if (item->FName == name) return item.get();
    return nullptr;
}

TNordXmlNode1* TNordXmlCollection::FindOrAdd(std::u16string_view name) {
    TNordXmlNode1* node = FindByName(name);
    return node ? node : AddNew(name);
}

TNordXmlNode1* TNordXmlCollection::Item(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= FItems.size()) return nullptr;
    return FItems[static_cast<size_t>(index)].get();
}

void TNordXmlCollection::Clear() {
    if (FItems.empty()) return;
    std::vector<std::unique_ptr<TNordXmlNode1>> items = std::move(FItems);
    FItems.clear();
    if (t_disposing) {
        // An outer Clear is at work: it disposes these next, first to last.
        for (auto it = items.rbegin(); it != items.rend(); ++it) t_disposing->push_back(std::move(*it));
        return;
    }
    std::vector<std::unique_ptr<TNordXmlNode1>> work;
    work.reserve(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(std::move(*it));
    struct Reset {
        ~Reset() { t_disposing = nullptr; }
    } reset;
    t_disposing = &work;
    while (!work.empty()) {
        std::unique_ptr<TNordXmlNode1> node = std::move(work.back());
        work.pop_back();
        node->Dispose();  // its own Clear queues its children right behind it
    }
}

void TNordXmlCollection::Dispose() { Clear(); }

// ---- TNordXmlNode1 ----

TNordXmlNode1::TNordXmlNode1(TNordXmlDocument1* document) : FChildren(this), FDocument(document) {}

TNordXmlNode1::~TNordXmlNode1() { FLife.End(); }

void TNordXmlNode1::Clear() {
    FAttributes.clear();
    FChildren.Clear();
}

void TNordXmlNode1::Dispose() {
    Clear();
    FChildren.Dispose();
}

bool TNordXmlNode1::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) {
    return FDocument ? FDocument->AddToLog(group, type, format, args) : false;
}

void TNordXmlNode1::FindAttributeValue(std::u16string_view name, bool caseSensitive, std::u16string& value) const {
    ::FindAttributeValue(FAttributes, name, caseSensitive, value);
}

void TNordXmlNode1::ParseHead(std::u16string_view head) { ::ParseHead(head, FAttributes, FName); }
