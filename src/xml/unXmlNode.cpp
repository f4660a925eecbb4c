// The element tree: nodes, collections, outside references, the element reader and the writers.
#include <exception>

#include "platform/codepage.h"
#include "xml/unXml.h"
#include "xml/unXmlCodec.h"

using xml_detail::TCodec;

namespace {

constexpr size_t npos = std::u16string_view::npos;

// Logged by Element when the outermost tag has no end; the next message is its counterpart for
// tags met inside Content. The %d in each of the two messages below takes the single argument that
// Content passes through LogArgs.
const char16_t kNoClosingOwn[] = u"Не найден закрывающий символ \">\"";
const char16_t kNoClosingInside[] = u"Не найдена закрывающая символ \">\"";
const char16_t kTooDeep[] = u"Вложенность элементов больше %d уровней, чтение прервано";
const char16_t kTailTooLarge[] = u"Текст после последнего тега слишком велик для %d незакрытых элементов, чтение прервано";

// Runs an interface operation: an error raised inside becomes the status XML_E_UNEXPECTED.
template <class F>
int32_t Guard(F&& f) noexcept {
    try {
        // Whatever f assigned before it threw stays assigned. Readers therefore build their result
        // in a local first and touch the caller's variable last.
        f();
        return XML_S_OK;
    } catch (...) {
        return XML_E_UNEXPECTED;
    }
}

// Each attribute brings its own leading blank, so the result can follow the element name directly:
// two attributes give ` b="1" c="2"`, and no attributes give nothing. Names are written as they
// are; only values are escaped.
void AppendAttributeText(std::u16string& out, const TAttributes& attributes) {
    for (const TAttribute& a : attributes) {
        out += u' ';
        out += a.Name;
        out += u"=\"";
        xml_detail::AppendEscapedValue(out, a.Value);
        out += u'"';
    }
}

// Nodes being disposed by the outermost Clear of this thread. A Clear called from inside a
// Dispose hands its items over instead of disposing them itself, so that a deep tree is taken
// apart by one loop and not by one nested call per level.
thread_local std::vector<std::unique_ptr<TNordXmlNode1>>* t_disposing = nullptr;

// Outside references: stand-ins that reach their object while it lives.
class TNodeRef final : public INordXmlNode1 {
public:
    // The node pointer is borrowed and means something only while `life` has not expired. The
    // caller must pass the mark of the very node it points to, as GetItem does.
    TNodeRef(std::weak_ptr<void> life, TNordXmlNode1* node) : life_(std::move(life)), node_(node) {}

    // All the forwarders go through pointers to virtual members of the interface, so an override
    // in a class derived from the node is what runs. Where the node overloads a name, as with
    // GetXml, the interface has to be named to pick the status-returning form.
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
    template <class M, class... A>
    int32_t Call(M method, A&&... a) {
        // The mark is tested before node_ is touched. On a dead node the out parameters stay as
        // the caller left them, and only the status tells what happened.
        if (life_.expired()) return XML_E_DISCONNECTED;
        return (node_->*method)(std::forward<A>(a)...);
    }

    std::weak_ptr<void> life_;
    TNordXmlNode1* node_;
};

// The collection is a member of its node and has no mark of its own, so this reference watches the
// owning node's mark. Items fetched through it get references tied to their own marks, and may
// disconnect while the collection is still reachable.
class TCollectionRef final : public INordXmlCollection {
public:
    TCollectionRef(std::weak_ptr<void> life, TNordXmlCollection* collection)
        : life_(std::move(life)), collection_(collection) {}

    int32_t GetCount(int32_t& count) override {
        return life_.expired() ? XML_E_DISCONNECTED : collection_->GetCount(count);
    }
    int32_t GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) override {
        return life_.expired() ? XML_E_DISCONNECTED : collection_->GetItem(index, node);
    }

private:
    std::weak_ptr<void> life_;
    TNordXmlCollection* collection_;
};

}  // namespace

