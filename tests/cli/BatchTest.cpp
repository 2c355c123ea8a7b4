// borvane-batch end to end: options, exit statuses and the outputs byte for byte.
#include "tests/cli/BatchFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using namespace batchtest;

struct UsageCase {
    const char* name;
    QStringList args;
    int status;
    bool onStdout;
    const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BatchUsage, ExitsWithStatusAndSays)
{
    const UsageCase& c = GetParam();
    const Result r = RunBatch(c.args);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(QString::fromUtf8(c.says)))
        << "stdout: " << r.out.toStdString() << "\nstderr: " << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Options, BatchUsage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, true, "Usage: borvane-batch [OPTIONS] DRAWING..."},
        UsageCase{"Version", {"--version"}, 0, true, "borvane-batch 1.1"},
        UsageCase{"NoDrawing", {"--nc"}, 2, false, "no drawing given"},
        UsageCase{"UnknownOption", {"--fast", "a.dxf"}, 2, false, "unknown option --fast"},
        UsageCase{"ShortHelp", {"-h"}, 0, true, "  -h, --help"},
        UsageCase{"ShortVersion", {"-v", "a.dxf"}, 0, true, "borvane-batch 1.1"},
        UsageCase{"UnknownShortOption", {"-x", "a.dxf"}, 2, false, "unknown option -x"},
        UsageCase{"ShortOptionsTogether", {"-hv"}, 2, false, "unknown option -hv"},
        UsageCase{"DrawingAfterDoubleDash", {"--no-text", "--", "-h"}, 2, false, "Cannot read the DXF file"},
        UsageCase{"MissingValue", {"a.dxf", "--nc-dir"}, 2, false, "the option --nc-dir needs a value"},
        UsageCase{"ValueOnAFlag", {"--yes=no", "a.dxf"}, 2, false, "the option --yes takes no value"},
        UsageCase{"ONumberNotANumber", {"--main-o", "12a", "a.dxf"}, 2, false, "--main-o needs a whole number"},
        UsageCase{"NegativeONumber", {"--sub-o=-5", "a.dxf"}, 2, false, "--sub-o needs a whole number"},
        UsageCase{"ONumberBeyondEightDigits", {"--nc", "--main-o", "123456789", "a.dxf"}, 2, false,
                  "--main-o needs a whole number of at most eight digits"},
        UsageCase{"UnknownOrder", {"--order", "fastest", "a.dxf"}, 2, false,
                  "the option --order takes table, rows or shortest, not \"fastest\""},
        UsageCase{"PictureSizeNotWxH", {"--picture", "m.png", "--picture-size", "800", "a.dxf"}, 2, false,
                  "the option --picture-size takes WIDTHxHEIGHT"},
        UsageCase{"PictureOfTwoDrawings", {"--picture", "m.png", "a.dxf", "b.dxf"}, 2, false,
                  "the option --picture takes one drawing"},
        UsageCase{"PictureOfAnotherFormat", {"--picture", "m.jpg", "a.dxf"}, 2, false,
                  "the option --picture needs a file name ending in .png, .svg or .pdf, not \"m.jpg\""},
        UsageCase{"PictureWithoutExtension", {"--picture=map", "a.dxf"}, 2, false, "ending in .png, .svg or .pdf"},
        UsageCase{"PictureInAMissingFolder", {"--picture", "no/such/folder/m.PNG", "a.dxf"}, 2, false,
                  "the folder of the picture no/such/folder/m.PNG does not exist"},
        UsageCase{"EmptyTextName", {"--text-name", "", "a.dxf"}, 2, false, "the option --text-name needs a name"},
        UsageCase{"BlankExcelName", {"--excel-name= ", "a.dxf"}, 2, false, "the option --excel-name needs a name"},
        UsageCase{"ExcelNameOfAFolder", {"--excel-name", "out/", "a.dxf"}, 2, false,
                  "the option --excel-name needs a file name, not the folder \"out/\""},
        UsageCase{"TextNameAbove", {"--text-name", "..", "a.dxf"}, 2, false,
                  "the option --text-name needs a file name, not the folder \"..\""},
        UsageCase{"NcDirEmpty", {"--nc-dir=", "a.dxf"}, 2, false, "the option --nc-dir needs a name"},
        UsageCase{"NcDirTheDrawingsFolder", {"--nc-dir", ".", "a.dxf"}, 2, false,
                  "the option --nc-dir needs a folder inside the drawing's folder, not \".\""},
        UsageCase{"NcDirAboveTheDrawing", {"--nc-dir", "NcData/../..", "a.dxf"}, 2, false,
                  "the option --nc-dir needs a folder inside the drawing's folder, not \"NcData/../..\""},
        UsageCase{"ReportAndWorkbookOfOneName", {"--text-name", "holes", "--excel-name", "./holes", "a.dxf"}, 2, false,
                  "the text report and the workbook would both be written to \"holes\""},
        UsageCase{"SubONumberRuleBeyondEightDigits", {"--nc", "--main-o", "99999999", "--sub-o", "0", "a.dxf"}, 2,
                  false, "give the first sub program the number 100000000, beyond eight digits"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });
