// The document: file syntax as read and written, declarations, the instruction loop and its
// messages, and the round trip through Save and Load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#endif

#include <functional>

#include "xml/unXml.h"
#include "xml_log.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::U16;
using testsupport::U8;
using ::testing::ElementsAre;

namespace {

const std::string kDefaultDeclaration = "<? xml version=\"1.0\" encoding=\"Windows-1251\" ?>\r\n";

std::u16string Path(const TempDir& dir, const std::string& name) { return U16(dir / name); }

// Two trees are the same: names, texts, attributes in order, children in order.
void ExpectSameTree(const TNordXmlNode1& a, const TNordXmlNode1& b) {
    ASSERT_EQ(U8(a.Name()), U8(b.Name()));
    EXPECT_EQ(U8(a.Text()), U8(b.Text())) << U8(a.Name());
    ASSERT_EQ(a.Attributes().size(), b.Attributes().size()) << U8(a.Name());
    for (size_t i = 0; i < a.Attributes().size(); ++i) {
        EXPECT_EQ(a.Attributes()[i].Name, b.Attributes()[i].Name);
        EXPECT_EQ(U8(a.Attributes()[i].Value), U8(b.Attributes()[i].Value));
    }
    ASSERT_EQ(a.ChildCount(), b.ChildCount()) << U8(a.Name());
    for (int32_t i = 0; i < a.ChildCount(); ++i) ExpectSameTree(*a.Children().Item(i), *b.Children().Item(i));
}

// A configuration-like tree with Russian text, escapes, empty leaves and attributes.
void FillSample(TNordXmlNode1& root) {
    WordBool ok;
    TNordXmlNode1* form = root.AddChild(u"FormMain");
    form->SetChildInteger(u"Left", 10, ok);
    form->SetChildInteger(u"Top", -20, ok);
    form->SetChildString(u"Caption", U16("Главная форма <1>"), ok);
    form->SetChildBoolean(u"Visible", WordTrue, ok);
    TNordXmlNode1* logs = root.AddChild(u"Logs");
    logs->SetAttribute(u"Kind", u"14");
    logs->SetAttribute(u"Path", U16("C:\\Журнал\\log.txt"));
    logs->AddChild(u"Empty");
    logs->AddChild(u"Amp")->SetText(u"a&b; &amp;");
    root.AddChild(u"Tail")->SetAttribute(u"x", u"y");
}

TEST(Document, NewDocumentDefaultsAndItsWrittenForm) {
    TNordXmlDocument1 doc;
    EXPECT_EQ(doc.Root()->Name(), u"Config");
    EXPECT_EQ(doc.Root()->Document(), &doc);
    EXPECT_EQ(doc.Version(), u"1.0");
    EXPECT_EQ(doc.Encoding(), u"Windows-1251");
    EXPECT_EQ(U8(doc.GetXml()), kDefaultDeclaration + "<Config></Config>\r\n");
    EXPECT_EQ(doc.SaveToString(), kDefaultDeclaration + "<Config></Config>\r\n\r\n");
}

TEST(Document, MissingFileThenSaveCreatesIt) {
    TempDir dir;
    xmltest::LogRecorder log;
    auto doc = TNordXmlDocument1::Create(Path(dir, "missing.xml"), log.Callback());
    EXPECT_EQ(doc->Root()->Name(), u"Config");
    EXPECT_EQ(doc->Root()->ChildCount(), 0);
    EXPECT_TRUE(doc->Root()->Attributes().empty());
    EXPECT_EQ(doc->FileName(), Path(dir, "missing.xml"));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "Загрузка XML файла \"" + dir / "missing.xml" + "\"");
    EXPECT_EQ(log.messages[0].group, lgGeneral);
    EXPECT_EQ(log.messages[0].type, ltInformation);
    ASSERT_TRUE(doc->Save(u""));
    EXPECT_EQ(ReadFile(dir / "missing.xml"), kDefaultDeclaration + "<Config></Config>\r\n\r\n");
    DisposeOwned(doc);
}

