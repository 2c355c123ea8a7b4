// borvane-batch end to end: options, exit statuses and the outputs byte for byte.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QImage>
#include <QRegularExpression>

#include <array>
#include <string>
#include <vector>

namespace {

const QString kBatch = QStringLiteral(BORVANE_BATCH);
const QString kFixtures = QStringLiteral(BORVANE_HAND_FIXTURES);
// The closing line of each drawing, the batch's own.
const QString kSucceeded = QStringLiteral("done, written: ");
const QString kNothingToWrite = QStringLiteral("done: nothing to write (every output is off)");
const QString kFailed = QStringLiteral("not done: ");
const QString kNoCircles = QStringLiteral("no circles in the drawing: nothing written");

struct Result {
    int status = -1;
    QString out, err;
};

Result RunBatch(const QStringList& args, const QString& workingDir = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")); // a comma-decimal locale
    env.remove(QStringLiteral("BORVANE_CODEPAGE"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(kBatch, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << "borvane-batch did not finish";
    Result r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing " + path.toStdString() + ">";
    return file.readAll().toStdString();
}

void WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

std::string CrLf(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines)
        out.append(line).append("\r\n");
    return out;
}

class Batch : public ::testing::Test {
protected:
    QTemporaryDir work;

    // A copy of a committed drawing in the temporary folder (outputs land beside it).
    QString Drawing(const QString& fixture, const QString& name = QString())
    {
        const QString path = work.filePath(name.isEmpty() ? fixture : name);
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kFixtures + u'/' + fixture, path)) << fixture.toStdString();
        return path;
    }
    // The example templates of the NC worked example, with the default workbook.
    QString ExampleTemplates()
    {
        const QString dir = work.filePath(QStringLiteral("templates"));
        QDir().mkpath(dir + QStringLiteral("/Excel"));
        QFile::copy(QStringLiteral(BORVANE_BIN_DIR "/Excel/Circle.xlsx"), dir + QStringLiteral("/Excel/Circle.xlsx"));
        WriteText(dir + QStringLiteral("/TempFile/Header.txt"), "%\r\n#ONumber#(#MainComment#)\r\n");
        WriteText(dir + QStringLiteral("/TempFile/ToolBegin.txt"), "#NNumber#(#BoreDia#)\r\n#TNumber#M06\r\nG43#HNumber#\r\nM98#SubPro#\r\n");
        WriteText(dir + QStringLiteral("/TempFile/ToolEnd.txt"), "M05\r\n");
        WriteText(dir + QStringLiteral("/TempFile/Footer.txt"), "M30\r\n%\r\n");
        return dir;
    }
    QStringList Entries(const QString& dir) const
    {
        return QDir(work.filePath(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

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

// The templates of the outputs a command writes are checked before any drawing is read; a
// missing one is named. Templates of outputs it does not write may be missing.
TEST_F(Batch, TemplatesOfTheOutputsWrittenAreCheckedBeforeAnyDrawing)
{
    const QString drawing = Drawing(QStringLiteral("report-example-r12.dxf"));
    const QString empty = work.filePath(QStringLiteral("none"));
    QDir().mkpath(empty);
    Result r = RunBatch({QStringLiteral("--templates"), empty, drawing});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Excel temporary file does not exist.\n") + empty
                                   + QStringLiteral("/Excel/Circle.xlsx"));

    const QString templates = ExampleTemplates();
    QFile::remove(templates + QStringLiteral("/TempFile/Footer.txt"));
    r = RunBatch({QStringLiteral("--templates=") + templates, QStringLiteral("--nc"), drawing});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Template file does not exist.\n") + templates
                                   + QStringLiteral("/TempFile/Footer.txt"));
    EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("none"), QStringLiteral("report-example-r12.dxf"),
                                               QStringLiteral("templates")}));