struct StatusCase {
    const char* name;
    std::vector<const char*> drawings; // fixtures, or "missing.dxf"
    int status;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchStatus : public Batch, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(BatchStatus, IsTheWorstOfTheRuns)
{
    QStringList args{QStringLiteral("--no-text"), QStringLiteral("--no-excel")};
    for (const char* name : GetParam().drawings) {
        const QString fixture = QString::fromLatin1(name);
        args.append(fixture == QStringLiteral("missing.dxf") ? work.filePath(fixture) : Drawing(fixture));
    }
    const Result r = RunBatch(args);
    EXPECT_EQ(r.status, GetParam().status) << r.out.toStdString() << r.err.toStdString();
    // Every drawing is run, each under its own heading.
    for (const QString& drawing : args.mid(2))
        EXPECT_TRUE(r.out.contains(drawing + u':')) << drawing.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, BatchStatus,
    ::testing::Values(StatusCase{"Circles", {"report-example-r12.dxf"}, 0},
                      StatusCase{"NoCircles", {"no-circles.dxf"}, 3},
                      StatusCase{"Missing", {"missing.dxf"}, 2},
                      StatusCase{"CutOff", {"cut-off.dxf"}, 2},
                      StatusCase{"CirclesThenNone", {"report-example-r12.dxf", "no-circles.dxf"}, 3},
                      StatusCase{"UnreadableOutweighsTheRest", {"no-circles.dxf", "missing.dxf", "nc-example-r2000.dxf"}, 2}),
    [](const ::testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });

TEST_F(Batch, MessagesNameTheDrawingAndTheLine)
{
    const QString cut = Drawing(QStringLiteral("cut-off.dxf"));
    const QString none = Drawing(QStringLiteral("no-circles.dxf"));
    const Result r = RunBatch({QStringLiteral("--no-text"), QStringLiteral("--no-excel"), cut, none});
    EXPECT_TRUE(r.err.contains(cut) && r.err.contains(QStringLiteral("line 21"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(none + QStringLiteral(":\n") + kNoCircles)) << r.out.toStdString();
}

TEST_F(Batch, ListPrintsTheCircleLinesInFileOrder)
{
    // The drawing's last entity is an arc: a hole only with --arcs.
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"));
    Result r = RunBatch({QStringLiteral("--list"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"), drawing});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral(":\nR005.000 X30.000 Y20.000\nR003.000 X15.000 Y40.000\n") + kNothingToWrite +
                               u'\n'))
        << r.out.toStdString();
    r = RunBatch({QStringLiteral("--list"), QStringLiteral("--arcs"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"),
                  drawing});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral(":\nR005.000 X30.000 Y20.000\nR003.000 X15.000 Y40.000\n"
                                              "R005.000 X10.000 Y20.000\n") +
                               kNothingToWrite + u'\n'))
        << r.out.toStdString();
}

TEST_F(Batch, RelativeFolderStandsForNcFileInsideIt)
{
    Drawing(QStringLiteral("nc-example-r2000.dxf"), QStringLiteral("job/NcFile.NC"));
    const Result r = RunBatch({QStringLiteral("--no-excel"), QStringLiteral("job")}, work.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QDir::cleanPath(work.filePath(QStringLiteral("job/NcFile.NC"))) + u':'))
        << r.out.toStdString();
    EXPECT_EQ(Entries(QStringLiteral("job")), (QStringList{QStringLiteral("NcFile.NC"), QStringLiteral("NcFile.TXT")}));
}

TEST_F(Batch, TextReportExampleByteForByte)
{
    const QString drawing = Drawing(QStringLiteral("report-example-r12.dxf"), QStringLiteral("PLATE.DXF"));
    Result r = RunBatch({QStringLiteral("--no-excel"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(kSucceeded + QDir::toNativeSeparators(work.filePath(QStringLiteral("PLATE.TXT"))) + u'\n'))
        << r.out.toStdString();
    const std::string report = CrLf({"0001:    X0.000    Y0.000  D=0.800", "0002:   X10.000   Y20.000  D=5.000",
                                     "0003:  X-35.250  Y100.000 D=25.400", "0004: X1234.500Y-6789.125D=300.000"});
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("PLATE.TXT"))), report);

    // --text-name puts the same report under another name beside the drawing.
    r = RunBatch({QStringLiteral("--no-excel"), QStringLiteral("--text-name"), QStringLiteral("holes.txt"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("holes.txt"))), report);
}

TEST_F(Batch, NcWorkedExampleByteForByte)
{
    const QString templates = ExampleTemplates();
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"), QStringLiteral("part/plate.dxf"));
    // The worked example counts the drawing's arc as a hole: --arcs.
    const Result r = RunBatch({QStringLiteral("--nc"), QStringLiteral("--arcs"), QStringLiteral("--no-text"),
                               QStringLiteral("--no-excel"), QStringLiteral("--templates"), templates, drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("part/NcData/O1001"))),
              CrLf({"%", "O1001(D=6.000)", "(------------------)", "X15.000Y40.000", "M99", "%"}));
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("part/NcData/O1002"))),
              CrLf({"%", "O1002(D=10.000)", "(------------------)", "X10.000Y20.000", "X30.000Y20.000", "M99", "%"}));
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("part/NcData/MainPro.nc"))),
              CrLf({"%", "O1000(MainProgram)", "N0001(D=6.000)", "T01M06", "G43H01", "M98P1001", "M05", "N0002(D=10.000)",
                    "T02M06", "G43H02", "M98P1002", "M30", "%"}));
    EXPECT_EQ(Entries(QStringLiteral("part")), (QStringList{QStringLiteral("NcData"), QStringLiteral("plate.dxf")}));
}