namespace xml_detail {

std::weak_ptr<void> TLifeMark::Watch() {
    // The mark is made on first request, so a node that is never handed outside costs no
    // allocation. Later calls watch the same mark, and its release disconnects all those
    // references together.
    if (!mark_) mark_ = std::make_shared<char>('\0');
    return mark_;
}

// The log takes 8-bit format strings, so the wide message is converted here before its arguments
// are filled in.
std::string LogText(std::u16string_view text) { return platform::ToAnsi(text); }

// Returns the index of the ">" that ends the tag head starting at `from`, passing over any ">"
// inside a quoted value. For `a b="x>y">` from 0, the name stops at 1, the quotes stand at 4 and
// 8, and the answer is 9, not 6. Only the plain space counts as a blank here; a tab does not end a
// name.
size_t THeadEnds::Find(size_t from) {
    // Once a scan has run off the end of the text, later calls answer at once. Without this, a
    // text with many "<" and no ">" would be scanned to its end for each of them.
    if (exhausted_) return npos;
    const std::u16string_view s = text_;
    const size_t n = s.size();
    size_t i = from;
    // The name, up to the first blank.
    while (i < n && s[i] != u' ' && s[i] != u'>') ++i;
    if (i < n && s[i] == u' ') {
        ++i;
        for (;;) {
            // An attribute name, up to "=".
            while (i < n && s[i] != u'=' && s[i] != u'>') ++i;
            if (i >= n || s[i] == u'>') break;
            ++i;
            if (i < n && s[i] == u'"') {
                size_t close = quote_.Next(i + 1);
                // A quote that is never closed cannot hide the rest of the text: the first ">"
                // behind the opening quote then ends the head.
                if (close == npos) return gt_.Next(i + 1);
                // The scan resumes right behind the closing quote. The blank before the next
                // attribute is simply run over while looking for its "=".
                i = close + 1;
            } else {
                // An unquoted value, up to a blank.
                while (i < n && s[i] != u' ' && s[i] != u'>') ++i;
                if (i >= n || s[i] == u'>') break;
                ++i;
            }
        }
    }
    if (i < n) return i;
    exhausted_ = true;
    return npos;
}

// Reads a whole element from `s` into `node`: the first tag supplies name and attributes, and
// Content reads what follows. Text without any "<" is accepted as plain text and leaves the name
// alone. Nothing here removes children the node already has, so those read now join them.
bool TCodec::Element(TNordXmlNode1* node, std::u16string_view s) {
    node->FText.clear();
    size_t lt = s.find(u'<');
    if (lt == npos) {
        AppendUnescaped(node->FText, s);
        return true;
    }
    AppendUnescaped(node->FText, s.substr(0, lt));
    size_t pos = lt + 1;
    size_t gt = THeadEnds(s).Find(pos);
    if (gt == npos) {
        node->AddToLog(lgGeneral, ltError, LogText(kNoClosingOwn), {});
        return false;
    }
    // For `<a b="1"/>` pos is 1, gt is 9 and s[8] is the slash, so the head becomes the seven
    // characters `a b="1"`. The slash must be cut off here, or it would reach ParseHead as part of
    // the head.
    bool selfClosing = gt > pos && s[gt - 1] == u'/';
    std::u16string_view head = s.substr(pos, (selfClosing ? gt - 1 : gt) - pos);
    pos = gt + 1;
    // Only this outermost head takes the ThroughAnsi path, and only when it holds a non-ASCII
    // character. Content hands the heads of inner elements to ParseHead unchanged.
    if (IsAscii(head)) {
        node->ParseHead(head);
    } else {
        node->ParseHead(ThroughAnsi(head));
    }
    // A self-closing element reads on as well: what follows it becomes its content.
    auto [b, e] = TrimBounds(s.substr(pos), TrimLeading | TrimTrailing);
    // The bounds count from the character after the tag, hence the added pos. The trimming happens
    // once, on the outer edges of the rest; blanks between inner tags and their text are kept.
    std::u16string_view rest = s.substr(pos + b, e - b);
    size_t restPos = 0;
    // The end name is a view of FName, so this node must not be renamed until Content returns.
    return Content(node, node->FName, rest, restPos);
}

// Reads the content of `node` from `s` at `pos` up to the closing tag of `endName`, adding
// children as it goes. An explicit stack replaces recursion, so nesting does not consume the call
// stack. `pos` moves behind each tag read and tells the caller how much was used; trailing text
// without a tag does not move it.
bool TCodec::Content(TNordXmlNode1* node, std::u16string_view endName, std::u16string_view s, size_t& pos) {
    // With nothing left to read the answer is false, and the node keeps the text it had.
    if (pos >= s.size()) return false;
    // One frame per element whose content is being read; the innermost is at the back.
    struct Frame {
        TNordXmlNode1* node;
        std::u16string_view endName;
    };
    std::vector<Frame> stack;
    stack.push_back({node, endName});
    xml_detail::TFinder<char16_t> ltFinder(s, u'<');
    THeadEnds heads(s);
    // Text after the last tag goes to every element still open; it is unescaped once.
    std::u16string tail;
    bool haveTail = false;
    size_t tailCopies = 0;
    // Overwritten at every pop. The last frame to go is that of `node` itself, so its outcome is
    // the one returned and those of inner elements are lost.
    bool result = false;
    while (!stack.empty()) {
        TNordXmlNode1* cur = stack.back().node;
        size_t lt = ltFinder.Next(pos);
        if (lt == npos) {
            if (!haveTail) {
                AppendUnescaped(tail, s.substr(pos));
                haveTail = true;
            }
            // The same tail is copied once per open element, so memory grows with depth times tail
            // length, and the budget bounds that product. The first copy always passes; the third,
            // for example, is refused when three times the tail exceeds the budget. Elements still
            // on the stack then go without the tail, and their number goes to the log.
            if (tailCopies > 0 && (tailCopies + 1) * tail.size() > kXmlTailCopyBudget) {
                cur->AddToLog(lgGeneral, ltError, LogText(kTailTooLarge), LogArgs(static_cast<int32_t>(stack.size())));
                return false;
            }
            // The tail is appended, not assigned. Reading `x<b>y` as the content of a: a holds "x"
            // when b opens, b receives "y", and then a ends with "xy".
            cur->FText += tail;
            ++tailCopies;
            // Running out of text counts as success, so an element without a closing tag is
            // accepted.
            result = true;
            stack.pop_back();
            continue;
        }
        // Only the text after the last tag inside an element stays its text.
        cur->FText.clear();
        AppendUnescaped(cur->FText, s.substr(pos, lt - pos));
        pos = lt + 1;
        size_t gt = heads.Find(pos);
        // Only the innermost element gives up here. Since pos already stands behind the "<", its
        // parent resumes from there and may still end with true.
        if (gt == npos) {
            cur->AddToLog(lgGeneral, ltError, LogText(kNoClosingInside), {});
            result = false;
            stack.pop_back();
            continue;
        }
        bool selfClosing = gt > pos && s[gt - 1] == u'/';
        std::u16string_view head = s.substr(pos, (selfClosing ? gt - 1 : gt) - pos);
        pos = gt + 1;
        // A self-closing child is complete with its head, so it gets no frame and the current
        // element simply reads on.
        if (selfClosing) {
            cur->AddChild(u"")->ParseHead(head);
            continue;
        }
        std::u16string_view end = stack.back().endName;
        // The match is exact, including case, and a blank before ">" already makes it a different
        // tag. The size test comes first and also protects head[0]: the empty head of `<>` can
        // never have the size of the end name plus one.
        if (head.size() == end.size() + 1 && head[0] == u'/' && head.substr(1) == end) {
            result = true;
            stack.pop_back();
            continue;
        }
        // Any other tag opens a child, a closing tag of another name too; the child reads its own
        // content, and its result is not looked at.
        TNordXmlNode1* child = cur->AddChild(u"");
        child->ParseHead(head);
        if (pos >= s.size()) continue;  // nothing left for the child's content
        // The stack size is the number of open elements, `node` included. The child that would go
        // over the limit is already in the tree with its name and attributes, but its content is
        // not read and the whole reading stops with false.
        if (stack.size() >= static_cast<size_t>(kXmlMaxDepth)) {
            cur->AddToLog(lgGeneral, ltError, LogText(kTooDeep), LogArgs(kXmlMaxDepth));
            return false;
        }
        // The frame keeps a pointer to the child and a view of its name. Both survive later
        // additions because the collection owns each node through its own pointer, so growing the
        // list does not move the nodes.
        stack.push_back({child, child->FName});
    }
    return result;
}

namespace {

// The indented form goes to wide text, or straight into the 8-bit text of a file.
class TWideSink {
public:
    explicit TWideSink(std::u16string& out) : out_(out) {}
    void Put(std::u16string_view text) { out_.append(text.data(), text.size()); }
    void PutEscaped(std::u16string_view text) { AppendEscaped(out_, text); }
    void PutValue(std::u16string_view value) { AppendEscapedValue(out_, value); }
    void Blanks(size_t count) { out_.append(count, u' '); }

private:
    std::u16string& out_;
};

// Converts piece by piece; plain ASCII, nearly all of a configuration file, is copied as it is.
// Every piece is a whole name, value or text, so no character is split between two conversions.
class TAnsiSink {
public:
    explicit TAnsiSink(std::string& out) : out_(out) {}
    void Put(std::u16string_view text) {
        // The buffer grows first and is filled in place, on the guess that the piece is ASCII. At
        // the first other character it shrinks back to its old size and the whole piece is
        // converted instead. With 10 characters written and a piece of 5 it goes to 15, back to
        // 10, then takes the conversion. `p` must not be used after that second resize.
        size_t old = out_.size();
        out_.resize(old + text.size());
        char* p = out_.data() + old;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] >= 0x80) {
                out_.resize(old);
                out_ += platform::ToAnsi(text);
                return;
            }
            p[i] = static_cast<char>(text[i]);
        }
    }
    // Escaping works on wide text, so it has to come before the conversion. Testing first spares a
    // temporary string for text that needs no escaping.
    void PutEscaped(std::u16string_view text) {
        if (NeedsEscape(text)) {
            Put(EscapeText(text));
        } else {
            Put(text);
        }
    }
    void PutValue(std::u16string_view value) {
        if (NeedsValueEscape(value)) {
            std::u16string escaped;
            AppendEscapedValue(escaped, value);
            Put(escaped);
        } else {
            Put(value);
        }
    }
    void Blanks(size_t count) { out_.append(count, ' '); }

