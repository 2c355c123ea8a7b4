#include "dxf/Circles.h"
#include "tests/dxf/DxfText.h"
#include "tests/dxf/ReaderHelpers.h"
#include "dxf/Tokenizer.h"
#include "dxf/Walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using readertest::Holes;
using readertest::Shown;
using readertest::kCircle;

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

} // namespace
