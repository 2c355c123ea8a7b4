#include "dxf/Circles.h"
#include "tests/dxf/DxfText.h"
#include "tests/dxf/ReaderHelpers.h"
#include "extract/BorvaneSession.h"
#include "extract/DxfScanner.h"
#include "tests/extract/ExtractTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using readertest::kCircle;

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