private:
    std::string& out_;
};

// Writes one element per line, each line starting with `indent` and two blanks per level, and
// appends to what the sink already holds. An a with a child b of text "1" gives `<a>`, `
// <b>1</b>` and `</a>`, each ending in CR LF. The text of an element that has children is not
// written. Any sink must offer Put, PutEscaped, PutValue and Blanks.
template <class Sink>
void WriteIndented(const TNordXmlNode1& root, std::u16string_view indent, Sink& out) {
    auto startLine = [&](size_t depth) {
        out.Put(indent);
        out.Blanks(2 * depth);
    };
    auto head = [&](const TNordXmlNode1& n) {
        out.Put(u"<");
        out.Put(n.Name());
        for (const TAttribute& a : n.Attributes()) {
            out.Put(u" ");
            out.Put(a.Name);
            out.Put(u"=\"");
            out.PutValue(a.Value);
            out.Put(u"\"");
        }
        out.Put(u">");
    };
    auto leaf = [&](const TNordXmlNode1& n, size_t depth) {
        if (n.Name().empty()) return;  // a nameless leaf writes nothing
        startLine(depth);
        head(n);
        out.PutEscaped(n.Text());
        out.Put(u"</");
        out.Put(n.Name());
        out.Put(u">\r\n");
    };
    if (root.ChildCount() == 0) {
        leaf(root, 0);
        return;
    }
    struct Step {
        const TNordXmlNode1* node;
        size_t next;
    };
    // Holds the elements whose closing tag is still due, each with the index of its next child.
    // Its size is therefore the depth of the child about to be written.
    std::vector<Step> stack;
    startLine(0);
    head(root);
    out.Put(u"\r\n");
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        // This reference points into the stack and dies when the push below makes the vector grow.
        // The index is advanced before that, and `child` refers to the node itself, so nothing
        // stale is used afterwards.
        Step& step = stack.back();
        if (step.next < static_cast<size_t>(step.node->ChildCount())) {
            const TNordXmlNode1& child = *step.node->Children().Item(static_cast<int32_t>(step.next++));
            size_t depth = stack.size();
            if (child.ChildCount() == 0) {
                leaf(child, depth);
            } else {
                startLine(depth);
                head(child);
                out.Put(u"\r\n");
                stack.push_back({&child, 0});
            }
            continue;
        }
        // The element being closed is still on the stack, so its own depth is one less than the
        // size; for the root that gives 0.
        startLine(stack.size() - 1);
        out.Put(u"</");
        out.Put(step.node->Name());
        out.Put(u">\r\n");
        stack.pop_back();
    }
}

}  // namespace

