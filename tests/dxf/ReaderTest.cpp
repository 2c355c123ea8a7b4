#include "dxf/Circles.h"
#include "tests/dxf/DxfText.h"
#include "tests/dxf/ReaderHelpers.h"
#include "dxf/Tokenizer.h"
#include "dxf/Walk.h"
#include "extract/DxfScanner.h"
#include "tests/extract/ExtractTestHelpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using readertest::Holes;
using readertest::Shown;

// ---- Writer layouts: what real CAD programs put around a circle's codes.

struct LayoutCase {
    const char* name;
    std::string entities; // the ENTITIES section's body
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WriterLayouts, FindTheOneCircleAtItsPlace)
{
    for (const bool bare : {false, true}) {
        const std::string bytes = bare ? GetParam().entities : Section("ENTITIES", GetParam().entities) + Dxf({"0", "EOF"});
        const std::vector<dxf::Hole> holes = Holes(bytes);
        ASSERT_EQ(holes.size(), 1u) << (bare ? "bare list: " : "sections: ") << Shown(holes);
        EXPECT_DOUBLE_EQ(holes[0].x, 10.0);
        EXPECT_DOUBLE_EQ(holes[0].y, 20.0);
        EXPECT_DOUBLE_EQ(holes[0].radius, 2.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealWriters, WriterLayouts,
    ::testing::Values(
        LayoutCase{"JwCadLineTypeAndColourBeforeCentre",
                   Dxf({"0", "CIRCLE", "8", "0", "6", "CONTINUOUS", "62", "7", "10", "10.0", "20", "20.0", "40", "2.5"})},
        LayoutCase{"Release12ThicknessAndHandle",
                   Dxf({"0", "CIRCLE", "5", "2F", "8", "HOLES", "39", "1.5", "10", "10", "20", "20", "30", "0", "40", "2.5"})},
        LayoutCase{"SubclassBeforeLayerAsQcadWrites",
                   Dxf({"0", "CIRCLE", "100", "AcDbEntity", "100", "AcDbCircle", "8", "0", "10", "10", "20", "20", "40",
                        "2.5"})},
        LayoutCase{"ThicknessRightAfterSubclass",
                   Dxf({"0", "CIRCLE", "5", "2D", "100", "AcDbEntity", "8", "0", "100", "AcDbCircle", "39", "2.0", "10",
                        "10", "20", "20", "30", "0", "40", "2.5"})},
        LayoutCase{"NoLayerCode", Dxf({"0", "CIRCLE", "10", "10", "20", "20", "40", "2.5"})},
        LayoutCase{"CodesInAnyOrderWithBlanksAndCrLf",
                   "  0\r\nCIRCLE\r\n 40\r\n 2.5 \r\n\t20\r\n20\r\n 10 \r\n+10.0\r\n"},
        LayoutCase{"CarriageReturnsOnly", "0\rCIRCLE\r8\r0\r10\r10\r20\r20\r40\r2.5\r"},
        LayoutCase{"UnknownEntitiesAndCodesAround",
                   Dxf({"0", "WIPEOUT", "1001", "APP", "1000", "x", "0", "CIRCLE", "1001", "ACAD", "1040", "3.0", "10",
                        "10", "20", "20", "40", "2.5", "0", "FOOBAR", "999", "a comment", "7", "anything"})}),
    [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

TEST(Reader, EverythingAfterEofIsIgnored)
{
    const std::string bytes = Dxf({"0", "CIRCLE", "10", "10", "20", "20", "40", "2.5", "0", "EOF", "garbage", "x"}) +
                              "\x89PNG\x01\x02";
    EXPECT_EQ(Holes(bytes).size(), 1u);
}

TEST(Reader, UnicodeByteOrderMarkAndIdeographicSpaces)
{
    const std::string bytes = "\xEF\xBB\xBF" + Dxf({"0", "CIRCLE", "\xE3\x80\x80" "10", "10\xE3\x80\x80", "20", "20", "40", "2.5"});
    EXPECT_EQ(Holes(bytes).size(), 1u);
}

// Lines of every length up to a few steps of the line scanner, with LF, CR LF and CR, holding
// tabs, other control characters and bytes above 0x7F (UTF-8, Shift_JIS) anywhere inside.
TEST(Reader, TokenizerSplitsLinesOfEveryLengthAndContent)
{
    std::mt19937 random(20261217);
    const std::string inner = std::string("\t\x01\x0b\x0c\x7f\x80\xe3\x81\x82\x93\xfe", 11) + "AZaz09.-+ ";
    const char* const ends[] = {"\n", "\r\n", "\r"};
    std::string bytes = "0\nSECTION\n";
    std::vector<std::pair<int, std::string>> expected{{0, "SECTION"}};
    for (int k = 0; k < 3000; ++k) {
        // Codes of one to four digits, with up to three blanks before them (right-aligned in
        // three columns, as most writers put them, or not) and now and then blanks after them.
        int code = static_cast<int>(random() % (random() % 2 ? 100 : 1072));
        if (code == 999)
            code = 1000; // a comment, which the tokenizer passes over
        const char* codeEnd = ends[random() % 3];
        bytes += std::string(random() % 4, ' ') + std::to_string(code) + (random() % 8 == 0 ? " \t" : "") + codeEnd;
        std::string value;
        const size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i)
            value += inner[random() % inner.size()];
        // Blanks around a value are not part of it: none at its ends (a control character may
        // end it, right before the line end).
        if (!value.empty()) {
            value = "[" + value;
            if (value.back() == ' ' || value.back() == '\t' || value.back() == '\x80')
                value += "]";
        }
        // (an empty line ended by LF after a CR would be no line but the CR's LF)
        bytes += value + (value.empty() && codeEnd == ends[2] ? ends[2] : ends[random() % 3]);
        expected.emplace_back(code, value);
    }
    dxf::Tokenizer tokens(bytes);
    dxf::Pair pair;
    for (size_t k = 0; k < expected.size(); ++k) {
        ASSERT_TRUE(tokens.Next(pair)) << "pair " << k;
        ASSERT_EQ(pair.code, expected[k].first) << "pair " << k;
        ASSERT_EQ(pair.value, expected[k].second) << "pair " << k;
        ASSERT_EQ(pair.line, 2 * k + 1) << "pair " << k;
    }
    EXPECT_FALSE(tokens.Next(pair));
}

// A value's number is exactly what from_chars reads, whichever way it is read; forms that are
// no number stay errors.
TEST(Reader, NumbersReadAsFromCharsReadsThem)
{
    const auto real = [](const std::string& text) {
        dxf::Pair pair;
        pair.code = 10;
        pair.line = 1;
        pair.value = text;
        return dxf::Real(pair);
    };
    const auto expected = [](std::string text) {
        if (!text.empty() && text.front() == '+')
            text.erase(0, 1);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    std::vector<std::string> texts = {"0", "-0", "-0.0", "+2.5", "7", "0.1", "0.7500", "1330.8407", "-452.4566",
                                      "123456789012345", "12345678901234.5", "0.000000000000001",
                                      "1234567890123456", "9007199254740993", "0.30000000000000004",
                                      ".5", "-.25", "5.", "1e3", "1.5E-2", "00000000000000012.5"};
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = static_cast<int>(random() % 9);
        const double magnitude = std::pow(10.0, static_cast<double>(random() % 13) - 3);
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals,
                      (static_cast<double>(random() % 2000001) / 1000000.0 - 1.0) * magnitude);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const double value = real(text);
        const double want = expected(text);
        EXPECT_EQ(std::memcmp(&value, &want, sizeof value), 0) << text; // the sign of a zero too
    }
    for (const char* bad : {"", "-", "+", ".", "1.2.3", "1-", "--1", "1 2", "0x10", "1,5"})
        EXPECT_THROW(real(bad), dxf::DxfError) << bad;
}

TEST(Reader, BlankLinesBeforeTheFirstPairArePassedOver)
{
    const std::string drawing = Section("ENTITIES", Dxf({"0", "CIRCLE", "10", "1", "20", "2", "40", "0.5"})) + Dxf({"0", "EOF"});
    for (const std::string& head : {std::string("\n\n"), std::string("\r\n  \r\n\t\r\n"), std::string("\xEF\xBB\xBF\n\n"),
                                    std::string("\xEF\xBB\xBF")}) {
        EXPECT_EQ(Holes(head + drawing).size(), 1u) << head.size();
        std::string spaced = head + drawing;
        spaced.insert(head.size(), "   "); // "   0" as the first code line
        EXPECT_EQ(Holes(spaced).size(), 1u) << head.size();
    }
    // Their lines still count: an error names the line the editor shows.
    try {
        Holes("\n\n" + Dxf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "10", "x"}));
        FAIL() << "no error";
    } catch (const dxf::DxfError& e) {
        EXPECT_EQ(e.position(), 9u) << e.what();
    }
    QTemporaryDir dir;
    CircleLines memo;
    ScanDxfCircles(WriteFile(dir, QByteArray::fromStdString("\xEF\xBB\xBF\r\n\r\n" + drawing)), memo);
    EXPECT_EQ(memo.size(), 1u);
}

