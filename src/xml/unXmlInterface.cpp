// What callers reach from outside the tree: the status-returning interface operations of nodes
// and collections, and the counted references to them that are handed out.
#include <memory>
#include <string>
#include <utility>

#include "xml/unXml.h"

namespace {

// Runs an interface operation: an error raised inside becomes the status XML_E_UNEXPECTED.
template <class F>
int32_t Guard(F&& f) noexcept {
    try {
        // XML_S_OK means only that `f` did not throw. Whether a value was found or converted is
        // told apart from it, through an `ok` argument that the operation sets itself.
        f();
        return XML_S_OK;
    } catch (...) {
        // Nothing is rolled back here: what `f` assigned before the throw stays. The operations
        // therefore build their result in a local or a temporary first and assign it to the
        // caller's variable last.
        return XML_E_UNEXPECTED;
    }
}

// Outside references: stand-ins that reach their object while it lives.
class TNodeRef final : public INordXmlNode1 {
public:
    // `life` must watch the same object that `node` points to, as where
    // TNordXmlCollection::GetItem pairs `item->FLife` with `item`. With another object's mark the
    // expiry test would say nothing about `node_`.
    TNodeRef(std::weak_ptr<void> life, TNordXmlNode1* node) : life_(std::move(life)), node_(node) {}

    // The forwarders name the interface's member, not the node's, so the call is still dispatched
    // virtually and an override in a class derived from TNordXmlNode1 is reached. A new interface
    // operation needs a line here too, as this class is final and has to override all that is
    // pure.
    int32_t GetAttributeCount(int32_t& c) override { return Call(&INordXmlNode1::GetAttributeCount, c); }
    int32_t GetAttribute(std::u16string_view n, std::u16string& v) override { return Call(&INordXmlNode1::GetAttribute, n, v); }
    int32_t GetAttributeName(int32_t i, std::u16string& n) override { return Call(&INordXmlNode1::GetAttributeName, i, n); }
    int32_t GetAttributeValue(int32_t i, std::u16string& v) override { return Call(&INordXmlNode1::GetAttributeValue, i, v); }
    int32_t GetChildren(std::shared_ptr<INordXmlCollection>& c) override { return Call(&INordXmlNode1::GetChildren, c); }
    int32_t GetName(std::u16string& n) override { return Call(&INordXmlNode1::GetName, n); }
    int32_t GetText(std::u16string& t) override { return Call(&INordXmlNode1::GetText, t); }
    int32_t GetXml(std::u16string& x) override { return Call(&INordXmlNode1::GetXml, x); }
    int32_t SetAttribute(std::u16string_view n, std::u16string_view v) override { return Call(&INordXmlNode1::SetAttribute, n, v); }
    int32_t SetName(std::u16string_view n) override { return Call(&INordXmlNode1::SetName, n); }
    int32_t SetText(std::u16string_view t) override { return Call(&INordXmlNode1::SetText, t); }
    int32_t SetXml(std::u16string_view x) override { return Call(&INordXmlNode1::SetXml, x); }
    int32_t GetAsBoolean(WordBool& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsBoolean, v, ok); }
    int32_t GetAsDateTime(double& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsDateTime, v, ok); }
    int32_t GetAsInteger(int32_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsInteger, v, ok); }
    int32_t GetAsInt64(int64_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsInt64, v, ok); }
    int32_t GetAsLongInt(int32_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsLongInt, v, ok); }
    int32_t GetAsString(std::u16string& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsString, v, ok); }
    int32_t GetAsByte(uint8_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsByte, v, ok); }
    int32_t GetAsLargeInt(int64_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetAsLargeInt, v, ok); }
    int32_t SetAsBoolean(WordBool v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsBoolean, v, ok); }
    int32_t SetAsFloat(double v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsFloat, v, ok); }
    int32_t SetAsInteger(int32_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsInteger, v, ok); }
    int32_t SetAsString(std::u16string_view v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsString, v, ok); }
    int32_t SetAsByte(uint8_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsByte, v, ok); }
    int32_t SetAsInt64(int64_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetAsInt64, v, ok); }
    int32_t GetChildBoolean(std::u16string_view n, WordBool& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildBoolean, n, v, ok); }
    int32_t GetChildDateTime(std::u16string_view n, double& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildDateTime, n, v, ok); }
    int32_t GetChildFloat(std::u16string_view n, double& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildFloat, n, v, ok); }
    int32_t GetChildInteger(std::u16string_view n, int32_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildInteger, n, v, ok); }
    int32_t GetChildInt64(std::u16string_view n, int64_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildInt64, n, v, ok); }
    int32_t GetChildLongInt(std::u16string_view n, int32_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildLongInt, n, v, ok); }
    int32_t GetChildString(std::u16string_view n, std::u16string& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildString, n, v, ok); }
    int32_t GetChildByte(std::u16string_view n, uint8_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildByte, n, v, ok); }
    int32_t GetChildLargeInt(std::u16string_view n, int64_t& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildLargeInt, n, v, ok); }
    int32_t GetChildWideString(std::u16string_view n, std::u16string& v, WordBool& ok) override { return Call(&INordXmlNode1::GetChildWideString, n, v, ok); }
    int32_t SetChildBoolean(std::u16string_view n, WordBool v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildBoolean, n, v, ok); }
    int32_t SetChildDateTime(std::u16string_view n, double v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildDateTime, n, v, ok); }
    int32_t SetChildFloat(std::u16string_view n, double v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildFloat, n, v, ok); }
    int32_t SetChildInteger(std::u16string_view n, int32_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildInteger, n, v, ok); }
    int32_t SetChildInt64(std::u16string_view n, int64_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildInt64, n, v, ok); }
    int32_t SetChildLongInt(std::u16string_view n, int32_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildLongInt, n, v, ok); }
    int32_t SetChildString(std::u16string_view n, std::u16string_view v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildString, n, v, ok); }
    int32_t SetChildByte(std::u16string_view n, uint8_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildByte, n, v, ok); }
    int32_t SetChildLargeInt(std::u16string_view n, int64_t v, WordBool& ok) override { return Call(&INordXmlNode1::SetChildLargeInt, n, v, ok); }
    int32_t SetChildXml(std::u16string_view n, std::u16string_view x, WordBool& ok) override { return Call(&INordXmlNode1::SetChildXml, n, x, ok); }

