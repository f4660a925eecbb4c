// The configuration XML: the element tree with its typed child accessors, its two interfaces, and
// the document that reads the tree from a file and writes it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unGlobals.h"
#include "base/unOwnership.h"
#include "xml/unXmlText.h"

class TNordXmlNode1;
class TNordXmlCollection;
class TNordXmlDocument1;
class INordXmlNode1;

// Status results of the interfaces: 0 success, negative failure.
constexpr int32_t XML_S_OK = 0;
// An error raised inside an operation.
constexpr int32_t XML_E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);
// The reference's object was destroyed by its tree (the COM status for a disconnected object).
constexpr int32_t XML_E_DISCONNECTED = static_cast<int32_t>(0x80010108u);

// Deepest element nesting the reader accepts. The text after the last tag of a truncated file
// goes to every element still open, so the depth multiplies what a file can make the reader
// store; configuration files stay far below this bound.
constexpr int kXmlMaxDepth = 256;
// How many characters of such copies the reader makes at most. The innermost open element always
// gets the text; once a further copy would pass this bound the outer elements go without it and
// reading stops with a message and false, so a large file cut short inside deep nesting cannot
// make the reader store it hundreds of times.
constexpr size_t kXmlTailCopyBudget = size_t{1} << 24;

// Outside references.
//
// GetChildren and GetItem hand out counted references (std::shared_ptr) to small stand-ins, never
// to the tree objects themselves. A reference never owns or prolongs a tree object: the tree alone
// decides when its nodes die (Clear, Dispose, the document's end). Once the object behind a
// reference is gone, every call through the reference returns XML_E_DISCONNECTED and changes
// nothing, so a reference kept too long fails visibly instead of touching freed memory.
class INordXmlCollection {
public:
    static constexpr const char* IID = "{6FB37F9F-079B-4EE8-A0BC-0FDCF6245E67}";
    virtual ~INordXmlCollection() = default;

    virtual int32_t GetCount(int32_t& count) = 0;
    // `node` is empty for an index below 0 or not below the count.
    virtual int32_t GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) = 0;
};

// Every operation returns a status; truth values are 16 bits wide, any non-zero value passed in
// counts as true. A reader's value is meaningful only when its `ok` is true.
class INordXmlNode1 {
public:
    static constexpr const char* IID = "{A14E6506-EB99-492C-B18B-C71C858FE94A}";
    virtual ~INordXmlNode1() = default;

    virtual int32_t GetAttributeCount(int32_t& count) = 0;
    virtual int32_t GetAttribute(std::u16string_view name, std::u16string& value) = 0;
    virtual int32_t GetAttributeName(int32_t index, std::u16string& name) = 0;
    virtual int32_t GetAttributeValue(int32_t index, std::u16string& value) = 0;
    virtual int32_t GetChildren(std::shared_ptr<INordXmlCollection>& children) = 0;
    virtual int32_t GetName(std::u16string& name) = 0;
    virtual int32_t GetText(std::u16string& text) = 0;
    virtual int32_t GetXml(std::u16string& xml) = 0;
    virtual int32_t SetAttribute(std::u16string_view name, std::u16string_view value) = 0;
    virtual int32_t SetName(std::u16string_view name) = 0;
    virtual int32_t SetText(std::u16string_view text) = 0;
    virtual int32_t SetXml(std::u16string_view xml) = 0;
    virtual int32_t GetAsBoolean(WordBool& value, WordBool& ok) = 0;
    virtual int32_t GetAsDateTime(double& value, WordBool& ok) = 0;
    virtual int32_t GetAsInteger(int32_t& value, WordBool& ok) = 0;
    virtual int32_t GetAsInt64(int64_t& value, WordBool& ok) = 0;
    virtual int32_t GetAsLongInt(int32_t& value, WordBool& ok) = 0;
    virtual int32_t GetAsString(std::u16string& value, WordBool& ok) = 0;
    virtual int32_t GetAsByte(uint8_t& value, WordBool& ok) = 0;
    virtual int32_t GetAsLargeInt(int64_t& value, WordBool& ok) = 0;
    virtual int32_t SetAsBoolean(WordBool value, WordBool& ok) = 0;
    virtual int32_t SetAsFloat(double value, WordBool& ok) = 0;
    virtual int32_t SetAsInteger(int32_t value, WordBool& ok) = 0;
    virtual int32_t SetAsString(std::u16string_view value, WordBool& ok) = 0;
    virtual int32_t SetAsByte(uint8_t value, WordBool& ok) = 0;
    virtual int32_t SetAsInt64(int64_t value, WordBool& ok) = 0;
    // The nineteen child accessors; TNordXmlNode1 makes them its virtual operations.
    virtual int32_t GetChildBoolean(std::u16string_view name, WordBool& value, WordBool& ok) = 0;
    virtual int32_t GetChildDateTime(std::u16string_view name, double& value, WordBool& ok) = 0;
    virtual int32_t GetChildFloat(std::u16string_view name, double& value, WordBool& ok) = 0;
    virtual int32_t GetChildInteger(std::u16string_view name, int32_t& value, WordBool& ok) = 0;
    virtual int32_t GetChildInt64(std::u16string_view name, int64_t& value, WordBool& ok) = 0;
    virtual int32_t GetChildLongInt(std::u16string_view name, int32_t& value, WordBool& ok) = 0;
    virtual int32_t GetChildString(std::u16string_view name, std::u16string& value, WordBool& ok) = 0;
    virtual int32_t GetChildByte(std::u16string_view name, uint8_t& value, WordBool& ok) = 0;
    virtual int32_t GetChildLargeInt(std::u16string_view name, int64_t& value, WordBool& ok) = 0;
    virtual int32_t GetChildWideString(std::u16string_view name, std::u16string& value, WordBool& ok) = 0;
    virtual int32_t SetChildBoolean(std::u16string_view name, WordBool value, WordBool& ok) = 0;
    virtual int32_t SetChildDateTime(std::u16string_view name, double value, WordBool& ok) = 0;
    virtual int32_t SetChildFloat(std::u16string_view name, double value, WordBool& ok) = 0;
    virtual int32_t SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) = 0;
    virtual int32_t SetChildInt64(std::u16string_view name, int64_t value, WordBool& ok) = 0;
    virtual int32_t SetChildLongInt(std::u16string_view name, int32_t value, WordBool& ok) = 0;
    virtual int32_t SetChildString(std::u16string_view name, std::u16string_view value, WordBool& ok) = 0;
    virtual int32_t SetChildByte(std::u16string_view name, uint8_t value, WordBool& ok) = 0;
    virtual int32_t SetChildLargeInt(std::u16string_view name, int64_t value, WordBool& ok) = 0;
    virtual int32_t SetChildXml(std::u16string_view name, std::u16string_view xml, WordBool& ok) = 0;
};