// ---- Model space, paper space, arcs and the skip counts on small hand-made drawings.

TEST(Reader, PaperSpaceByFlagByOwnerAndByLayoutBlock)
{
    const std::string tables = Section(
        "TABLES", Dxf({"0", "TABLE", "2", "BLOCK_RECORD", "0", "BLOCK_RECORD", "5", "1F", "2", "*Model_Space", "0",
                       "BLOCK_RECORD", "5", "1B", "2", "*Paper_Space", "0", "BLOCK_RECORD", "5", "D2", "2",
                       "*Paper_Space0", "0", "ENDTAB"}));
    const std::string blocks = Section(
        "BLOCKS", Dxf({"0", "BLOCK", "2", "*Paper_Space0", "0", "CIRCLE", "10", "1", "20", "1", "40", "1", "0", "ENDBLK",
                       "0", "BLOCK", "2", "*Model_Space", "0", "CIRCLE", "10", "7", "20", "7", "40", "7", "0", "ENDBLK"}));
    const std::string entities = Section(
        "ENTITIES", Dxf({"0", "CIRCLE", "330", "1F", "10", "1", "20", "2", "40", "3",     // model space
                         "0", "CIRCLE", "330", "1b", "10", "4", "20", "5", "40", "6",     // owned by paper space
                         "0", "CIRCLE", "67", "1", "10", "4", "20", "5", "40", "6",       // paper-space flag
                         "0", "CIRCLE", "67", "0", "10", "8", "20", "9", "40", "1"}));
    dxf::SkippedCircles skipped;
    const std::vector<dxf::Hole> holes = Holes(tables + blocks + entities + Dxf({"0", "EOF"}), false, &skipped);
    EXPECT_EQ(Shown(holes), "(7,7 r7)(1,2 r3)(8,9 r1)");
    EXPECT_EQ(skipped.paperSpace, 3u);
}

