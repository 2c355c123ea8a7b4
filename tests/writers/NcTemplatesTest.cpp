/*
 * Checks that NC templates expand placeholders into program lines, and that the appending number
 * formatters agree with the utility ones. Each placeholder case writes its bytes over a template
 * the fixture created, runs the matching expansion and compares the whole output list. The other
 * fixture test uses one footer twice with an edit between, and the formatting test needs no
 * session or files.
 */
#include "WritersFixture.h"

#include "platform/TextFile.h"
#include "util/Utility.h"
#include "writers/NcTemplates.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

enum class Use { Header, ToolBegin, Footer };

struct PlaceholderCase {
    const char* name;
    Use use;
    // Exact file contents: WriteBytes opens the file without text translation, so CR, LF and a
    // byte order mark reach the reader unchanged.
    std::string templateBytes;
    QStringList expected;
    int number = 1; // sequence and tool number of a tool section
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaceholderCase; failures then show the case name.
void PrintTo(const PlaceholderCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaceholderTest : public WritersTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(PlaceholderTest, Expands)
{
    const PlaceholderCase& c = GetParam();
    QStringList out{"before"}; // lines already in the main program stay
    switch (c.use) {
    case Use::Header:
        WriteTemplate("Header.txt", c.templateBytes);
        ExpandHeader(session.NcTemplates(), out, 1000);
        break;
    case Use::ToolBegin:
        WriteTemplate("ToolBegin.txt", c.templateBytes);
        // One number fills both arguments, yet the padding differs: 3 gives N0003, while 1 gives
        // T01.
        ExpandToolBegin(session.NcTemplates(), out, c.number, c.number, QStringLiteral("D=5.000"), QStringLiteral("O1001"));
        break;
    case Use::Footer:
        WriteTemplate("Footer.txt", c.templateBytes);
        CopyTemplateVerbatim(session.FooterFilePath, out);
        break;
    }
    // Comparing the full list also catches lost or extra lines; the zero-byte footer must leave
    // just "before".
    EXPECT_EQ(out, QStringList{"before"} + c.expected);
}

// Replacement restarts on each line: "#TNumber# #TNumber#" becomes "T01 #TNumber#", and the next
// line gets its own T01. Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlaceholderTest,
    ::testing::Values(
        PlaceholderCase{"HeaderFilled", Use::Header, "%\r\n#ONumber#(#MainComment#)\r\n", {"%", "O1000(MainProgram)"}},
        PlaceholderCase{"FirstOccurrenceOnly", Use::ToolBegin, "#TNumber# #TNumber#\r\n#TNumber#", {"T01 #TNumber#", "T01"}},
        PlaceholderCase{"CaseSensitive", Use::ToolBegin, "#tnumber#\n", {"#tnumber#"}},
        PlaceholderCase{"ForeignInHeader", Use::Header, "(#SubPro#)\r\n", {"(#SubPro#)"}},
        PlaceholderCase{"ForeignInToolBegin", Use::ToolBegin, "#ONumber#\r\n", {"#ONumber#"}},
        PlaceholderCase{"NothingInFooter", Use::Footer, "#NNumber#\r\n", {"#NNumber#"}},
        PlaceholderCase{"SubProgramCall", Use::ToolBegin, "M98#SubPro#\r\n", {"M98P1001"}},
        PlaceholderCase{"SequenceAndBore", Use::ToolBegin, "#NNumber#(#BoreDia#)\r\n", {"N0003(D=5.000)"}, 3},
        PlaceholderCase{"NumbersNeverCut", Use::ToolBegin, "#NNumber##TNumber##HNumber#\r\n", {"N12345T12345H12345"}, 12345},
        PlaceholderCase{"WholeLineKept", Use::ToolBegin, "  G43#HNumber#Z50.0 ( tool ) \r\n", {"  G43H01Z50.0 ( tool ) "}},
        PlaceholderCase{"EmptyLinesKept", Use::Footer, "M30\r\n\r\n%", {"M30", "", "%"}},
        PlaceholderCase{"LoneCrAndLf", Use::Footer, "A\rB\nC\r\n", {"A", "B", "C"}},
        PlaceholderCase{"ZeroBytes", Use::Footer, "", {}},
        PlaceholderCase{"Utf8WithMark", Use::ToolBegin, "\xEF\xBB\xBF(ドリル #BoreDia#)\r\n", {"(ドリル D=5.000)"}}),
    [](const ::testing::TestParamInfo<PlaceholderCase>& info) { return std::string(info.param.name); });

// A template edited between two uses takes effect at the next use.
TEST_F(WritersTest, TemplatesAreReadAtEveryUse)
{
    // Never cleared between the calls, so the result holds the fixture's M30 and % followed by the
    // edited M02.
    QStringList out;
    CopyTemplateVerbatim(session.FooterFilePath, out);
    WriteTemplate("Footer.txt", "M02\r\n");
    CopyTemplateVerbatim(session.FooterFilePath, out);
    EXPECT_EQ(out, (QStringList{"M30", "%", "M02"}));
}

TEST(NcFormatting, FastFormattingMatchesTheUtilities)
{
    std::vector<double> values = {0.0, -0.0, 0.4, -0.0004, -0.0005, 0.0005, 0.0015, 2.5, 1.0005, 2.0005, -35.25,
                                  1234.5, -6789.125, 999.9995, 0.1 + 0.2, 1e-9, 123456789.987654, 1e14 + 0.5,
                                  9.999999e14, 1e15, 4.35e17, -1e300, 5e-324,
                                  std::numeric_limits<double>::infinity(), std::nan("")};
    // The fixed seed repeats the same engine sequence on every run, so a mismatch can be
    // reproduced.
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<long long> thousandths(-2000000000LL, 2000000000LL);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(static_cast<double>(thousandths(random)) / 1000.0); // as read from a table
        // Doubled as the text report does for its D field, which is twice the radius.
        values.push_back(2 * (static_cast<double>(thousandths(random)) / 1000.0));
        values.push_back(any(random));
        // For example, 1 gives 0.0015, halfway between two results at three decimals.
        values.push_back((static_cast<double>(thousandths(random)) + 0.5) / 1000.0); // ties
    }
    for (const double value : values)
        for (int decimals = 0; decimals <= 7; ++decimals) {
            // Must start empty for each check, because the formatter appends.
            std::string fast;
            AppendFixedDecimals(fast, value, decimals);
            ASSERT_EQ(fast, FixedDecimalsAscii(value, decimals)) << value << " with " << decimals << " decimals";
        }
    // Covers numbers wider than the field, such as 10000 in 4, as well as zero width and a
    // negative value.
    for (const int value : {0, 7, 99, 1000, 9999, 10000, 123456789, std::numeric_limits<int>::max(), -5})
        for (const int width : {1, 2, 4, 9, 0, 12}) {
            std::string fast;
            AppendZeroPadded(fast, value, width);
            ASSERT_EQ(fast, ZeroPaddedAscii(value, width)) << value << " in " << width;
        }
}

} // namespace