class INordXmlDocument1 {
public:
    static constexpr const char* IID = "{F4BBD4C5-FEEE-4B77-950A-1366DC23C51F}";
    virtual ~INordXmlDocument1() = default;
};

namespace xml_detail {
// Tells outside references whether their object still lives. Made on first use, so objects that
// never hand out a reference pay nothing.
class TLifeMark {
public:
    TLifeMark() = default;
    TLifeMark(const TLifeMark&) = delete;
    TLifeMark& operator=(const TLifeMark&) = delete;
    std::weak_ptr<void> Watch();
    void End() { mark_.reset(); }

private:
    std::shared_ptr<void> mark_;
};
class TCodec;
}  // namespace xml_detail

// The ordered children of one node. It owns its items; the node owns it, and references to it
// live and die with that node.
class TNordXmlCollection : public INordXmlCollection {
public:
    explicit TNordXmlCollection(TNordXmlNode1* owner);
    ~TNordXmlCollection() override;
    TNordXmlCollection(const TNordXmlCollection&) = delete;
    TNordXmlCollection& operator=(const TNordXmlCollection&) = delete;

    // Appends the node; it and its subtree then report to the owner's document. Returns the node.
    // The node must not hold this collection's owner in its own subtree.
    TNordXmlNode1* Add(std::unique_ptr<TNordXmlNode1> node);
    TNordXmlNode1* AddNew(std::u16string_view name);
    // First item with exactly this name, or none.
    TNordXmlNode1* FindByName(std::u16string_view name) const;
    TNordXmlNode1* FindOrAdd(std::u16string_view name);
    TNordXmlNode1* Item(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Disposes every item with its subtree, first to last, then empties the list.
    void Clear();
    // Clear; the collection itself ends with its node.
    void Dispose();
    TNordXmlNode1* Owner() const { return FOwner; }

    int32_t GetCount(int32_t& count) override;
    int32_t GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) override;

private:
    friend class TNordXmlNode1;
    friend class xml_detail::TCodec;

    std::vector<std::unique_ptr<TNordXmlNode1>> FItems;
    TNordXmlNode1* FOwner;
};

// One element: name, text, attributes and ordered children.
class TNordXmlNode1 : public INordXmlNode1 {
public:
    // Create: an empty node reporting to `document` (none for nodes outside a tree).
    explicit TNordXmlNode1(TNordXmlDocument1* document = nullptr);
    ~TNordXmlNode1() override;
    TNordXmlNode1(const TNordXmlNode1&) = delete;
    TNordXmlNode1& operator=(const TNordXmlNode1&) = delete;

    const std::u16string& Name() const { return FName; }
    const std::u16string& Text() const { return FText; }
    const TAttributes& Attributes() const { return FAttributes; }
    TNordXmlCollection& Children() { return FChildren; }
    const TNordXmlCollection& Children() const { return FChildren; }
    TNordXmlDocument1* Document() const { return FDocument; }