TEST(Reader, ArcsOnlyOnRequestAndRadiusZeroCounted)
{
    const std::string bytes = Dxf({"0", "ARC", "10", "1", "20", "2", "40", "3", "50", "0", "51", "90", "0", "CIRCLE", "10",
                                   "4", "20", "5", "40", "0", "0", "CIRCLE", "10", "4", "20", "5", "40", "-1"});
    dxf::SkippedCircles skipped;
    EXPECT_TRUE(Holes(bytes, false, &skipped).empty());
    EXPECT_EQ(skipped.arcs, 1u);
    EXPECT_EQ(skipped.nonPositiveRadius, 2u);
    const std::vector<dxf::Hole> holes = Holes(bytes, true, &skipped);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_TRUE(holes[0].arc);
    EXPECT_EQ(skipped.arcs, 0u);
}

// Circles a machinist reads as holes though no CIRCLE entity draws them, and arcs as they land
// in the world (seen from below they run the other way round).
TEST(Reader, WholeTurnArcsAndTwoHalfArcsAreCirclesArcsKeepTheirSweep)
{
    const std::string bytes = Dxf({
        // an arc all the way round, in both modes a circle
        "0", "ARC", "10", "1", "20", "2", "40", "3", "50", "30", "51", "390",
        // DONUT: closed LWPOLYLINE of two vertices, bulge 1 at both: centre (11,2), radius 1
        "0", "LWPOLYLINE", "90", "2", "70", "1", "43", "0.5", "10", "10", "20", "2", "42", "1", "10", "12", "20", "2",
        "42", "1",
        // the old form: POLYLINE with two VERTEX, bulge -1, seen from below: centre (-21,5) in the world
        "0", "POLYLINE", "66", "1", "10", "0", "20", "0", "30", "0", "70", "1", "230", "-1",
        "0", "VERTEX", "10", "20", "20", "5", "42", "-1", "0", "VERTEX", "10", "22", "20", "5", "42", "-1",
        "0", "SEQEND",
        // no circles: bulges of both signs; three vertices
        "0", "LWPOLYLINE", "90", "2", "70", "1", "10", "0", "20", "9", "42", "1", "10", "2", "20", "9", "42", "-1",
        "0", "LWPOLYLINE", "90", "3", "70", "1", "10", "0", "20", "8", "42", "1", "10", "2", "20", "8", "42", "1", "10",
        "1", "20", "7",
        // a quarter arc seen from below: OCS 0..90 lands at 90..180 in the world, around (-10,0)
        "0", "ARC", "10", "10", "20", "0", "40", "2", "50", "0", "51", "90", "230", "-1",
        "0", "CIRCLE", "10", "30", "20", "30", "40", "0.0004"});
    for (const bool arcs : {false, true}) {
        SCOPED_TRACE(arcs ? "with arcs" : "without arcs");
        dxf::SkippedCircles skipped;
        const std::vector<dxf::Hole> holes = Holes(bytes, arcs, &skipped);
        EXPECT_EQ(Shown(holes), arcs ? "(1,2 r3)(11,2 r1)(-21,5 r1)(-10,0 r2)(30,30 r0.0004)"
                                     : "(1,2 r3)(11,2 r1)(-21,5 r1)(30,30 r0.0004)");
        EXPECT_EQ(skipped.arcs, arcs ? 0u : 1u);
        for (const dxf::Hole& h : holes) {
            if (!h.arc) {
                EXPECT_EQ(h.sweep, 360.0);
            }
        }
    }
    dxf::HoleOptions options;
    options.allArcs = true;
    std::vector<dxf::Hole> arcs;
    dxf::ReadHoles(bytes, options, [&](const dxf::Hole& h) {
        if (h.arc)
            arcs.push_back(h);
    });
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].start, 90.0, 1e-9);
    EXPECT_NEAR(arcs[0].sweep, 90.0, 1e-9);
}

