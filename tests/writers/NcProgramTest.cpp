#include "WritersFixture.h"

#include "platform/TextFile.h"
#include "tests/support/FolderSnapshot.h"
#include "writers/NcProof.h"
#include "tests/support/FileSizeLimit.h"
#include "util/Utility.h"

#include <algorithm>


namespace {


class NcProgramTest : public WritersTest {
protected:
    void SetUp() override
    {
        WritersTest::SetUp();
        ncDir = InDrawingDir("NcData");
    }

    // As the run does: a fresh block reader, then the generator.
    bool Generate(const QStringList& lines)
    {
        session.NcXYZ = std::make_unique<qNcXYZ>();
        return session.GenerateNcPrograms(CircleLines::fromStringList(lines), inputs, ui);
    }

    std::string NcFile(const QString& name) const { return ReadBytes(ncDir + "/" + name); }

    QString ncDir;
};

const QStringList kWorkedExample = {"R3.000 X15.000 Y40.000", "R5.000 X10.000 Y20.000", "R5.000 X30.000 Y20.000"};

TEST_F(NcProgramTest, WritesTheWorkedExampleByteForByte)
{
    ASSERT_TRUE(Generate(kWorkedExample));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002"}));
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(D=6.000)", "(------------------)", "X15.000Y40.000", "M99", "%"}));
    EXPECT_EQ(NcFile("O1002"), CrLfLines({"%", "O1002(D=10.000)", "(------------------)", "X10.000Y20.000",
                                          "X30.000Y20.000", "M99", "%"}));
    EXPECT_EQ(NcFile("MainPro.nc"),
              CrLfLines({"%", "O1000(MainProgram)", "N0001(D=6.000)", "T01M06", "G43H01", "M98P1001", "M05",
                         "N0002(D=10.000)", "T02M06", "G43H02", "M98P1002", "M30", "%"}));
    EXPECT_EQ(session.SubProgramNames[0], "O1001");
    EXPECT_EQ(session.SubProgramNames[1], "O1002");
    EXPECT_EQ(session.SubONumber, 1003);
    EXPECT_EQ(session.MainONumber, 1000);
    EXPECT_EQ(session.NcDataDir, ncDir + "/");
    EXPECT_EQ(session.MainProFilePath, ncDir + "/MainPro.nc");
    EXPECT_TRUE(ui.messages.isEmpty() && ui.questions.isEmpty()); // a new folder asks nothing
}

TEST_F(NcProgramTest, TheWriterAloneTakesItsInputsAndReturnsTheNames)
{
    // No session: the folder, the blocks, the templates and the numbers are all it reads.
    const std::unique_ptr<qNcXYZ> blocks = ReadBlocks(CircleLines::fromStringList(kWorkedExample));
    const NcProgramsResult result = GenerateNcPrograms(ncDir, *blocks, session.NcTemplates(), QStringLiteral("0500"),
                                                       QStringLiteral("0700"), ui);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.mainONumber, 500);
    EXPECT_EQ(result.nextSubONumber, 702);
    EXPECT_EQ(result.subProgramNames, (QStringList{"O0700", "O0701"}));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O0700", "O0701"}));
    EXPECT_EQ(NcFile("O0700"), CrLfLines({"%", "O0700(D=6.000)", "(------------------)", "X15.000Y40.000", "M99", "%"}));
    // An empty table writes nothing and creates no folder.
    QDir(ncDir).removeRecursively();
    EXPECT_FALSE(GenerateNcPrograms(ncDir, qNcXYZ(), session.NcTemplates(), QStringLiteral("1"), QStringLiteral("2"), ui)
                     .written);
    EXPECT_FALSE(QFileInfo::exists(ncDir));
}

