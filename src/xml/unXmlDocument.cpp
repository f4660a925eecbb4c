// The XML document: reading a file into the tree and writing the tree back.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "xml/unXml.h"
#include "xml/unXmlCodec.h"

using xml_detail::LogText;

namespace {

constexpr size_t npos = std::u16string_view::npos;

const char16_t kLoading[] = u"Загрузка XML файла \"%s\"";
const char16_t kNoInstructionEnd[] = u"Не найден закрывающий тег \"?>\" Line=%d";
const char16_t kNoElement[] = u"Не задан элемент Line=%d";

// One line of the file without its CRs, trimmed with flags 7, appended as wide text. Plain ASCII
// lines are trimmed and widened in one go; any other line takes the way the format describes
// (to wide text, trimmed, back to 8-bit text, and to wide text with the joined whole), so that
// what the code page cannot read turns out exactly as its conversion makes it. Every such line
// converts back to whole characters, so converting it alone equals converting it in the whole.
void AppendTrimmedLine(std::u16string& out, std::string_view line, std::string& scratch) {
    bool ascii = true;
    bool hasCr = false;
    for (char c : line) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        hasCr = hasCr || c == '\r';
    }
    if (hasCr) {
        scratch.clear();
        for (char c : line)
            if (c != '\r') scratch += c;
        line = scratch;
    }
    if (!ascii) {
        std::u16string wide = platform::FromAnsi(line);
        TrimText(wide, TrimLeading | TrimTrailing | CollapseBlanks);
        out += platform::FromAnsi(platform::ToAnsi(wide));
        return;
    }
    size_t b = 0, e = line.size();
    while (b < e && line[b] == ' ') ++b;
    while (e > b && line[e - 1] == ' ') --e;
    if (b == e) return;
    size_t old = out.size();
    out.resize(old + (e - b));
    char16_t* p = out.data() + old;
    size_t n = 0;
    for (size_t k = b; k < e; ++k) {
        if (line[k] == ' ' && line[k - 1] == ' ') continue;  // line[b] is no blank
        p[n++] = static_cast<char16_t>(line[k]);
    }
    out.resize(old + n);
}

// The lines of a file joined without separator, as wide text: a line ends at LF, CRs are
// dropped, Ctrl+Z ends the file. Line breaks and indentation vanish this way.
std::u16string JoinTrimmedLines(std::string_view raw) {
    size_t end = raw.find('\x1A');
    if (end == std::string_view::npos) end = raw.size();
    std::u16string out;
    out.reserve(end);
    std::string scratch;
    size_t i = 0;
    while (i < end) {
        size_t lf = raw.find('\n', i);
        if (lf == std::string_view::npos || lf > end) lf = end;
        AppendTrimmedLine(out, raw.substr(i, lf - i), scratch);
        i = lf + 1;
    }
    return out;
}

// The "<?" that opens the next instruction. One inside the head of a tag, in a quoted attribute
// value, belongs to that tag; any other counts wherever it stands. Positions asked for only move
// forward.
class TInstructionFinder {
public:
    explicit TInstructionFinder(std::u16string_view text) : open_(text, u"<?"), tag_(text, u'<'), heads_(text) {}
    size_t Next(size_t from) {
        size_t p = std::max(from, walked_);
        for (;;) {
            size_t q = open_.Next(p);
            if (q == npos) return npos;
            size_t lt = tag_.Next(p);
            // A tag that opens before the "<?" is passed over whole, and holds the "<?" when it
            // ends after it. A tag without its end holds nothing: the "<?" counts, as it always did.
            size_t end = lt == q ? npos : heads_.Find(lt + 1);
            if (end == npos) {
                walked_ = q;
                return q;
            }
            p = end + 1;
        }
    }

private:
    xml_detail::TFinder<std::u16string_view> open_;
    xml_detail::TFinder<char16_t> tag_;
    xml_detail::THeadEnds heads_;
    size_t walked_ = 0;
};