void TCodec::Indented(const TNordXmlNode1& root, std::u16string_view indent, std::u16string& out) {
    TWideSink sink(out);
    WriteIndented(root, indent, sink);
}

void TCodec::IndentedAnsi(const TNordXmlNode1& root, std::string& out) {
    TAnsiSink sink(out);
    WriteIndented(root, u"", sink);
}

// Appends the tree to `out` on one line, without indents or line breaks. As in the indented form,
// an element with children loses its own text and a nameless leaf is left out together with its
// attributes.
void TCodec::Compact(const TNordXmlNode1& root, std::u16string& out) {
    auto open = [&](const TNordXmlNode1& n) {
        out += u'<';
        out += n.FName;
        AppendAttributeText(out, n.FAttributes);
        out += u'>';
    };
    auto leaf = [&](const TNordXmlNode1& n) {
        if (n.FName.empty()) return;
        out += u'<';
        out += n.FName;
        AppendAttributeText(out, n.FAttributes);
        // A leaf without text is written as `<b c="1" />` here, whereas the indented form writes
        // both tags even when nothing stands between them.
        if (n.FText.empty()) {
            out += u" />";
            return;
        }
        out += u'>';
        AppendEscaped(out, n.FText);
        out += u"</";
        out += n.FName;
        out += u'>';
    };
    if (root.FChildren.FItems.empty()) {
        leaf(root);
        return;
    }
    struct Step {
        const TNordXmlNode1* node;
        size_t next;
    };
    std::vector<Step> stack;
    open(root);
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        Step& step = stack.back();
        // Taken from the node and not from the stack, so it stays valid when the push below moves
        // the steps. The same does not hold for `step`.
        const auto& items = step.node->FChildren.FItems;
        if (step.next < items.size()) {
            const TNordXmlNode1& child = *items[step.next++];
            if (child.FChildren.FItems.empty()) {
                leaf(child);
            } else {
                open(child);
                stack.push_back({&child, 0});
            }
            continue;
        }
        out += u"</";
        out += step.node->FName;
        out += u'>';
        stack.pop_back();
    }
}

}  // namespace xml_detail

