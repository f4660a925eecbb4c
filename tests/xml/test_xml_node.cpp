// The element tree: typed child accessors, the reader and the two writers, outside references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "xml/unXml.h"
#include "xml_log.h"

using testsupport::U16;
using testsupport::U8;
using ::testing::ElementsAre;

namespace {

// A node whose text form of one child is `text`.
std::unique_ptr<TNordXmlNode1> WithChild(std::u16string_view name, std::u16string_view text) {
    auto node = std::make_unique<TNordXmlNode1>();
    WordBool ok;
    node->SetChildString(name, text, ok);
    return node;
}

TEST(ChildAccessors, LookupIsCaseSensitive) {
    auto node = WithChild(u"Left", u"10");
    int32_t v = -1;
    WordBool ok = WordTrue;
    ASSERT_EQ(node->GetChildInteger(u"left", v, ok), XML_S_OK);
    EXPECT_EQ(ok, WordFalse);
    EXPECT_EQ(v, -1);  // not assigned when no child is found
    ASSERT_EQ(node->SetChildInteger(u"left", 20, ok), XML_S_OK);
    ASSERT_EQ(node->ChildCount(), 2);
    EXPECT_EQ(node->Children().Item(0)->Text(), u"10");
    EXPECT_EQ(node->Children().Item(1)->Name(), u"left");
    EXPECT_EQ(node->Children().Item(1)->Text(), u"20");
}

TEST(ChildAccessors, IntegerByteAndBooleanForms) {
    struct Case {
        std::u16string text;
        WordBool intOk;
        int32_t intValue;
        WordBool byteOk;
        uint8_t byteValue;
        WordBool boolValue;
    } cases[] = {
        {u"12a", WordFalse, 0, WordFalse, 0, WordFalse},
        {u" 42", WordTrue, 42, WordTrue, 42, WordFalse},
        {u"$1F", WordTrue, 31, WordTrue, 31, WordFalse},
        {u"300", WordTrue, 300, WordTrue, 44, WordFalse},
        {u"true", WordFalse, 0, WordFalse, 0, WordFalse},
        {u"True", WordFalse, 0, WordFalse, 0, WordTrue},
        {u"", WordFalse, 0, WordFalse, 0, WordFalse},
    };
    for (const Case& c : cases) {
        auto node = WithChild(u"V", c.text);
        int32_t i = -5, li = -5;
        uint8_t b = 7;
        WordBool flag = 99, ok = 99, ok2 = 99;
        ASSERT_EQ(node->GetChildInteger(u"V", i, ok), XML_S_OK);
        ASSERT_EQ(node->GetChildLongInt(u"V", li, ok2), XML_S_OK);
        EXPECT_EQ(ok, c.intOk) << U8(c.text);
        EXPECT_EQ(ok2, c.intOk) << U8(c.text);
        if (c.intOk) {
            EXPECT_EQ(i, c.intValue) << U8(c.text);
        }
        if (c.intOk) {
            EXPECT_EQ(li, c.intValue) << U8(c.text);
        }
        ASSERT_EQ(node->GetChildByte(u"V", b, ok), XML_S_OK);
        EXPECT_EQ(ok, c.byteOk) << U8(c.text);
        if (c.byteOk) {
            EXPECT_EQ(b, c.byteValue) << U8(c.text);
        }
        ASSERT_EQ(node->GetChildBoolean(u"V", flag, ok), XML_S_OK);
        EXPECT_EQ(ok, WordTrue) << U8(c.text);
        EXPECT_EQ(flag, c.boolValue) << U8(c.text);
    }
    auto empty = std::make_unique<TNordXmlNode1>();
    WordBool flag = 5, ok = WordTrue;
    ASSERT_EQ(empty->GetChildBoolean(u"Missing", flag, ok), XML_S_OK);
    EXPECT_EQ(ok, WordFalse);
    EXPECT_EQ(flag, 5);
}

TEST(ChildAccessors, WritersAndReadBack) {
    TNordXmlNode1 node;
    WordBool ok = WordFalse;
    ASSERT_EQ(node.SetChildBoolean(u"Flag", 1, ok), XML_S_OK);  // any non-zero is true
    EXPECT_EQ(ok, WordTrue);
    EXPECT_EQ(node.FindChild(u"Flag")->Text(), u"True");
    node.SetChildBoolean(u"Off", WordFalse, ok);
    EXPECT_EQ(node.FindChild(u"Off")->Text(), u"False");
    node.SetChildByte(u"B", 255, ok);
    EXPECT_EQ(node.FindChild(u"B")->Text(), u"255");
    node.SetChildInteger(u"I", -2147483647 - 1, ok);
    EXPECT_EQ(node.FindChild(u"I")->Text(), u"-2147483648");
    node.SetChildLongInt(u"L", 77, ok);
    EXPECT_EQ(node.FindChild(u"L")->Text(), u"77");
    node.SetChildInt64(u"Big", 123456789012345LL, ok);
    node.SetChildLargeInt(u"Large", -9000000000LL, ok);
    EXPECT_EQ(node.FindChild(u"Big")->Text(), u"123456789012345");
    int64_t big = 0, large = 0;
    node.GetChildInt64(u"Big", big, ok);
    EXPECT_EQ(big, 123456789012345LL);
    node.GetChildLargeInt(u"Large", large, ok);
    EXPECT_EQ(large, -9000000000LL);
    node.SetChildString(u"S", u"  as is <&> ", ok);
    std::u16string s, ws;
    node.GetChildString(u"S", s, ok);
    node.GetChildWideString(u"S", ws, ok);
    EXPECT_EQ(s, u"  as is <&> ");
    EXPECT_EQ(ws, s);
    // Writing again replaces the text of the same child.
    node.SetChildInteger(u"I", 5, ok);
    EXPECT_EQ(node.ChildCount(), 8);
    EXPECT_EQ(node.FindChild(u"I")->Text(), u"5");
}

TEST(ChildAccessors, FloatAndDateTimeReadWhatTheyWrite) {
    TNordXmlNode1 node;
    WordBool ok = WordFalse;
    node.SetChildFloat(u"F", 0.1, ok);
    EXPECT_EQ(node.FindChild(u"F")->Text(), u"0.1");
    double f = 0;
    node.GetChildFloat(u"F", f, ok);
    EXPECT_EQ(ok, WordTrue);
    EXPECT_EQ(f, 0.1);
    node.SetChildDateTime(u"When", 45123.75, ok);
    double when = 0;
    node.GetChildDateTime(u"When", when, ok);
    EXPECT_EQ(ok, WordTrue);
    EXPECT_EQ(when, 45123.75);
    node.SetChildString(u"Bad", u"1,5", ok);
    f = 3;
    node.GetChildFloat(u"Bad", f, ok);
    EXPECT_EQ(ok, WordFalse);
    EXPECT_EQ(f, 3);
    node.GetChildDateTime(u"Bad", f, ok);
    EXPECT_EQ(ok, WordFalse);
}

TEST(OwnValue, ReadersAndWriters) {
    TNordXmlNode1 node;
    WordBool ok = WordFalse;
    int32_t i = 0;
    node.SetAsInteger(-12, ok);
    node.GetAsInteger(i, ok);
    EXPECT_EQ(i, -12);
    node.SetAsFloat(2.5, ok);
    std::u16string text;
    node.GetText(text);
    EXPECT_EQ(text, u"2.5");
    node.SetAsByte(200, ok);
    uint8_t b = 0;
    node.GetAsByte(b, ok);
    EXPECT_EQ(b, 200);
    node.SetAsInt64(1LL << 40, ok);
    int64_t l = 0;
    node.GetAsLargeInt(l, ok);
    EXPECT_EQ(l, 1LL << 40);
    int32_t small = 9;
    node.GetAsLongInt(small, ok);
    EXPECT_EQ(ok, WordFalse);
    EXPECT_EQ(small, 9);
    node.SetAsBoolean(WordTrue, ok);
    WordBool flag = 0;
    node.GetAsBoolean(flag, ok);
    EXPECT_EQ(flag, WordTrue);
    node.SetAsString(u"x<y", ok);
    node.GetAsString(text, ok);
    EXPECT_EQ(text, u"x<y");
}

// Leaves, empty texts and empty names in both written forms.
TEST(Writers, IndentedAndCompactForms) {
    TNordXmlNode1 root;
    root.SetName(u"Root");
    root.SetAttribute(u"a", u"1");
    root.SetText(u"dropped");  // a node with children writes no text
    TNordXmlNode1* empty = root.AddChild(u"Empty");
    empty->SetAttribute(u"k", u"v");
    root.AddChild(u"Text")->SetText(u"a<b>&c");
    root.AddChild(u"");  // a nameless leaf writes nothing
    TNordXmlNode1* nameless = root.AddChild(u"");
    nameless->AddChild(u"Inner")->SetText(u"x");
    EXPECT_EQ(U8(root.Serialize(u"")),
              "<Root a=\"1\">\r\n"
              "  <Empty k=\"v\"></Empty>\r\n"
              "  <Text>a&lt;b&gt;&c</Text>\r\n"
              "  <>\r\n"
              "    <Inner>x</Inner>\r\n"
              "  </>\r\n"
              "</Root>\r\n");
    EXPECT_EQ(U8(root.GetXml()),
              "<Root a=\"1\"><Empty k=\"v\" /><Text>a&lt;b&gt;&c</Text><><Inner>x</Inner></></Root>");
    EXPECT_EQ(U8(root.GetChildrenXml()), "<Empty k=\"v\" /><Text>a&lt;b&gt;&c</Text><><Inner>x</Inner></>");
    EXPECT_EQ(U8(empty->Serialize(u"\t")), "\t<Empty k=\"v\"></Empty>\r\n");
    TNordXmlNode1 bare;
    EXPECT_EQ(bare.Serialize(u""), u"");
    EXPECT_EQ(bare.GetXml(), u"");
    std::u16string xml;
    ASSERT_EQ(root.GetXml(xml), XML_S_OK);
    EXPECT_EQ(xml, root.GetXml());
}

// Every line of the indented form starts with the indent, the first one as well.
TEST(Writers, EveryIndentedLineCarriesTheIndent) {
    struct Case {
        const char* name;
        std::function<void(TNordXmlNode1&)> build;  // on a node named "R"
        std::u16string indent;
        std::string indented, compact;
    } cases[] = {
        {"leaf", [](TNordXmlNode1& r) { r.SetText(u"x"); }, u"\t", "\t<R>x</R>\r\n", "<R>x</R>"},
        {"oneChild",
         [](TNordXmlNode1& r) {
             r.SetAttribute(u"a", u"1");
             r.AddChild(u"C")->SetText(u"1");
         },
         u"  ", "  <R a=\"1\">\r\n    <C>1</C>\r\n  </R>\r\n", "<R a=\"1\"><C>1</C></R>"},
        {"nested",
         [](TNordXmlNode1& r) {
             r.AddChild(u"A")->AddChild(u"B")->SetText(u"x");
             r.AddChild(u"E");
         },
         u"\t", "\t<R>\r\n\t  <A>\r\n\t    <B>x</B>\r\n\t  </A>\r\n\t  <E></E>\r\n\t</R>\r\n",
         "<R><A><B>x</B></A><E /></R>"},
        {"namelessParentAndLeaf",
         [](TNordXmlNode1& r) {
             r.AddChild(u"");
             r.AddChild(u"")->AddChild(u"I")->SetText(u"y");
         },
         u"|", "|<R>\r\n|  <>\r\n|    <I>y</I>\r\n|  </>\r\n|</R>\r\n", "<R><><I>y</I></></R>"},
    };
    for (const Case& c : cases) {
        TNordXmlNode1 root;
        root.SetName(u"R");
        c.build(root);
        EXPECT_EQ(U8(root.Serialize(c.indent)), c.indented) << c.name;
        EXPECT_EQ(U8(root.GetXml()), c.compact) << c.name;
    }
}

TEST(Writers, AQuoteInAValueIsEscapedAndReadsBackAsOneValue) {
    TNordXmlNode1 node;
    node.SetName(u"N");
    node.SetAttribute(u"a", u"x\" admin=\"1");
    node.SetAttribute(u"b", u"2");
    std::u16string written = node.Serialize(u"");
    EXPECT_EQ(U8(written), "<N a=\"x&quot; admin=&quot;1\" b=\"2\"></N>\r\n");
    TNordXmlNode1 read;
    read.ParseElement(written);
    ASSERT_EQ(read.Attributes().size(), 2u);
    EXPECT_EQ(read.Attributes()[0].Value, u"x\" admin=\"1");
    EXPECT_EQ(read.Attributes()[1].Name, u"b");
    EXPECT_EQ(read.Attributes()[1].Value, u"2");
}

struct ReadCase {
    const char* name;
    std::u16string text;
    bool result;
    std::u16string xml;  // compact form of the node afterwards
    std::u16string text_after;
};

class Reader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reader, ParseElement) {
    const ReadCase& c = GetParam();
    TNordXmlNode1 node;
    EXPECT_EQ(node.ParseElement(c.text), c.result);
    EXPECT_EQ(U8(node.GetXml()), U8(c.xml));
    EXPECT_EQ(U8(node.Text()), U8(c.text_after));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Reader,
    ::testing::Values(
        ReadCase{"textOnly", u"a &lt;b&gt;", true, u"", u"a <b>"},
        ReadCase{"selfClosingAlone", u"<Item a=\"1\"/>", false, u"<Item a=\"1\" />", u""},
        ReadCase{"startAndEnd", u"<Item></Item>", true, u"<Item />", u""},
        ReadCase{"leafText", u"<Item>5 &gt; 4</Item>", true, u"<Item>5 &gt; 4</Item>", u"5 > 4"},
        ReadCase{"textAroundSelfClosingChild", u"<P>x<C/>y</P>", true, u"<P><C /></P>", u"y"},
        ReadCase{"textBeforeChildLost", u"<P>before<C>c</C></P>", true, u"<P><C>c</C></P>", u""},
        ReadCase{"selfClosingWithoutBlank", u"<P><C/><D>1</D></P>", true, u"<P><C /><D>1</D></P>", u""},
        ReadCase{"selfClosingWithBlank", u"<P><C k=\"v\" /><D>1</D></P>", true, u"<P><C k=\"v\" /><D>1</D></P>", u""},
        // A closing tag of another name opens a child named "/B", which reads on for "//B".
        ReadCase{"mismatchedClose", u"<A><B>1</C></A>", true, u"<A><B></C></A /><//C></B></A>", u""},
        ReadCase{"truncatedKeepsTextInOpenElements", u"<A><B>tail", true, u"<A><B>tail</B></A>", u"tail"},
        ReadCase{"textBeforeRootReplaced", u"lead<A></A>", true, u"<A />", u""},
        ReadCase{"blankAndLineBreaksAroundContent", u"<A>\r\n  <B>1</B>  \r\n</A>", true, u"<A><B>1</B></A>", u"  \r\n"},
        // "</>" ends in "/>": a nameless self-closing child, so a nameless element never closes.
        ReadCase{"emptyNameNeverCloses", u"<>x</>", true, u"<></>", u"x"},
        ReadCase{"rootAttributesAndChildren", u"<Config v=\"2\"><Form Left=\"1\"><Top>5</Top></Form></Config>", true,
                 u"<Config v=\"2\"><Form Left=\"1\"><Top>5</Top></Form></Config>", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, MissingClosingBracketsReportTheirOwnMessages) {
    xmltest::LogRecorder log;
    TNordXmlDocument1 doc(u"", log.Callback());
    TNordXmlNode1* root = doc.Root();
    EXPECT_FALSE(root->ParseElement(u"<Config"));
    EXPECT_FALSE(root->ParseElement(u"<Config><Item a=\"1\""));
    // Deeper down the message is sent, and the enclosing element reads on.
    EXPECT_TRUE(root->ParseElement(u"<Config><A><B"));
    EXPECT_THAT(log.Texts(), ElementsAre("Не найден закрывающий символ \">\"", "Не найдена закрывающая символ \">\"",
                                         "Не найдена закрывающая символ \">\""));
    for (const auto& m : log.messages) {
        EXPECT_EQ(m.group, lgGeneral);
        EXPECT_EQ(m.type, ltError);
    }
    // What was read before the fault stays.
    EXPECT_EQ(root->Name(), u"Config");
    EXPECT_EQ(root->ChildCount(), 1);
    // Without a document the message goes nowhere.
    TNordXmlNode1 loose;
    EXPECT_FALSE(loose.AddToLog(lgGeneral, ltError, "x", {}));
    EXPECT_FALSE(loose.ParseElement(u"<x"));
}

TEST(Reader, ParseElementMergesIntoWhatTheNodeHolds) {
    TNordXmlNode1 node;
    ASSERT_TRUE(node.ParseElement(u"<A keep=\"1\" a=\"old\"><C1/></A>"));
    ASSERT_TRUE(node.ParseElement(u"<B a=\"new\"><C2/></B>"));
    EXPECT_EQ(U8(node.GetXml()), "<B keep=\"1\" a=\"new\"><C1 /><C2 /></B>");
}

TEST(Reader, ParseChildrenConsumesUpToTheClosingTag) {
    TNordXmlNode1 node;
    node.SetName(u"A");
    std::u16string rest = u"<B>1</B></A><Next/>";
    EXPECT_TRUE(node.ParseChildren(rest, u"A"));
    EXPECT_EQ(rest, u"<Next/>");
    EXPECT_EQ(node.ChildCount(), 1);
    std::u16string none;
    EXPECT_FALSE(node.ParseChildren(none, u"A"));
}

TEST(Reader, HeadOfTheFirstElementPassesTheCodePage) {
    // Only the head ParseElement starts with goes through the 8-bit code page; a character it
    // cannot hold becomes its replacement character there, and only there.
    if (!platform::SetAnsiCodePage("CP1251")) GTEST_SKIP() << "no CP1251 converter";
    TNordXmlNode1 node;
    node.ParseElement(u"<A\u4E00 v=\"\u4E01\"><B\u4E02 w=\"\u4E03\"/></A?>");
    platform::ResetAnsiCodePage();
    EXPECT_EQ(node.Name(), u"A?");
    EXPECT_EQ(node.Attributes()[0].Value, u"?");
    ASSERT_EQ(node.ChildCount(), 1);
    EXPECT_EQ(node.Children().Item(0)->Name(), u"B\u4E02");
    EXPECT_EQ(node.Children().Item(0)->Attributes()[0].Value, u"\u4E03");
}

TEST(Depth, AMillionLevelsNeitherCrashNorRecurse) {
    // Reading stops at the depth bound with a message and false.
    xmltest::LogRecorder log;
    TNordXmlDocument1 doc(u"", log.Callback());
    std::u16string deep;
    for (int i = 0; i < 1000000; ++i) deep += u"<a>";
    EXPECT_FALSE(doc.Root()->ParseElement(deep));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "Вложенность элементов больше 256 уровней, чтение прервано");
    // The bound itself is readable.
    std::u16string atBound;
    for (int i = 0; i < kXmlMaxDepth; ++i) atBound += u"<a>";
    atBound += u"x";
    for (int i = 0; i < kXmlMaxDepth; ++i) atBound += u"</a>";
    TNordXmlNode1 node;
    EXPECT_TRUE(node.ParseElement(atBound));
    std::u16string compact = node.GetXml();
    EXPECT_EQ(compact, atBound);

    // A tree built through the operations may be deeper still: writing, clearing and destroying
    // it walk without recursion.
    auto root = std::make_unique<TNordXmlNode1>();
    root->SetName(u"r");
    TNordXmlNode1* n = root.get();
    for (int i = 0; i < 1000000; ++i) n = n->AddChild(u"c");
    n->SetText(u"leaf");
    EXPECT_EQ(root->GetXml().size(), 1000000u * 7 + 3 + 4 + 4);
    auto second = std::make_unique<TNordXmlNode1>();
    n = second.get();
    for (int i = 0; i < 1000000; ++i) n = n->AddChild(u"c");
    second.reset();  // destruction alone
    DisposeNode(root);
    EXPECT_EQ(root, nullptr);
}

// Records the order in which nodes are disposed.
class TRecordingNode : public TNordXmlNode1 {
public:
    TRecordingNode(std::u16string name, std::vector<std::u16string>* log) : log_(log) { SetName(name); }
    void Dispose() override {
        log_->push_back(Name() + u":" + XmlIntegerToText(ChildCount()));
        TNordXmlNode1::Dispose();
    }

private:
    std::vector<std::u16string>* log_;
};

TEST(Dispose, EveryNodeOnceParentFirstWithItsChildrenStillThere) {
    std::vector<std::u16string> log;
    TNordXmlNode1 root;
    TNordXmlNode1* a = root.Children().Add(std::make_unique<TRecordingNode>(u"a", &log));
    a->Children().Add(std::make_unique<TRecordingNode>(u"a1", &log));
    a->Children().Add(std::make_unique<TRecordingNode>(u"a2", &log));
    root.Children().Add(std::make_unique<TRecordingNode>(u"b", &log));
    root.SetAttribute(u"k", u"v");
    root.SetName(u"R");
    root.SetText(u"t");
    root.Clear();
    EXPECT_THAT(log, ElementsAre(u"a:2", u"a1:0", u"a2:0", u"b:0"));
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_TRUE(root.Attributes().empty());
    EXPECT_EQ(root.Name(), u"R");  // name and text stay
    EXPECT_EQ(root.Text(), u"t");
}

TEST(Collection, OperationsAndBounds) {
    TNordXmlDocument1 doc;
    TNordXmlCollection& items = doc.Root()->Children();
    EXPECT_EQ(items.Owner(), doc.Root());
    TNordXmlNode1* first = items.AddNew(u"X");
    EXPECT_EQ(first->Document(), &doc);
    EXPECT_EQ(items.FindOrAdd(u"X"), first);
    TNordXmlNode1* second = items.FindOrAdd(u"Y");
    EXPECT_NE(second, first);
    EXPECT_EQ(items.FindByName(u"Z"), nullptr);
    EXPECT_EQ(items.Item(-1), nullptr);
    EXPECT_EQ(items.Item(items.Count()), nullptr);
    EXPECT_EQ(items.Item(1), second);
    EXPECT_TRUE(doc.Root()->HasChild(u"Y"));
    EXPECT_FALSE(doc.Root()->HasChild(u"y"));
    // A subtree made elsewhere reports to this tree's document once added.
    auto loose = std::make_unique<TNordXmlNode1>();
    TNordXmlNode1* inner = loose->AddChild(u"Inner");
    EXPECT_EQ(inner->Document(), nullptr);
    items.Add(std::move(loose));
    EXPECT_EQ(inner->Document(), &doc);
    EXPECT_EQ(items.Add(nullptr), nullptr);
}

TEST(Interface, AttributesThroughTheInterface) {
    TNordXmlNode1 node;
    INordXmlNode1& i = node;
    ASSERT_EQ(i.SetAttribute(u"Left", u"1"), XML_S_OK);
    i.SetAttribute(u"", u"ignored");
    int32_t count = 0;
    i.GetAttributeCount(count);
    EXPECT_EQ(count, 1);
    std::u16string v = u"x";
    i.GetAttribute(u"LEFT", v);
    EXPECT_EQ(v, u"1");
    i.GetAttribute(u"Top", v);
    EXPECT_EQ(v, u"");
    i.GetAttributeName(0, v);
    EXPECT_EQ(v, u"Left");
    i.GetAttributeValue(0, v);
    EXPECT_EQ(v, u"1");
    for (int32_t bad : {-1, 1}) {
        v = u"x";
        i.GetAttributeName(bad, v);
        EXPECT_EQ(v, u"");
        v = u"x";
        i.GetAttributeValue(bad, v);
        EXPECT_EQ(v, u"");
    }
    i.SetName(u"N");
    i.SetText(u"<raw>");
    i.GetName(v);
    EXPECT_EQ(v, u"N");
    i.GetText(v);
    EXPECT_EQ(v, u"<raw>");  // stored without escaping
    i.SetXml(u"<M b=\"2\">t</M>");
    EXPECT_EQ(U8(node.GetXml()), "<M Left=\"1\" b=\"2\">t</M>");
    WordBool ok = WordFalse;
    ASSERT_EQ(i.SetChildXml(u"Sub", u"<Sub><Deep>1</Deep></Sub>", ok), XML_S_OK);
    EXPECT_EQ(ok, WordTrue);
    ASSERT_EQ(i.SetChildXml(u"Sub2", u"<Sub2/>", ok), XML_S_OK);
    EXPECT_EQ(ok, WordFalse);
    EXPECT_EQ(U8(node.GetChildrenXml()), "<Sub><Deep>1</Deep></Sub><Sub2 />");
}

TEST(Interface, AnErrorInsideBecomesTheUnexpectedStatus) {
    TNordXmlDocument1 doc(u"", [](TLogGroupMessage, TLogTypeMessage, const std::string&, const TArgs&) -> bool {
        throw std::runtime_error("receiver failed");
    });
    WordBool ok = WordTrue;
    EXPECT_EQ(doc.Root()->SetChildXml(u"Bad", u"<Bad", ok), XML_E_UNEXPECTED);
    EXPECT_EQ(doc.Root()->SetXml(u"<Bad"), XML_E_UNEXPECTED);
    EXPECT_LT(XML_E_UNEXPECTED, 0);
}

// Overrides of the child accessors are what the interface and the other accessors reach.
class TOverridingNode : public TNordXmlNode1 {
public:
    int32_t GetChildString(std::u16string_view name, std::u16string& value, WordBool& ok) override {
        if (name == u"Fails") return XML_E_UNEXPECTED;
        value = u"6.5";
        ok = WordTrue;
        return XML_S_OK;
    }
    int32_t SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) override {
        return TNordXmlNode1::SetChildInteger(name, value * 2, ok);
    }
};