// Why a name would not read back as it is written, or empty. Names are written as they are
// stored, and the reader undoes no escape in them: a name breaks its tag where the reader ends a
// head (">"), a name (a blank) or an attribute name ("="), where the file's reading drops or
// joins text (line breaks, runs of blanks), or where it takes the tag for a closing tag, a
// self-closing one or an instruction. "<", "\"" and "&" read back here, but make a file that no other XML reader takes.
std::u16string NameFault(std::u16string_view name, bool attribute) {
    for (char16_t c : name) {
        switch (c) {
            case u' ': return u"в нём есть пробел";
            case u'\r':
            case u'\n': return u"в нём есть перевод строки";
            case u'<':
            case u'>':
            case u'"':
            case u'&': return std::u16string(u"в нём есть \"") + c + u'"';
            case u'=':
                if (attribute) return u"в нём есть \"=\"";
                break;
            default: break;
        }
    }
    if (attribute || name.empty()) return {};
    if (name.front() == u'/') return u"оно начинается с \"/\"";
    if (name.front() == u'?') return u"оно начинается с \"?\"";
    if (name.back() == u'/') return u"оно кончается на \"/\"";
    return {};
}

// The first name of the written tree that would not read back, as the text of a failed save;
// empty when there is none. Only what the writer writes counts: a leaf without a name is left
// out with its attributes, and an element with children may have an empty name.
std::u16string UnwritableName(const TNordXmlNode1& root) {
    std::vector<const TNordXmlNode1*> stack{&root};
    while (!stack.empty()) {
        const TNordXmlNode1& node = *stack.back();
        stack.pop_back();
        if (node.ChildCount() == 0 && node.Name().empty()) continue;
        std::u16string fault = NameFault(node.Name(), false);
        if (!fault.empty()) return u"Имя элемента \"" + node.Name() + u"\" нельзя записать в XML файл: " + fault;
        for (const TAttribute& a : node.Attributes()) {
            fault = NameFault(a.Name, true);
            if (!fault.empty())
                return u"Имя атрибута \"" + a.Name + u"\" элемента \"" + node.Name() +
                       u"\" нельзя записать в XML файл: " + fault;
        }
        for (int32_t i = node.ChildCount() - 1; i >= 0; --i) stack.push_back(node.Children().Item(i));
    }
    return {};
}

// What follows the file's name in the text of a save the platform refused, or nothing.
std::u16string SaveFailureReason(platform::ReplaceFailure failure) {
    switch (failure) {
        case platform::ReplaceFailure::ReadOnly: return u": файл только для чтения";
        case platform::ReplaceFailure::UntrustedLink:
            return u": это символическая ссылка в папке, где её мог подменить другой пользователь";
        case platform::ReplaceFailure::NoSafeCopy:
            return u": файл пишется на месте, а копию его прежнего содержимого сохранить негде";
        case platform::ReplaceFailure::None:
        case platform::ReplaceFailure::Failed: break;
    }
    return {};
}

}  // namespace

TNordXmlDocument1::TNordXmlDocument1(std::u16string fileName, TAddToLog onAddToLog)
    : FRoot(std::make_unique<TNordXmlNode1>(this)),
      FEncoding(u"Windows-1251"),
      FFileName(std::move(fileName)),
      FOnAddToLog(std::move(onAddToLog)),
      FVersion(u"1.0") {
    (void)FRoot->SetName(u"Config");
}

TNordXmlDocument1::~TNordXmlDocument1() = default;

bool TNordXmlDocument1::Load(const std::u16string& fileName) {
    std::u16string used = fileName.empty() ? FFileName : fileName;
    if (FFileName.empty()) FFileName = used;
    std::string path = platform::ToAnsi(used);
    AddToLog(lgGeneral, ltInformation, LogText(kLoading), LogArgs(path));
    std::string raw;
    if (!platform::ReadWholeFile(path, raw)) return false;
    return LoadFromString(raw);
}

bool TNordXmlDocument1::LoadFromString(std::string_view fileText) {
    return Parse(JoinTrimmedLines(fileText));
}

