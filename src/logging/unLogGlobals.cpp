// Log nodes and log documents.
#include "logging/unLogGlobals.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/codepage.h"

// Keeps a node's group, type and state as ordinals and turns them into bit values through tables
// whenever they pass the node interface. A message logged on a node is formatted there and handed
// to the owning document, wrapped in a fragment that carries the node's number. The base document
// takes no wide message itself, while the node-keeping document appends to a list under one lock,
// which also covers the numbering and the search.
const int32_t LogStateBits[LogStateCount] = {0, 16, 32, 1, 2, 4};
// The two places take the node's number and its finished text, in the order TLogNode::AddToLogW
// passes them.
const char16_t* const NodeMessageFormat = u"###<NewNode ParentNodeID=%d>%s</NewNode>";

namespace {

// The ordinal whose table entry equals `bits`, or -1.
int OrdinalOfBits(const int32_t* table, int count, int32_t bits) {
    // Only whole values match, with no splitting into single bits: in LogStateBits 16 gives 1 and
    // 1 gives 3, but 3 gives -1.
    for (int i = 0; i < count; ++i)
        if (table[i] == bits) return i;
    return -1;
}

int32_t BitsOf(const int32_t* table, int count, int ordinal, int32_t& value) {
    // An ordinal outside the table leaves `value` untouched, so callers must look at the status
    // before using it.
    if (ordinal < 0 || ordinal >= count) return LogStatusError;
    value = table[ordinal];
    return LogStatusOk;
}

// "dd.mm.yyyy hh:mm:ss" of the local clock.
std::string NodeStamp() {
    platform::LocalDateTime t = platform::NowLocal();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return buf;
}

}  // namespace

// ---- TLogNode ----

TLogNode::TLogNode(TLogDocument* owner, int32_t parentID, const std::string& text, int32_t id)
    : FCreated(platform::NowDateTimeNumber()),
      FID(id),
      FText(platform::FromAnsi(text)),
      FOwner(owner),
      FParentID(parentID) {}

bool TLogNode::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) {
    // A result of 0 from the owner counts as not logged here.
    return AddToLogW(group, type, platform::FromAnsi(format), args) > 0;
}

void TLogNode::Dispose() {}

int32_t TLogNode::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                            const TArgs& args) {
    if (!FOwner) return -1;
    try {
        std::string text;
        // Formatting happens before the owner is called, so the owner gets the text as a plain
        // argument and percent signs in it are not read as places again. On node 7, "Load %d" with
        // 3 stands for "###<NewNode ParentNodeID=7>Load 3</NewNode>".
        if (!FormatLogText(platform::ToAnsi(format), args, text)) return -1;
        return FOwner->AddToLogW(group, type, NodeMessageFormat, LogArgs(FID, std::move(text)));
    } catch (...) {
        return -1;
    }
}

int32_t TLogNode::GetDocument(ILogDocument*& document) {
    // A node without an owner hands out null and still reports LogStatusOk.
    document = FOwner;
    return LogStatusOk;
}

int32_t TLogNode::GetGroup(int32_t& value) { return BitsOf(LogGroupBits, LogGroupCount, FGroup, value); }

int32_t TLogNode::GetID(int32_t& value) {
    value = FID;
    return LogStatusOk;
}

int32_t TLogNode::GetType(int32_t& value) { return BitsOf(LogTypeBits, LogTypeCount, FType, value); }

int32_t TLogNode::GetParentID(int32_t& value) {
    value = FParentID;
    return LogStatusOk;
}

int32_t TLogNode::GetState(int32_t& value) { return BitsOf(LogStateBits, LogStateCount, FState, value); }

int32_t TLogNode::GetText(std::u16string& value) {
    value = FText;
    return LogStatusOk;
}

int32_t TLogNode::SetGroup(int32_t value) {
    int i = OrdinalOfBits(LogGroupBits, LogGroupCount, value);
    // A value that is not in the table leaves the group as it was, and the status is LogStatusOk
    // all the same; type and state behave alike.
    if (i >= 0) FGroup = static_cast<TLogGroupMessage>(i);
    return LogStatusOk;
}

int32_t TLogNode::SetID(int32_t value) {
    FID = value;
    return LogStatusOk;
}