    // The text report needs no template; the workbook needs none of the NC ones.
    r = RunBatch({QStringLiteral("--templates"), empty, QStringLiteral("--no-excel"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    r = RunBatch({QStringLiteral("--templates=") + templates, drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Entries(QString()),
              (QStringList{QStringLiteral("none"), QStringLiteral("report-example-r12.TXT"),
                           QStringLiteral("report-example-r12.dxf"), QStringLiteral("report-example-r12.xlsx"),
                           QStringLiteral("templates")}));
}

// A workbook template made by the xlsx test helper (openpyxl for the merged one).
void MakeWorkbook(const char* kind, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BORVANE_XLSX_TOOL), QStringLiteral("make"), QString::fromLatin1(kind), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Merged ranges of "Data" that the circles were written into are split, and said so.
TEST_F(Batch, SplitMergedRangesAreToldOnStandardError)
{
    const QString templates = ExampleTemplates();
    const QString workbook = templates + QStringLiteral("/Excel/Circle.xlsx");
    ASSERT_TRUE(QFile::remove(workbook));
    MakeWorkbook("merged", workbook); // A3:C3 and A10:C10 across the written columns, E1:F1 beside
    // Five circles fill rows 2 to 6: only A3:C3 is crossed.
    const QString drawing = Drawing(QStringLiteral("report-example-r12.dxf"));
    Result r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("borvane-batch: split 1 merged cell range of the sheet \"Data\" in ")
                               + work.filePath(QStringLiteral("report-example-r12.xlsx"))
                               + QStringLiteral(", because circles were written into it")))
        << r.err.toStdString();
    // Nine circles fill rows 2 to 10 and cross both ranges.
    QByteArray nine = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 9; ++i)
        nine += "0\nCIRCLE\n10\n" + QByteArray::number(i * 10) + "\n20\n0\n40\n2\n";
    WriteText(work.filePath(QStringLiteral("nine.dxf")), nine + "0\nENDSEC\n0\nEOF\n");
    r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), work.filePath(QStringLiteral("nine.dxf"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("borvane-batch: split 2 merged cell ranges of the sheet \"Data\" in ")
                               + work.filePath(QStringLiteral("nine.xlsx"))
                               + QStringLiteral(", because circles were written into them")))
        << r.err.toStdString();
    // The default template has none: nothing is said.
    r = RunBatch({QStringLiteral("--no-text"), QStringLiteral("--yes"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("merged"))) << r.err.toStdString();
}

// A bad template ends the run with the English text that names it and what is wrong; the
// window words the same errors in Japanese from their kinds.
TEST_F(Batch, TemplateErrorsAreToldInEnglish)
{
    struct Case {
        const char* kind;
        const char* says;
    };
    const Case cases[] = {{"malformed", "is damaged: its part xl/worksheets/data.xml is not well-formed XML"},
                          {"encrypted", "is a password-protected workbook or an old-format (.xls) workbook"},
                          {"nodata", "has no sheet \"Data\"."}};
    const QString templates = ExampleTemplates();
    const QString workbook = templates + QStringLiteral("/Excel/Circle.xlsx");
    const QString drawing = Drawing(QStringLiteral("report-example-r12.dxf"));
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::remove(workbook));
        MakeWorkbook(c.kind, workbook);
        const Result r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), drawing});
        EXPECT_EQ(r.status, 1) << c.kind << r.err.toStdString(); // a writer failed
        EXPECT_TRUE(r.err.contains(QStringLiteral("borvane-batch: ")) && r.err.contains(workbook)
                    && r.err.contains(QString::fromUtf8(c.says)))
            << c.kind << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("テンプレート"))) << r.err.toStdString();
    }
}

// A macro-enabled template may be Excel/Circle.xlsm: it is used where Circle.xlsx is absent,
// and the workbook is written as .xlsm. Where both are there, Circle.xlsx is used as before.
TEST_F(Batch, AMacroTemplateNamedCircleXlsmIsUsedWithoutACircleXlsx)
{
    const QString templates = ExampleTemplates();
    const QString plain = templates + QStringLiteral("/Excel/Circle.xlsx");
    const QString macro = templates + QStringLiteral("/Excel/Circle.xlsm");
    MakeWorkbook("macro", macro);
    const QString drawing = Drawing(QStringLiteral("report-example-r12.dxf"));

    Result r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("report-example-r12.dxf"), QStringLiteral("report-example-r12.xlsx"),
                                               QStringLiteral("templates")}));

    ASSERT_TRUE(QFile::remove(plain));
    ASSERT_TRUE(QFile::remove(work.filePath(QStringLiteral("report-example-r12.xlsx"))));
    r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("report-example-r12.dxf"), QStringLiteral("report-example-r12.xlsm"),
                                               QStringLiteral("templates")}));
    // The macro project is carried over byte for byte.
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/vbaProject.bin').decode())"),
                 work.filePath(QStringLiteral("report-example-r12.xlsm"))});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.readAllStandardOutput(), QByteArray("not really VBA, but kept byte for byte"));

    // Without either, the message names the plain one, as it always has.
    ASSERT_TRUE(QFile::remove(macro));
    r = RunBatch({QStringLiteral("--templates"), templates, QStringLiteral("--no-text"), drawing});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(plain)) << r.err.toStdString();
}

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