TEST_F(Batch, NcFolderNameAndONumbersFromTheOptions)
{
    const QString templates = ExampleTemplates();
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"));
    const QStringList args{QStringLiteral("--nc"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"),
                           QStringLiteral("--nc-dir"), QStringLiteral("NC2"), QStringLiteral("--main-o"), QStringLiteral("25"),
                           QStringLiteral("--sub-o=9999"), QStringLiteral("--templates"), templates, drawing};
    // Two diameters from 9999 would need O10000: refused before anything is written, naming
    // the range, unless eight digits are allowed.
    Result r = RunBatch(args);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("9999")), -1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("O10000")), -1) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("NC2"))));

    r = RunBatch(QStringList{QStringLiteral("--long-o-numbers")} + args);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Entries(QStringLiteral("NC2")),
              (QStringList{QStringLiteral("MainPro.nc"), QStringLiteral("O10000"), QStringLiteral("O9999")}));
    const std::string main = ReadBytes(work.filePath(QStringLiteral("NC2/MainPro.nc")));
    EXPECT_EQ(main.substr(0, 21), "%\r\nO0025(MainProgram)");
    EXPECT_NE(main.find("M98P9999\r\n"), std::string::npos);
    EXPECT_NE(main.find("M98P10000\r\n"), std::string::npos);
}