TEST(Interface, VirtualAccessorsReachOverrides) {
    TOverridingNode node;
    INordXmlNode1& i = node;
    double f = 0;
    WordBool ok = WordFalse;
    ASSERT_EQ(i.GetChildFloat(u"Anything", f, ok), XML_S_OK);
    EXPECT_EQ(f, 6.5);
    EXPECT_EQ(i.GetChildFloat(u"Fails", f, ok), XML_E_UNEXPECTED);
    i.SetChildLongInt(u"L", 21, ok);
    EXPECT_EQ(node.FindChild(u"L")->Text(), u"42");
}

TEST(OutsideReferences, NeverDangleAndNeverOwn) {
    auto doc = std::make_unique<TNordXmlDocument1>();
    TNordXmlNode1* root = doc->Root();
    root->AddChild(u"A")->AddChild(u"A1");
    root->AddChild(u"B");
    std::shared_ptr<INordXmlCollection> children;
    ASSERT_EQ(root->GetChildren(children), XML_S_OK);
    int32_t count = 0;
    ASSERT_EQ(children->GetCount(count), XML_S_OK);
    EXPECT_EQ(count, 2);
    std::shared_ptr<INordXmlNode1> a, b, none;
    children->GetItem(0, a);
    children->GetItem(1, b);
    children->GetItem(2, none);
    EXPECT_EQ(none, nullptr);
    children->GetItem(-1, none);
    EXPECT_EQ(none, nullptr);
    std::shared_ptr<INordXmlCollection> aChildren;
    ASSERT_EQ(a->GetChildren(aChildren), XML_S_OK);
    std::shared_ptr<INordXmlNode1> a1;
    aChildren->GetItem(0, a1);
    std::u16string name;
    ASSERT_EQ(a1->GetName(name), XML_S_OK);
    EXPECT_EQ(name, u"A1");
    // The tree grows under the references; they stay good.
    for (int k = 0; k < 100; ++k) root->AddChild(u"More");
    WordBool ok = WordFalse;
    ASSERT_EQ(b->SetChildInteger(u"V", 3, ok), XML_S_OK);
    EXPECT_EQ(root->FindChild(u"B")->FindChild(u"V")->Text(), u"3");

    // Clearing a subtree disconnects the references into it, and only those.
    root->FindChild(u"A")->Clear();
    EXPECT_EQ(a1->GetName(name), XML_E_DISCONNECTED);
    EXPECT_EQ(a1->SetName(u"x"), XML_E_DISCONNECTED);
    EXPECT_EQ(a->GetName(name), XML_S_OK);
    EXPECT_EQ(aChildren->GetCount(count), XML_S_OK);
    EXPECT_EQ(count, 0);

    // The document's end disconnects everything; no reference kept the tree alive.
    DisposeOwned(doc);
    EXPECT_EQ(a->GetName(name), XML_E_DISCONNECTED);
    EXPECT_EQ(b->SetChildInteger(u"V", 4, ok), XML_E_DISCONNECTED);
    EXPECT_EQ(children->GetCount(count), XML_E_DISCONNECTED);
    EXPECT_EQ(children->GetItem(0, none), XML_E_DISCONNECTED);
    EXPECT_EQ(aChildren->GetCount(count), XML_E_DISCONNECTED);
}

}  // namespace
