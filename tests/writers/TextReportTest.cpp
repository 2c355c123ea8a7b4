#include "WritersFixture.h"

#include "platform/TextFile.h"
#include "tests/support/FileSizeLimit.h"
#include "util/Utility.h"
#include "writers/TextReport.h"


namespace {

CircleLines Table(const QStringList& lines)
{
    return CircleLines::fromStringList(lines);
}

using TextReportTest = WritersTest;

TEST_F(TextReportTest, WritesTheExampleByteForByte)
{
    const CircleLines table = Table({"R.400 X0.000 Y0.000", "R2.500 X10.000 Y20.000", "R12.700 X-35.250 Y100.000",
                                     "R150.000 X1234.500 Y-6789.125"});
    ASSERT_TRUE(session.WriteTextReport(table, inputs));
    EXPECT_EQ(session.TextFilePath, InDrawingDir("plate.TXT"));
    EXPECT_EQ(ReadBytes(session.TextFilePath), CrLfLines({
                                                   "0001:    X0.000    Y0.000  D=0.800",
                                                   "0002:   X10.000   Y20.000  D=5.000",
                                                   "0003:  X-35.250  Y100.000 D=25.400",
                                                   "0004: X1234.500Y-6789.125D=300.000",
                                               }));
    // The same reader serves the NC generator later in the run.
    ASSERT_TRUE(session.NcXYZ);
    EXPECT_EQ(session.NcXYZ->BlockCount, 4);
    EXPECT_DOUBLE_EQ(session.NcXYZ->ZWord->Item(2), 12.7);
}

TEST_F(TextReportTest, NumbersGrowPastFourDigitsAndLongFieldsPushRight)
{
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines.append(QStringLiteral("R1.000 X%1.000 Y0.000").arg(i));
    lines.append(QStringLiteral("R99999.500 X-123456.789 Y0.000"));
    ASSERT_TRUE(session.WriteTextReport(Table(lines), inputs));
    const std::string bytes = ReadBytes(session.TextFilePath);
    EXPECT_NE(bytes.find("\r\n9999: X9998.000    Y0.000  D=2.000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n10000: X9999.000    Y0.000  D=2.000\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\r\n10001:X-123456.789    Y0.000D=199999.000\r\n"));
}

// Numbers off the short way of formatting (halfway cases, very large values, more than 32 bits
// of thousandths, a negative zero) beside plain ones, and texts that are not the written form
// of their value (leading zeros, a plus sign, two decimals, sixteen digits), line by line: each
// field is the reader's value with three decimals, right-aligned, whichever way the line was
// written.
TEST_F(TextReportTest, EveryNumberIsWrittenWithThreeDecimalsRightAligned)
{
    const CircleLines table = Table({"R2.500 X10.000 Y20.000", "R1 X0.0005 Y-0.0005", "R100000000000000000000 X1.5 Y-2",
                                     "R0.25 X12345678901.5 Y-4294967.296", "R-0.000 X-0.000 Y0.0004999",
                                     "R3 X-1000000000000000 Y100000000000000", "R1.000 X010.000 Y+5.000",
                                     "R1.000 X7.50 Y1234567890123.456", "R1.000 X00.000 Y-00.001",
                                     "R1.000 X-0.000 Y123456789012.345"});
    ASSERT_TRUE(session.WriteTextReport(table, inputs));
    const qNcXYZ& read = *session.NcXYZ;
    std::string expected;
    const auto field = [&expected](std::string_view label, double value, size_t width) {
        std::string text(label);
        AppendFixedDecimals(text, value, 3);
        expected += std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
    };
    for (int k = 0; k < read.BlockCount; ++k) {
        AppendZeroPadded(expected, k + 1, 4);
        expected += ':';
        field("X", read.XWord->Item(k), 10);
        field("Y", read.YWord->Item(k), 10);
        field("D=", 2 * read.ZWord->Item(k), 9);
        expected += "\r\n";
    }
    EXPECT_EQ(ReadBytes(session.TextFilePath), expected);
    EXPECT_NE(expected.find("D=200000000000000000000.000"), std::string::npos) << expected;
}

// A run writes its report from the table's holes in numbers while the block reader reads the
// table for the NC programs: the bytes are those the reader's values give, for every kind of
// number a scan makes (negative thousandths, zero, radii below 1 that the table writes ".400",
// places at the limit of 1e9), past four-digit numbers and over several pieces of lines.
TEST_F(TextReportTest, TheReportFromTheHolesIsTheReportOfTheBlockReader)
{
    std::vector<HoleRecord> scanned = {{400, 0, 0},    {1, -1, 1},        {2500, -999999999999, 999999999999},
                                       {999, 1000000, -1}, {123456789, 10, -10}, {1000, -500, 500}};
    for (int i = 0; i < 20000; ++i)
        scanned.push_back({1000 + 250 * (i % 7), (i * 7919LL) % 2000003 - 1000000, 7 - (i * 104729LL) % 3000017});
    CircleLines memo;
    std::string line;
    for (const HoleRecord& hole : scanned) {
        line.clear();
        AppendCircleLine(line, hole);
        memo.append(line);
    }
    HoleTable holes;
    const CircleLines table = BuildCircleTable(memo, scanned, holes);
    ASSERT_GT(holes.size(), 10000u);

    WriteTextReport(InDrawingDir("holes.TXT"), holes);
    WriteTextReport(InDrawingDir("blocks.TXT"), *ReadBlocks(table));
    const std::string fromHoles = ReadBytes(InDrawingDir("holes.TXT"));
    EXPECT_EQ(fromHoles, ReadBytes(InDrawingDir("blocks.TXT")));
    for (const char* text : {"    X0.000    Y0.000  D=0.800\r\n", "X-0.001    Y0.001  D=0.002\r\n",
                             "X-999999999.999Y999999999.999  D=5.000\r\n", "\r\n10000:"})
        EXPECT_NE(fromHoles.find(text), std::string::npos) << text;
}

TEST_F(TextReportTest, AnEmptyNameIsRefusedAndWritesNothing)
{
    const QString before = session.TextFilePath;
    for (const QString& name : {QString(), QStringLiteral("   ")}) {
        inputs.TextFileName = name;
        try {
            session.WriteTextReport(Table({"R1.000 X1.000 Y1.000"}), inputs);
            FAIL() << "no error for the name \"" << name.toStdString() << "\"";
        } catch (const BorvaneError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("no file name"))) << error.what();
            EXPECT_TRUE(error.message().contains(session.DxfFilePath)) << error.what();
        }
        EXPECT_EQ(session.TextFilePath, before);
    }
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