// ---- TNordXmlCollection ----

TNordXmlCollection::TNordXmlCollection(TNordXmlNode1* owner) : FOwner(owner) {}

TNordXmlCollection::~TNordXmlCollection() {
    // Freed by a loop, never by nested destructors, whatever the depth of the tree.
    std::vector<std::unique_ptr<TNordXmlNode1>> pending = std::move(FItems);
    while (!pending.empty()) {
        std::unique_ptr<TNordXmlNode1> node = std::move(pending.back());
        pending.pop_back();
        // The children are taken away before their parent is freed at the end of this pass, so the
        // parent's own destructor finds no items and does not recurse. Unlike Clear, this path
        // does not call Dispose.
        for (auto& child : node->FChildren.FItems) pending.push_back(std::move(child));
        // Moving out of the pointers leaves null entries behind. If they stayed, the nested
        // destructor would take them into its own list and follow a null pointer.
        node->FChildren.FItems.clear();
    }
}

// Takes ownership and returns a borrowed pointer, valid for as long as the node exists. A null
// node is refused, so the loops over the items need no null test.
TNordXmlNode1* TNordXmlCollection::Add(std::unique_ptr<TNordXmlNode1> node) {
    if (!node) return nullptr;
    // A collection without an owner, or with an owner that has no document, gives its nodes a null
    // document. AddToLog accepts that and drops the message.
    TNordXmlDocument1* document = FOwner ? FOwner->FDocument : nullptr;
    node->FDocument = document;
    // The whole subtree moves to this tree's document, so that no node keeps reporting to a
    // document that may end before it.
    std::vector<TNordXmlNode1*> pending;
    // This walk also uses a list instead of recursion. A node from AddNew has no children yet, so
    // the cost arises only when a ready subtree is attached.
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

// Adds without looking for the name, so several items may share one. FindOrAdd is the way to avoid
// duplicates.
TNordXmlNode1* TNordXmlCollection::AddNew(std::u16string_view name) {
    auto node = std::make_unique<TNordXmlNode1>(FOwner ? FOwner->FDocument : nullptr);
    node->FName.assign(name.data(), name.size());
    return Add(std::move(node));
}

// The comparison is exact and the first match wins. Later items of the same name can be reached
// only by index.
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
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. A bad index gives null and is no error.
    if (index < 0 || static_cast<size_t>(index) >= FItems.size()) return nullptr;
    return FItems[static_cast<size_t>(index)].get();
}

