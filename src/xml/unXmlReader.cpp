// The element reader: from wide text into the tree, one forward position and an explicit stack.
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "xml/unXml.h"
#include "xml/unXmlCodec.h"

using xml_detail::TCodec;

namespace {

constexpr size_t npos = std::u16string_view::npos;

const char16_t kNoClosingOwn[] = u"Не найден закрывающий символ \">\"";
const char16_t kNoClosingInside[] = u"Не найдена закрывающая символ \">\"";
const char16_t kTooDeep[] = u"Вложенность элементов больше %d уровней, чтение прервано";
const char16_t kTailTooLarge[] = u"Текст после последнего тега слишком велик для %d незакрытых элементов, чтение прервано";

}  // namespace

namespace xml_detail {

std::string LogText(std::u16string_view text) { return platform::ToAnsi(text); }

size_t THeadEnds::Find(size_t from) {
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
                if (close == npos) return gt_.Next(i + 1);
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
    bool selfClosing = gt > pos && s[gt - 1] == u'/';
    std::u16string_view head = s.substr(pos, (selfClosing ? gt - 1 : gt) - pos);
    pos = gt + 1;
    if (IsAscii(head)) {
        node->ParseHead(head);
    } else {
        node->ParseHead(ThroughAnsi(head));
    }
    // A self-closing element reads on as well: what follows it becomes its content.
    auto [b, e] = TrimBounds(s.substr(pos), TrimLeading | TrimTrailing);
    std::u16string_view rest = s.substr(pos + b, e - b);
    size_t restPos = 0;
    return Content(node, node->FName, rest, restPos);
}

bool TCodec::Content(TNordXmlNode1* node, std::u16string_view endName, std::u16string_view s, size_t& pos) {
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
    bool result = false;
    while (!stack.empty()) {
        TNordXmlNode1* cur = stack.back().node;
        size_t lt = ltFinder.Next(pos);
        if (lt == npos) {
            if (!haveTail) {
                AppendUnescaped(tail, s.substr(pos));
                haveTail = true;
            }
            if (tailCopies > 0 && (tailCopies + 1) * tail.size() > kXmlTailCopyBudget) {
                cur->AddToLog(lgGeneral, ltError, LogText(kTailTooLarge), LogArgs(static_cast<int32_t>(stack.size())));
                return false;
            }
            cur->FText += tail;
            ++tailCopies;
            result = true;
            stack.pop_back();
            continue;
        }
        // Only the text after the last tag inside an element stays its text.
        cur->FText.clear();
        AppendUnescaped(cur->FText, s.substr(pos, lt - pos));
        pos = lt + 1;
        size_t gt = heads.Find(pos);
        if (gt == npos) {
            cur->AddToLog(lgGeneral, ltError, LogText(kNoClosingInside), {});
            result = false;
            stack.pop_back();
            continue;
        }
        bool selfClosing = gt > pos && s[gt - 1] == u'/';
        std::u16string_view head = s.substr(pos, (selfClosing ? gt - 1 : gt) - pos);
        pos = gt + 1;
        if (selfClosing) {
            cur->AddChild(u"")->ParseHead(head);
            continue;
        }
        std::u16string_view end = stack.back().endName;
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
        if (stack.size() >= static_cast<size_t>(kXmlMaxDepth)) {
            cur->AddToLog(lgGeneral, ltError, LogText(kTooDeep), LogArgs(kXmlMaxDepth));
            return false;
        }
        stack.push_back({child, child->FName});
    }
    return result;
}

}  // namespace xml_detail

bool TNordXmlNode1::ParseElement(std::u16string text) { return TCodec::Element(this, text); }

bool TNordXmlNode1::ParseChildren(std::u16string& rest, std::u16string_view endName) {
    size_t pos = 0;
    bool result = TCodec::Content(this, endName, rest, pos);
    rest.erase(0, pos);
    return result;
}
