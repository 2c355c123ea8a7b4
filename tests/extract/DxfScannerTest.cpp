#include "extract/BorvaneSession.h"
#include "extract/DxfScanner.h"
#include "tests/extract/ExtractTestHelpers.h"
#include "EnvironmentVariable.h"
#include "util/Utility.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Scan(const QByteArray& bytes)
{
    QTemporaryDir dir;
    CircleLines memo;
    ScanDxfCircles(WriteFile(dir, bytes), memo);
    return Lines(memo);
}

// Lines joined with LF (the line-end cases have their own rows).
QByteArray Dxf(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* line : lines) {
        out.append(line);
        out.append('\n');
    }
    return out;
}

QByteArray Utf16(const QByteArray& utf8, bool little)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out(little ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out.append(little ? lo : hi);
        out.append(little ? hi : lo);
    }
    return out;
}

const QByteArray kR12 = Dxf({"  0", "CIRCLE", "  8", "0", " 10", "10.0", " 20", "20.0", " 30", "0.0", " 40", "2.5"});
const QByteArray kR2000 = Dxf({"  0", "CIRCLE", "  5", "2D", "330", "1F", "100", "AcDbEntity", "  8", "0", "100",
                               "AcDbCircle", " 10", "10.0", " 20", "20.0", " 30", "0.0", " 40", "2.5"});
const std::string kLine = "R002.500 X10.000 Y20.000";

TEST(DxfScanner, HeaderThenEntities)
{
    QByteArray bytes = Dxf({"  0", "SECTION", "  2", "HEADER"});
    for (int i = 0; i < 20; ++i)
        bytes.append("  9\n$VAR\n 70\n1\n");
    bytes.append(Dxf({"  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"}) + kR12 + Dxf({"  0", "ENDSEC", "  0", "EOF"}));
    EXPECT_EQ(Scan(bytes), std::vector<std::string>{kLine});
}

struct ScanCase {
    const char* name;
    QByteArray bytes;
    std::vector<std::string> circles;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanCases, ListsExactlyTheseCircles)
{
    EXPECT_EQ(Scan(GetParam().bytes), GetParam().circles);
}

QByteArray Replaced(QByteArray bytes, const char* from, const char* to)
{
    return bytes.replace(from, to);
}

INSTANTIATE_TEST_SUITE_P(
    GroupCodes, ScanCases,
    ::testing::Values(
        ScanCase{"NoCircles", Dxf({"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8", "0", "  0", "ENDSEC"}), {}},
        ScanCase{"Release12", kR12, {kLine}},
        ScanCase{"Release12WithoutZ", Dxf({"0", "CIRCLE", "8", "0", "10", "10", "20", "20", "40", "2.5"}), {kLine}},
        ScanCase{"Release12Handles", Dxf({"  0", "CIRCLE", "  5", "2F", "  8", "HOLES", " 10", "10", " 20", "20", " 40", "2.5"}),
                 {kLine}},
        ScanCase{"Release2000ListedOnce", kR2000, {kLine}},
        ScanCase{"ArcOfRelease2000IsNoHole",
                 Replaced(kR2000, "CIRCLE", "ARC") + Dxf({"100", "AcDbArc", " 50", "0.0", " 51", "90.0"}), {}},
        ScanCase{"ArcOfRelease12IsNoHole", Replaced(kR12, "CIRCLE", "ARC"), {}},
        ScanCase{"MarkerInsideLongerTextIsNoCircle",
                 Dxf({"0", "xxCIRCLEyy", "8", "layer", "10", "10", "20", "20", "40", "2.5"}), {}},
        ScanCase{"CircleWithoutLayerCode", Dxf({"0", "CIRCLE", "  6", "0", "10", "10", "20", "20", "40", "2.5"}), {kLine}},
        ScanCase{"ColourBeforeCentre", Replaced(kR12, "  8\n0\n", "  8\n0\n 62\n1\n"), {kLine}},
        ScanCase{"ThicknessAfterSubclass", Replaced(kR2000, "AcDbCircle\n", "AcDbCircle\n 39\n2.0\n"), {kLine}},
        ScanCase{"MissingCentreXIsZero", Dxf({"0", "CIRCLE", "20", "20", "40", "2.5"}), {"R002.500 X0.000 Y20.000"}},
        ScanCase{"BlocksDefinitionsAloneAreNoHoles",
                 Dxf({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "UNUSED", "10", "0", "20", "0"}) + kR12 +
                     Dxf({"0", "ENDBLK", "0", "ENDSEC", "0", "EOF"}),
                 {}},
        ScanCase{"BlanksTabsAndIdeographicSpaces",
                 Dxf({"0", "CIRCLE", " \t10 ", "  10.0\t ", "\xE3\x80\x80" "20", "20.0", "40", "\t2.5\xE3\x80\x80"}), {kLine}},
        ScanCase{"CrLf", Replaced(kR12, "\n", "\r\n"), {kLine}},
        ScanCase{"CrOnly", Replaced(kR12, "\n", "\r"), {kLine}},
        ScanCase{"NoFinalLineEnd", kR12.chopped(1), {kLine}},
        ScanCase{"MixedLineEnds", Dxf({"0\r\nCIRCLE\r10\r10.0", "20\r\n20.0\r40", "2.5"}), {kLine}},
        ScanCase{"Utf8ByteOrderMark", QByteArray("\xEF\xBB\xBF") + kR12, {kLine}},
        ScanCase{"Utf16LittleEndian", Utf16(kR2000 + Dxf({"  0", "TEXT", "  8", "\xE7\xA9\xB4"}), true), {kLine}},
        ScanCase{"Utf16BigEndian", Utf16(Replaced(kR12, "\n", "\r\n"), false), {kLine}},
        ScanCase{"SmallLargeAndNonPositiveRadii",
                 Dxf({"0", "CIRCLE", "10", "0", "20", "0", "40", "0.4", "0", "CIRCLE", "10", "5.5", "20", "6", "40", "1250",
                      "0", "CIRCLE", "10", "-35.25", "20", "100", "40", "-2.5", "0", "CIRCLE", "10", "1", "20", "1", "40", "0"}),
                 {"R000.400 X0.000 Y0.000", "R1250.000 X5.500 Y6.000"}},
        ScanCase{"RoundsHalvesAwayFromZero", Dxf({"0", "CIRCLE", "10", "0.0005", "20", "-2.0005", "40", "1.0005"}),
                 {"R001.000 X0.001 Y-2.001"}},
        ScanCase{"CodesOnLastLinesComplete", Dxf({"0", "CIRCLE", "10", "1", "20", "2", "40", "3"}).chopped(1),
                 {"R003.000 X1.000 Y2.000"}}),
    [](const ::testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.name); });

