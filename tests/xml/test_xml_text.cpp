// The lexical layer: trimming, escaping, element heads, attribute lists and typed value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "test_support.h"
#include "xml/trim_reference.h"
#include "xml/unXmlText.h"

using testsupport::U16;
using testsupport::U8;

namespace {

struct TrimCase {
    const char* name;
    std::u16string in;
    TTrimFlags flags;
    std::u16string out;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, Passes) {
    const TrimCase& c = GetParam();
    std::u16string s = c.in;
    EXPECT_TRUE(TrimText(s, c.flags));
    EXPECT_EQ(U8(s), U8(c.out));
    EXPECT_EQ(U8(TrimmedCopy(c.in, c.flags)), U8(c.out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    ::testing::Values(TrimCase{"pairsAndBlanks", u"\r\n  <a>  \r\n", 3, u"<a>"},
                      TrimCase{"collapse", u"a    b", 7, u"a b"},
                      TrimCase{"noCollapseWithout4", u"a    b", 3, u"a    b"},
                      TrimCase{"tabsStay", u"\ta b\t", 7, u"\ta b\t"},
                      TrimCase{"blanksOnly", u"    ", 1, u""},
                      TrimCase{"blanksOnlyTrailing", u"    ", 2, u""},
                      TrimCase{"flags0PairsOnly", u"\r\n \r\n a \r\n", 0, u" \r\n a "},
                      TrimCase{"alternate", u" \r\n \r\n x \r\n \r\n ", 3, u"x"},
                      TrimCase{"lonePartsStay", u"\ra\n", 7, u"\ra\n"},
                      TrimCase{"pairInside", u"a\r\nb", 7, u"a\r\nb"},
                      TrimCase{"onlyPair", u"\r\n", 0, u""},
                      TrimCase{"empty", u"", 7, u""},
                      TrimCase{"collapseOnly", u"  a  ", 4, u" a "},
                      TrimCase{"nbspStays", u"\u00A0a\u00A0", 7, u"\u00A0a\u00A0"}),
    [](const auto& info) { return std::string(info.param.name); });

using xmltest::TrimLiterally;

TEST(Trim, AgreesWithTheLiteralPassesOnRandomTexts) {
    std::mt19937 rng(12345);
    const char16_t alphabet[] = {u' ', u' ', u'\r', u'\n', u'a', u'\t'};
    for (int round = 0; round < 20000; ++round) {
        std::u16string s(rng() % 12, u' ');
        for (auto& c : s) c = alphabet[rng() % 6];
        TTrimFlags flags = static_cast<TTrimFlags>(rng() % 8);
        ASSERT_EQ(TrimmedCopy(s, flags), TrimLiterally(s, flags)) << U8(s) << " flags " << int(flags);
    }
}

TEST(Escape, RoundTripAndOtherReferencesPass) {
    EXPECT_EQ(EscapeText(u"a<b>&c\"'"), u"a&lt;b&gt;&c\"'");
    EXPECT_EQ(UnescapeText(u"a&lt;b&gt;&c"), u"a<b>&c");
    EXPECT_EQ(UnescapeText(u"&amp;&quot;&#60;&lt"), u"&amp;&quot;&#60;&lt");
    // A produced character is never looked at again; "&amp;" in front of "lt;" is how a literal
    // "&lt;" is written.
    EXPECT_EQ(UnescapeText(u"&amp;lt;&&lt;gt;"), u"&lt;&<gt;");
    std::u16string sample = u"if (a < b && c > d) { x = \"<tag>\"; }";
    EXPECT_EQ(UnescapeText(EscapeText(sample)), sample);
}

// An ampersand is escaped only where it would read back as part of a reference; every text reads
// back as it was written.
TEST(Escape, AnAmpersandIsEscapedOnlyWhereItWouldReadAsAReference) {
    struct Case {
        std::u16string text, escaped;
    } cases[] = {
        {u"a&b; &amp; &quot; &#60; &", u"a&b; &amp; &quot; &#60; &"},
        {u"&lt;", u"&amp;lt;"},
        {u"x&gt;", u"x&amp;gt;"},
        {u"&amp;lt;", u"&amp;amp;lt;"},
        {u"&amp;amp;gt;&lt", u"&amp;amp;amp;gt;&lt"},
        {u"&<&>", u"&&lt;&&gt;"},
        {u"\"'", u"\"'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(EscapeText(c.text)), U8(c.escaped)) << U8(c.text);
        EXPECT_EQ(U8(UnescapeText(c.escaped)), U8(c.text)) << U8(c.text);
    }
}

struct HeadCase {
    const char* name;
    std::u16string head;
    std::u16string expectedName;
    std::vector<TAttribute> expected;
};

class Head : public ::testing::TestWithParam<HeadCase> {};

TEST_P(Head, Splits) {
    const HeadCase& c = GetParam();
    TAttributes attrs;
    std::u16string name = u"unset";
    ParseHead(c.head, attrs, name);
    EXPECT_EQ(U8(name), U8(c.expectedName));
    ASSERT_EQ(attrs.size(), c.expected.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
        EXPECT_EQ(U8(attrs[i].Name), U8(c.expected[i].Name)) << i;
        EXPECT_EQ(U8(attrs[i].Value), U8(c.expected[i].Value)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Head,
    ::testing::Values(
        HeadCase{"nameOnly", u"Item", u"Item", {}},
        HeadCase{"quoted", u"Item a=\"1\" b=\"x y\"", u"Item", {{u"a", u"1"}, {u"b", u"x y"}}},
        HeadCase{"quotedSpecials", u"Item v=\"a = <b> c\"", u"Item", {{u"v", u"a = <b> c"}}},
        HeadCase{"unquotedEndsAtBlank", u"Item a=1 b=2 ", u"Item", {{u"a", u"1"}, {u"b", u"2"}}},
        HeadCase{"blanksAroundEquals", u"Item a = \"1\"", u"Item", {{u"a ", u""}}},
        HeadCase{"apostrophes", u"Item a='1' b='2' ", u"Item", {{u"a", u"'1'"}, {u"b", u"'2'"}}},
        HeadCase{"leadingBlank", u" xml version=\"1.0\" encoding=\"cp\" ", u"",
                 {{u"xml version", u"1.0"}, {u"encoding", u"cp"}}},
        HeadCase{"emptyValueAtEnd", u"Item a=", u"Item", {{u"a", u""}}},
        HeadCase{"noEquals", u"Item flag", u"Item", {}},
        HeadCase{"sameNameTwice", u"Item a=\"1\" a=\"2\"", u"Item", {{u"a", u"2"}}},
        HeadCase{"caseDistinct", u"Item Left=\"1\" left=\"2\"", u"Item", {{u"Left", u"1"}, {u"left", u"2"}}},
        HeadCase{"runsInRestCollapse", u"Item a=\"1\"   b  c=\"2\"", u"Item", {{u"a", u"1"}, {u"b c", u"2"}}},
        HeadCase{"emptyNameIgnored", u"Item =\"1\" b=\"2\"", u"Item", {{u"b", u"2"}}},
        // Only a quoted value has its quotes escaped; "&lt;" stays as it is in a value.
        HeadCase{"quotedReferences", u"Item a=\"&quot;x&amp;quot;&lt;\" b=&quot;", u"Item",
                 {{u"a", u"\"x&quot;&lt;"}, {u"b", u"&quot;"}}},
        // The two forms no writer makes: the rest of the head becomes the value.
        HeadCase{"unquotedLast", u"Item a=1", u"Item", {{u"a", u"1"}}},
        HeadCase{"unclosedQuote", u"Item a=\"1 b=2", u"Item", {{u"a", u"1 b=2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Head, MergesIntoTheListItIsGiven) {
    TAttributes attrs;
    SetAttributeValue(attrs, u"keep", u"k");
    SetAttributeValue(attrs, u"a", u"old");
    std::u16string name;
    ParseHead(u"Node a=\"new\" b=\"2\"", attrs, name);
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].Value, u"k");
    EXPECT_EQ(attrs[1].Value, u"new");
    EXPECT_EQ(attrs[2].Name, u"b");
    // A head without a blank leaves the list alone.
    ParseHead(u"Other", attrs, name);
    EXPECT_EQ(name, u"Other");
    EXPECT_EQ(attrs.size(), 3u);
}

TEST(Attributes, SetAndFind) {
    TAttributes attrs;
    SetAttributeValue(attrs, u"Left", u"1");
    SetAttributeValue(attrs, u"left", u"2");
    SetAttributeValue(attrs, u"", u"ignored");
    ASSERT_EQ(attrs.size(), 2u);
    std::u16string v = u"before";
    FindAttributeValue(attrs, u"LEFT", false, v);
    EXPECT_EQ(v, u"1");
    FindAttributeValue(attrs, u"left", true, v);
    EXPECT_EQ(v, u"2");
    v = u"before";
    FindAttributeValue(attrs, u"LEFT", true, v);
    EXPECT_EQ(v, u"before");  // no match: untouched
    // Cyrillic letters of the code page match either case, ё among them.
    SetAttributeValue(attrs, U16("Ёлка"), u"3");
    FindAttributeValue(attrs, U16("ЁЛКА"), false, v);
    EXPECT_EQ(v, u"3");
    FindAttributeValue(attrs, U16("ёлка"), false, v);
    EXPECT_EQ(v, u"3");
}

TEST(Attributes, LongListsKeepFirstMatchAndOrder) {
    TAttributes attrs;
    for (int i = 0; i < 100; ++i) SetAttributeValue(attrs, u"n" + XmlIntegerToText(i), XmlIntegerToText(i));
    SetAttributeValue(attrs, u"n7", u"seven");
    SetAttributeValue(attrs, u"N7", u"upper");
    ASSERT_EQ(attrs.size(), 101u);
    EXPECT_EQ(attrs[7].Value, u"seven");
    EXPECT_EQ(attrs.IndexOf(u"N7"), 100u);
    std::u16string v;
    FindAttributeValue(attrs, u"n7", true, v);
    EXPECT_EQ(v, u"seven");
    FindAttributeValue(attrs, u"N7", false, v);
    EXPECT_EQ(v, u"seven");  // the first one either case
    TAttributes copy = attrs;
    SetAttributeValue(copy, u"n99", u"changed");
    EXPECT_EQ(copy[99].Value, u"changed");
    EXPECT_EQ(attrs[99].Value, u"99");
}

struct IntCase {
    std::u16string text;
    bool ok;
    int64_t value;
};

TEST(TypedText, Integers32) {
    const IntCase cases[] = {
        {u"42", true, 42},           {u" 42", true, 42},          {u"   -7", true, -7},
        {u"+5", true, 5},            {u"$1F", true, 31},          {u"x1f", true, 31},
        {u"X10", true, 16},          {u"0x10", true, 16},         {u"0XfF", true, 255},
        {u"$FFFFFFFF", true, -1},    {u"-$10", true, -16},        {u"$000000001", true, 1},
        {u"2147483647", true, 2147483647}, {u"-2147483648", true, -2147483648LL},
        {u"2147483648", false, 0},   {u"-2147483649", false, 0},  {u"$100000000", false, 0},
        {u"12a", false, 0},          {u"", false, 0},             {u" ", false, 0},
        {u"42 ", false, 0},          {u"- 5", false, 0},          {u"$", false, 0},
        {u"0x", false, 0},           {u"1.0", false, 0},          {u"\t1", false, 0},
        {u"\uFF11", false, 0},       {u"0009", true, 9},
    };
    for (const IntCase& c : cases) {
        int32_t v = 12345;
        EXPECT_EQ(XmlTextToInt32(c.text, v), c.ok) << U8(c.text);
        EXPECT_EQ(v, c.ok ? c.value : 12345) << U8(c.text);
    }
}

TEST(TypedText, Integers64AndBytes) {
    const IntCase cases64[] = {
        {u"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {u"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {u"9223372036854775808", false, 0},
        {u"$FFFFFFFFFFFFFFFF", true, -1},
        {u"$10000000000000000", false, 0},
        {u"5000000000", true, 5000000000LL},
        {u"$FFFFFFFF", true, 4294967295LL},
    };
    for (const IntCase& c : cases64) {
        int64_t v = 7;
        EXPECT_EQ(XmlTextToInt64(c.text, v), c.ok) << U8(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << U8(c.text);
        }
    }
    const IntCase bytes[] = {{u"300", true, 44}, {u"255", true, 255}, {u"-1", true, 255}, {u"$1FF", true, 255},
                             {u"256", true, 0},  {u"x", false, 0}};
    for (const IntCase& c : bytes) {
        uint8_t v = 9;
        EXPECT_EQ(XmlTextToByte(c.text, v), c.ok) << U8(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << U8(c.text);
        }
    }
    EXPECT_EQ(XmlIntegerToText(-9000000000LL), u"-9000000000");
    EXPECT_EQ(XmlIntegerToText(255), u"255");
}

TEST(TypedText, Booleans) {
    EXPECT_TRUE(XmlTextToBoolean(u"True"));
    for (const char16_t* t : {u"true", u"TRUE", u"", u"1", u" True", u"False"}) EXPECT_FALSE(XmlTextToBoolean(t)) << U8(t);
    EXPECT_EQ(XmlBooleanToText(true), u"True");
    EXPECT_EQ(XmlBooleanToText(false), u"False");
}

TEST(TypedText, Floats) {
    struct {
        std::u16string text;
        bool ok;
        double value;
    } cases[] = {
        {u"1.5", true, 1.5},     {u" -2.25", true, -2.25}, {u"+3", true, 3},      {u"1E3", true, 1000},
        {u"2.5e-2", true, 0.025}, {u".5", true, 0.5},      {u"5.", true, 5},      {u"1e-400", true, 0},
        {u"1e400", false, 0},    {u"1,5", false, 0},       {u"", false, 0},       {u".", false, 0},
        {u"1e", false, 0},       {u"inf", false, 0},       {u"NAN", false, 0},    {u"0x10", false, 0},
        {u"1.5 ", false, 0},     {u"1 000", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(XmlTextToFloat(c.text, v), c.ok) << U8(c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << U8(c.text);
        } else {
            EXPECT_EQ(v, -99) << U8(c.text);
        }
    }
    struct {
        double value;
        const char16_t* text;
    } written[] = {{0.1, u"0.1"},  {100, u"100"},       {1e20, u"1E20"},   {1.5e-7, u"1.5E-7"},
                   {-2.5, u"-2.5"}, {1.0 / 3, u"0.333333333333333"}, {123456789012345.0, u"123456789012345"},
                   {1e15, u"1E15"}, {0.0001, u"0.0001"}};
    for (const auto& w : written) {
        EXPECT_EQ(U8(XmlFloatToText(w.value)), U8(w.text));
        double back = 0;
        ASSERT_TRUE(XmlTextToFloat(XmlFloatToText(w.value), back)) << U8(w.text);
        EXPECT_NEAR(back, w.value, std::fabs(w.value) * 1e-14);
    }
}

TEST(TypedText, FloatsIgnoreTheNumericLocale) {
    // A locale with a decimal comma must change neither the written nor the read form.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.CP1251")) GTEST_SKIP() << "no ru_RU.CP1251 locale";
    EXPECT_EQ(XmlFloatToText(2.5), u"2.5");
    double v = 0;
    EXPECT_TRUE(XmlTextToFloat(u"2.5", v));
    EXPECT_EQ(v, 2.5);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TypedText, DateTimeText) {
    using xml_detail::DateTimeTextToNumber;
    const xml_detail::TDateOrder dmy{'D', 'M', 'Y', u'.'};
    const xml_detail::TDateOrder mdy{'M', 'D', 'Y', u'/'};
    struct {
        const xml_detail::TDateOrder* order;
        std::u16string text;
        bool ok;
        double value;
    } cases[] = {
        {&dmy, u"30.12.1899", true, 0},
        {&dmy, u"31.12.1899 12:00", true, 1.5},
        {&dmy, u"01.01.2000", true, 36526},
        {&dmy, u"1.1.2000 06:00:00", true, 36526.25},
        {&dmy, u"01.01.2000 6:00 PM", true, 36526.75},
        {&dmy, u"01.01.2000 12:00:00.500", true, 36526.5 + 0.5 / 86400},
        {&dmy, u"29.12.1899 06:00", true, -1.25},
        {&dmy, u"01.01.30", true, 47484},  // two-digit year: 2030 seen from 2026
        {&dmy, u"01.01.99", true, 36161},  // 1999
        {&mdy, u"12/31/1899", true, 1},
        {&dmy, u"29.02.2023", false, 0},
        {&dmy, u"32.01.2000", false, 0},
        {&dmy, u"01.13.2000", false, 0},
        {&dmy, u"01.01.2000 24:00", false, 0},
        {&dmy, u"01.01.2000x", false, 0},
        {&dmy, u"01/01/2000", false, 0},
        {&dmy, u"2000", false, 0},
        {&dmy, u"", false, 0},
    };
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(DateTimeTextToNumber(c.text, *c.order, 2026, v), c.ok) << U8(c.text);
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-9) << U8(c.text);
        }
    }
    double v = 0;
    ASSERT_TRUE(DateTimeTextToNumber(u"15.06", dmy, 2026, v));
    double expected = 0;
    ASSERT_TRUE(DateTimeTextToNumber(u"15.06.2026", dmy, 2026, expected));
    EXPECT_EQ(v, expected);
}

TEST(TypedText, DateTimeReadsTheNumberFirst) {
    // What SetChildDateTime writes is the number; it reads back whatever the date format.
    double v = 0;
    ASSERT_TRUE(XmlTextToDateTime(XmlFloatToText(45123.5), v));
    EXPECT_EQ(v, 45123.5);
    ASSERT_TRUE(XmlTextToDateTime(u"12.05", v));
    EXPECT_EQ(v, 12.05);
}

}  // namespace