// Disposes the items and everything below them, each parent before its children and siblings from
// first to last. For A with children A1 and A2, followed by B, the order is A, A1, A2, B.
void TNordXmlCollection::Clear() {
    if (FItems.empty()) return;
    // The items leave the collection before the first Dispose runs, so code called from there sees
    // an empty collection and cannot start on the same items again.
    std::vector<std::unique_ptr<TNordXmlNode1>> items = std::move(FItems);
    FItems.clear();
    // In this case Clear returns before the items are disposed; that happens later, in the loop of
    // the outer call. They are pushed in reverse because that loop takes from the back.
    if (t_disposing) {
        // An outer Clear is at work: it disposes these next, first to last.
        for (auto it = items.rbegin(); it != items.rend(); ++it) t_disposing->push_back(std::move(*it));
        return;
    }
    std::vector<std::unique_ptr<TNordXmlNode1>> work;
    work.reserve(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(std::move(*it));
    // Clears the thread's pointer even when a Dispose throws. It is declared after `work` and so
    // runs before `work` is destroyed, which keeps the pointer from outliving the list. Nodes left
    // in the list are then freed without Dispose.
    struct Reset {
        ~Reset() { t_disposing = nullptr; }
    } reset;
    t_disposing = &work;
    while (!work.empty()) {
        // The node leaves the list before Dispose is called, because Dispose may push its children
        // and make the vector reallocate. The node is freed at the end of each pass.
        std::unique_ptr<TNordXmlNode1> node = std::move(work.back());
        work.pop_back();
        node->Dispose();  // its own Clear queues its children right behind it
    }
}

void TNordXmlCollection::Dispose() { Clear(); }

int32_t TNordXmlCollection::GetCount(int32_t& count) {
    return Guard([&] { count = Count(); });
}

int32_t TNordXmlCollection::GetItem(int32_t index, std::shared_ptr<INordXmlNode1>& node) {
    return Guard([&] {
        // A bad index is reported as a null node with the status XML_S_OK, so callers must test
        // the pointer too. Each call makes a new reference object; two references to one item do
        // not compare equal.
        TNordXmlNode1* item = Item(index);
        node = item ? std::make_shared<TNodeRef>(item->FLife.Watch(), item) : nullptr;
    });
}

// ---- TNordXmlNode1 ----

TNordXmlNode1::TNordXmlNode1(TNordXmlDocument1* document) : FChildren(this), FDocument(document) {}

// The mark ends before the members are destroyed, so an outside reference stops reaching the node
// while it is still whole.
TNordXmlNode1::~TNordXmlNode1() { FLife.End(); }

// Removes attributes and children; the name and the text stay.
void TNordXmlNode1::Clear() {
    FAttributes.clear();
    FChildren.Clear();
}

void TNordXmlNode1::Dispose() {
    Clear();
    // When Clear has already emptied the collection, this returns at once.
    FChildren.Dispose();
}

bool TNordXmlNode1::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) {
    // A node outside any document has nowhere to report to: the message is dropped and the answer
    // is false.
    return FDocument ? FDocument->AddToLog(group, type, format, args) : false;
}

void TNordXmlNode1::FindAttributeValue(std::u16string_view name, bool caseSensitive, std::u16string& value) const {
    ::FindAttributeValue(FAttributes, name, caseSensitive, value);
}

// The global qualifier is needed, as the bare name would find this method and not the free
// function.
void TNordXmlNode1::ParseHead(std::u16string_view head) { ::ParseHead(head, FAttributes, FName); }

// The text is taken by value because the codec works on views of it. The local copy lives until
// the reading is done.
bool TNordXmlNode1::ParseElement(std::u16string text) { return TCodec::Element(this, text); }

// Cuts off the front of `rest` what was read. With the end name a, `x</a>tail` gives this node the
// text "x" and leaves "tail". Text that ends without a further tag is copied to the node but also
// stays in `rest`.
bool TNordXmlNode1::ParseChildren(std::u16string& rest, std::u16string_view endName) {
    size_t pos = 0;
    bool result = TCodec::Content(this, endName, rest, pos);
    rest.erase(0, pos);
    return result;
}