// Well-formed numbers read as the text rules read them.
class ValueLines : public ::testing::TestWithParam<const char*> {};

TEST_P(ValueLines, ReadLikeTheTextRules)
{
    const QByteArray value(GetParam());
    const std::vector<std::string> circles = Scan(Dxf({"0", "CIRCLE", "10", value.constData(), "20", "0", "40", "1"}));
    ASSERT_EQ(circles.size(), 1u);
    const std::string expected =
        "R001.000 X" + FixedDecimals(ReadNumber(QString::fromUtf8(value), 1), 3).toStdString() + " Y0.000";
    EXPECT_EQ(circles[0], expected) << "value line \"" << GetParam() << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueLines,
    ::testing::Values("2.5", " 2.5 ", "\t-3", "+7", "+.5", "5.", "-.5", "1e3", "1E-2", "2.5e1", "12345678", "1e-400",
                      "0.1234567890123456789", "\xE3\x80\x80" "7.25"),
    [](const ::testing::TestParamInfo<const char*>& row) { return "Line" + std::to_string(row.index); });

struct CutOffCase {
    const char* name;
    QByteArray bytes;
    int line;             // 1-based line the error names
    size_t circlesBefore; // what stays in the memo
};

void PrintTo(const CutOffCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutOffCases : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(CutOffCases, EndTheScanWithAnErrorNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, GetParam().bytes, QStringLiteral("cut.dxf"));
    CircleLines memo;
    try {
        ScanDxfCircles(path, memo);
        FAIL() << "no error";
    } catch (const ScanError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("line %1:").arg(GetParam().line))) << e.what();
    }
    EXPECT_EQ(memo.size(), GetParam().circlesBefore);
}

const QByteArray kEntities = Dxf({"  0", "SECTION", "  2", "ENTITIES"});

INSTANTIATE_TEST_SUITE_P(
    DrawingEndsEarly, CutOffCases,
    ::testing::Values(CutOffCase{"CodeOnLastLine", kR12 + Dxf({"  0"}), 13, 0},
                      CutOffCase{"SectionNeverClosed", kEntities + kR12, 1, 1},
                      CutOffCase{"CutBetweenTwoCircles", kEntities + kR12 + kR12, 1, 2},
                      CutOffCase{"CutBeforeRadiusValue", Replaced(kEntities + kR12, "\n", "\r\n").chopped(5), 15, 0}),
    [](const ::testing::TestParamInfo<CutOffCase>& row) { return std::string(row.param.name); });

// Block references place far more holes than the file's size promises (30,000 from about 11 KB):
// every one is kept, in the walk's order, while the scan's list grows past its first reservation.
TEST(DxfScanner, ReferencesPlaceMoreHolesThanTheFileSizePromises)
{
    QByteArray bytes = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nP\n10\n0\n20\n0\n";
    for (int i = 0; i < 100; ++i)
        bytes += "0\nCIRCLE\n10\n" + QByteArray::number(i) + "\n20\n0\n40\n0.5\n";
    bytes += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int k = 0; k < 300; ++k)
        bytes += "0\nINSERT\n2\nP\n10\n0\n20\n" + QByteArray::number(k) + "\n";
    bytes += "0\nENDSEC\n0\nEOF\n";
    const std::vector<std::string> lines = Scan(bytes);
    ASSERT_EQ(lines.size(), 30000u);
    for (int k = 0; k < 300; ++k)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(lines[static_cast<size_t>(k * 100 + i)],
                      "R000.500 X" + std::to_string(i) + ".000 Y" + std::to_string(k) + ".000")
                << "reference " << k << ", circle " << i;
}