// A drawing that begins straight with 2/ENTITIES is the ENTITIES section of model space; the
// end of the file, 0/EOF or 0/ENDSEC closes it, and sections after an ENDSEC are read as usual.
TEST(Reader, HeadlessDrawingIsReadAsItsEntitiesSection)
{
    const std::string circle1 = Dxf({"0", "CIRCLE", "8", "0", "10", "10", "20", "20", "40", "2.5"});
    const std::string circle2 = Dxf({"0", "CIRCLE", "10", "1", "20", "2", "40", "0.5"});
    const std::string blocks = Section(
        "BLOCKS", Dxf({"0", "BLOCK", "2", "B", "10", "0", "20", "0", "0", "CIRCLE", "10", "5", "20", "0", "40", "5", "0",
                       "ENDBLK"}));
    const struct {
        const char* name;
        std::string bytes;
        const char* holes;
    } cases[] = {
        {"closed by the end of the file", Dxf({"2", "ENTITIES"}) + circle1 + circle2, "(10,20 r2.5)(1,2 r0.5)"},
        {"closed by EOF, garbage after", Dxf({"2", "ENTITIES"}) + circle1 + Dxf({"0", "EOF", "x"}) + "\x89PNG",
         "(10,20 r2.5)"},
        {"CR LF, blanks and a byte-order mark",
         "\xEF\xBB\xBF\r\n  2\r\nENTITIES \r\n  0\r\nCIRCLE\r\n 10\r\n10\r\n 20\r\n20\r\n 40\r\n2.5\r\n", "(10,20 r2.5)"},
        {"closed by ENDSEC, blocks after",
         Dxf({"2", "ENTITIES", "0", "INSERT", "2", "b", "10", "100", "20", "0"}) + circle2 + Dxf({"0", "ENDSEC"}) + blocks +
             Dxf({"0", "EOF"}),
         "(105,0 r5)(1,2 r0.5)"},
        {"nothing in it", Dxf({"2", "ENTITIES", "0", "EOF"}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(Holes(c.bytes)), c.holes) << c.name;

    // A binary drawing without its 0/SECTION, with two-byte and with one-byte group codes.
    const std::string circle = std::string("\0\0CIRCLE\0", 9) + std::string("\x0a\0", 2) +
                               std::string("\0\0\0\0\0\0\x24\x40", 8) + std::string("\x14\0", 2) +
                               std::string("\0\0\0\0\0\0\x34\x40", 8) + std::string("\x28\0", 2) +
                               std::string("\0\0\0\0\0\0\x04\x40", 8);
    EXPECT_EQ(Shown(Holes(std::string(dxf::kBinarySentinel) + std::string("\2\0ENTITIES\0", 11) + circle)), "(10,20 r2.5)");
    std::string shortCodes = std::string(dxf::kBinarySentinel) + std::string("\2ENTITIES\0", 10);
    for (size_t at = 0; at < circle.size();) { // the same pairs, each code one byte
        const bool text = at == 0;
        shortCodes += circle[at];
        at += 2;
        const size_t length = text ? circle.find('\0', at) + 1 - at : 8;
        shortCodes += circle.substr(at, length);
        at += length;
    }
    shortCodes += std::string("\0EOF\0", 5);
    EXPECT_EQ(Shown(Holes(shortCodes)), "(10,20 r2.5)");
}

// Blocks defined after the entities that insert them: still placed, still in file order.
TEST(Reader, BlocksAfterTheEntitiesAreFoundAndOrderKept)
{
    const std::string entities = Section(
        "ENTITIES", Dxf({"0", "CIRCLE", "10", "1", "20", "1", "40", "1", "0", "INSERT", "2", "b", "10", "100", "20", "0",
                         "0", "CIRCLE", "10", "2", "20", "2", "40", "2"}));
    const std::string blocks = Section(
        "BLOCKS", Dxf({"0", "BLOCK", "2", "B", "10", "0", "20", "0", "0", "CIRCLE", "10", "5", "20", "0", "40", "5", "0",
                       "ENDBLK"}));
    EXPECT_EQ(Shown(Holes(entities + blocks + Dxf({"0", "EOF"}))), "(1,1 r1)(105,0 r5)(2,2 r2)");
}

TEST(Reader, ReferenceToAnUndefinedBlockIsCounted)
{
    dxf::SkippedCircles skipped;
    const std::string bytes =
        Section("BLOCKS", "") + Section("ENTITIES", Dxf({"0", "INSERT", "2", "NOPE", "10", "0", "20", "0"})) + Dxf({"0", "EOF"});
    EXPECT_TRUE(Holes(bytes, false, &skipped).empty());
    EXPECT_EQ(skipped.missingBlocks, 1u);
}

// The generic walk hands other geometry on with its transform, for the hole map.
TEST(Reader, WalkHandsEveryEntityWithItsTransform)
{
    class Lines : public dxf::EntityVisitor {
    public:
        void ModelSpace(const dxf::Entity& entity, const dxf::Transform& toWorld) override
        {
            if (entity.type != "LINE")
                return;
            const dxf::Vec3 start = toWorld.Apply({dxf::Real(*entity.Find(10)), dxf::Real(*entity.Find(20)), 0});
            seen.push_back(std::string(entity.block) + ":" + std::to_string(std::lround(start.x)) + "," +
                           std::to_string(std::lround(start.y)));
        }
        std::vector<std::string> seen;
    } lines;
    const std::string bytes =
        Section("BLOCKS", Dxf({"0", "BLOCK", "2", "L", "10", "0", "20", "0", "0", "LINE", "10", "1", "20", "0", "11", "2",
                               "21", "0", "0", "ENDBLK"})) +
        Section("ENTITIES", Dxf({"0", "LINE", "10", "3", "20", "4", "11", "0", "21", "0", "0", "INSERT", "2", "L", "10",
                                 "10", "20", "10", "50", "90"})) +
        Dxf({"0", "EOF"});
    dxf::WalkModelSpace(bytes, lines);
    EXPECT_EQ(lines.seen, (std::vector<std::string>{":3,4", "L:10,11"}));
}

} // namespace