TEST_F(NcProgramTest, UsesTheBlocksTheTextReportReadAndKeepsTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    session.NcXYZ = std::make_unique<qNcXYZ>();
    const CircleLines table = CircleLines::fromStringList(kWorkedExample);
    ASSERT_TRUE(session.WriteTextReport(table, inputs));
    ASSERT_TRUE(session.GenerateNcPrograms(table, inputs, ui));
    EXPECT_EQ(session.NcXYZ->BlockCount, 3);
    EXPECT_EQ(NcFile("O1002"), CrLfLines({"%", "O1002(D=10.000)", "(------------------)", "X10.000Y20.000",
                                          "X30.000Y20.000", "M99", "%"}));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(NcProgramTest, OneRadiusGivesOneToolSectionWithoutToolEnd)
{
    ASSERT_TRUE(Generate({"R2.500 X-5.000 Y-2.500", "R2.500 X1.000 Y2.000"}));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001"}));
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(D=5.000)", "(------------------)", "X-5.000Y-2.500",
                                          "X1.000Y2.000", "M99", "%"}));
    EXPECT_EQ(NcFile("MainPro.nc"), CrLfLines({"%", "O1000(MainProgram)", "N0001(D=5.000)", "T01M06", "G43H01",
                                               "M98P1001", "M30", "%"}));
}

// Points whose numbers are halfway between two written values, or of more than 32 bits in
// thousandths, or whose texts are not the written form of their values, are written as every
// other number of three decimals.
TEST_F(NcProgramTest, PointsOffTheShortWayOfFormattingAreWrittenAsTheOthers)
{
    ASSERT_TRUE(Generate({"R2.500 X0.0005 Y-1.0005", "R2.500 X123456789.0005 Y4294967.296", "R2.500 X-0.000 Y7",
                          "R2.500 X010.500 Y+5.000", "R2.500 X7.25 Y-00.001"}));
    const auto point = [](double x, double y) {
        std::string line = "X";
        AppendFixedDecimals(line, x, 3);
        line += "Y";
        AppendFixedDecimals(line, y, 3);
        return line;
    };
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(D=5.000)", "(------------------)", point(0.0005, -1.0005).c_str(),
                                          point(123456789.0005, 4294967.296).c_str(), "X0.000Y7.000",
                                          "X10.500Y5.000", "X7.250Y-0.001", "M99", "%"}));
}

TEST_F(NcProgramTest, ThreeRadiiGiveToolEndBeforeSectionsTwoAndThree)
{
    ASSERT_TRUE(Generate({"R.400 X0.000 Y0.000", "R1.000 X1.000 Y1.000", "R12.700 X2.000 Y2.000"}));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002", "O1003"}));
    EXPECT_EQ(NcFile("MainPro.nc"),
              CrLfLines({"%", "O1000(MainProgram)", "N0001(D=0.800)", "T01M06", "G43H01", "M98P1001", "M05",
                         "N0002(D=2.000)", "T02M06", "G43H02", "M98P1002", "M05", "N0003(D=25.400)", "T03M06",
                         "G43H03", "M98P1003", "M30", "%"}));
}

struct ONumberCase {
    const char* mainText;
    const char* subText;
    const char* mainLine;
    QStringList files;
    const char* calls;
};

class NcONumberTest : public NcProgramTest, public ::testing::WithParamInterface<ONumberCase> {};

TEST_P(NcONumberTest, NumbersComeFromTheEdits)
{
    const ONumberCase& c = GetParam();
    inputs.MainONumberText = QString::fromUtf8(c.mainText);
    inputs.SubONumberText = QString::fromUtf8(c.subText);
    ASSERT_TRUE(Generate(kWorkedExample));
    EXPECT_EQ(FolderEntries(ncDir), c.files);
    const std::string main = NcFile("MainPro.nc");
    EXPECT_NE(main.find(std::string("\r\n") + c.mainLine + "\r\n"), std::string::npos) << main;
    std::string calls;
    for (const QString& line : QString::fromStdString(main).split("\r\n"))
        if (line.startsWith("M98"))
            calls += line.toStdString() + " ";
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, NcONumberTest,
    ::testing::Values(ONumberCase{"1000", "9999", "O1000(MainProgram)", {"MainPro.nc", "O10000", "O9999"},
                                  "M98P9999 M98P10000 "},
                      ONumberCase{"", "", "O0000(MainProgram)", {"MainPro.nc", "O0000", "O0001"}, "M98P0000 M98P0001 "},
                      ONumberCase{"12.9", " 7", "O0012(MainProgram)", {"MainPro.nc", "O0007", "O0008"},
                                  "M98P0007 M98P0008 "}));

