// Log nodes and log documents: TLogNode with its ILogNode interface, TLogDocument (the base of
// every log receiver) and TLogDocumentA, the document that creates and keeps nodes of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "base/unOwnership.h"

class ILogDocument;
class TLogDocument;
class TLogNode;

// Status results of the node interface.
constexpr int32_t LogStatusOk = 0;
constexpr int32_t LogStatusError = static_cast<int32_t>(0x8000FFFFu);

// Bit values of a node's state, indexed by the stored state (0 to 5).
constexpr int LogStateCount = 6;
extern const int32_t LogStateBits[LogStateCount];

// The node interface. Every method returns a status (LogStatusOk on success) and hands its value
// back through the out parameter. Group, type and state travel as bit values, not ordinals.
// References handed out through it never own the node or document they point at.
class ILogNode {
public:
    virtual int32_t GetDocument(ILogDocument*& document) = 0;
    virtual int32_t GetGroup(int32_t& value) = 0;
    virtual int32_t GetID(int32_t& value) = 0;
    virtual int32_t GetType(int32_t& value) = 0;
    virtual int32_t GetParentID(int32_t& value) = 0;
    virtual int32_t GetState(int32_t& value) = 0;
    virtual int32_t GetText(std::u16string& value) = 0;
    virtual int32_t SetGroup(int32_t value) = 0;
    virtual int32_t SetID(int32_t value) = 0;
    virtual int32_t SetType(int32_t value) = 0;
    virtual int32_t SetText(const std::u16string& value) = 0;
    virtual int32_t SetParentID(int32_t value) = 0;
    virtual int32_t SetState(int32_t value) = 0;

protected:
    // Nobody deletes an object through its interface: its creator owns it.
    ~ILogNode() = default;
};

// The document interface: nothing beyond identity; a node's GetDocument hands out its owner this way.
class ILogDocument {
protected:
    ~ILogDocument() = default;
};

class TLogNode : public ILogNode {
public:
    // The text is 8-bit and stored wide. The owner is not owned and may be empty.
    TLogNode(TLogDocument* owner, int32_t parentID, const std::string& text, int32_t id);
    TLogNode(const TLogNode&) = delete;
    TLogNode& operator=(const TLogNode&) = delete;
    virtual ~TLogNode() = default;

    double FCreated = 0;
    int32_t FID = 0;
    std::u16string FText;
    TLogTypeMessage FType = ltNone;
    TLogGroupMessage FGroup = lgNone;
    TLogDocument* FOwner = nullptr;
    int32_t FParentID = 0;
    uint8_t FState = 0;

    // slot 0: through AddToLogW; true only when that returns more than 0.
    virtual bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);
    // slot 1: the node's last act; its owner destroys it right after (see DisposeOwned).
    virtual void Dispose();
    // slot 2: hands the formatted message to the owner as a child entry of this node; -1 when
    // there is no owner, the format does not fit, or the owner raises.
    virtual int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                              const TArgs& args);

    int32_t GetDocument(ILogDocument*& document) override;
    int32_t GetGroup(int32_t& value) override;
    int32_t GetID(int32_t& value) override;
    int32_t GetType(int32_t& value) override;
    int32_t GetParentID(int32_t& value) override;
    int32_t GetState(int32_t& value) override;
    int32_t GetText(std::u16string& value) override;
    int32_t SetGroup(int32_t value) override;
    int32_t SetID(int32_t value) override;
    int32_t SetType(int32_t value) override;
    int32_t SetText(const std::u16string& value) override;
    int32_t SetParentID(int32_t value) override;
    int32_t SetState(int32_t value) override;
};

// The format of the message a node sends to its owner.
extern const char16_t* const NodeMessageFormat;

class TLogDocument : public TLogNode, public ILogDocument {
public:
    TLogDocument(TLogType kind, const std::u16string& name, TLogDocument* owner);

    // Published properties.
    TConfigLogDocument* Config = nullptr;
    TLogType LogType() const { return logType_; }
    TAddToLog OnAddToLog;
    const TNordMessage& OnCommand() const { return onCommand_; }

    // slot 0: the OnAddToLog event, false without one; what the event raises reaches the caller.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // slot 1
    void Dispose() override;
    // slot 2: takes nothing.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // slot 3
    virtual void SetOnCommand(const TNordMessage& event);
    // slot 4: true when Config is set.
    virtual bool LoadSettings();
    // slot 5: true when Config is set.
    virtual bool SaveSettings();
    // slot 6
    virtual bool Close();
    // slot 7: the node with that number, or none; never an owning reference.
    virtual TLogNode* FindNode(int32_t id);
    // slot 8
    virtual bool Open();
    // slot 9: none here.
    virtual TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id);
    // slot 10
    virtual void Show();

private:
    TLogType logType_;
    TNordMessage onCommand_;
};

// A document that creates nodes and keeps them until it is destroyed. NewNode and FindNode may
// be called from any thread.
class TLogDocumentA : public TLogDocument {
public:
    TLogDocumentA(TLogType kind, const std::u16string& name, TLogDocument* owner);

    // Appends the node; always true.
    bool AddNode(std::unique_ptr<TLogNode> node);
    // The number of nodes plus one.
    int32_t NextNodeID() const;
    size_t NodeCount() const;

    // The earliest node with that number, or none.
    TLogNode* FindNode(int32_t id) override;
    // A node owned by this document: the text after a "dd.mm.yyyy hh:mm:ss" stamp, the given
    // number or else NextNodeID. The type is not stored.
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override;

protected:
    // Appends `node`; when `renumber` is set (or its number is 0) it is numbered NextNodeID in the
    // same step, so two threads never draw the same number. Returns its number.
    int32_t AppendNumbered(std::unique_ptr<TLogNode> node, bool renumber);

    // Guards FNodes; the list only grows, so a node handed out stays valid while the document lives.
    mutable std::mutex FNodesLock;
    std::vector<std::unique_ptr<TLogNode>> FNodes;
};

