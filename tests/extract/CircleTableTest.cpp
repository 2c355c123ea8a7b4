#include "extract/CircleTable.h"
#include "tests/extract/ExtractTestHelpers.h"
#include "util/Utility.h"

#include <gtest/gtest.h>

#include <QString>

#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

CircleLines Memo(const std::vector<std::string>& lines)
{
    CircleLines memo;
    for (const std::string& line : lines)
        memo.append(line);
    return memo;
}

std::vector<std::string> Table(const std::vector<std::string>& memo)
{
    return Lines(BuildCircleTable(Memo(memo)));
}

struct OrderCase {
    const char* name;
    std::vector<std::string> memo;  // file order
    std::vector<std::string> table; // what the run makes of it
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class TableOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TableOrder, SortsDistinctLinesAndShortensTheRadius)
{
    EXPECT_EQ(Table(GetParam().memo), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOrder,
    ::testing::Values(
        OrderCase{"RadiiInAnyFileOrder",
                  {"R012.700 X0.000 Y0.000", "R000.400 X0.000 Y0.000", "R123.456 X0.000 Y0.000", "R002.500 X0.000 Y0.000"},
                  {"R.400 X0.000 Y0.000", "R2.500 X0.000 Y0.000", "R12.700 X0.000 Y0.000", "R123.456 X0.000 Y0.000"}},
        OrderCase{"FourDigitRadiusSortsAsText",
                  {"R200.000 X1.000 Y1.000", "R1250.000 X5.500 Y6.000", "R123.456 X1.000 Y2.000"},
                  {"R123.456 X1.000 Y2.000", "R1250.000 X5.500 Y6.000", "R200.000 X1.000 Y1.000"}},
        OrderCase{"XTenBeforeXFive",
                  {"R002.500 X5.000 Y0.000", "R002.500 X10.000 Y0.000"},
                  {"R2.500 X10.000 Y0.000", "R2.500 X5.000 Y0.000"}},
        OrderCase{"DuplicatesOnce",
                  {"R002.500 X10.000 Y20.000", "R001.000 X1.000 Y1.000", "R002.500 X10.000 Y20.000"},
                  {"R1.000 X1.000 Y1.000", "R2.500 X10.000 Y20.000"}},
        OrderCase{"RelabellingOfEachRadiusField",
                  {"R002.500 X10.000 Y20.000", "R012.700 X-35.250 Y100.000", "R010.000 X1.000 Y1.000",
                   "R000.400 X0.000 Y0.000", "R123.456 X1.000 Y2.000", "R1250.000 X5.500 Y6.000"},
                  {"R.400 X0.000 Y0.000", "R2.500 X10.000 Y20.000", "R10.000 X1.000 Y1.000",
                   "R12.700 X-35.250 Y100.000", "R123.456 X1.000 Y2.000", "R1250.000 X5.500 Y6.000"}},
        // Equal radii stay together; among them a minus sign sorts before the digits.
        OrderCase{"NegativeCoordinatesKeepRadiiTogether",
                  {"R002.500 X5.000 Y1.000", "R001.000 X0.000 Y0.000", "R002.500 X-5.000 Y1.000", "R002.500 X5.000 Y-1.000"},
                  {"R1.000 X0.000 Y0.000", "R2.500 X-5.000 Y1.000", "R2.500 X5.000 Y-1.000", "R2.500 X5.000 Y1.000"}},
        // Lines that differ only after the first 24 characters, and lines that begin one another.
        OrderCase{"LongAndPrefixLines",
                  {"R002.500 X10.000 Y20.0002", "R002.500 X10.000 Y20.0001", "R002.500 X10.000 Y20.000",
                   "R002.500 X10.000 Y20.0001"},
                  {"R2.500 X10.000 Y20.000", "R2.500 X10.000 Y20.0001", "R2.500 X10.000 Y20.0002"}},
        // Lines not made by the scanner are relabelled exactly as the text replacements do.
        OrderCase{"ForeignLinesUseTheTextReplacements",
                  {"X R00R05", "R0", "", "R000"},
                  {"", "R", "R", "X RR5"}},
        // A line longer than 65535 characters (a coordinate of 1e70000 digits would make one).
        OrderCase{"VeryLongLines",
                  {"R002.500 X" + std::string(70000, '9') + ".000 Y0.000", "R000.400 X0.000 Y0.000",
                   "R002.500 X" + std::string(70000, '9') + ".000 Y0.000", "R002.500 X1.000 Y0.000"},
                  {"R.400 X0.000 Y0.000", "R2.500 X1.000 Y0.000", "R2.500 X" + std::string(70000, '9') + ".000 Y0.000"}},
        OrderCase{"EmptyMemo", {}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return std::string(row.param.name); });

// Many lines whose first bytes agree, in the ways a large table is sorted: by groups of equal
// radius (few radii, one radius holding most lines, radii only in one half, as many radii as
// there are groups), and as a whole (more radii than the groups hold, in the drawing or only
// once both halves are counted). Either way, from the text
// or from the numbers, the table must equal a plain sorted set of the lines, each relabelled
// by the text replacements.
struct ManyLinesCase {
    const char* name;
    int lines;
    Milli (*radius)(int line, std::mt19937& rng);
};

void PrintTo(const ManyLinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class TableOfManyLines : public ::testing::TestWithParam<ManyLinesCase> {};

TEST_P(TableOfManyLines, MatchesASortedSet)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coordinate(-3000, 3000);
    CircleLines memo;
    std::vector<HoleRecord> scanned;
    std::vector<std::string> lines;
    for (int i = 0; i < GetParam().lines; ++i) {
        const Milli r = GetParam().radius(i, rng);
        const HoleRecord hole{r, Milli(coordinate(rng)) * 125, Milli(coordinate(rng)) * 15};
        std::string line;
        AppendCircleLine(line, hole);
        memo.append(line);
        scanned.push_back(hole);
        lines.push_back(line);
    }
    std::set<std::string> sorted(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const std::string& line : sorted)
        expected.push_back(ReplaceFirst(ReplaceFirst(QString::fromStdString(line), QStringLiteral("R00"), QStringLiteral("R")),
                                        QStringLiteral("R0"), QStringLiteral("R"))
                               .toStdString());
    EXPECT_EQ(Lines(BuildCircleTable(memo)), expected);
    HoleTable holes;
    std::vector<uint32_t> memoHoles;
    EXPECT_EQ(Lines(BuildCircleTable(memo, scanned, holes, &memoHoles)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableOfManyLines,
    ::testing::Values(
        ManyLinesCase{"SixRadii", 20000,
                      [](int, std::mt19937& rng) { return Milli(250 + 500 * std::uniform_int_distribution<int>(0, 5)(rng)); }},
        ManyLinesCase{"OneRadiusHoldsMostLines", 60000,
                      [](int, std::mt19937& rng) {
                          const int pick = std::uniform_int_distribution<int>(0, 19)(rng);
                          return Milli(pick < 18 ? 5000 : 250 + 1000 * pick);
                      }},
        ManyLinesCase{"MoreRadiiThanGroups", 20000,
                      [](int, std::mt19937& rng) { return Milli(100 + std::uniform_int_distribution<int>(0, 2999)(rng)); }},
        ManyLinesCase{"EachHalfItsOwnRadii", 20000,
                      [](int line, std::mt19937& rng) {
                          return Milli(100 + (line < 10000 ? 0 : 500) + std::uniform_int_distribution<int>(0, 499)(rng));
                      }},
        ManyLinesCase{"AsManyRadiiAsGroups", 20000, [](int line, std::mt19937&) { return Milli(100 + line % 1024); }},
        ManyLinesCase{"OneRadiusMoreThanGroups", 20000, [](int line, std::mt19937&) { return Milli(100 + line % 1025); }},
        ManyLinesCase{"EachHalfWithinTheGroupsButNotBoth", 20000,
                      [](int line, std::mt19937& rng) {
                          return Milli(100 + (line < 10000 ? 0 : 700) + std::uniform_int_distribution<int>(0, 699)(rng));
                      }}),
    [](const ::testing::TestParamInfo<ManyLinesCase>& row) { return std::string(row.param.name); });

// A large memo full of repeated lines (so that equal lines fall on both sides of the middle,
// where the table is split to be built in two halves at once): each memo line finds its own
// entry, and each entry keeps the numbers of its line.
TEST(CircleTable, EveryLineFindsItsEntryAndNumbersOnALargeMemo)
{
    std::mt19937 rng(11);
    // Radii of every width the table shortens differently ("R000.250" to "R1234.567").
    const Milli radii[] = {250, 500, 1000, 12500, 100500, 1234567};
    std::uniform_int_distribution<size_t> radius(0, std::size(radii) - 1);
    std::uniform_int_distribution<int> coordinate(-20, 20);
    CircleLines memo;
    std::vector<HoleRecord> scanned;
    std::vector<std::string> lines;
    for (int i = 0; i < 40000; ++i) {
        const HoleRecord hole{radii[radius(rng)], coordinate(rng) * 1000, coordinate(rng) * 500};
        std::string line;
        AppendCircleLine(line, hole);
        memo.append(line);
        scanned.push_back(hole);
        lines.push_back(line);
    }
    HoleTable holes;
    std::vector<uint32_t> memoHoles;
    const CircleLines table = BuildCircleTable(memo, scanned, holes, &memoHoles);
    ASSERT_EQ(table.size(), std::set<std::string>(lines.begin(), lines.end()).size());
    ASSERT_EQ(holes.holes.size(), table.size());
    ASSERT_EQ(memoHoles.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_LT(memoHoles[i], table.size()) << lines[i];
        EXPECT_EQ(holes.holes[memoHoles[i]], scanned[i]) << lines[i];
        const QString entry = ReplaceFirst(ReplaceFirst(QString::fromStdString(lines[i]), QStringLiteral("R00"), QStringLiteral("R")),
                                           QStringLiteral("R0"), QStringLiteral("R"));
        EXPECT_EQ(table.at(memoHoles[i]), entry.toStdString()) << lines[i];
    }
    // The same table as from the lines' text alone.
    const CircleLines fromText = BuildCircleTable(memo);
    ASSERT_EQ(fromText.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
        ASSERT_EQ(table.at(k), fromText.at(k)) << "entry " << k;
}

// Reads entries through ReadTableIntoBlockReader and block by block; both must agree on every
// word's value (bit for bit) and text.
std::unique_ptr<qNcXYZ> ExpectReadsAsItsBlocks(const std::vector<std::string>& entries)
{
    CircleLines table;
    for (const std::string& entry : entries)
        table.append(entry);
    auto reader = std::make_unique<qNcXYZ>();
    qNcXYZ& fromTable = *reader;
    ReadTableIntoBlockReader(fromTable, table);
    qNcXYZ byBlocks;
    for (size_t k = 0; k < table.size(); ++k) {
        QString block = table.text(k);
        const qsizetype r = block.indexOf(u'R');
        if (r >= 0)
            block[r] = u'Z';
        byBlocks.ReadBlock(block);
    }
    EXPECT_EQ(fromTable.BlockCount, static_cast<int>(entries.size()));
    EXPECT_EQ(byBlocks.BlockCount, fromTable.BlockCount);
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (int k = 0; k < fromTable.BlockCount; ++k) {
        const std::pair<const qNcWord*, const qNcWord*> words[] = {{fromTable.XWord.get(), byBlocks.XWord.get()},
                                                                   {fromTable.YWord.get(), byBlocks.YWord.get()},
                                                                   {fromTable.ZWord.get(), byBlocks.ZWord.get()}};
        for (const auto& [read, expected] : words) {
            EXPECT_EQ(bits(read->Item(k)), bits(expected->Item(k))) << entries[static_cast<size_t>(k)];
            EXPECT_EQ(read->Text(k), expected->Text(k)) << entries[static_cast<size_t>(k)];
        }
    }
    return reader;
}

// The table is read in place where its entries are ASCII and through a UTF-16 copy where
// they are not: either way entry k gives what the block "entry k with its first R as Z" gives.
TEST(CircleTable, ReadsIntoTheBlockReaderAsItsBlocksRead)
{
    const std::vector<std::string> entries = {
        "R2.500 X10.000 Y20.000",
        "R.400 X-0.056 Y1335.581",
        "R1 X+3. Y-.5",
        "Z7 R2.5 X1 Y2",             // a Z before the R is the Z word
        "R3.000 Y4.000",             // no X: the previous X again
        "X5",                        // no R: the previous Z again
        "R2 X1.2.3 Y--4",            // a second point ends the number; a lone sign reads 0
        "R2 X$seven Y9",             // "$" takes the rest of the block and reads 0
        "R2 X12345678901234567890.123 Y0.1234567890123456789012345",
        "R2 X1e5 Y" + std::string(80, '7'),
        "R2 X\xe9" "9 Y3",          // a byte beyond ASCII: read through the copy
        "R\xb5 X$\xe9\xe8 Y\xff" "7",
        "",
        "R9 X-0.000 Y0",
    };
    const std::unique_ptr<qNcXYZ> read = ExpectReadsAsItsBlocks(entries);
    const qNcXYZ& fromTable = *read;
    EXPECT_EQ(fromTable.XWord->Text(0), QStringLiteral("X10.000"));
    EXPECT_EQ(fromTable.ZWord->Item(3), 7.0);
    EXPECT_EQ(fromTable.XWord->Text(7), QStringLiteral("X$seven Y9"));
}

// A run's block reader is made from the table's holes where every entry is its hole's line:
// the same values bit for bit, the same texts and the same marks as reading the table gives.
// A table one entry of which is not its hole's line is read from its text.
TEST(CircleTable, TheBlocksOfATableAndItsHolesAreThoseOfItsText)
{
    std::mt19937 rng(12);
    const Milli radii[] = {1, 250, 999, 1000, 12500, 100500, 1234567, 999999999999};
    std::uniform_int_distribution<size_t> radius(0, std::size(radii) - 1);
    std::uniform_int_distribution<Milli> coordinate(-999999999999, 999999999999), small(-2000, 2000);
    CircleLines memo;
    std::vector<HoleRecord> scanned;
    for (int i = 0; i < 20000; ++i) {
        const HoleRecord hole{radii[radius(rng)], i % 2 ? coordinate(rng) : small(rng), i % 3 ? small(rng) : coordinate(rng)};
        std::string line;
        AppendCircleLine(line, hole);
        memo.append(line);
        scanned.push_back(hole);
    }
    HoleTable holes;
    const CircleLines table = BuildCircleTable(memo, scanned, holes);
    const auto expectSameWords = [](const qNcXYZ& read, const qNcXYZ& expected) {
        ASSERT_EQ(read.BlockCount, expected.BlockCount);
        const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
        const std::pair<const qNcWord*, const qNcWord*> words[] = {{read.XWord.get(), expected.XWord.get()},
                                                                   {read.YWord.get(), expected.YWord.get()},
                                                                   {read.ZWord.get(), expected.ZWord.get()}};
        for (const auto& [word, want] : words) {
            ASSERT_EQ(word->TextCount(), want->TextCount());
            EXPECT_EQ(word->TextsAreThreeDecimals(), want->TextsAreThreeDecimals());
            for (int k = 0; k < read.BlockCount; ++k) {
                ASSERT_EQ(bits(word->Item(k)), bits(want->Item(k))) << want->Text(k).toStdString();
                ASSERT_EQ(word->TextBytes(k), want->TextBytes(k));
            }
        }
    };
    const std::unique_ptr<qNcXYZ> fromText = ReadBlocks(table);
    EXPECT_TRUE(fromText->XWord->TextsAreThreeDecimals() && fromText->YWord->TextsAreThreeDecimals());
    expectSameWords(*ReadBlocks(table, holes), *fromText);

    HoleTable changed = holes;
    changed.holes[table.size() / 2].x += 1;
    expectSameWords(*ReadBlocks(table, changed), *fromText);

    // Beyond fifteen digits the text reads as its own decimal number, not as the thousandths
    // over 1000 (which round twice): such a table is read from its text.
    HoleTable huge = holes;
    huge.holes.back().y = 9007199254740993;
    CircleLines hugeTable;
    for (const HoleRecord& hole : huge.holes)
        hugeTable.append(TableLine(hole));
    expectSameWords(*ReadBlocks(hugeTable, huge), *ReadBlocks(hugeTable));
}

// A large table of ASCII entries is read a word at a time, the words at once: a missing word
// still repeats its own previous one, and nothing in the first entry.
TEST(CircleTable, ReadsALargeTableWordByWordAsItsBlocksRead)
{
    // The table's own entries (read by a shorter way) beside entries just off their form.
    const std::vector<std::string> pattern = {"X5 Y-2", "R2.500 X10.000 Y20.000", "R3.000 Y4.000", "Z7 R2.5 X1 Y2",
                                              "R1 X+3.", "R2 X$seven Y9", "Y$ R4 X2", "R2 X1.2.3 Y--4", "",
                                              "R.400 X-0.056 Y1335.581", "R-.400 X-0.000 Y.001",
                                              "R999999999999.999 X-999999999999.999 Y0.000",
                                              "R9999999999999.999 X1.000 Y2.000", "R2.5000 X1.000 Y2.000",
                                              "R2.500 X1.00 Y2.000", "R2.500  X1.000 Y2.000", "R2.500 X1.000 Y2.000Y3",
                                              "R2.500 Y1.000 X2.000", "R2.500 X1.000 Y2.000 X3.000", "R2.500 X- Y2.000"};
    std::vector<std::string> entries;
    for (int k = 0; k < 1000; ++k)
        for (const std::string& entry : pattern)
            entries.push_back(entry + (k % 3 == 0 ? "" : " " + std::to_string(k)));
    const std::unique_ptr<qNcXYZ> read = ExpectReadsAsItsBlocks(entries);
    const qNcXYZ& fromTable = *read;
    EXPECT_EQ(fromTable.BlockCount, static_cast<int>(entries.size()));
    EXPECT_EQ(fromTable.ZWord->TextCount(), fromTable.BlockCount);
    EXPECT_EQ(fromTable.YWord->Text(6), QStringLiteral("Y$ Z4 X2")); // the block's text, R as Z
    EXPECT_EQ(fromTable.ZWord->Item(0), NoValue);
    EXPECT_EQ(fromTable.ZWord->Item(2), 3.0);

    // Entries with bytes above 0x7F (a no-break space, superscript digits, a kanji) among them:
    // the large table still reads as its blocks.
    entries.insert(entries.begin() + 7000, "R2.500 X\xA0" "1.000 Y2.000 \xE7\xA9\xB4");
    entries.insert(entries.begin() + 7001, "R2.500 X1.000\xA0 Y\xA0" "2.000");
    entries.insert(entries.begin() + 7002, "R\xB2 X\xB9 Y\xB3");
    ExpectReadsAsItsBlocks(entries);
}

} // namespace