TEST_F(NcProgramTest, AnONumberOutOfRangeIsAnErrorNamingItAndWritesNothing)
{
    inputs.SubONumberText = QStringLiteral("1e12");
    try {
        Generate(kWorkedExample);
        FAIL() << "no error";
    } catch (const BorvaneError& error) {
        EXPECT_TRUE(error.message().contains("1e12")) << error.what();
    }
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

// A hole the machine cannot be sent to stops the writer before anything is asked or written;
// the old set stays as it was.
TEST_F(NcProgramTest, AHoleNotWithinReachOrWithoutARadiusIsAnErrorAndChangesNothing)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1001", "old\r\n");
    const QString huge = QStringLiteral("1") + QString(400, u'0') + QStringLiteral(".000"); // reads as infinity
    for (const QString& bad : {QStringLiteral("R.000 X1.000 Y1.000"), QStringLiteral("R-1.000 X1.000 Y1.000"),
                               QStringLiteral("R2.000 X1000000000.001 Y1.000"), QStringLiteral("R2.000 X1.000 Y") + huge}) {
        try {
            Generate({QStringLiteral("R1.000 X0.000 Y0.000"), bad});
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const BorvaneError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::BadValue) << error.what();
            EXPECT_EQ(error.line(), 2) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("hole 2"))) << error.what();
        }
    }
    EXPECT_TRUE(ui.messages.isEmpty() && ui.questions.isEmpty());
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"NcData"});
    EXPECT_EQ(FolderEntries(ncDir), QStringList{"O1001"});
    EXPECT_EQ(NcFile("O1001"), "old\r\n");
}

TEST_F(NcProgramTest, AnExistingFolderAnsweredCancelWritesNothing)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1001", "kept\r\n");
    ui.answers = {2};
    EXPECT_FALSE(Generate(kWorkedExample));
    EXPECT_EQ(ui.questions, QList<Question>{Question::WriteIntoNcFolder});
    EXPECT_EQ(ui.questionPaths, QStringList{ncDir});
    EXPECT_EQ(FolderEntries(ncDir), QStringList{"O1001"});
    EXPECT_EQ(NcFile("O1001"), "kept\r\n");
}

// The old set (every program, also one the new set does not name) goes to the trash as one
// folder; the user's other files stay.
TEST_F(NcProgramTest, AnExistingFolderAnsweredOkReplacesTheSetAndKeepsTheOthers)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1001", "old\r\n");
    WriteBytes(ncDir + "/O1003", "older set\r\n");
    WriteBytes(ncDir + "/notes.txt", "mine\r\n");
    ui.answers = {1};
    ASSERT_TRUE(Generate(kWorkedExample));
    EXPECT_EQ(ui.questions, QList<Question>{Question::WriteIntoNcFolder});
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002", "notes.txt"}));
    EXPECT_EQ(FolderEntries(drawingDir), (QStringList{"NcData"})); // nothing staged is left
    const QString trashed = root.filePath(QStringLiteral("data/Trash/files/NcData"));
    EXPECT_EQ(FolderEntries(trashed), (QStringList{"O1001", "O1003", "notes.txt"}));
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(D=6.000)", "(------------------)", "X15.000Y40.000", "M99", "%"}));
    EXPECT_EQ(NcFile("notes.txt"), "mine\r\n");
}