    // Empties the attributes and disposes the children; name and text stay.
    void Clear();
    // The document's log call, or false without a document.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);
    void FindAttributeValue(std::u16string_view name, bool caseSensitive, std::u16string& value) const;
    void ParseHead(std::u16string_view head);
    int32_t ChildCount() const { return FChildren.Count(); }
    TNordXmlNode1* FindChild(std::u16string_view name) const { return FChildren.FindByName(name); }
    bool HasChild(std::u16string_view name) const { return FindChild(name) != nullptr; }
    TNordXmlNode1* AddChild(std::u16string_view name) { return FChildren.AddNew(name); }
    TNordXmlNode1* FindOrAddChild(std::u16string_view name) { return FChildren.FindOrAdd(name); }
    // Reads one element with its subtree into this node, beside what it holds already.
    bool ParseElement(std::u16string text);
    // Reads this node's content up to its closing tag "/endName"; `rest` loses what was read.
    bool ParseChildren(std::u16string& rest, std::u16string_view endName);
    // The indented form, one element per line, for files.
    std::u16string Serialize(std::u16string_view indent) const;
    // The compact form, for the interface.
    std::u16string GetXml() const;
    std::u16string GetChildrenXml() const;

    // INordXmlNode1
    int32_t GetAttributeCount(int32_t& count) override;
    int32_t GetAttribute(std::u16string_view name, std::u16string& value) override;
    int32_t GetAttributeName(int32_t index, std::u16string& name) override;
    int32_t GetAttributeValue(int32_t index, std::u16string& value) override;
    int32_t GetChildren(std::shared_ptr<INordXmlCollection>& children) override;
    int32_t GetName(std::u16string& name) override;
    int32_t GetText(std::u16string& text) override;
    int32_t GetXml(std::u16string& xml) override;
    int32_t SetAttribute(std::u16string_view name, std::u16string_view value) override;
    int32_t SetName(std::u16string_view name) override;
    int32_t SetText(std::u16string_view text) override;
    int32_t SetXml(std::u16string_view xml) override;
    int32_t GetAsBoolean(WordBool& value, WordBool& ok) override;
    int32_t GetAsDateTime(double& value, WordBool& ok) override;
    int32_t GetAsInteger(int32_t& value, WordBool& ok) override;
    int32_t GetAsInt64(int64_t& value, WordBool& ok) override;
    int32_t GetAsLongInt(int32_t& value, WordBool& ok) override;
    int32_t GetAsString(std::u16string& value, WordBool& ok) override;
    int32_t GetAsByte(uint8_t& value, WordBool& ok) override;
    int32_t GetAsLargeInt(int64_t& value, WordBool& ok) override;
    int32_t SetAsBoolean(WordBool value, WordBool& ok) override;
    int32_t SetAsFloat(double value, WordBool& ok) override;
    int32_t SetAsInteger(int32_t value, WordBool& ok) override;
    int32_t SetAsString(std::u16string_view value, WordBool& ok) override;
    int32_t SetAsByte(uint8_t value, WordBool& ok) override;
    int32_t SetAsInt64(int64_t value, WordBool& ok) override;

    // Virtual operations in slot order: the nineteen child accessors, then Dispose.
    int32_t GetChildBoolean(std::u16string_view name, WordBool& value, WordBool& ok) override;
    int32_t GetChildDateTime(std::u16string_view name, double& value, WordBool& ok) override;
    int32_t GetChildFloat(std::u16string_view name, double& value, WordBool& ok) override;
    int32_t GetChildInteger(std::u16string_view name, int32_t& value, WordBool& ok) override;
    int32_t GetChildInt64(std::u16string_view name, int64_t& value, WordBool& ok) override;
    int32_t GetChildLongInt(std::u16string_view name, int32_t& value, WordBool& ok) override;
    int32_t GetChildString(std::u16string_view name, std::u16string& value, WordBool& ok) override;
    int32_t GetChildByte(std::u16string_view name, uint8_t& value, WordBool& ok) override;
    int32_t GetChildLargeInt(std::u16string_view name, int64_t& value, WordBool& ok) override;
    int32_t GetChildWideString(std::u16string_view name, std::u16string& value, WordBool& ok) override;
    int32_t SetChildBoolean(std::u16string_view name, WordBool value, WordBool& ok) override;
    int32_t SetChildDateTime(std::u16string_view name, double value, WordBool& ok) override;
    int32_t SetChildFloat(std::u16string_view name, double value, WordBool& ok) override;
    int32_t SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) override;
    int32_t SetChildInt64(std::u16string_view name, int64_t value, WordBool& ok) override;
    int32_t SetChildLongInt(std::u16string_view name, int32_t value, WordBool& ok) override;
    int32_t SetChildString(std::u16string_view name, std::u16string_view value, WordBool& ok) override;
    int32_t SetChildByte(std::u16string_view name, uint8_t value, WordBool& ok) override;
    int32_t SetChildLargeInt(std::u16string_view name, int64_t value, WordBool& ok) override;
    // Clear. The owner destroys the node right after (see DisposeNode); a collection's Clear does
    // so for its items. It does not take the node out of a parent's collection.
    virtual void Dispose();

    int32_t SetChildXml(std::u16string_view name, std::u16string_view xml, WordBool& ok) override;

