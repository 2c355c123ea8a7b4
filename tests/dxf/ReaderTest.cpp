#include "dxf/Circles.h"
#include "tests/dxf/DxfText.h"
#include "dxf/Tokenizer.h"
#include "dxf/Walk.h"
#include "extract/BorvaneSession.h"
#include "extract/DxfScanner.h"
#include "tests/extract/ExtractTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<dxf::Hole> Holes(const std::string& bytes, bool arcs = false, dxf::SkippedCircles* skipped = nullptr)
{
    std::vector<dxf::Hole> holes;
    dxf::HoleOptions options;
    options.arcs = arcs;
    const dxf::SkippedCircles counts = dxf::ReadHoles(bytes, options, [&](const dxf::Hole& h) { holes.push_back(h); });
    if (skipped)
        *skipped = counts;
    return holes;
}

std::string Shown(const std::vector<dxf::Hole>& holes)
{
    std::ostringstream out;
    for (const dxf::Hole& h : holes)
        out << "(" << h.x << "," << h.y << " r" << h.radius << ")";
    return out.str();
}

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

// A radius that the report would write as 0.000 is no hole in any output: left out and counted.
TEST(DrawingFile, RadiusWrittenAsZeroIsLeftOutAndCounted)
{
    QTemporaryDir dir;
    const std::string bytes = Dxf({"0", "CIRCLE", "10", "1", "20", "2", "40", "0.0004", "0", "CIRCLE", "10", "1", "20",
                                   "2", "40", "0.0005", "0", "CIRCLE", "10", "3", "20", "4", "40", "2.5"});
    CircleLines memo;
    std::vector<HoleRecord> holes;
    ScanTargets targets;
    targets.holes = &holes;
    const SkippedShapes skipped = ScanDxfCircles(WriteFile(dir, QByteArray::fromStdString(bytes)), memo, false, targets);
    EXPECT_EQ(Lines(memo), (std::vector<std::string>{"R000.001 X1.000 Y2.000", "R002.500 X3.000 Y4.000"}));
    EXPECT_EQ(skipped.nonPositiveRadius, 1u);
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_EQ(holes[0], (HoleRecord{1, 1000, 2000}));
}

// A drawing of many megabytes is read in two halves at once and its ENTITIES section walked in
// two halves at once: every hole comes once, in file order, whole across both seams; a stop
// asked for while it is read ends the scan.
TEST(DrawingFile, LargeDrawingIsReadAsAnyOther)
{
    QTemporaryDir dir;
    constexpr int kCircles = 360'000; // some 18 MB
    // Every 1000th circle followed by one too small to be written and by an arc: the circles
    // and arcs drawn (for the features) and the counts come out as from one thread too.
    std::string entities;
    std::vector<DrawnCircle> expectedDrawn;
    size_t tiny = 0;
    for (int k = 0; k < kCircles; ++k) {
        entities += "0\nCIRCLE\n8\nDRILLED_HOLES\n10\n" + std::to_string(k) + "\n20\n" + std::to_string(k % 997) +
                    "\n40\n1.5\n";
        expectedDrawn.push_back({k * 1000, (k % 997) * 1000, 1500, false, 360});
        if (k % 1000 == 999) {
            entities += "0\nCIRCLE\n10\n5\n20\n5\n40\n0.0001\n0\nARC\n10\n" + std::to_string(k) +
                        "\n20\n7\n40\n2\n50\n0\n51\n90\n";
            ++tiny;
            expectedDrawn.push_back({k * 1000, 7000, 2000, true, 90});
        }
    }
    const QString path = WriteFile(dir, QByteArray::fromStdString(Section("ENTITIES", entities) + Dxf({"0", "EOF"})));
    ASSERT_GT(QFileInfo(path).size(), 16 << 20);
    CircleLines memo;
    std::vector<HoleRecord> holes;
    std::vector<DrawnCircle> drawn;
    ScanTargets targets;
    targets.holes = &holes;
    targets.drawn = &drawn;
    const SkippedShapes skipped = ScanDxfCircles(path, memo, false, targets);
    EXPECT_EQ(skipped.nonPositiveRadius, tiny);
    EXPECT_EQ(skipped.arcs, tiny);
    ASSERT_EQ(drawn.size(), expectedDrawn.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        const DrawnCircle& d = drawn[k];
        const DrawnCircle& e = expectedDrawn[k];
        ASSERT_TRUE(d.x == e.x && d.y == e.y && d.r == e.r && d.arc == e.arc && d.sweep == e.sweep) << "drawn " << k;
    }
    ASSERT_EQ(holes.size(), static_cast<size_t>(kCircles));
    ASSERT_EQ(memo.size(), static_cast<size_t>(kCircles));
    for (int k = 0; k < kCircles; ++k) {
        ASSERT_EQ(holes[static_cast<size_t>(k)], (HoleRecord{1500, k * 1000, (k % 997) * 1000})) << "hole " << k;
        ASSERT_EQ(memo.at(static_cast<size_t>(k)),
                  "R001.500 X" + std::to_string(k) + ".000 Y" + std::to_string(k % 997) + ".000") << "line " << k;
    }

    int asked = 0;
    CircleLines stopped;
    try {
        ScanDxfCircles(path, stopped, false, ScanTargets{}, [&](qint64, qint64) { return ++asked < 2; });
        FAIL() << "not stopped";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Cancelled);
    }
}