std::u16string TNordXmlNode1::Serialize(std::u16string_view indent) const {
    std::u16string out;
    TCodec::Indented(*this, indent, out);
    return out;
}

std::u16string TNordXmlNode1::GetXml() const {
    std::u16string out;
    TCodec::Compact(*this, out);
    return out;
}

std::u16string TNordXmlNode1::GetChildrenXml() const {
    std::u16string out;
    // The children's compact forms stand side by side with no common root, so two children give
    // two top-level elements.
    for (const auto& child : FChildren.FItems) TCodec::Compact(*child, out);
    return out;
}

// INordXmlNode1

int32_t TNordXmlNode1::GetAttributeCount(int32_t& count) {
    return Guard([&] { count = static_cast<int32_t>(FAttributes.size()); });
}

int32_t TNordXmlNode1::GetAttribute(std::u16string_view name, std::u16string& value) {
    return Guard([&] {
        std::u16string found;
        // The lookup ignores case here, unlike the search for children by name. The result goes
        // through a local so that `value` changes only once the lookup is over.
        FindAttributeValue(name, false, found);
        value = std::move(found);
    });
}

int32_t TNordXmlNode1::GetAttributeName(int32_t index, std::u16string& name) {
    return Guard([&] {
        // An index out of range gives an empty string and still XML_S_OK, so the caller should
        // take its bounds from GetAttributeCount.
        bool inRange = index >= 0 && static_cast<size_t>(index) < FAttributes.size();
        name = inRange ? FAttributes[static_cast<size_t>(index)].Name : std::u16string();
    });
}

int32_t TNordXmlNode1::GetAttributeValue(int32_t index, std::u16string& value) {
    return Guard([&] {
        bool inRange = index >= 0 && static_cast<size_t>(index) < FAttributes.size();
        value = inRange ? FAttributes[static_cast<size_t>(index)].Value : std::u16string();
    });
}

int32_t TNordXmlNode1::GetChildren(std::shared_ptr<INordXmlCollection>& children) {
    return Guard([&] { children = std::make_shared<TCollectionRef>(FLife.Watch(), &FChildren); });
}

int32_t TNordXmlNode1::GetName(std::u16string& name) {
    return Guard([&] { name = FName; });
}

int32_t TNordXmlNode1::GetText(std::u16string& text) {
    return Guard([&] { text = FText; });
}

int32_t TNordXmlNode1::GetXml(std::u16string& xml) {
    return Guard([&] { xml = GetXml(); });
}

int32_t TNordXmlNode1::SetAttribute(std::u16string_view name, std::u16string_view value) {
    return Guard([&] { SetAttributeValue(FAttributes, name, value); });
}

int32_t TNordXmlNode1::SetName(std::u16string_view name) {
    return Guard([&] { FName.assign(name.data(), name.size()); });
}

int32_t TNordXmlNode1::SetText(std::u16string_view text) {
    return Guard([&] { FText.assign(text.data(), text.size()); });
}

int32_t TNordXmlNode1::SetXml(std::u16string_view xml) {
    // The copy matters when `xml` is a view of this node's own text, which the reader clears
    // first. The outcome of the reading is discarded, so XML_S_OK says only that nothing was
    // thrown.
    return Guard([&] { (void)ParseElement(std::u16string(xml)); });
}

namespace {

// The readers of the node's own text share one shape: convert, report whether it converted.
template <class T, class Convert>
int32_t ReadOwn(const std::u16string& text, T& value, WordBool& ok, Convert convert) {
    return Guard([&] {
        T v{};
        bool converted = convert(text, v);
        if (converted) value = v;
        ok = ToWordBool(converted);
    });
}

// The same contract for a child found by name. A missing child looks just like text that does not
// convert: `ok` is false, `value` is untouched and the status is still XML_S_OK.
template <class T, class Convert>
int32_t ReadChild(const TNordXmlNode1& node, std::u16string_view name, T& value, WordBool& ok, Convert convert) {
    return Guard([&] {
        const TNordXmlNode1* child = node.FindChild(name);
        ok = WordFalse;
        if (!child) return;
        T v{};
        bool converted = convert(child->Text(), v);
        if (converted) value = v;
        ok = ToWordBool(converted);
    });
}

// Reports success for any text, so a false `ok` from GetChildBoolean means that the child is
// missing, not that its text is no boolean.
bool ConvertBoolean(std::u16string_view s, WordBool& v) {
    v = ToWordBool(XmlTextToBoolean(s));
    return true;
}
// An empty text is a valid string too. That way `ok` separates an existing child with no text from
// an absent one.
bool ConvertString(std::u16string_view s, std::u16string& v) {
    v.assign(s.data(), s.size());
    return true;
}

}  // namespace

