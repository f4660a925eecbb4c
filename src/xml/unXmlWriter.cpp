// The two writers: the indented form of files (wide or straight to 8-bit text) and the compact
// form of the interface, both walking the tree with explicit stacks.
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "xml/unXml.h"
#include "xml/unXmlCodec.h"

using xml_detail::TCodec;

namespace xml_detail {

namespace {

// Writes a node and everything below it as XML text in one of two layouts. The indented one puts
// each leaf and each opening or closing tag of a parent on its own line and sends its pieces to a
// sink, which builds wide or 8-bit text. The compact one adds no white space between elements and
// appends straight to a wide string. Both keep a stack of nodes with the index of the next child,
// so a deep tree uses heap and not call stack. In both, an element that has children writes its
// attributes but not its own text.
void AppendAttributeText(std::u16string& out, const TAttributes& attributes) {
    for (const TAttribute& a : attributes) {
        out += u' ';
        out += a.Name;
        out += u"=\"";
        AppendEscapedValue(out, a.Value);
        out += u'"';
    }
}

// The indented form goes to wide text, or straight into the 8-bit text of a file.
class TWideSink {
public:
    // Keeps only a reference, so the string must outlive the sink; output is added behind what it
    // already holds.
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
    // Makes room for the piece at one byte per character and copies while it stays ASCII. The
    // first other character cuts the string back to its old length, and the whole piece is
    // converted instead.
    void Put(std::u16string_view text) {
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
    // Looks first, so that a piece with nothing to escape is written without a temporary string.
    void PutEscaped(std::u16string_view text) {
        if (NeedsEscape(text)) {
            Put(EscapeText(text));
        } else {
            Put(text);
        }
    }
    void PutValue(std::u16string_view value) {
        // Attribute values have their own test and escape function, separate from those for
        // element text.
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

// Works with any sink that offers Put, PutEscaped, PutValue and Blanks. A root "a" with one child
// "b" holding "x" gives the lines "<a>", "  <b>x</b>" and "</a>", each ended by CR LF.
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
    // A childless root is a single line and needs no stack.
    if (root.ChildCount() == 0) {
        leaf(root, 0);
        return;
    }
    struct Step {
        const TNordXmlNode1* node;
        size_t next;
    };
    std::vector<Step> stack;
    startLine(0);
    head(root);
    out.Put(u"\r\n");
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        // This reference dies when push_back below grows the vector. That is why next is advanced
        // before the push and the loop fetches the step anew each round.
        Step& step = stack.back();
        if (step.next < static_cast<size_t>(step.node->ChildCount())) {
            const TNordXmlNode1& child = *step.node->Children().Item(static_cast<int32_t>(step.next++));
            // The stack holds the open elements, so with only the root on it the children are at
            // depth 1.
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
        // The element being closed is still on the stack, hence one less than its size; the pop
        // must come after its name is written.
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

// Appends to out without clearing it, which lets GetChildrenXml collect several elements in one
// string.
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
        // An empty leaf is closed in its own tag here, whereas the indented layout writes an
        // opening and a closing tag.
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
        // Refers to the node's own collection and not to the stack, so a push leaves it valid.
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

// The children follow one another with no element around them, so several children give text
// without a single root; a node without children gives an empty string.
std::u16string TNordXmlNode1::GetChildrenXml() const {
    std::u16string out;
    for (const auto& child : FChildren.FItems) TCodec::Compact(*child, out);
    return out;
}