// The feature mode reads a drawing in inches in millimetres; otherwise the numbers are the file's.
TEST(DrawingFile, InchesAreReadInMillimetresWhenAsked)
{
    QTemporaryDir dir;
    const std::string header = Section("HEADER", Dxf({"9", "$ACADVER", "1", "AC1015", "9", "$INSUNITS", "70", "1"}));
    const std::string entities = Section("ENTITIES", Dxf({"0", "CIRCLE", "10", "1", "20", "0.5", "40", "0.125"}));
    const QString path = WriteFile(dir, QByteArray::fromStdString(header + entities + Dxf({"0", "EOF"})));
    for (const bool convert : {false, true}) {
        CircleLines memo;
        bool inches = false;
        ScanTargets targets;
        targets.inchesToMillimetres = convert;
        targets.inches = &inches;
        ScanDxfCircles(path, memo, false, targets);
        EXPECT_EQ(Lines(memo), std::vector<std::string>{convert ? "R003.175 X25.400 Y12.700" : "R000.125 X1.000 Y0.500"});
        EXPECT_EQ(inches, convert);
    }
    // Millimetres, or no unit at all: read as they stand.
    for (const char* units : {"4", "0"}) {
        const std::string mm = Section("HEADER", Dxf({"9", "$INSUNITS", "70", units}));
        CircleLines memo;
        ScanTargets targets;
        targets.inchesToMillimetres = true;
        ScanDxfCircles(WriteFile(dir, QByteArray::fromStdString(mm + entities + Dxf({"0", "EOF"})), QStringLiteral("mm.dxf")),
                       memo, false, targets);
        EXPECT_EQ(Lines(memo), std::vector<std::string>{"R000.125 X1.000 Y0.500"}) << units;
    }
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

// ---- Bad input: each case names its kind and place.

struct BadCase {
    const char* name;
    std::string bytes;
    dxf::ErrorKind kind;
    size_t position; // line (ASCII) or byte offset (binary)
    const char* says;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, IsAClearErrorWithItsPlace)
{
    try {
        Holes(GetParam().bytes);
        FAIL() << "no error";
    } catch (const dxf::DxfError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_EQ(e.position(), GetParam().position) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

const std::string kCircle = Dxf({"0", "CIRCLE", "8", "0", "10", "10", "20", "20", "40", "2.5"});
const std::string kBinaryHead = std::string(dxf::kBinarySentinel) + std::string("\0\0SECTION\0\2\0ENTITIES\0\0\0CIRCLE\0", 30);

std::string Cycle()
{
    return Section("BLOCKS", Dxf({"0", "BLOCK", "2", "A", "0", "INSERT", "2", "B", "0", "ENDBLK", "0", "BLOCK", "2", "B",
                                 "0", "INSERT", "2", "A", "0", "ENDBLK"})) +
           Section("ENTITIES", Dxf({"0", "INSERT", "2", "A"})) + Dxf({"0", "EOF"});
}

// A block of one circle.
std::string Grid()
{
    return Section("BLOCKS", Dxf({"0", "BLOCK", "2", "GRID", "0", "CIRCLE", "10", "0", "20", "0", "40", "1", "0", "ENDBLK"}));
}

std::string Deep(int levels)
{
    std::string blocks;
    for (int i = 0; i < levels; ++i)
        blocks += Dxf({"0", "BLOCK", "2"}) + "B" + std::to_string(i) + "\n" + Dxf({"0", "INSERT", "2"}) + "B" +
                  std::to_string(i + 1) + "\n" + Dxf({"0", "ENDBLK"});
    return Section("BLOCKS", blocks) + Section("ENTITIES", Dxf({"0", "INSERT", "2", "B0"})) + Dxf({"0", "EOF"});
}

// Blocks L0 (one circle) to L<levels>, each an array of the one before it; the entities
// insert the last one once.
std::string NestedArrays(int levels, const char* columns, const char* rows)
{
    std::string blocks = Dxf({"0", "BLOCK", "2", "L0", "10", "0", "20", "0", "0", "CIRCLE", "10", "0", "20", "0", "40", "1",
                              "0", "ENDBLK"});
    for (int i = 1; i <= levels; ++i)
        blocks += Dxf({"0", "BLOCK", "2"}) + "L" + std::to_string(i) + "\n" + Dxf({"10", "0", "20", "0", "0", "MINSERT", "2"}) +
                  "L" + std::to_string(i - 1) + "\n" + Dxf({"70"}) + columns + "\n" + Dxf({"71"}) + rows + "\n" +
                  Dxf({"44", "1", "45", "1", "0", "ENDBLK"});
    return Section("BLOCKS", blocks) +
           Section("ENTITIES", Dxf({"0", "INSERT", "2"}) + "L" + std::to_string(levels) + "\n" + Dxf({"10", "0", "20", "0"})) +
           Dxf({"0", "EOF"});
}

// The line of the last INSERT's 0 pair in an ASCII drawing.
size_t LastInsertLine(const std::string& bytes)
{
    const size_t at = bytes.rfind("\nINSERT\n");
    return static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadCase{"EmptyFile", "", dxf::ErrorKind::NotDxf, 1, "no DXF data"},
        BadCase{"PngPicture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), dxf::ErrorKind::NotDxf, 1, "DXF"},
        BadCase{"TextFile", "Dear customer,\nplease drill these holes.\n", dxf::ErrorKind::NotDxf, 1, "DXF"},
        BadCase{"NumbersButNoDxf", "12\n34\n", dxf::ErrorKind::NotDxf, 1, "DXF"},
        // Only the ENTITIES section may come without its 0/SECTION.
        BadCase{"OtherSectionNameFirst", Dxf({"2", "HEADER", "9", "$ACADVER", "1", "AC1015"}), dxf::ErrorKind::NotDxf, 1,
                "DXF"},
        BadCase{"SimilarNameFirst", Dxf({"2", "ENTITIESX"}) + kCircle, dxf::ErrorKind::NotDxf, 1, "DXF"},
        BadCase{"HeadlessThenASectionNeverClosed",
                Dxf({"2", "ENTITIES"}) + kCircle + Dxf({"0", "ENDSEC", "0", "SECTION", "2", "BLOCKS"}),
                dxf::ErrorKind::CutOff, 15, "BLOCKS section"},
        BadCase{"Utf16WithoutByteOrderMark", std::string("0\0\n\0C\0I\0R\0C\0L\0E\0\n\0", 18),
                dxf::ErrorKind::Utf16WithoutBom, 1, "UTF-16"},
        BadCase{"SectionNeverClosed", Dxf({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER"}),
                dxf::ErrorKind::CutOff, 1, "TABLES section"},
        BadCase{"CutBetweenTwoCircles", Dxf({"0", "SECTION", "2", "ENTITIES"}) + kCircle + kCircle,
                dxf::ErrorKind::CutOff, 1, "never closed"},
        // Cut inside a circle: told as cut off, not as a circle without its radius.
        BadCase{"CutInsideACircle", Dxf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "10", "1", "20", "2"}),
                dxf::ErrorKind::CutOff, 5, "ends inside the CIRCLE entity"},
        BadCase{"CodeWithoutValue", kCircle + Dxf({"0"}), dxf::ErrorKind::CutOff, 11, "without its value"},
        BadCase{"GroupCodeNotANumber", kCircle + Dxf({"1O", "5"}), dxf::ErrorKind::BadGroupCode, 11, "\"1O\""},
        BadCase{"ValueNotANumber", Dxf({"0", "CIRCLE", "10", "1O.5", "20", "0", "40", "1"}), dxf::ErrorKind::BadNumber, 3,
                "\"1O.5\" is not a number"},
        BadCase{"ValueWithBlankInside", Dxf({"0", "CIRCLE", "10", "1", "20", "2 0", "40", "1"}), dxf::ErrorKind::BadNumber,
                5, "not a number"},
        BadCase{"NaN", Dxf({"0", "CIRCLE", "10", "nan", "20", "0", "40", "1"}), dxf::ErrorKind::BadNumber, 3, "finite"},
        BadCase{"Infinity", Dxf({"0", "CIRCLE", "10", "1", "20", "0", "40", "inf"}), dxf::ErrorKind::BadNumber, 7, "finite"},
        BadCase{"Overflow", Dxf({"0", "CIRCLE", "10", "1e400", "20", "0", "40", "1"}), dxf::ErrorKind::BadNumber, 3,
                "out of range"},
        BadCase{"BeyondLargestCoordinate", Dxf({"0", "CIRCLE", "10", "1", "20", "-2e9", "40", "1"}),
                dxf::ErrorKind::BadNumber, 5, "1e9"},
        BadCase{"PlacedBeyondLargestCoordinate",
                Section("BLOCKS", Dxf({"0", "BLOCK", "2", "X", "0", "CIRCLE", "10", "9e8", "20", "0", "40", "1", "0", "ENDBLK"})) +
                    Section("ENTITIES", Dxf({"0", "INSERT", "2", "X", "41", "5", "42", "5"})) + Dxf({"0", "EOF"}),
                dxf::ErrorKind::BadNumber, 9, "1e9"},
        BadCase{"CircleWithoutRadius", Dxf({"0", "CIRCLE", "10", "1", "20", "2", "0", "EOF"}), dxf::ErrorKind::MissingValue, 1,
                "radius"},
        BadCase{"BinaryValueCutOff", kBinaryHead + std::string("\x0a\0\0\0\0\0", 6), dxf::ErrorKind::Truncated, 52,
                "cut off"},
        BadCase{"BinaryStringWithoutEnd", kBinaryHead + std::string("\x08\0LAY", 5), dxf::ErrorKind::Truncated, 52,
                "cut off"},
        BadCase{"BinaryCodeCutOff", kBinaryHead + std::string("\x0a", 1), dxf::ErrorKind::Truncated, 52, "group code"},
        BadCase{"BlockCycle", Cycle(), dxf::ErrorKind::BlockCycle, 19, "\"A\" inserts itself (A > B > A)"},
        BadCase{"NestedTooDeep", Deep(40), dxf::ErrorKind::TooDeep, 319, "\"B32\""},
        BadCase{"HugeMinsert", Grid() + Section("ENTITIES", Dxf({"0", "MINSERT", "2", "GRID", "70", "30000", "71", "30000"})),
                dxf::ErrorKind::TooMany, 25,
                "block \"GRID\" would place 900000000 entities (30000 x 30000 cells of 1, nested references included), "
                "more than the 50000000"},
        // Refused at the reference, before anything is placed: 10,000 cells of 10,000 cells.
        BadCase{"NestedArraysPastTheLimit", NestedArrays(2, "100", "100"), dxf::ErrorKind::TooMany,
                LastInsertLine(NestedArrays(2, "100", "100")),
                "block \"L2\" would place 100010001 entities (1 x 1 cells of 100010001"},
        BadCase{"NestedArraysBeyondCounting", NestedArrays(6, "32767", "32767"), dxf::ErrorKind::TooMany,
                LastInsertLine(NestedArrays(6, "32767", "32767")), "would place more than 18446744073709551614 entities"},
        BadCase{"CycleUnderAnArray",
                Section("BLOCKS", Dxf({"0", "BLOCK", "2", "A", "0", "MINSERT", "2", "B", "70", "1000", "71", "1000", "0",
                                       "ENDBLK", "0", "BLOCK", "2", "B", "0", "INSERT", "2", "A", "0", "ENDBLK"})) +
                    Section("ENTITIES", Dxf({"0", "INSERT", "2", "A"})) + Dxf({"0", "EOF"}),
                dxf::ErrorKind::BlockCycle, 23, "\"A\" inserts itself (A > B > A)"}),
    [](const ::testing::TestParamInfo<BadCase>& row) { return std::string(row.param.name); });

// A drawing whose references place just as many entities as the reader accepts is read whole;
// one more is refused at its reference. The count is what the walk places: each entity of a
// block (nested references too) once per cell.
TEST(Reader, NestedArraysUpToTheLimitAreRead)
{
    const std::string bytes = NestedArrays(2, "10", "10"); // 1 + 100 x (1 + 100 x 1) = 10101
    dxf::HoleOptions options;
    options.walk.maxPlaced = 10101;
    std::vector<dxf::Hole> holes;
    dxf::ReadHoles(bytes, options, [&](const dxf::Hole& h) { holes.push_back(h); });
    ASSERT_EQ(holes.size(), 10000u);
    EXPECT_EQ(Shown({holes.front(), holes[101], holes.back()}), "(0,0 r1)(2,0 r1)(18,18 r1)");

    options.walk.maxPlaced = 10100;
    try {
        dxf::ReadHoles(bytes, options, [](const dxf::Hole&) { FAIL() << "a hole before the refusal"; });
        FAIL() << "no error";
    } catch (const dxf::DxfError& e) {
        EXPECT_EQ(e.kind(), dxf::ErrorKind::TooMany);
        EXPECT_EQ(e.position(), LastInsertLine(bytes));
        EXPECT_NE(std::string(e.what()).find("would place 10101 entities"), std::string::npos) << e.what();
    }
}

// The walk tells how far it is every so many entities, also inside one large array, and stops
// when the answer is no.
TEST(Reader, WalkTellsItsProgressAndStopsWhenAsked)
{
    const std::string bytes = NestedArrays(1, "1000", "300"); // one reference placing 300,001
    std::vector<double> told;
    dxf::HoleOptions options;
    options.walk.progress = [&told](double fraction) {
        told.push_back(fraction);
        return true;
    };
    size_t holes = 0;
    dxf::ReadHoles(bytes, options, [&holes](const dxf::Hole&) { ++holes; });
    EXPECT_EQ(holes, 300000u);
    ASSERT_GE(told.size(), 4u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.front(), 0.1);
    EXPECT_LT(told.front(), 0.5);
    EXPECT_GT(told.back(), 0.8);
    EXPECT_LE(told.back(), 1.0);

    options.walk.progress = [](double) { return false; };
    holes = 0;
    EXPECT_THROW(dxf::ReadHoles(bytes, options, [&holes](const dxf::Hole&) { ++holes; }), dxf::WalkCancelled);
    EXPECT_GT(holes, 0u);
    EXPECT_LT(holes, 65536u);
}

// Blocks are sized only when a reference reaches them: a huge array that nothing inserts, or
// that only paper space inserts, costs nothing.
TEST(Reader, BlocksNothingInsertsCostNothing)
{
    std::string bytes = NestedArrays(6, "32767", "32767");
    const std::string top = "\nINSERT\n2\nL6\n";
    bytes.replace(bytes.rfind(top), top.size(), "\nINSERT\n2\nL0\n");
    bytes.insert(bytes.rfind("0\nENDSEC\n"), Dxf({"0", "INSERT", "67", "1", "2", "L6"}) + kCircle);
    EXPECT_EQ(Shown(Holes(bytes)), "(0,0 r1)(10,20 r2.5)");
}

// ---- Drawings written by ezdxf, with the holes ezdxf itself finds in them.

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class EzdxfDrawings : public ::testing::TestWithParam<const char*> {};

TEST_P(EzdxfDrawings, HolesAndSkipCountsAsEzdxfSeesThem)
{
    const std::string base = std::string(BORVANE_READER_FIXTURES "/") + GetParam();
    const QString drawing = QString::fromStdString(base + ".dxf");
    CircleLines memo;
    const SkippedShapes skipped = ScanDxfCircles(drawing, memo);
    EXPECT_EQ(Lines(memo), ReadLines(base + ".circles"));

    std::map<std::string, size_t> counts;
    for (const std::string& line : ReadLines(base + ".skipped"))
        counts[line.substr(0, line.find(' '))] = std::stoul(line.substr(line.find(' ') + 1));
    EXPECT_EQ(skipped.ellipses, counts["ellipses"]);
    EXPECT_EQ(skipped.tilted, counts["tilted"]);
    EXPECT_EQ(skipped.paperSpace, counts["paper"]);
    EXPECT_EQ(skipped.nonPositiveRadius, counts["nonpositive"]);
    EXPECT_EQ(skipped.arcs, counts["arcs"]);
    EXPECT_EQ(skipped.missingBlocks, 0u);

    CircleLines withArcs;
    ScanDxfCircles(drawing, withArcs, true);
    EXPECT_EQ(Lines(withArcs), ReadLines(base + "-arcs.circles"));
}

INSTANTIATE_TEST_SUITE_P(Releases, EzdxfDrawings,
                         ::testing::Values("blocks-r12", "blocks-r2000", "blocks-r2018", "blocks-r2000-binary",
                                           "blocks-r12-binary"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             std::string name = row.param;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// ---- The scan as the run uses it: files, not bytes.

TEST(DrawingFile, NotADxfFileSaysSo)
{
    QTemporaryDir dir;
    CircleLines memo;
    const QString path = WriteFile(dir, QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("photo.dxf"));
    try {
        ScanDxfCircles(path, memo);
        FAIL() << "no error";
    } catch (const ScanError& e) {
        EXPECT_TRUE(e.message().contains(path + QStringLiteral(" is not a DXF file"))) << e.what();
    }
}

TEST(DrawingFile, Utf16WithoutByteOrderMarkIsRead)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (const char c : Dxf({"0", "CIRCLE", "10", "10", "20", "20", "40", "2.5"})) {
        bytes.append(c);
        bytes.append('\0');
    }
    CircleLines memo;
    ScanDxfCircles(WriteFile(dir, bytes), memo);
    EXPECT_EQ(Lines(memo), std::vector<std::string>{"R002.500 X10.000 Y20.000"});
}

TEST(DrawingFile, PipeIsRefusedBeforeItIsOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.dxf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CircleLines memo;
    try {
        ScanDxfCircles(path, memo); // opening a FIFO with no writer would block
        FAIL() << "no error";
    } catch (const ScanError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a regular file"))) << e.what();
    }
}

} // namespace
