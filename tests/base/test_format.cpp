// The message formatter and the vocabulary's code tables.
#include <gtest/gtest.h>

#include <limits>

#include "base/unGlobals.h"

namespace {

// Checks the log message formatter against a table of formats, arguments and expected texts, then
// the constant tables and bit sets of the logging vocabulary. Each table row becomes a test of its
// own, which first compares the success flag and then, for formats that should work, the text. A
// separate test feeds the formatter every prefix of one long format. The vocabulary tests compare
// names, codes and bits with literal copies, so a change to those tables has to be repeated here.
struct FormatCase {
    const char* name;
    std::string format;
    TArgs args;
    bool ok;
    std::string expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

// A wrong flag ends the case at once, as comparing the text would then mean little. For a format
// that must be refused the output is not looked at, so the empty expected text in those rows
// claims nothing.
TEST_P(FormatTable, Formats) {
    const FormatCase& c = GetParam();
    std::string out;
    bool ok = FormatLogText(c.format, c.args, out);
    ASSERT_EQ(ok, c.ok) << c.format;
    if (c.ok) {
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

// Never dereferenced, only printed. The row that uses it expects sixteen hexadecimal digits, the
// width of a 64-bit pointer.
const void* const kPtr = reinterpret_cast<const void*>(uintptr_t{0xABCDEF});

// The first field becomes the test's name, so it must be unique and made of letters and digits. In
// "%1:s %0:s %s" the last directive goes on after index 0 and takes argument 1, giving "b a b". A
// star takes its number from the arguments, so "%*d" with a single argument has nothing left to
// print and fails, while a negative star width aligns left. Surplus arguments are ignored, but
// types are not converted: "%f" refuses an integer.
INSTANTIATE_TEST_SUITE_P(
    Directives, FormatTable,
    ::testing::Values(
        FormatCase{"run", "run ms=%d", LogArgs(32), true, "run ms=32"},
        FormatCase{"plain", "no directives", {}, true, "no directives"},
        FormatCase{"percent", "100%%", {}, true, "100%"},
        FormatCase{"neg", "%d", LogArgs(-45), true, "-45"},
        FormatCase{"int64", "%d", LogArgs(int64_t{-9000000000}), true, "-9000000000"},
        FormatCase{"precD", "%.4d", LogArgs(-7), true, "-0007"},
        FormatCase{"width", "[%5d]", LogArgs(42), true, "[   42]"},
        FormatCase{"left", "[%-5d]", LogArgs(42), true, "[42   ]"},
        FormatCase{"starW", "[%*d]", LogArgs(4, 7), true, "[   7]"},
        FormatCase{"starNeg", "[%*d]", LogArgs(-4, 7), true, "[7   ]"},
        FormatCase{"starP", "%.*d", LogArgs(3, 7), true, "007"},
        FormatCase{"index", "%1:s %0:s %s", LogArgs("a", "b"), true, "b a b"},
        FormatCase{"starIndex", "%*:s", LogArgs(1, "z"), true, "z"},
        FormatCase{"u", "%u", LogArgs(-1), true, "4294967295"},
        FormatCase{"x", "%x", LogArgs(255), true, "FF"},
        FormatCase{"xneg", "%x", LogArgs(-1), true, "FFFFFFFF"},
        FormatCase{"xprec", "%.4x", LogArgs(255), true, "00FF"},
        FormatCase{"upper", "%D %S", LogArgs(1, "q"), true, "1 q"},
        FormatCase{"f", "%f", LogArgs(3.14159), true, "3.14"},
        FormatCase{"f3", "%.3f", LogArgs(2.0), true, "2.000"},
        FormatCase{"e", "%e", LogArgs(1000.0), true, "1.00000000000000E+003"},
        FormatCase{"e3", "%.3e", LogArgs(-0.00125), true, "-1.25E-003"},
        FormatCase{"g", "%g", LogArgs(0.5), true, "0.5"},
        FormatCase{"gBig", "%g", LogArgs(1e20), true, "1E20"},
        FormatCase{"gSmall", "%g", LogArgs(1.5e-7), true, "1.5E-7"},
        FormatCase{"n", "%n", LogArgs(1234567.891), true, "1,234,567.89"},
        FormatCase{"m", "%m", LogArgs(1234.5), true, "1,234.50"},
        FormatCase{"p", "%p", LogArgs(kPtr), true, "0000000000ABCDEF"},
        FormatCase{"s", "<%s>", LogArgs(std::string("ab")), true, "<ab>"},
        FormatCase{"sWide", "<%s>", LogArgs(std::u16string(u"да")), true, "<да>"},
        FormatCase{"sChar", "<%s>", LogArgs('c'), true, "<c>"},
        FormatCase{"sPrec", "<%.2s>", LogArgs("abcdef"), true, "<ab>"},
        FormatCase{"sWidth", "<%4s>", LogArgs("ab"), true, "<  ab>"},
        FormatCase{"leftover", "%d", LogArgs(1, 2, 3), true, "1"},
        // failures
        FormatCase{"sNoArg", "%s", {}, false, ""},
        FormatCase{"dString", "%d", LogArgs("x"), false, ""},
        FormatCase{"sInt", "%s", LogArgs(5), false, ""},
        FormatCase{"fInt", "%f", LogArgs(5), false, ""},
        FormatCase{"dDouble", "%d", LogArgs(1.5), false, ""},
        FormatCase{"pInt", "%p", LogArgs(5), false, ""},
        FormatCase{"sBool", "%s", LogArgs(true), false, ""},
        FormatCase{"trailing", "abc%", {}, false, ""},
        FormatCase{"trailingMinus", "abc%-", {}, false, ""},
        FormatCase{"trailingPrec", "abc%5.", {}, false, ""},
        FormatCase{"unknown", "%q", LogArgs(1), false, ""},
        FormatCase{"indexPast", "%5:d", LogArgs(1), false, ""},
        FormatCase{"starNoArg", "%*d", LogArgs(3), false, ""},
        FormatCase{"starString", "%*d", LogArgs("a", 3), false, ""},
        FormatCase{"hugeWidth", "%99999999999999999999d", LogArgs(1), false, ""},
        FormatCase{"hugeStar", "%*d", LogArgs(1 << 30, 1), false, ""},
        FormatCase{"secondMissing", "%d %d", LogArgs(1), false, ""}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The results are dropped; the test is passed when all calls return. The prefixes end inside an
// index, a width, a precision and right after a percent sign.
TEST(Format, NeverReadsPastShortFormats) {
    // Every prefix of a directive-rich format is either formatted or refused, never overrun.
    const std::string full = "%1:-*.*d|%*:s|%-08.3x|%";
    TArgs args = LogArgs(5, 3, 4, "s", 9);
    // Runs from the empty format up to and including the full one. Each view is followed in memory
    // by the rest of the string and not by a terminator, so the formatter has to go by the view's
    // length.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::string out;
        (void)FormatLogText(std::string_view(full.data(), n), args, out);
    }
    SUCCEED();
}

// The position in each array is the enum value, so the order matters. The loops run to the
// library's counts, and the arrays here must have at least that many entries: add to them when a
// group or type is added.
TEST(Vocabulary, CodeTables) {
    const char* codes[] = {"Non", "Net", "Set", "Gen", "DB", "Key", "Equ", "Alg", "Sys", "Usr"};
    // The first group has no bit; after it group g has 1 << (g - 1), so "DB" at position 4 has 8.
    const int32_t bits[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (int g = 0; g < LogGroupCount; ++g) {
        EXPECT_STREQ(LogGroupCodes[g], codes[g]);
        EXPECT_EQ(LogGroupBits[g], bits[g]);
        // The English names are padded to one width, ten characters for groups and seven for
        // types, as the leading blank of " equipment" shows.
        EXPECT_EQ(std::string(LogGroupNamesEn[g]).size(), 10u) << g;
    }
    const char* letters[] = {"N", "E", "W", "I"};
    const int32_t typeBits[] = {0, 1, 2, 4};
    for (int t = 0; t < LogTypeCount; ++t) {
        EXPECT_STREQ(LogTypeCodes[t], letters[t]);
        EXPECT_EQ(LogTypeBits[t], typeBits[t]);
        EXPECT_EQ(std::string(LogTypeNamesEn[t]).size(), 7u) << t;
    }
    EXPECT_EQ(std::u16string(LogGroupNames[lgNone]), u"все");
    EXPECT_STREQ(LogGroupNamesEn[lgEquipment], " equipment");
    EXPECT_STREQ(LogGroupCodes[lgDataBase], "DB");
    // One byte each; a wider underlying type for these enums or for the set would fail here.
    EXPECT_EQ(sizeof(TLogGroupMessage), 1u);
    EXPECT_EQ(sizeof(TLogTypeMessage), 1u);
    EXPECT_EQ(sizeof(TLogTypeSet), 1u);
    EXPECT_EQ(std::u16string(ClientTypeNames[cltWork]), u"Рабочий");
    // Months and weekdays are looked up by calendar number, with 12 for December and 7 for
    // Saturday; a table starting at index 0 would fail.
    EXPECT_EQ(std::u16string(MonthNamesRu[12]), u"декабрь");
    EXPECT_STREQ(WeekDayNamesEn[7], "Saturday");
}

TEST(Vocabulary, DocumentSets) {
    // The three bits are 2, 4 and 8 in some order, together 14. The bit 1 of lDocuments and the 32
    // of lUnknown lie outside, so the membership loops below must find the first three and refuse
    // the rest.
    const TLogTypeSet program = LogTypeBit(lFile) | LogTypeBit(lWindow) | LogTypeBit(lLogSystem);
    EXPECT_EQ(program, 14);
    for (TLogType t : {lFile, lWindow, lLogSystem}) EXPECT_TRUE(InLogTypeSet(14, t));
    for (TLogType t : {lDocuments, lProgram, lUnknown}) EXPECT_FALSE(InLogTypeSet(14, t));
    // In these sets the lowest member has bit 1, whereas the bit tables above begin with 0.
    EXPECT_EQ(LogTypeBit(lDocuments), 1);
    EXPECT_EQ(LogTypeBit(lUnknown), 32);
    EXPECT_EQ(ClientTypeBit(cltWork), 8);
    EXPECT_EQ(ClientTypeBit(cltInfo) | ClientTypeBit(cltConfig) | ClientTypeBit(cltWork), 14);
}

}  // namespace