private:
    // Forwarding keeps lvalues as references, so the out parameters reach the node itself and are
    // not filled in a copy. When the node is gone they are left as they were.
    template <class M, class... A>
    int32_t Call(M method, A&&... a) {
        // This test has to come before any use of `node_`, which dangles once the node is
        // destroyed. A reference does not keep the tree alive: whoever owns the tree decides that,
        // and must not destroy the node while a call is running.
        if (life_.expired()) return XML_E_DISCONNECTED;
        return (node_->*method)(std::forward<A>(a)...);
    }

    // Weak on purpose: a strong pointer would keep the mark alive after its node, and expired()
    // would then never turn true.
    std::weak_ptr<void> life_;
    TNordXmlNode1* node_;
};

// The counterpart of TNodeRef for a node's child list. The list has no mark of its own: it is a
// member of its node and dies with it, so the mark watched is that of the owning node.
class TCollectionRef final : public INordXmlCollection {
public:
    TCollectionRef(std::weak_ptr<void> life, TNordXmlCollection* collection)
        : life_(std::move(life)), collection_(collection) {}

    int32_t GetCount(int32_t& count) override {
        return life_.expired() ? XML_E_DISCONNECTED : collection_->GetCount(count);
    }
    // The node handed out watches its own mark, not the one held here. It stays usable after this
    // reference is dropped, and is cut off by itself if only that child is destroyed.
    int32_t GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) override {
        return life_.expired() ? XML_E_DISCONNECTED : collection_->GetItem(index, node);
    }

private:
    std::weak_ptr<void> life_;
    TNordXmlCollection* collection_;
};

}  // namespace

namespace xml_detail {

// The mark is made at the first request, so a node that was never referred to from outside costs
// no allocation. Later requests share it. Its character is never read: only the lifetime of the
// shared pointer counts, so no strong copy may be handed out. The allocation can throw, which is
// why the callers here run inside Guard.
std::weak_ptr<void> TLifeMark::Watch() {
    if (!mark_) mark_ = std::make_shared<char>('\0');
    return mark_;
}

}  // namespace xml_detail