int32_t TLogNode::SetType(int32_t value) {
    int i = OrdinalOfBits(LogTypeBits, LogTypeCount, value);
    if (i >= 0) FType = static_cast<TLogTypeMessage>(i);
    return LogStatusOk;
}

int32_t TLogNode::SetText(const std::u16string& value) {
    FText = value;
    return LogStatusOk;
}

int32_t TLogNode::SetParentID(int32_t value) {
    FParentID = value;
    return LogStatusOk;
}

int32_t TLogNode::SetState(int32_t value) {
    int i = OrdinalOfBits(LogStateBits, LogStateCount, value);
    // The index is at most 5, so it fits the byte: 32 is stored as 2, and GetState turns it back
    // into 32.
    if (i >= 0) FState = static_cast<uint8_t>(i);
    return LogStatusOk;
}

// ---- TLogDocument ----

TLogDocument::TLogDocument(TLogType kind, const std::u16string& name, TLogDocument* owner)
    : TLogNode(owner, 0, std::string(), 0), logType_(kind) {
    // Set directly because the node constructor takes 8-bit text, and a wide name sent through it
    // would depend on the code page.
    FText = name;
}

bool TLogDocument::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                            const TArgs& args) {
    if (!OnAddToLog) return false;
    return OnAddToLog(group, type, format, args);
}

void TLogDocument::Dispose() { TLogNode::Dispose(); }

int32_t TLogDocument::AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string&, const TArgs&) {
    return -1;
}

void TLogDocument::SetOnCommand(const TNordMessage& event) { onCommand_ = event; }
bool TLogDocument::LoadSettings() { return Config != nullptr; }
bool TLogDocument::SaveSettings() { return Config != nullptr; }
bool TLogDocument::Close() { return true; }
TLogNode* TLogDocument::FindNode(int32_t) { return nullptr; }
bool TLogDocument::Open() { return true; }
TLogNode* TLogDocument::NewNode(TLogTypeMessage, const std::u16string&, int32_t, int32_t) { return nullptr; }
void TLogDocument::Show() {}

// ---- TLogDocumentA ----

TLogDocumentA::TLogDocumentA(TLogType kind, const std::u16string& name, TLogDocument* owner)
    : TLogDocument(kind, name, owner) {}

bool TLogDocumentA::AddNode(std::unique_ptr<TLogNode> node) {
    std::lock_guard<std::mutex> lock(FNodesLock);
    FNodes.push_back(std::move(node));
    return true;
}

int32_t TLogDocumentA::NextNodeID() const {
    // The number is a snapshot that another thread may use up once the lock is released;
    // AppendNumbered draws and appends in one step.
    std::lock_guard<std::mutex> lock(FNodesLock);
    return static_cast<int32_t>(FNodes.size()) + 1;
}

size_t TLogDocumentA::NodeCount() const {
    std::lock_guard<std::mutex> lock(FNodesLock);
    return FNodes.size();
}

TLogNode* TLogDocumentA::FindNode(int32_t id) {
    std::lock_guard<std::mutex> lock(FNodesLock);
    // Numbers given by callers are not checked for repeats, so the order of appending decides
    // which node is found.
    for (const auto& node : FNodes) {
        int32_t nodeID = 0;
        if (node->GetID(nodeID) == LogStatusOk && nodeID == id) return node.get();
    }
    return nullptr;
}

TLogNode* TLogDocumentA::NewNode(TLogTypeMessage, const std::u16string& text, int32_t parentID, int32_t id) {
    auto node = std::make_unique<TLogNode>(this, parentID, NodeStamp() + " " + platform::ToAnsi(text), id);
    // Taken before the move empties `node`; the list holds pointers, so its growth does not move
    // the node itself.
    TLogNode* result = node.get();
    AppendNumbered(std::move(node), false);
    return result;
}

int32_t TLogDocumentA::AppendNumbered(std::unique_ptr<TLogNode> node, bool renumber) {
    std::lock_guard<std::mutex> lock(FNodesLock);
    // Counted here rather than through NextNodeID, which would lock the same non-recursive mutex
    // again.
    if (renumber || node->FID == 0) node->FID = static_cast<int32_t>(FNodes.size()) + 1;
    const int32_t id = node->FID;
    FNodes.push_back(std::move(node));
    return id;
}