namespace {

// An R12 drawing of plain circles: (x, y, radius) each.
QByteArray CirclesDxf(const std::vector<std::array<double, 3>>& circles)
{
    QByteArray dxf = "  0\nSECTION\n  2\nENTITIES\n";
    for (const auto& [x, y, r] : circles)
        dxf += "  0\nCIRCLE\n  8\nHOLES\n 10\n" + QByteArray::number(x) + "\n 20\n" + QByteArray::number(y) +
               "\n 30\n0.0\n 40\n" + QByteArray::number(r) + "\n";
    return dxf + "  0\nENDSEC\n  0\nEOF\n";
}

std::vector<std::array<double, 3>> ZigZagPlate()
{
    std::vector<std::array<double, 3>> circles;
    for (int i = 0; i < 30; ++i)
        circles.push_back({double((i * 37) % 300), double((i * 53) % 200), 2.5});
    for (int i = 0; i < 5; ++i)
        circles.push_back({double(i * 60), 250.0, 4.0});
    return circles;
}

QStringList SplitCrLf(const std::string& bytes)
{
    QStringList lines = QString::fromStdString(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST_F(Batch, DrillingOrderRenumbersTheReportAndTheNcProgramsAlike)
{
    const QString templates = ExampleTemplates();
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    const QStringList common{QStringLiteral("--nc"), QStringLiteral("--no-excel"), QStringLiteral("--yes"),
                             QStringLiteral("--templates"), templates};

    // table is today's order, byte for byte, and says nothing more.
    Result r = RunBatch(common + QStringList{drawing});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::string report = ReadBytes(work.filePath(QStringLiteral("zig.TXT")));
    const std::string sub1 = ReadBytes(work.filePath(QStringLiteral("NcData/O1001")));
    r = RunBatch(common + QStringList{QStringLiteral("--order"), QStringLiteral("table"), QStringLiteral("--list"), drawing});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("zig.TXT"))), report);
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("NcData/O1001"))), sub1);
    EXPECT_FALSE(r.out.contains(QStringLiteral("travel")));

    for (const char* order : {"rows", "shortest"}) {
        SCOPED_TRACE(order);
        r = RunBatch(common + QStringList{QStringLiteral("--order"), QString::fromLatin1(order), QStringLiteral("--list"), drawing});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = SplitCrLf(ReadBytes(work.filePath(QStringLiteral("zig.TXT"))));
        const QStringList before = SplitCrLf(report);
        ASSERT_EQ(lines.size(), before.size());
        // The same holes, numbered 1.. in the new order; tool 1 first, tool 2 after.
        QStringList a, b;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("%1:").arg(i + 1, 4, 10, QLatin1Char('0'))));
            EXPECT_EQ(lines[i].endsWith(QStringLiteral("D=5.000")), i < 30);
            a << lines[i].mid(5);
            b << before[i].mid(5);
        }
        EXPECT_NE(a, b);
        a.sort();
        b.sort();
        EXPECT_EQ(a, b);
        // The sub program drills the holes in the report's order.
        const QStringList nc = SplitCrLf(ReadBytes(work.filePath(QStringLiteral("NcData/O1001"))));
        ASSERT_EQ(nc.size(), 30 + 5);
        for (int i = 0; i < 30; ++i) {
            const QStringList words = lines[i].mid(5).simplified().split(u' ');
            EXPECT_EQ(nc[3 + i], words[0] + words[1]);
        }
        EXPECT_TRUE(r.out.contains(QStringLiteral("travel T01 D=5.000 30 holes: ")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("travel total (%1): ").arg(QString::fromLatin1(order)))) << r.out.toStdString();
    }
}