// INordXmlCollection

int32_t TNordXmlCollection::GetCount(int32_t& count) {
    return Guard([&] { count = Count(); });
}

int32_t TNordXmlCollection::GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) {
    return Guard([&] {
        TNordXmlNode1* item = Item(index);
        node = item ? std::make_shared<TNodeRef>(item->FLife.Watch(), item) : nullptr;
    });
}

// INordXmlNode1

int32_t TNordXmlNode1::GetAttributeCount(int32_t& count) {
    return Guard([&] { count = static_cast<int32_t>(FAttributes.size()); });
}

// The result of the lookup is dropped, so a caller cannot tell from the status whether the
// attribute exists. `value` is assigned only after the search is over, so `name` may even be a
// view of it.
int32_t TNordXmlNode1::GetAttribute(std::u16string_view name, std::u16string& value) {
    return Guard([&] {
        std::u16string found;
        FindAttributeValue(name, false, found);
        value = std::move(found);
    });
}

// An index out of range is no error: it gives an empty name and XML_S_OK. With two attributes, 0
// and 1 give their names, while -1 and 2 give an empty string.
int32_t TNordXmlNode1::GetAttributeName(int32_t index, std::u16string& name) {
    return Guard([&] {
        bool inRange = index >= 0 && static_cast<size_t>(index) < FAttributes.size();
        name = inRange ? FAttributes[static_cast<size_t>(index)].Name : std::u16string();
    });
}

// Uses the same index as GetAttributeName, so the two calls form a pair as long as the attributes
// are not changed in between.
int32_t TNordXmlNode1::GetAttributeValue(int32_t index, std::u16string& value) {
    return Guard([&] {
        bool inRange = index >= 0 && static_cast<size_t>(index) < FAttributes.size();
        value = inRange ? FAttributes[static_cast<size_t>(index)].Value : std::u16string();
    });
}

int32_t TNordXmlNode1::GetChildren(std::shared_ptr<INordXmlCollection>& children) {
    // A leaf gets a collection too, never null. The address of FChildren stays valid exactly as
    // long as this node, which is what the node's own mark reports.
    return Guard([&] { children = std::make_shared<TCollectionRef>(FLife.Watch(), &FChildren); });
}

int32_t TNordXmlNode1::GetName(std::u16string& name) {
    return Guard([&] { name = FName; });
}

int32_t TNordXmlNode1::GetText(std::u16string& text) {
    return Guard([&] { text = FText; });
}

int32_t TNordXmlNode1::GetXml(std::u16string& xml) {
    // The call without arguments is the overload that returns the text, not this operation again.
    return Guard([&] { xml = GetXml(); });
}

int32_t TNordXmlNode1::SetAttribute(std::u16string_view name, std::u16string_view value) {
    return Guard([&] { SetAttributeValue(FAttributes, name, value); });
}

// The name is stored unchecked. One that would not read back, such as "a b" with its blank, is
// accepted here and refused only by TNordXmlDocument1::Save, when UnwritableName finds it.
int32_t TNordXmlNode1::SetName(std::u16string_view name) {
    return Guard([&] { FName.assign(name.data(), name.size()); });
}

int32_t TNordXmlNode1::SetText(std::u16string_view text) {
    return Guard([&] { FText.assign(text.data(), text.size()); });
}

// The parser's verdict is dropped, so XML_S_OK does not say that the text was well formed;
// SetChildXml reports that through `ok`. The parser gets its own copy, so `xml` may be a view of
// this node's text or name, which parsing may replace.
int32_t TNordXmlNode1::SetXml(std::u16string_view xml) {
    return Guard([&] { (void)ParseElement(std::u16string(xml)); });
}