bool TNordXmlDocument1::Parse(std::u16string_view t) {
    if (!FRoot) return false;
    // `t` is never cut: `pos` is where the text still to read begins.
    size_t pos = 0;
    int counter = 0;
    TInstructionFinder open(t);
    xml_detail::TFinder<std::u16string_view> close(t, u"?>"), lineBreak(t, u"\r\n");
    xml_detail::TFinder<char16_t> tagStart(t, u'<');
    for (;;) {
        ++counter;
        if (open.Next(pos) == npos) break;
        size_t end = close.Next(pos);
        if (end == npos) {
            AddToLog(lgGeneral, ltError, LogText(kNoInstructionEnd), LogArgs(counter));
            return false;
        }
        // The content runs from the third character of the text up to the "?>": the text between
        // "<?" and "?>" whenever the text starts with "<?", as it does after the previous
        // instruction. It is read as the element "<" content "/>".
        std::u16string element = u"<";
        if (end > pos + 2) element.append(t.substr(pos + 2, end - pos - 2));
        element += u"/>";
        pos = end + 2;
        size_t lt = tagStart.Next(pos);
        if (lt == npos) {
            AddToLog(lgGeneral, ltError, LogText(kNoElement), LogArgs(counter));
        } else {
            size_t crlf = lineBreak.Next(pos);
            if (crlf == npos || crlf < lt) ++counter;
            pos = lt;
        }
        auto node = std::make_unique<TNordXmlNode1>(nullptr);
        xml_detail::PassThroughAnsi(element);
        (void)xml_detail::TCodec::Element(node.get(), element);
        if (xml_detail::EqualsIgnoreCase(node->Name(), u"XML")) {
            std::u16string encoding, version;
            node->FindAttributeValue(u"encoding", false, encoding);
            node->FindAttributeValue(u"version", false, version);
            FEncoding = std::move(encoding);
            FVersion = std::move(version);
        } else {
            (void)HandleInstruction(node.get());
        }
        DisposeNode(node);
        if (lt == npos) break;
    }
    return xml_detail::TCodec::Element(FRoot.get(), t.substr(pos));
}

std::u16string TNordXmlDocument1::Declaration() const {
    if (FVersion.empty()) return {};
    // The blanks after "<?" and before "?>" are part of the file format.
    std::u16string out = u"<? xml version=\"";
    out += FVersion;
    out += u'"';
    if (!FEncoding.empty()) {
        out += u" encoding=\"";
        out += FEncoding;
        out += u'"';
    }
    out += u" ?>\r\n";
    return out;
}

std::u16string TNordXmlDocument1::GetXml() const {
    std::u16string out = Declaration();
    if (FRoot) xml_detail::TCodec::Indented(*FRoot, u"", out);
    return out;
}

std::string TNordXmlDocument1::SaveToString() const {
    // The same text as GetXml, converted as it is written rather than in one piece at the end.
    std::string bytes = platform::ToAnsi(Declaration());
    if (FRoot) xml_detail::TCodec::IndentedAnsi(*FRoot, bytes);
    bytes += "\r\n";
    return bytes;
}

bool TNordXmlDocument1::Save(const std::u16string& fileName) {
    saveErrorText_.clear();
    try {
        const std::u16string& used = fileName.empty() ? FFileName : fileName;
        // Refused rather than written: the file would read back as another tree, and a later save
        // of that tree would lose what the name held.
        if (FRoot) {
            const std::u16string fault = UnwritableName(*FRoot);
            if (!fault.empty()) {
                saveErrorText_ = platform::ToAnsi(fault);
                return false;
            }
        }
        // Replaced whole where it can be: a save that fails part-way (a full disk) leaves the
        // previous file as it was instead of a cut-off one that would still read.
        platform::ReplaceFailure failure = platform::ReplaceFailure::None;
        if (platform::ReplaceFileContents(platform::ToAnsi(used), SaveToString(), failure)) return true;
        saveErrorText_ = platform::ToAnsi(u"Не удалось записать XML файл \"" + used + u"\"" + SaveFailureReason(failure));
        return false;
    } catch (...) {
        try {
            saveErrorText_ = platform::ToAnsi(u"Не удалось записать XML файл");
        } catch (...) {
        }
        return false;
    }
}

bool TNordXmlDocument1::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) {
    return FOnAddToLog ? FOnAddToLog(group, type, format, args) : false;
}

bool TNordXmlDocument1::HandleInstruction(TNordXmlNode1*) { return false; }

void TNordXmlDocument1::Dispose() { DisposeNode(FRoot); }