TEST(Document, SavedFileReadsBackIntoTheSameTree) {
    TempDir dir;
    TNordXmlDocument1 written;
    FillSample(*written.Root());
    ASSERT_TRUE(written.Save(Path(dir, "a.xml")));
    EXPECT_EQ(written.FileName(), u"");  // Save does not change the stored name
    EXPECT_EQ(ReadFile(dir / "a.xml"),
              kDefaultDeclaration +
                  "<Config>\r\n"
                  "  <FormMain>\r\n"
                  "    <Left>10</Left>\r\n"
                  "    <Top>-20</Top>\r\n"
                  "    <Caption>Главная форма &lt;1&gt;</Caption>\r\n"
                  "    <Visible>True</Visible>\r\n"
                  "  </FormMain>\r\n"
                  "  <Logs Kind=\"14\" Path=\"C:\\Журнал\\log.txt\">\r\n"
                  "    <Empty></Empty>\r\n"
                  "    <Amp>a&b; &amp;</Amp>\r\n"
                  "  </Logs>\r\n"
                  "  <Tail x=\"y\"></Tail>\r\n"
                  "</Config>\r\n\r\n");
    auto read = TNordXmlDocument1::Create(Path(dir, "a.xml"));
    ExpectSameTree(*read->Root(), *written.Root());
    int32_t left = 0;
    WordBool ok = WordFalse;
    read->Root()->FindChild(u"FormMain")->GetChildInteger(u"Left", left, ok);
    EXPECT_EQ(left, 10);
}

// Markup characters in values: each value goes into an attribute and a text, with an element
// after them that must survive too. Save then Load gives the tree back, and Load reports true.
TEST(Document, ValuesWithMarkupCharactersSurviveSaveAndLoad) {
    const std::u16string values[] = {
        u"\"",     u"a\" admin=\"1", u"&", u"&lt;", u"&gt;x", u"&amp;lt;", u"&quot;", u"&amp;quot;", u">",
        u"a>b",    u"<?",            u"<?x?>", u"?>", u"<",   u"<b>",   u"/>",       u"'",      u"x=\">\"",
    };
    TempDir dir;
    for (const std::u16string& v : values) {
        TNordXmlDocument1 written;
        TNordXmlNode1* e = written.Root()->AddChild(u"E");
        e->SetAttribute(u"v", v);
        e->SetAttribute(u"w", u"2");
        e->SetText(v);
        written.Root()->AddChild(u"After")->SetText(u"1");
        ASSERT_TRUE(written.Save(Path(dir, "m.xml")));
        TNordXmlDocument1 read;
        EXPECT_TRUE(read.Load(Path(dir, "m.xml"))) << U8(v);
        SCOPED_TRACE(U8(v));
        ExpectSameTree(*read.Root(), *written.Root());
        // The compact form reads back as well.
        TNordXmlNode1 compact;
        EXPECT_TRUE(compact.ParseElement(written.Root()->GetXml()));
        ExpectSameTree(compact, *written.Root());
    }
}

TEST(Document, RoundTripInTheWindows1251CodePage) {
    if (!platform::SetAnsiCodePage("CP1251")) GTEST_SKIP() << "no CP1251 converter";
    TempDir dir;
    TNordXmlDocument1 written;
    FillSample(*written.Root());
    bool saved = written.Save(Path(dir, "cp.xml"));
    auto read = TNordXmlDocument1::Create(Path(dir, "cp.xml"));
    platform::ResetAnsiCodePage();
    ASSERT_TRUE(saved);
    // One byte per Cyrillic letter in the file.
    EXPECT_NE(ReadFile(dir / "cp.xml").find("\xC3\xEB\xE0\xE2\xED\xE0\xFF"), std::string::npos);
    ExpectSameTree(*read->Root(), *written.Root());
}

// A document that keeps the instructions handed to it.
class TInstructionDocument : public TNordXmlDocument1 {
public:
    using TNordXmlDocument1::TNordXmlDocument1;
    bool HandleInstruction(TNordXmlNode1* node) override {
        seen.push_back(node->GetXml());
        firstAttributes.push_back(node->Attributes().empty() ? u"" : node->Attributes()[0].Name);
        return true;
    }
    std::vector<std::u16string> seen;
    std::vector<std::u16string> firstAttributes;
};