namespace {

// The readers of the node's own text share one shape: convert, report whether it converted.
template <class T, class Convert>
int32_t ReadOwn(const std::u16string& text, T& value, WordBool& ok, Convert convert) {
    // A text that does not convert leaves `value` untouched and sets `ok` to false, with the
    // status still XML_S_OK. A caller can thus preset a default in `value`. If the conversion
    // throws, `ok` keeps what it held before, so the status has to be looked at first.
    return Guard([&] {
        T v{};
        bool converted = convert(text, v);
        if (converted) value = v;
        ok = ToWordBool(converted);
    });
}

// Like ReadOwn, but for the text of a named child. A missing child and a text that does not
// convert look the same to the caller: `ok` false, `value` unchanged, status XML_S_OK. Reading
// never adds the child, unlike WriteChild.
template <class T, class Convert>
int32_t ReadChild(const TNordXmlNode1& node, std::u16string_view name, T& value, WordBool& ok, Convert convert) {
    return Guard([&] {
        const TNordXmlNode1* child = node.FindChild(name);
        // Set before the early return and before the conversion, so both a missing child and a
        // conversion that throws leave `ok` false.
        ok = WordFalse;
        if (!child) return;
        T v{};
        bool converted = convert(child->Text(), v);
        if (converted) value = v;
        ok = ToWordBool(converted);
    });
}

// Has no failing case: any text counts as converted, and what it means is left to
// XmlTextToBoolean. So for GetChildBoolean a false `ok` under XML_S_OK means that the child is
// missing, not that its text is odd.
bool ConvertBoolean(std::u16string_view s, WordBool& v) {
    v = ToWordBool(XmlTextToBoolean(s));
    return true;
}
// An empty text converts as well, so `ok` tells a child with empty text (true) from a missing one
// (false).
bool ConvertString(std::u16string_view s, std::u16string& v) {
    v.assign(s.data(), s.size());
    return true;
}

}  // namespace

int32_t TNordXmlNode1::GetAsBoolean(WordBool& value, WordBool& ok) { return ReadOwn(FText, value, ok, ConvertBoolean); }
int32_t TNordXmlNode1::GetAsDateTime(double& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToDateTime); }
int32_t TNordXmlNode1::GetAsInteger(int32_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt32); }
int32_t TNordXmlNode1::GetAsInt64(int64_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt64); }
// Same conversion as GetAsInteger; GetAsLargeInt likewise matches GetAsInt64. A change to one of a
// pair has to be made in the other.
int32_t TNordXmlNode1::GetAsLongInt(int32_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt32); }
int32_t TNordXmlNode1::GetAsString(std::u16string& value, WordBool& ok) { return ReadOwn(FText, value, ok, ConvertString); }
int32_t TNordXmlNode1::GetAsByte(uint8_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToByte); }
int32_t TNordXmlNode1::GetAsLargeInt(int64_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt64); }

// Any nonzero value counts as true, so 1 and 2 store the same text. As in the setters below, `ok`
// is set last: if making the text throws, FText and `ok` both stay as they were.
int32_t TNordXmlNode1::SetAsBoolean(WordBool value, WordBool& ok) {
    return Guard([&] {
        FText = XmlBooleanToText(value != 0);
        ok = WordTrue;
    });
}
int32_t TNordXmlNode1::SetAsFloat(double value, WordBool& ok) {
    return Guard([&] {
        FText = XmlFloatToText(value);
        ok = WordTrue;
    });
}
int32_t TNordXmlNode1::SetAsInteger(int32_t value, WordBool& ok) {
    return Guard([&] {
        FText = XmlIntegerToText(value);
        ok = WordTrue;
    });
}
int32_t TNordXmlNode1::SetAsString(std::u16string_view value, WordBool& ok) {
    return Guard([&] {
        FText.assign(value.data(), value.size());
        ok = WordTrue;
    });
}
int32_t TNordXmlNode1::SetAsByte(uint8_t value, WordBool& ok) {
    return Guard([&] {
        FText = XmlIntegerToText(value);
        ok = WordTrue;
    });
}
int32_t TNordXmlNode1::SetAsInt64(int64_t value, WordBool& ok) {
    return Guard([&] {
        FText = XmlIntegerToText(value);
        ok = WordTrue;
    });
}

// The child accessors.