int32_t TNordXmlNode1::GetAsBoolean(WordBool& value, WordBool& ok) { return ReadOwn(FText, value, ok, ConvertBoolean); }
int32_t TNordXmlNode1::GetAsDateTime(double& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToDateTime); }
int32_t TNordXmlNode1::GetAsInteger(int32_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt32); }
int32_t TNordXmlNode1::GetAsInt64(int64_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt64); }
int32_t TNordXmlNode1::GetAsLongInt(int32_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt32); }
int32_t TNordXmlNode1::GetAsString(std::u16string& value, WordBool& ok) { return ReadOwn(FText, value, ok, ConvertString); }
int32_t TNordXmlNode1::GetAsByte(uint8_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToByte); }
int32_t TNordXmlNode1::GetAsLargeInt(int64_t& value, WordBool& ok) { return ReadOwn(FText, value, ok, XmlTextToInt64); }

int32_t TNordXmlNode1::SetAsBoolean(WordBool value, WordBool& ok) {
    return Guard([&] {
        // Any non-zero value counts as true, not just WordTrue. As in the setters below, `ok` is
        // written last and stays untouched if making the text throws.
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
    try {
        // Through the virtual GetChildString, so that an override of it is what is read.
        std::u16string text;
        WordBool found = WordFalse;
        int32_t status = GetChildString(name, text, found);
        // A failure of the inner call is passed on as it is, with `value` and `ok` untouched.
        // Guard could not do that, since it knows only its own two statuses.
        if (status < 0) return status;
        double v = 0;
        // The conversion is tried only if the child exists, so an absent child cannot be read as a
        // number from the empty local text.
        bool converted = found != 0 && XmlTextToFloat(text, v);
        if (converted) value = v;
        ok = ToWordBool(converted);
        return XML_S_OK;
    } catch (...) {
        return XML_E_UNEXPECTED;
    }
}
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
int32_t TNordXmlNode1::GetChildWideString(std::u16string_view name, std::u16string& value, WordBool& ok) {
    return ReadChild(*this, name, value, ok, ConvertString);
}

// Common path of the typed child setters: make the text, find or create the child, store. Only the
// text of the child is replaced, while its attributes and children stay.
template <class MakeText>
int32_t TNordXmlNode1::WriteChild(std::u16string_view name, WordBool& ok, MakeText makeText) {
    return Guard([&] {
        // The text is made before the child is looked up, so a failure here leaves no new empty
        // child in the tree. It also copies a string that may be a view of the text about to be
        // replaced.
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
int32_t TNordXmlNode1::SetChildLongInt(std::u16string_view name, int32_t value, WordBool& ok) {
    try {
        // Goes through the virtual SetChildInteger, so an override of it applies here as well. The
        // try keeps an error thrown by such an override from leaving the interface.
        return SetChildInteger(name, value, ok);
    } catch (...) {
        return XML_E_UNEXPECTED;
    }
}
int32_t TNordXmlNode1::SetChildString(std::u16string_view name, std::u16string_view value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return std::u16string(value); });
}
int32_t TNordXmlNode1::SetChildByte(std::u16string_view name, uint8_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}
int32_t TNordXmlNode1::SetChildLargeInt(std::u16string_view name, int64_t value, WordBool& ok) {
    return WriteChild(name, ok, [&] { return XmlIntegerToText(value); });
}

int32_t TNordXmlNode1::SetChildXml(std::u16string_view name, std::u16string_view xml, WordBool& ok) {
    return Guard([&] {
        std::u16string text(xml);  // before the child is made: `xml` may view this tree
        // The child is found by `name`, but the first tag in the XML then sets its name: storing
        // `<b>1</b>` under a leaves a child called b, which a later search for a does not find.
        // Text without a tag keeps the name and becomes the child's text, with `ok` true.
        ok = ToWordBool(FindOrAddChild(name)->ParseElement(std::move(text)));
    });
}