TEST(Document, FileTextIsTheWideTextConverted) {
    // Save converts piece by piece; the result must be the whole wide text converted at once,
    // characters the code page lacks and lone surrogates included.
    for (const char* codePage : {"UTF-8", "CP1251"}) {
        if (!platform::SetAnsiCodePage(codePage)) continue;
        TNordXmlDocument1 doc;
        FillSample(*doc.Root());
        std::u16string odd = u"\u4E00 <x> \U0001F600 y";
        odd[4] = 0xD800;  // lone surrogates
        odd[9] = 0xDC00;
        doc.Root()->AddChild(U16("Имя"))->SetText(odd);
        doc.Root()->SetAttribute(u"v\u00E9", U16("знач\u20AC"));
        std::string file = doc.SaveToString();
        std::string expected = platform::ToAnsi(doc.GetXml()) + "\r\n";
        platform::ResetAnsiCodePage();
        EXPECT_EQ(file, expected) << codePage;
    }
}

TEST(Document, LinesConvertOneByOne) {
    // Each line goes to wide text on its own, so a character split by a line break is lost in
    // UTF-8; in Windows-1251 every byte is a letter.
    ASSERT_TRUE(platform::SetAnsiCodePage("UTF-8"));
    TNordXmlDocument1 utf8;
    utf8.LoadFromString("<Config><T>\xD0\n\x96 \xFF  x</T></Config>");
    EXPECT_EQ(utf8.Root()->FindChild(u"T")->Text(), u"\uFFFD\uFFFD \uFFFD x");
    if (platform::SetAnsiCodePage("CP1251")) {
        TNordXmlDocument1 cp;
        cp.LoadFromString("<Config><T>\xC6\r\n  \xE8\xE7\xED\xFC  </T></Config>");
        EXPECT_EQ(U8(cp.Root()->FindChild(u"T")->Text()), "Жизнь ");  // the run of blanks shrank to one
    }
    platform::ResetAnsiCodePage();
}

TEST(Document, OwnDeclarationGoesToHandleInstruction) {
    TempDir dir;
    {
        TNordXmlDocument1 doc;
        ASSERT_TRUE(doc.Parse(u"<?xml version=\"2.0\" encoding=\"KOI8-R\"?><Config/>") == false);
        EXPECT_EQ(doc.Version(), u"2.0");
        ASSERT_TRUE(doc.Save(Path(dir, "d.xml")));
    }
    // The written declaration has a blank after "<?": its name is empty, so it is no declaration.
    EXPECT_EQ(ReadFile(dir / "d.xml").rfind("<? xml version=\"2.0\" encoding=\"KOI8-R\" ?>\r\n<Config>", 0), 0u);
    auto doc = TNordXmlDocument1::Create<TInstructionDocument>(Path(dir, "d.xml"));
    EXPECT_EQ(doc->Version(), u"1.0");
    EXPECT_EQ(doc->Encoding(), u"Windows-1251");
    ASSERT_EQ(doc->seen.size(), 1u);
    // The instruction node: an empty name, and "xml version" as the first attribute's name.
    EXPECT_EQ(doc->seen[0], u"");
    EXPECT_EQ(doc->firstAttributes[0], u"xml version");
}

TEST(Document, StandardDeclarationSetsVersionAndEncoding) {
    struct Case {
        std::u16string text;
        std::u16string version, encoding;
    } cases[] = {
        {u"<?xml version=\"1.1\" encoding=\"UTF-8\"?><Config></Config>", u"1.1", u"UTF-8"},
        {u"<?XmL Encoding=\"koi8\" VERSION=\"3\"?><Config></Config>", u"3", u"koi8"},
        {u"<?xml version=\"\" encoding=\"cp866\"?><Config></Config>", u"", u"cp866"},
        {u"<?xml?><Config></Config>", u"", u""},
    };
    for (const Case& c : cases) {
        TNordXmlDocument1 doc;
        EXPECT_TRUE(doc.Parse(c.text)) << U8(c.text);
        EXPECT_EQ(doc.Version(), c.version) << U8(c.text);
        EXPECT_EQ(doc.Encoding(), c.encoding) << U8(c.text);
    }
    TNordXmlDocument1 doc;
    doc.Parse(u"<?xml version=\"1.1\" encoding=\"UTF-8\"?><Config></Config>");
    EXPECT_EQ(U8(doc.GetXml()), "<? xml version=\"1.1\" encoding=\"UTF-8\" ?>\r\n<Config></Config>\r\n");
    doc.Parse(u"<?xml version=\"1.1\"?><Config></Config>");
    EXPECT_EQ(U8(doc.GetXml()), "<? xml version=\"1.1\" ?>\r\n<Config></Config>\r\n");
    // Without a version there is no declaration line, whatever the encoding.
    doc.Parse(u"<?xml version=\"\" encoding=\"cp866\"?><Config></Config>");
    EXPECT_EQ(U8(doc.GetXml()), "<Config></Config>\r\n");
}