// A writer that ends the run with an error (no report name, a missing folder) fails that
// drawing with status 1 and says why; the next drawing is still run.
TEST_F(Batch, WriterErrorFailsTheDrawingAndTheNextOneRuns)
{
    const QString first = Drawing(QStringLiteral("report-example-r12.dxf"), QStringLiteral("a.dxf"));
    const QString second = Drawing(QStringLiteral("nc-example-r2000.dxf"), QStringLiteral("b.dxf"));
    // (An empty name is a usage error, found before any drawing: BadArgumentsAreFoundBeforeAnythingIsWritten.)
    for (const QString& name : {QStringLiteral("no/such/folder/r.TXT")}) {
        const Result r = RunBatch({QStringLiteral("--no-excel"), QStringLiteral("--text-name"), name, first, second});
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("borvane-batch: "))) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(second + u':')) << r.out.toStdString();
        EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("a.dxf"), QStringLiteral("b.dxf")}));
    }
}

// The default outputs: the text report and the workbook, the latter read back by openpyxl. An
// existing workbook is replaced only with --yes.
TEST_F(Batch, DefaultOutputsAndTheWorkbookQuestion)
{
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"), QStringLiteral("plate.dxf"));
    Result r = RunBatch({QStringLiteral("--excel-name"), QStringLiteral("holes.xlsx"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Entries(QString()),
              (QStringList{QStringLiteral("holes.xlsx"), QStringLiteral("plate.TXT"), QStringLiteral("plate.dxf")}));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, openpyxl\n"
                                                       "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                                                       "for row in ws.iter_rows(min_row=2, values_only=True): print(row)"),
                  work.filePath(QStringLiteral("holes.xlsx"))});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("(3, 15, 40)\n(5, 30, 20)\n")) // the drawing's arc is no hole
        << python.readAllStandardError().toStdString();

    r = RunBatch({QStringLiteral("--no-text"), QStringLiteral("--excel-name=holes.xlsx"), drawing});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cancel"))) << r.err.toStdString();
    r = RunBatch({QStringLiteral("--yes"), QStringLiteral("--no-text"), QStringLiteral("--excel-name=holes.xlsx"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
}

// The question about an existing NC folder is answered Cancel unless --yes is given.
TEST_F(Batch, ExistingNcFolderIsReplacedOnlyWithYes)
{
    const QString templates = ExampleTemplates();
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"));
    QDir().mkpath(work.filePath(QStringLiteral("NcData")));
    WriteText(work.filePath(QStringLiteral("NcData/keep.txt")), "mine\r\n");
    const QStringList args{QStringLiteral("--nc"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"),
                           QStringLiteral("--templates"), templates, drawing};

    Result r = RunBatch(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(kFailed + QStringLiteral("nothing written; not written: ") +
                               QDir::toNativeSeparators(work.filePath(QStringLiteral("NcData")))))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cancel"))) << r.err.toStdString();
    EXPECT_EQ(Entries(QStringLiteral("NcData")), QStringList{QStringLiteral("keep.txt")});

    r = RunBatch(QStringList{QStringLiteral("--yes")} + args);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(kSucceeded)) << r.out.toStdString();
    EXPECT_EQ(Entries(QStringLiteral("NcData")), (QStringList{QStringLiteral("MainPro.nc"), QStringLiteral("O1001"),
                                                              QStringLiteral("O1002"), QStringLiteral("keep.txt")}));
}

} // namespace