TEST(DxfScanner, UnreadableDrawingIsAnErrorNamingIt)
{
    QTemporaryDir dir;
    CircleLines memo;
    memo.append("R001.000 X0.000 Y0.000");
    for (const QString& path : {dir.filePath(QStringLiteral("missing.dxf")), dir.path()}) {
        try {
            ScanDxfCircles(path, memo);
            FAIL() << "no error for " << path.toStdString();
        } catch (const ScanError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
}

TEST(DxfScanner, SessionScanClearsTheMemoFirst)
{
    QTemporaryDir dir;
    BorvaneSession session;
    session.DxfFilePath = WriteFile(dir, kR12 + kR12);
    session.Memo.append("R009.000 X9.000 Y9.000");
    session.ScanDxfCircles();
    EXPECT_EQ(Lines(session.Memo), (std::vector<std::string>{kLine, kLine}));
}

// A legacy code page: the file is decoded first, so a Shift-JIS ideographic space (81 40)
// counts as a blank and a double-byte layer name stays one name.
TEST(DxfScanner, LegacyCodePageIsDecodedBeforeTheScan)
{
    qputenv("BORVANE_CODEPAGE", "CP932");
    const QByteArray bytes = Dxf({"0", "CIRCLE", "8", "\x83" "C", "\x81\x40" "10", "10", "20", "20", "40", "2.5"});
    const std::vector<std::string> circles = Scan(bytes);
    qunsetenv("BORVANE_CODEPAGE");
    EXPECT_EQ(circles, std::vector<std::string>{kLine});
}

// The callout texts come in the drawing's own encoding whatever the locale's code page, and the
// circle lines are those of a scan without them.
TEST(DxfScanner, TextsInTheDrawingsOwnEncoding)
{
    const auto drawing = [](const char* version, const char* codePage, const QByteArray& text) {
        return Dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", version, "9", "$DWGCODEPAGE", "3", codePage, "9",
                    "$INSUNITS", "70", "1", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "TEXT", "10", "2", "20",
                    "3", "40", "2.5", "1"}) +
               text + "\n" + kR2000 + Dxf({"0", "ENDSEC", "0", "EOF"});
    };
    // 表 in Shift_JIS ends in a backslash.
    const QByteArray shiftJis = drawing("AC1015", "ANSI_932", "\x95\x5C M6");
    const QByteArray utf8 = drawing("AC1032", "ANSI_932", "\xE8\xA1\xA8 M6");
    for (const char* locale : {"UTF-8", "CP932", "ISO-8859-1"}) {
        for (const QByteArray& bytes : {shiftJis, utf8}) {
            SCOPED_TRACE(std::string(locale) + (&bytes == &utf8 ? " UTF-8 drawing" : " Shift_JIS drawing"));
            EnvironmentVariable codePage("BORVANE_CODEPAGE", locale);
            QTemporaryDir dir;
            const QString path = WriteFile(dir, bytes);
            CircleLines plain, memo;
            ScanDxfCircles(path, plain);
            std::vector<dxf::Annotation> texts;
            ScanTargets targets;
            targets.annotations = &texts;
            ScanDxfCircles(path, memo, false, targets);
            EXPECT_EQ(Lines(memo), Lines(plain));
            EXPECT_EQ(Lines(memo), std::vector<std::string>{kLine});
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, "表 M6");
            EXPECT_EQ(texts[0].x, 2.0);

            targets.inchesToMillimetres = true; // the texts in millimetres like the holes
            ScanDxfCircles(path, memo, false, targets);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_DOUBLE_EQ(texts[0].x, 2.0 * 25.4);
            EXPECT_DOUBLE_EQ(texts[0].height, 2.5 * 25.4);
        }
    }
}

TEST(DxfScanner, UnknownCodePageIsAScanError)
{
    qputenv("BORVANE_CODEPAGE", "NO-SUCH-CODEPAGE");
    EXPECT_THROW(Scan(kR12), ScanError);
    qunsetenv("BORVANE_CODEPAGE");
}

// Drawings written by ezdxf, with the circle lines the fixture script worked out itself.
class EzdxfDrawings : public ::testing::TestWithParam<const char*> {};

std::vector<std::string> ReadExpected(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<std::string> lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

TEST_P(EzdxfDrawings, ScanAndTableMatchTheDrawnCircles)
{
    const QString base = QStringLiteral(BORVANE_DXF_FIXTURES "/ezdxf-%1").arg(QLatin1String(GetParam()));
    CircleLines memo;
    ScanDxfCircles(base + QStringLiteral(".dxf"), memo);
    EXPECT_EQ(Lines(memo), ReadExpected(base + QStringLiteral(".circles")));
    EXPECT_EQ(Lines(BuildCircleTable(memo)), ReadExpected(base + QStringLiteral(".table")));
}

INSTANTIATE_TEST_SUITE_P(Releases, EzdxfDrawings, ::testing::Values("r12", "r2000", "r2018"));

} // namespace