TEST(Document, InstructionMessagesAndTheirLineCounter) {
    struct Case {
        const char* name;
        std::u16string text;
        bool result;
        std::vector<std::string> messages;
        std::u16string rootXml;
    } cases[] = {
        {"declarationWithoutEnd", u"<?xml version=\"1.0\"<Config><A>1</A></Config>", false,
         {"Не найден закрывающий тег \"?>\" Line=1"}, u"<Config />"},
        {"secondWithoutEnd", u"<?xml version=\"1.0\"?><?other <Config/>", false,
         {"Не найден закрывающий тег \"?>\" Line=3"}, u"<Config />"},
        {"noElementAfter", u"<?xml version=\"1.0\"?>just text", true, {"Не задан элемент Line=1"},
         u"<Config>just text</Config>"},
        {"noElementAfterSecond", u"<?a?><?b?>", true, {"Не задан элемент Line=3"}, u"<Config />"},
        // The counter moves on when no CR LF stands between an instruction and the next "<" or
        // when one stands before it; a CR LF only after that "<" holds it back.
        {"lineBreakBeforeTag", u"<?a?>\r\n<?b?>", true, {"Не задан элемент Line=3"}, u"<Config />"},
        {"lineBreakAfterTag", u"<?a?><?b?>\r\n", true, {"Не задан элемент Line=2"}, u"<Config>\r\n</Config>"},
    };
    for (const Case& c : cases) {
        xmltest::LogRecorder log;
        TNordXmlDocument1 doc(u"", log.Callback());
        EXPECT_EQ(doc.Parse(c.text), c.result) << c.name;
        EXPECT_EQ(log.Texts(), c.messages) << c.name;
        for (const auto& m : log.messages) EXPECT_EQ(m.type, ltError) << c.name;
        EXPECT_EQ(U8(doc.Root()->GetXml()), U8(c.rootXml)) << c.name;
    }
}

TEST(Document, InstructionContentStartsAtTheThirdCharacter) {
    // The text before a later "<?" belongs to the content, from the third character on.
    TInstructionDocument doc;
    EXPECT_FALSE(doc.Parse(u"<Config><?pi a=\"1\"?></Config>"));
    ASSERT_EQ(doc.seen.size(), 1u);
    EXPECT_EQ(U8(doc.seen[0]), "<onfig><?pi a=\"1\" /></onfig>");
    EXPECT_EQ(doc.Root()->Name(), u"/Config");  // what is left is read as the root
}

TEST(Document, FileSyntaxQuirks) {
    struct Case {
        const char* name;
        std::string file;
        bool result;
        std::u16string rootXml;
    } cases[] = {
        {"empty", "", true, u"<Config />"},
        {"otherRoot", "<Settings a=\"1\">\r\n  <X>1</X>\r\n</Settings>\r\n", true, u"<Settings a=\"1\"><X>1</X></Settings>"},
        {"selfClosingRoot", "<Root a=\"1\"/>\r\n", false, u"<Root a=\"1\" />"},
        {"comment", "<Config>\r\n<!-- note -->\r\n<A>1</A>\r\n</Config>\r\n", true,
         u"<Config><!--><A>1</A></Config /></!--></Config>"},
        // Lines are trimmed, blanks collapsed, and joined without a separator.
        {"joinedLines", "<Config>\r\n  <T>two\r\n   lines   here</T>\r\n</Config>", true,
         u"<Config><T>twolines here</T></Config>"},
        {"loneLineFeeds", "<Config>\n<T>1</T>\n</Config>\n", true, u"<Config><T>1</T></Config>"},
        {"loneCarriageReturnDropped", "<Config><T>a\rb</T></Config>", true, u"<Config><T>ab</T></Config>"},
        {"ctrlZEndsTheFile", "<Config><T>1</T></Config>\x1A<Ignored/>", true, u"<Config><T>1</T></Config>"},
        {"ctrlZInsideALine", "<Config><T>1</T>\x1A</Config>", true, u"<Config><T>1</T></Config>"},
        {"tabsStay", "<Config>\r\n\t<T>\tx\t</T>\r\n</Config>", true, u"<Config><T>\tx\t</T></Config>"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::WriteWholeFile(dir / "q.xml", c.file));
        TNordXmlDocument1 doc;
        EXPECT_EQ(doc.Load(Path(dir, "q.xml")), c.result) << c.name;
        EXPECT_EQ(U8(doc.Root()->GetXml()), U8(c.rootXml)) << c.name;
        EXPECT_EQ(doc.Root()->Document(), &doc);
    }
}