// The sub programs are written two at a time: when one fails part way (the file size limit,
// which holds for root too) while others are being written, the error goes on and the NC
// folder stays exactly as it was, with nothing staged left beside it.
TEST_F(NcProgramTest, ASubProgramThatFailsLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1001", "old\r\n");
    QStringList lines;
    for (int tool = 1; tool <= 12; ++tool)
        for (int k = 0; k < (tool == 6 ? 2000 : 3); ++k)
            lines.append(QStringLiteral("R%1.000 X%2.000 Y0.000").arg(tool).arg(k));
    ui.answers = {1};

    bool threw = false;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        try {
            Generate(lines);
        } catch (const BorvaneError& error) {
            threw = true;
            EXPECT_EQ(error.kind(), ErrorKind::CannotWrite) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("O1006"))) << error.what();
        }
    }

    EXPECT_TRUE(threw);
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"NcData"});
    EXPECT_EQ(FolderEntries(ncDir), QStringList{"O1001"});
    EXPECT_EQ(NcFile("O1001"), "old\r\n");
}

// Where there is no trash, the old set is removed once the new one is in place; nothing of it
// stays beside the NC folder.
TEST_F(NcProgramTest, WithoutATrashTheOldSetIsRemovedAfterTheSwitch)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1003", "older set\r\n");
    WriteBytes(ncDir + "/notes.txt", "mine\r\n");
    WriteBytes(root.filePath(QStringLiteral("blocker")), "a file where the trash would go");
    EnvironmentVariable noTrash("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("blocker/share"))));
    ui.answers = {1};
    ASSERT_TRUE(Generate(kWorkedExample));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002", "notes.txt"}));
    EXPECT_EQ(FolderEntries(drawingDir), (QStringList{"NcData"}));
    EXPECT_EQ(NcFile("notes.txt"), "mine\r\n");
}

TEST_F(NcProgramTest, TheFolderNameComesFromTheEdit)
{
    inputs.NcDirName = QStringLiteral("NC2");
    ASSERT_TRUE(Generate(kWorkedExample));
    EXPECT_EQ(session.MainProFilePath, InDrawingDir("NC2/MainPro.nc"));
    EXPECT_EQ(FolderEntries(InDrawingDir("NC2")), (QStringList{"MainPro.nc", "O1001", "O1002"}));
    EXPECT_FALSE(QFileInfo::exists(ncDir));
}

TEST_F(NcProgramTest, AFolderThatCannotBeMadeIsAFailure)
{
    inputs.NcDirName = QStringLiteral("missing/NcData"); // one level only: the parent is missing
    EXPECT_FALSE(Generate(kWorkedExample));
    WriteBytes(InDrawingDir("file"), "x");
    inputs.NcDirName = QStringLiteral("file"); // a file of that name
    EXPECT_FALSE(Generate(kWorkedExample));
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"file"});
    EXPECT_TRUE(ui.messages.isEmpty() && ui.questions.isEmpty());
}

TEST_F(NcProgramTest, MoreThan128RadiiAreRefusedBeforeAnythingIsWritten)
{
    QStringList lines;
    for (int i = 1; i <= 129; ++i)
        lines.append(QStringLiteral("R%1.000 X1.000 Y1.000").arg(i));
    EXPECT_FALSE(Generate(lines));
    EXPECT_EQ(ui.tooManyTools, QList<size_t>{129});
    EXPECT_FALSE(QFileInfo::exists(ncDir));

    // Exactly 128 is allowed.
    lines.removeLast();
    ui.tooManyTools.clear();
    ASSERT_TRUE(Generate(lines));
    EXPECT_EQ(FolderEntries(ncDir).size(), 129);
    EXPECT_EQ(session.SubProgramNames[127], "O1128");
    EXPECT_NE(NcFile("MainPro.nc").find("\r\nN0128(D=256.000)\r\nT128M06\r\nG43H128\r\nM98P1128\r\n"), std::string::npos);
}