TEST_F(TextReportTest, ANameWithAFolderPartStaysBesideTheDrawingOnEveryRun)
{
    ASSERT_TRUE(QDir().mkpath(InDrawingDir("reports")));
    inputs.TextFileName = QStringLiteral("reports/plate.TXT");
    const CircleLines table = Table({"R1.000 X1.000 Y1.000"});
    for (int run = 0; run < 2; ++run) {
        session.NcXYZ = std::make_unique<qNcXYZ>(); // as each run starts
        ASSERT_TRUE(session.WriteTextReport(table, inputs));
        EXPECT_EQ(session.TextFilePath, InDrawingDir("reports/plate.TXT"));
    }
    EXPECT_EQ(FolderEntries(InDrawingDir("reports")), QStringList{"plate.TXT"});
}

TEST_F(TextReportTest, AMissingFolderIsAnErrorNamingThePath)
{
    inputs.TextFileName = QStringLiteral("nowhere/plate.TXT");
    try {
        session.WriteTextReport(Table({"R1.000 X1.000 Y1.000"}), inputs);
        FAIL() << "no error";
    } catch (const BorvaneError& error) {
        EXPECT_TRUE(error.message().contains(InDrawingDir("nowhere/plate.TXT"))) << error.what();
    }
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

// A write that fails part way (here: the file size limit, which holds for root too) keeps
// the previous report whole and leaves no partial file beside it.
TEST_F(TextReportTest, AFailedWriteKeepsTheOldReportAndLeavesNoPartialFile)
{
    const QString path = InDrawingDir("plate.TXT");
    WriteBytes(path, "old report\r\n");
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines.append(QStringLiteral("R1.000 X%1.000 Y0.000").arg(i));
    const CircleLines table = Table(lines);

    bool threw = false;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        try {
            session.WriteTextReport(table, inputs);
        } catch (const BorvaneError& error) {
            threw = true;
            EXPECT_TRUE(error.message().contains(path)) << error.what();
        }
    }

    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), "old report\r\n");
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"plate.TXT"});
}

// A reader left filled (by an earlier call outside a run) must not lend its values to this
// table.
TEST_F(TextReportTest, ReadsOnlyTheCurrentTable)
{
    ASSERT_TRUE(session.WriteTextReport(Table({"R1.000 X1.000 Y1.000", "R2.000 X2.000 Y2.000"}), inputs));
    ASSERT_TRUE(session.WriteTextReport(Table({"R3.000 X7.000 Y8.000"}), inputs));
    EXPECT_EQ(ReadBytes(session.TextFilePath), CrLfLines({"0001:    X7.000    Y8.000  D=6.000"}));
}

} // namespace