TEST(Document, LoadReadsIntoTheTreeItHas) {
    TNordXmlDocument1 doc;
    WordBool ok;
    doc.Root()->SetChildInteger(u"Kept", 1, ok);
    doc.Root()->SetAttribute(u"a", u"old");
    doc.Root()->SetAttribute(u"b", u"stays");
    EXPECT_TRUE(doc.LoadFromString("<Other a=\"new\"><Added>2</Added></Other>"));
    EXPECT_EQ(U8(doc.Root()->GetXml()), "<Other a=\"new\" b=\"stays\"><Kept>1</Kept><Added>2</Added></Other>");
}

TEST(Document, FileNamesOfLoadAndSave) {
    TempDir dir;
    ASSERT_TRUE(platform::WriteWholeFile(dir / "one.xml", "<Config><A>1</A></Config>"));
    TNordXmlDocument1 doc;
    EXPECT_TRUE(doc.Load(Path(dir, "one.xml")));
    EXPECT_EQ(doc.FileName(), Path(dir, "one.xml"));  // an empty stored name takes the one used
    EXPECT_FALSE(doc.Load(Path(dir, "two.xml")));
    EXPECT_EQ(doc.FileName(), Path(dir, "one.xml"));
    EXPECT_EQ(doc.Root()->ChildCount(), 1);  // a failed load leaves the tree alone
    ASSERT_TRUE(doc.Save(u""));               // the stored name
    EXPECT_EQ(ReadFile(dir / "one.xml").substr(0, 3), "<? ");
    TNordXmlDocument1 unnamed;
    EXPECT_FALSE(unnamed.Save(u""));
    EXPECT_FALSE(unnamed.Load(u""));
    EXPECT_FALSE(doc.Load(U16(dir.path())));  // a folder is no file
}

TEST(Document, SaveThatCannotCreateReportsFalseAndNoMessage) {
    TempDir dir;
    xmltest::LogRecorder log;
    TNordXmlDocument1 doc(u"", log.Callback());
    EXPECT_FALSE(doc.Save(Path(dir, "no/such/folder/x.xml")));
    EXPECT_FALSE(doc.Save(U16(dir.path())));
    EXPECT_TRUE(log.messages.empty());
}