// Every argument is checked before any drawing is read: a bad one exits 2 and writes nothing,
// not even the outputs that come before the one it concerns.
TEST_F(Batch, BadArgumentsAreFoundBeforeAnythingIsWritten)
{
    const QString templates = ExampleTemplates();
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("folder.png"))));
    const QStringList everyOutput{QStringLiteral("--templates"), templates, QStringLiteral("--nc"), QStringLiteral("--yes")};
    const struct {
        const char* name;
        QStringList args;
        const char* says;
    } cases[] = {
        {"a .jpg picture", {QStringLiteral("--picture"), work.filePath(QStringLiteral("map.jpg"))}, "--picture needs a file name ending"},
        {"a picture that is a folder", {QStringLiteral("--picture"), work.filePath(QStringLiteral("folder.png"))},
         "the option --picture names the folder"},
        {"an empty workbook name", {QStringLiteral("--excel-name"), QString()}, "--excel-name needs a name"},
        {"an empty NC folder name", {QStringLiteral("--nc-dir"), QString()}, "--nc-dir needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunBatch(everyOutput + c.args + QStringList{drawing});
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(drawing)) << r.out.toStdString(); // not even begun
        EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("folder.png"), QStringLiteral("templates"),
                                                   QStringLiteral("zig.dxf")}));
    }
}

// Counts in the messages agree with their nouns: "1 hole", "2 holes".
TEST_F(Batch, CountsInTheMessagesHaveTheirPlurals)
{
    const QString drawing = work.filePath(QStringLiteral("few.dxf"));
    WriteText(drawing, CirclesDxf({{0, 0, 2}, {50, 0, 3}, {0, 40, 3}}));
    const Result r = RunBatch({QStringLiteral("--no-excel"), QStringLiteral("--no-text"), QStringLiteral("--list"),
                               QStringLiteral("--order"), QStringLiteral("rows"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("travel T01 D=4.000 1 hole: "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("travel T02 D=6.000 2 holes: "))) << r.out.toStdString();
}

TEST_F(Batch, PictureInEachFormatWithoutADisplay)
{
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    for (const char* name : {"map.png", "map.svg", "map.pdf"}) {
        SCOPED_TRACE(name);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // must not matter
        process.setProcessEnvironment(env);
        process.start(kBatch, {QStringLiteral("--no-text"), QStringLiteral("--no-excel"), QStringLiteral("--order"),
                               QStringLiteral("shortest"), QStringLiteral("--picture"), work.filePath(QString::fromLatin1(name)),
                               QStringLiteral("--picture-size"), QStringLiteral("800x600"), drawing});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const std::string bytes = ReadBytes(work.filePath(QString::fromLatin1(name)));
        if (QByteArray(name).endsWith("png")) {
            EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(QImage(work.filePath(QString::fromLatin1(name))).size(), QSize(800, 600));
        } else if (QByteArray(name).endsWith("svg")) {
            EXPECT_EQ(QString::fromStdString(bytes).count(QRegularExpression(QStringLiteral("<(ellipse|circle)\\b"))), 35);
        } else {
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        }
    }
}

// --machine: a profile that cannot be used stops the batch before anything is written; a
// chosen one keeps the default mode's O-numbers within its range, the rest of its bytes as
// the templates say.
TEST_F(Batch, AMachineProfileIsCheckedBeforeAnythingIsWritten)
{
    const QString templates = ExampleTemplates();
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"));
    const QStringList nc{QStringLiteral("--nc"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"),
                         QStringLiteral("--templates"), templates};

    Result r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("haas"), drawing});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("fanuc, brother, mitsubishi")), -1) << r.err.toStdString();

    const QString file = work.filePath(QStringLiteral("vmc.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# our machine\nrepeat = J0\n");
    }
    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), file, drawing});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("vmc.txt, line 2, key \u201crepeat\u201d")), -1) << r.err.toStdString();

    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("fanuc"), QStringLiteral("--sub-o"),
                                  QStringLiteral("9001"), drawing});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("O9001")), -1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("sub O-number")), -1) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("NcData"))));

    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("fanuc"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("NcData/O1002"))));
    EXPECT_NE(RunBatch({QStringLiteral("--help")}).out.indexOf(QStringLiteral("--machine NAME|FILE")), -1);
}