protected:
    TAttributes FAttributes;
    TNordXmlCollection FChildren;
    TNordXmlDocument1* FDocument;
    std::u16string FName;
    std::u16string FText;

private:
    friend class TNordXmlCollection;
    friend class xml_detail::TCodec;

    // FindOrAddChild, then the child's text becomes makeText(); ok true.
    template <class MakeText>
    int32_t WriteChild(std::u16string_view name, WordBool& ok, MakeText makeText);

    xml_detail::TLifeMark FLife;
};

// Ends a node that no collection holds: Dispose, then destruction; the reference is cleared even
// when Dispose raises.
template <class T>
void DisposeNode(std::unique_ptr<T>& node) {
    std::unique_ptr<T> n = std::move(node);
    if (n) n->Dispose();
}

// One XML file in memory: the root with its tree, the declaration's version and encoding, the
// default file name and the log callback of the document and its tree.
class TNordXmlDocument1 : public INordXmlDocument1 {
public:
    // The defaults: root "Config", version "1.0", encoding "Windows-1251". Loads nothing; use
    // Create for a document that reads its file at once.
    explicit TNordXmlDocument1(std::u16string fileName = {}, TAddToLog onAddToLog = {});
    ~TNordXmlDocument1() override;
    TNordXmlDocument1(const TNordXmlDocument1&) = delete;
    TNordXmlDocument1& operator=(const TNordXmlDocument1&) = delete;

    // A new document (of a derived class when asked) that loads `fileName` when it is not empty,
    // ignoring the result; overrides of HandleInstruction take part in that load.
    template <class T = TNordXmlDocument1, class... Extra>
    static std::unique_ptr<T> Create(const std::u16string& fileName, TAddToLog onAddToLog = {}, Extra&&... extra) {
        auto doc = std::make_unique<T>(fileName, std::move(onAddToLog), std::forward<Extra>(extra)...);
        if (!fileName.empty()) (void)doc->Load(fileName);
        return doc;
    }

    // Reads the named file (or the stored name) into the tree; false when it cannot be read. The
    // file is read through platform::ReadWholeFile: whole, after a save under way, and with what
    // a save cut short changed undone.
    bool Load(const std::u16string& fileName);
    // The part of Load after the file is read: `fileText` is the file's 8-bit contents.
    bool LoadFromString(std::string_view fileText);
    bool Parse(std::u16string_view text);
    // The declaration line and the root's indented form.
    std::u16string GetXml() const;
    // Writes the file through platform::ReplaceFileContents: a fresh file in the same folder
    // replaces the old one whole where it can, else the file is written in place behind a copy of
    // its old contents; either way a save that fails or is cut short leaves the old file as it
    // was (Load puts it back). False (and no message) when it cannot, and SaveErrorText says why:
    // also where the file is read-only, where the name is a symbolic link someone else may have
    // put there, and where no copy of the old contents could be kept. A tree with an element or
    // attribute name that would not read back as it is written is not written at all.
    bool Save(const std::u16string& fileName);
    // Why the last Save failed, in the 8-bit code page; empty after one that succeeded.
    const std::string& SaveErrorText() const { return saveErrorText_; }
    // The 8-bit contents that Save writes.
    std::string SaveToString() const;
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);

    // Virtual operations in slot order.
    // Called for each processing instruction other than the declaration, with a temporary node
    // that holds its name and attributes; the result is not used.
    virtual bool HandleInstruction(TNordXmlNode1* node);
    // Disposes the root with its tree. The owner destroys the document right after (see
    // DisposeOwned); nothing else may use it then.
    virtual void Dispose();

    TNordXmlNode1* Root() const { return FRoot.get(); }
    const std::u16string& Encoding() const { return FEncoding; }
    const std::u16string& Version() const { return FVersion; }
    const std::u16string& FileName() const { return FFileName; }

protected:
    // The declaration line with its CR LF; empty without a version.
    std::u16string Declaration() const;

    std::unique_ptr<TNordXmlNode1> FRoot;
    std::u16string FEncoding;
    std::u16string FFileName;
    TAddToLog FOnAddToLog;
    std::u16string FVersion;

private:
    std::string saveErrorText_;
};