// Names are written as they are stored; one that would not read back as it is stops the save.
TEST(Document, SaveRefusesANameThatWouldNotReadBackAndKeepsTheOldFile) {
    struct NameCase {
        std::u16string name;
        bool attribute;
    };
    const NameCase cases[] = {
        {u"a<b", false},  {u"a>b", false},  {u"a\"b", false},  {u"a&b", false},  {u"a b", false},
        {u"a\r\nb", false}, {u"a\nb", false}, {u"/Config", false}, {u"Left/", false}, {u"?x", false},
        {u"a<b", true},   {u"a>b", true},   {u"a\"b", true},   {u"a&b", true},   {u"a b", true},
        {u" a", true},    {u"a=b", true},   {u"a\rb", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(U8(c.name) + (c.attribute ? " (attribute)" : " (element)"));
        TempDir dir;
        ASSERT_TRUE(platform::WriteWholeFile(dir / "cfg.xml", "old"));
        TNordXmlDocument1 doc;
        TNordXmlNode1* form = doc.Root()->AddChild(u"FormMain");
        form->AddChild(u"Top")->SetText(u"1");
        // Deep in the tree, behind a sibling: the whole tree is looked at.
        TNordXmlNode1* odd = form->AddChild(u"Odd");
        if (c.attribute) {
            odd->SetAttribute(c.name, u"1");
        } else {
            odd->SetName(c.name);
        }
        EXPECT_FALSE(doc.Save(Path(dir, "cfg.xml")));
        EXPECT_EQ(ReadFile(dir / "cfg.xml"), "old");
        EXPECT_EQ(testsupport::FolderEntries(dir.path()), std::vector<std::string>{"cfg.xml"});
        EXPECT_NE(doc.SaveErrorText().find(platform::ToAnsi(c.name)), std::string::npos) << doc.SaveErrorText();
        // Once the name is fixed the same document saves.
        if (c.attribute) {
            odd->Clear();
        } else {
            odd->SetName(u"Odd");
        }
        EXPECT_TRUE(doc.Save(Path(dir, "cfg.xml")));
        EXPECT_EQ(doc.SaveErrorText(), "");
    }
}

// What does read back is written byte for byte as it always was, and a save that cannot create
// its file says so too.
TEST(Document, UnusualNamesThatReadBackAreWrittenAsBefore) {
    TempDir dir;
    TNordXmlDocument1 doc;
    TNordXmlNode1* odd = doc.Root()->AddChild(u"a/b");
    odd->SetAttribute(u"x'y", u"1");
    odd->SetAttribute(u"p/q", u"2");
    doc.Root()->AddChild(U16("!Окно\tx"))->SetText(u"t");
    doc.Root()->AddChild(u"")->SetAttribute(u"a b", u"never written");
    TNordXmlNode1* nameless = doc.Root()->AddChild(u"");
    nameless->AddChild(u"In");
    ASSERT_TRUE(doc.Save(Path(dir, "cfg.xml")));
    EXPECT_EQ(ReadFile(dir / "cfg.xml"), platform::ToAnsi(U16(kDefaultDeclaration + "<Config>\r\n"
                                                                                       "  <a/b x'y=\"1\" p/q=\"2\"></a/b>\r\n"
                                                                                       "  <!Окно\tx>t</!Окно\tx>\r\n"
                                                                                       "  <>\r\n"
                                                                                       "    <In></In>\r\n"
                                                                                       "  </>\r\n"
                                                                                       "</Config>\r\n\r\n")));
    EXPECT_FALSE(doc.Save(Path(dir, "no/such/folder/x.xml")));
    EXPECT_NE(doc.SaveErrorText().find("no/such/folder/x.xml"), std::string::npos) << doc.SaveErrorText();
}

#ifdef _WIN32
TEST(Document, SaveReplacesTheFileAndKeepsItsPermissions) {
    GTEST_SKIP() << "POSIX only: mode bits, umask and symbolic links";
}
#else
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Document, SaveReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const mode_t oldMask = ::umask(022);
    TNordXmlDocument1 doc;
    const std::string saved = doc.SaveToString();
    ASSERT_TRUE(platform::WriteWholeFile(dir / "kept.xml", "old"));
    ASSERT_EQ(::chmod((dir / "kept.xml").c_str(), 0604), 0);
    EXPECT_TRUE(doc.Save(Path(dir, "kept.xml")));
    EXPECT_EQ(ModeOf(dir / "kept.xml"), 0604u);
    EXPECT_EQ(ReadFile(dir / "kept.xml"), saved);
    EXPECT_TRUE(doc.Save(Path(dir, "new.xml")));
    EXPECT_EQ(ModeOf(dir / "new.xml"), 0644u);  // as any new file under this umask
    // A link stays, and what it points to is replaced.
    ASSERT_TRUE(platform::WriteWholeFile(dir / "kept.xml", "old"));
    ASSERT_EQ(::symlink("kept.xml", (dir / "link.xml").c_str()), 0);
    EXPECT_TRUE(doc.Save(Path(dir, "link.xml")));
    struct stat st {};
    EXPECT_TRUE(::lstat((dir / "link.xml").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "kept.xml"), saved);
    EXPECT_EQ(ModeOf(dir / "kept.xml"), 0604u);
    ::umask(oldMask);
    EXPECT_EQ(testsupport::FolderEntries(dir.path()), (std::vector<std::string>{"kept.xml", "link.xml", "new.xml"}));
}