TEST_F(NcProgramTest, AnUnreadableTemplateIsAnErrorNamingItAndWritesNoFile)
{
    for (QString* path : {&session.HeaderFilePath, &session.ToolEndFilePath, &session.FooterFilePath}) {
        const QString saved = *path;
        *path = session.TempFileDir + "Gone.txt";
        try {
            Generate(kWorkedExample);
            ADD_FAILURE() << "no error for " << path->toStdString();
        } catch (const BorvaneError& error) {
            EXPECT_TRUE(error.message().contains(*path)) << error.what();
        }
        *path = saved;
        EXPECT_EQ(FolderEntries(ncDir), QStringList());
    }
}

TEST_F(NcProgramTest, TwoRunsWriteOnlyTheirOwnHoles)
{
    ASSERT_TRUE(Generate(kWorkedExample));
    ui.answers = {1};
    ASSERT_TRUE(Generate({"R5.000 X-1.000 Y-2.000"}));
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(D=10.000)", "(------------------)", "X-1.000Y-2.000", "M99", "%"}));
    EXPECT_EQ(NcFile("MainPro.nc"), CrLfLines({"%", "O1000(MainProgram)", "N0001(D=10.000)", "T01M06", "G43H01",
                                               "M98P1001", "M30", "%"}));
    EXPECT_EQ(session.SubONumber, 1002);
}

// The block reader marks the words of the scanner's tables, whose texts are the coordinates as
// the programs write them, and the programs copy those texts. A table with one text of another
// form ("X07.500") has that word formatted again. Either way the programs are, byte for byte,
// those written from the values of a reader filled block by block, which copies nothing.
TEST_F(NcProgramTest, CopiedCoordinatesAreTheWrittenValues)
{
    QStringList lines;
    for (int i = 0; i < 6000; ++i)
        lines.append(QString::fromStdString(
            TableLine({500 + 1500 * (i / 2000), (i * 7919LL) % 2000003 - 1000000, (i % 5 == 0) ? -(i % 1000) : i * 13LL})));
    const auto programs = [&](const qNcXYZ& blocks, const QString& folder) {
        EXPECT_TRUE(GenerateNcPrograms(folder, blocks, session.NcTemplates(), QStringLiteral("1000"),
                                       QStringLiteral("1001"), ui)
                        .written);
        std::string all;
        for (const QString& name : FolderEntries(folder))
            all += name.toStdString() + ":\n" + ReadBytes(folder + "/" + name);
        return all;
    };
    // Equal, or where they part (a whole program set is too long to print).
    const auto same = [](const std::string& a, const std::string& b) -> ::testing::AssertionResult {
        const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        if (a == b)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "they part at byte " << at << ": \"" << a.substr(at, 40) << "\" against \""
                                             << b.substr(at, 40) << "\"";
    };
    const auto byBlocks = [](const QStringList& entries) {
        auto blocks = std::make_unique<qNcXYZ>();
        for (QString block : entries) {
            block[block.indexOf(u'R')] = u'Z';
            blocks->ReadBlock(block);
        }
        return blocks;
    };

    const std::unique_ptr<qNcXYZ> read = ReadBlocks(CircleLines::fromStringList(lines));
    EXPECT_TRUE(read->XWord->TextsAreThreeDecimals() && read->YWord->TextsAreThreeDecimals());
    const std::unique_ptr<qNcXYZ> formatted = byBlocks(lines);
    EXPECT_FALSE(formatted->XWord->TextsAreThreeDecimals() || formatted->YWord->TextsAreThreeDecimals());
    const std::string written = programs(*formatted, InDrawingDir("formatted"));
    EXPECT_NE(written.find("X-1000.000Y0.000\r\n"), std::string::npos);
    EXPECT_TRUE(same(programs(*read, InDrawingDir("copied")), written));

    lines.append(QStringLiteral("R.500 X07.500 Y-0.250"));
    const std::unique_ptr<qNcXYZ> odd = ReadBlocks(CircleLines::fromStringList(lines));
    EXPECT_FALSE(odd->XWord->TextsAreThreeDecimals());
    EXPECT_TRUE(odd->YWord->TextsAreThreeDecimals());
    const std::string oddWritten = programs(*odd, InDrawingDir("odd"));
    EXPECT_TRUE(same(oddWritten, programs(*byBlocks(lines), InDrawingDir("odd-formatted"))));
    EXPECT_NE(oddWritten.find("X7.500Y-0.250\r\nM99"), std::string::npos);
}

