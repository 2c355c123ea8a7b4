// The run's two views of its holes, the circle lines (the text report and the NC sub programs
// are written from them) and the holes in numbers (everything else), must never disagree.

#include "extract/CircleTable.h"
#include "extract/DxfScanner.h"
#include "extract/HoleMapInput.h"
#include "extract/ScanError.h"
#include "extract/TableOrder.h"
#include "util/HoleTable.h"
#include "util/Utility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <cstdint>
#include <string>

namespace {

QStringList Drawings()
{
    QStringList paths;
    for (const QString& dir : {QStringLiteral(BORVANE_READER_FIXTURES), QStringLiteral(BORVANE_SOURCE_DIR "/tests/fixtures/dxf"),
                               QStringLiteral(BORVANE_SOURCE_DIR "/examples")})
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.dxf")}, QDir::Files, QDir::Name))
            paths << QDir(dir).filePath(name);
    return paths;
}

void ExpectViewsAgree(const CircleLines& table, const HoleTable& holes)
{
    ASSERT_EQ(holes.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
        ASSERT_EQ(TableLine(holes.holes[k]), table.at(k)) << "entry " << k;
    // One tool per radius field, in both views.
    const size_t radiusFields = RunsOfEqual(table.size(), [&table](size_t k) {
                                    const std::string_view line = table.at(k);
                                    return line.substr(0, line.find(' '));
                                }).size();
    EXPECT_EQ(holes.Tools().size(), radiusFields);
}

TEST(HoleModel, LinesAndNumbersAgreeOnEveryDrawing)
{
    const QStringList drawings = Drawings();
    ASSERT_GE(drawings.size(), 8);
    size_t read = 0;
    for (const QString& path : drawings) {
        SCOPED_TRACE(path.toStdString());
        for (const bool arcs : {false, true}) {
            CircleLines memo;
            std::vector<HoleRecord> scanned;
            ScanTargets targets;
            targets.holes = &scanned;
            try {
                ScanDxfCircles(path, memo, arcs, targets);
            } catch (const ScanError&) {
                continue; // the fixtures of refused drawings
            }
            ++read;
            ASSERT_EQ(scanned.size(), memo.size());
            HoleTable holes;
            std::vector<uint32_t> memoHoles;
            CircleLines table = BuildCircleTable(memo, scanned, holes, &memoHoles);
            EXPECT_EQ(table.size(), BuildCircleTable(memo).size());
            ExpectViewsAgree(table, holes);
            // Every memo line is the table entry it names, written as the scan writes it.
            const auto expectMemoIsHoles = [&memo](const HoleTable& entries, const std::vector<uint32_t>& entryOf) {
                ASSERT_EQ(entryOf.size(), memo.size());
                for (size_t k = 0; k < memo.size(); ++k) {
                    std::string line;
                    AppendCircleLine(line, entries.holes.at(entryOf[k]));
                    ASSERT_EQ(line, memo.at(k)) << "memo line " << k;
                }
            };
            expectMemoIsHoles(holes, memoHoles);
            for (const DrillOrder order : {DrillOrder::Rows, DrillOrder::Shortest}) {
                CircleLines ordered = table;
                HoleTable orderedHoles = holes;
                std::vector<uint32_t> orderedMemoHoles = memoHoles;
                ApplyDrillOrder(ordered, orderedHoles, order, &orderedMemoHoles);
                ExpectViewsAgree(ordered, orderedHoles);
                expectMemoIsHoles(orderedHoles, orderedMemoHoles);
            }
            // The map shows the numbers the report writes.
            const HoleMap map = HoleMapFromTable(holes);
            ASSERT_EQ(map.holes.size(), holes.size());
            for (size_t k = 0; k < holes.size(); ++k) {
                std::string x;
                AppendFixedDecimals(x, map.holes[k].x, 3);
                std::string expected;
                AppendMilli(expected, holes.holes[k].x);
                ASSERT_EQ(x, expected);
            }
        }
    }
    EXPECT_GE(read, 12u);
}

TEST(HoleModel, ThousandthsRoundTripTheirText)
{
    struct Case {
        const char* text;
        Milli value;
        const char* written;
    };
    const Case cases[] = {
        {"0.400", 400, "0.400"},  {".400", 400, "0.400"},        {"-12.345", -12345, "-12.345"},
        {"0.000", 0, "0.000"},    {"7", 7000, "7.000"},          {"1000000000.000", 1000000000000, "1000000000.000"},
        {"-0.001", -1, "-0.001"}, {"2.5", 2500, "2.500"},        {"12.3456", 12345, "12.345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MilliFromFixed(c.text), c.value) << c.text;
        std::string out;
        AppendMilli(out, c.value);
        EXPECT_EQ(out, c.written) << c.text;
    }
    // Thousandths are written three digits at a time: every digit count, each side of every
    // power of ten and of every group of three, both signs.
    for (uint64_t power = 1, k = 0; k < 19; ++k, power *= 10) {
        for (const uint64_t magnitude : {power - 1, power, power + 1, power * 7 / 3}) {
            for (const int sign : {1, -1}) {
                const Milli value = sign * static_cast<Milli>(magnitude);
                std::string fraction = std::to_string(magnitude % 1000);
                const std::string expected = (value < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." +
                                             std::string(3 - fraction.size(), '0') + fraction;
                std::string out;
                AppendMilli(out, value);
                EXPECT_EQ(out, expected) << magnitude;
                // Lines are sized before they are written: the length told must fit exactly.
                EXPECT_EQ(TableLine({1000, value, 0}), "R1.000 X" + expected + " Y0.000");
                out = "#";
                AppendCircleLine(out, {1000, 0, value});
                EXPECT_EQ(out, "#R001.000 X0.000 Y" + expected);
            }
        }
    }
    EXPECT_EQ(TableLine({400, -1500, 0}), "R.400 X-1.500 Y0.000");
    EXPECT_EQ(TableLine({1000000, 1, 2}), "R1000.000 X0.001 Y0.002");
    EXPECT_EQ(TableLine({12500, 0, 0}), "R12.500 X0.000 Y0.000");

    // Lines written in place take exactly the length told beforehand.
    const struct {
        HoleRecord hole;
        const char* circleLine;
        const char* tableLine;
    } lines[] = {
        {{400, -1500, 0}, "R000.400 X-1.500 Y0.000", "R.400 X-1.500 Y0.000"},
        {{2500, 10000, 20000}, "R002.500 X10.000 Y20.000", "R2.500 X10.000 Y20.000"},
        {{12500, -999, 1}, "R012.500 X-0.999 Y0.001", "R12.500 X-0.999 Y0.001"},
        {{100500, 0, -123456789}, "R100.500 X0.000 Y-123456.789", "R100.500 X0.000 Y-123456.789"},
        {{1000000000000, 1000000000000, -1000000000000}, "R1000000000.000 X1000000000.000 Y-1000000000.000",
         "R1000000000.000 X1000000000.000 Y-1000000000.000"},
        {{-400, 0, 0}, "R0-0.400 X0.000 Y0.000", "R-0.400 X0.000 Y0.000"},
        {{INT64_MIN, INT64_MAX, 0}, "R-9223372036854775.808 X9223372036854775.807 Y0.000",
         "R-9223372036854775.808 X9223372036854775.807 Y0.000"},
    };
    for (const auto& line : lines) {
        std::string circle = "#";
        AppendCircleLine(circle, line.hole);
        EXPECT_EQ(circle, std::string("#") + line.circleLine);
        EXPECT_EQ(CircleLineLength(line.hole), circle.size() - 1) << line.circleLine;
        EXPECT_EQ(TableLine(line.hole), line.tableLine);
        std::string placed(TableLineLength(line.hole) + 1, '#');
        EXPECT_EQ(PutTableLine(placed.data(), line.hole), placed.data() + placed.size() - 1) << line.tableLine;
        EXPECT_EQ(placed, std::string(line.tableLine) + "#");
    }
}

} // namespace