// A save the platform refuses says why, beside the file's name, and leaves the file as it was:
// a read-only file, a link in a sticky folder that another user may have put there, and a file
// that must be written in place (its folder takes no new file) with no state folder to keep a
// copy of its old contents in. The last is saved by an ordinary user (kNobody when the test runs
// as the superuser, who may write into any folder).
TEST(Document, SaveErrorTextSaysWhyTheFileWasNotWritten) {
    struct ReasonCase {
        const char* name;
        const char* reason;
        bool needsRoot;
        std::function<void(const std::string& folder)> make;  // cfg.xml holds "old"
    };
    const ReasonCase cases[] = {
        {"read-only", "только для чтения", false,
         [](const std::string& folder) { ASSERT_EQ(::chmod((folder + "cfg.xml").c_str(), 0444), 0); }},
        {"another user's link", "символическая ссылка", true,
         [](const std::string& folder) {
             ASSERT_TRUE(platform::CreateDir(folder + "shared"));
             ASSERT_EQ(::chmod((folder + "shared").c_str(), 01777), 0);
             ASSERT_EQ(::rename((folder + "cfg.xml").c_str(), (folder + "real.xml").c_str()), 0);
             ASSERT_EQ(::symlink((folder + "real.xml").c_str(), (folder + "shared/link.xml").c_str()), 0);
             ASSERT_EQ(::lchown((folder + "shared/link.xml").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::symlink("shared/link.xml", (folder + "cfg.xml").c_str()), 0);
         }},
        {"no copy of the old contents", "копию его прежнего содержимого", false,
         [](const std::string& folder) {
             ASSERT_TRUE(platform::WriteWholeFile(folder + "state", ""));  // no folder there
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown((folder + "cfg.xml").c_str(), 65534, 65534), 0);
             }
             ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
         }},
    };
    for (const ReasonCase& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.needsRoot && ::geteuid() != 0) continue;  // only the superuser makes another user's link
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "configs/";
        ASSERT_TRUE(platform::CreateDir(folder));
        ASSERT_TRUE(platform::WriteWholeFile(folder + "cfg.xml", "old"));
        k.make(folder);
        testsupport::EnvScope env;
        env.Set("XDG_STATE_HOME", (folder + "state").c_str());
        TNordXmlDocument1 doc;
        // In a child, to save as an ordinary user where that is asked for.
        const std::string text = testsupport::InChild(
            [&] { return doc.Save(U16(folder + "cfg.xml")) ? std::string("saved") : doc.SaveErrorText(); },
            std::string(k.name) == "no copy of the old contents");
        EXPECT_NE(text.find(folder + "cfg.xml"), std::string::npos) << text;
        EXPECT_NE(text.find(k.reason), std::string::npos) << text;
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadFile(folder + "cfg.xml"), "old");
    }
}
#endif

TEST(Document, TooDeepFileFailsWithAMessage) {
    xmltest::LogRecorder log;
    TNordXmlDocument1 doc(u"", log.Callback());
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<a>\r\n";
    EXPECT_FALSE(doc.LoadFromString(deep));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].type, ltError);
    EXPECT_EQ(log.messages[0].text, "Вложенность элементов больше 256 уровней, чтение прервано");
}

TEST(Document, CreateLoadsThroughOverrides) {
    TempDir dir;
    ASSERT_TRUE(platform::WriteWholeFile(dir / "pi.xml", "<?xml version=\"1.0\"?>\r\n<?app mode=\"fast\"?>\r\n<Config/>"));
    auto doc = TNordXmlDocument1::Create<TInstructionDocument>(Path(dir, "pi.xml"));
    ASSERT_EQ(doc->seen.size(), 1u);
    EXPECT_EQ(U8(doc->seen[0]), "<app mode=\"fast\" />");
    TNordXmlDocument1* base = doc.get();
    EXPECT_TRUE(base->HandleInstruction(base->Root()));  // reaches the override
    TNordXmlDocument1 plain;
    EXPECT_FALSE(plain.HandleInstruction(plain.Root()));
}

}  // namespace