TEST_F(NcProgramTest, AnEmptyTableWritesNothing)
{
    EXPECT_FALSE(Generate({}));
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

// The default set broken on purpose after it was written, then proven again: its sub programs
// must reach their diameter's places once each, and the control must not stop.
struct TableBreak {
    const char* name;
    const char* file;
    std::string from, to;
    const char* rule;
    const char* namedFile;
    const char* block; // empty: no block to name
};

void PrintTo(const TableBreak& c, std::ostream* os)
{
    *os << c.name;
}

class NcProofTest : public NcProgramTest, public ::testing::WithParamInterface<TableBreak> {};

TEST_P(NcProofTest, EachBreakIsCaughtAndNamed)
{
    const TableBreak& c = GetParam();
    const std::unique_ptr<qNcXYZ> blocks = ReadBlocks(CircleLines::fromStringList(kWorkedExample));
    const NcProgramsResult result = GenerateNcPrograms(ncDir, *blocks, session.NcTemplates(), QStringLiteral("1000"),
                                                       QStringLiteral("1001"), ui);
    ASSERT_TRUE(result.written); // the templates' moves without a cycle are theirs: no stop
    std::string bytes = NcFile(QString::fromLatin1(c.file));
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from << " in\n" << bytes;
    bytes.replace(at, c.from.size(), c.to);
    WriteBytes(ncDir + "/" + c.file, bytes);
    try {
        ProveTableNcSet(ncDir, QStringLiteral("/shop/NcData"), *blocks, result.subProgramNames);
        FAIL() << "not caught";
    } catch (const NcProofError& error) {
        EXPECT_EQ(error.rule().toStdString(), c.rule) << error.what();
        EXPECT_EQ(error.path(), QStringLiteral("/shop/NcData/") + c.namedFile) << error.what();
        EXPECT_EQ(error.block().toStdString(), c.block) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, NcProofTest,
    ::testing::Values(TableBreak{"DropAHole", "O1002", "X30.000Y20.000\r\n", "", "hole-missing", "O1002", ""},
                      TableBreak{"APlaceOfTheOtherDiameter", "O1001", "X15.000Y40.000", "X10.000Y20.000", "hole-extra", "O1001",
                                 "X10.000Y20.000"},
                      TableBreak{"ASubProgramCalledTwice", "MainPro.nc", "M98P1001", "M98P1001L2", "hole-twice", "O1001",
                                 "X15.000Y40.000"},
                      TableBreak{"ACallOfNoProgram", "MainPro.nc", "M98P1002", "M98P1009", "missing-program", "MainPro.nc",
                                 "M98P1009"}),
    [](const ::testing::TestParamInfo<TableBreak>& run) { return std::string(run.param.name); });

// Templates that never call the sub programs write nothing, and the old set stays.
TEST_F(NcProgramTest, ASetFailingItsProofLeavesTheOldSetAlone)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/MainPro.nc", "old main");
    WriteBytes(ncDir + "/O1001", "old sub");
    const FolderSnapshot before = SnapshotOf(drawingDir);
    WriteTemplate("ToolBegin.txt", "#NNumber#(#BoreDia#)\r\n#TNumber#M06\r\nG43#HNumber#\r\n");
    try {
        Generate(kWorkedExample);
        FAIL() << "written";
    } catch (const NcProofError& error) {
        EXPECT_EQ(error.rule(), QStringLiteral("hole-missing")) << error.what();
        EXPECT_EQ(error.path(), ncDir + "/O1001") << error.what();
    }
    EXPECT_EQ(SnapshotOf(drawingDir), before);
}

} // namespace