int32_t TNordXmlNode1::GetChildBoolean(std::u16string_view name, WordBool& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, ConvertBoolean);
}
int32_t TNordXmlNode1::GetChildDateTime(std::u16string_view name, double& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToDateTime);
}
int32_t TNordXmlNode1::GetChildFloat(std::u16string_view name, double& value, WordBool& ok) {
    // Guard does not fit here, since it can return only its own two codes, while the status of the
    // inner call has to be passed on.
    try {
        // Through the virtual GetChildString, so that an override of it is what is read.
        std::u16string text;
        WordBool found = WordFalse;
        int32_t status = GetChildString(name, text, found);
        // A failed read goes back to the caller with its own status, and `value` and `ok` are not
        // touched.
        if (status < 0) return status;
        double v = 0;
        // The conversion runs only when the child was found, so an absent child is not mistaken
        // for an empty text. Both misses end as `ok` false with `value` kept.
        bool converted = found != 0 && XmlTextToFloat(text, v);
        if (converted) value = v;
        ok = ToWordBool(converted);
        return XML_S_OK;
    } catch (...) {
        return XML_E_UNEXPECTED;
    }
}
// Goes to the child directly. Overriding GetChildString therefore changes what GetChildFloat
// reads, but not this or the other accessors built on ReadChild.
int32_t TNordXmlNode1::GetChildInteger(std::u16string_view name, int32_t& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToInt32);
}
int32_t TNordXmlNode1::GetChildInt64(std::u16string_view name, int64_t& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToInt64);
}
int32_t TNordXmlNode1::GetChildLongInt(std::u16string_view name, int32_t& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToInt32);
}
int32_t TNordXmlNode1::GetChildString(std::u16string_view name, std::u16string& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, ConvertString);
}
int32_t TNordXmlNode1::GetChildByte(std::u16string_view name, uint8_t& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToByte);
}
int32_t TNordXmlNode1::GetChildLargeInt(std::u16string_view name, int64_t& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, XmlTextToInt64);
}
// Gives the same result as GetChildString but does not call it, so an override of one leaves the
// other as it is.
int32_t TNordXmlNode1::GetChildWideString(std::u16string_view name, std::u16string& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, ConvertString);
}

// The common path of the typed child setters: the child is looked up by name, added when absent,
// and its text replaced.
template <class MakeText>
int32_t TNordXmlNode1::WriteChild(std::u16string_view name, WordBool& ok, MakeText makeText) {
    return Guard([&] {
        // The text is made before the child is looked up. If making it throws, no empty child is
        // left behind in the tree, and a value that views text in this tree is copied before
        // anything there changes.
        std::u16string text = makeText();
        FindOrAddChild(name)->FText = std::move(text);
        ok = WordTrue;
    });
}

int32_t TNordXmlNode1::SetChildBoolean(std::u16string_view name, WordBool value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlBooleanToText(value != 0); });
}
int32_t TNordXmlNode1::SetChildDateTime(std::u16string_view name, double value, WordBool& ok) {
    // The date-time number in the form GetChildDateTime reads first.
    return WriteChild(name, ok, [&] { return XmlFloatToText(value); });
}
int32_t TNordXmlNode1::SetChildFloat(std::u16string_view name, double value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlFloatToText(value); });
}
int32_t TNordXmlNode1::SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}
int32_t TNordXmlNode1::SetChildInt64(std::u16string_view name, int64_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}
// Goes through the virtual SetChildInteger, so an override of that takes effect here too. The
// catch is for such an override: the base version already turns errors into a status.
int32_t TNordXmlNode1::SetChildLongInt(std::u16string_view name, int32_t value, WordBool& ok) {
    try {
        return SetChildInteger(name, value, ok);
    } catch (...) {
        return XML_E_UNEXPECTED;
    }
}
int32_t TNordXmlNode1::SetChildString(std::u16string_view name, std::u16string_view value, WordBool& ok) {
    // The copy is needed because `value` may view the very text being replaced, for instance when
    // a child's text is written back to the same child.
    return WriteChild(name, ok, [&] { return std::u16string(value); });
}
int32_t TNordXmlNode1::SetChildByte(std::u16string_view name, uint8_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}
int32_t TNordXmlNode1::SetChildLargeInt(std::u16string_view name, int64_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}

// The child is found or added before the text is parsed, so a text that fails to parse still
// leaves the child in the tree. The failure shows only as `ok` false, with the status XML_S_OK.
int32_t TNordXmlNode1::SetChildXml(std::u16string_view name, std::u16string_view xml, WordBool& ok) {
    return Guard([&] {
        std::u16string text(xml);  // before the child is made: `xml` may view this tree
        ok = ToWordBool(FindOrAddChild(name)->ParseElement(std::move(text)));
    });
}
