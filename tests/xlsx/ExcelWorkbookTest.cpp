// The workbook writer of the run, end to end: the template copied beside the drawing, the
// "Data" sheet filled, and the result read back by openpyxl and LibreOffice.
#include "XlsxTestSupport.h"

#include "extract/BorvaneSession.h"
#include "platform/TextFile.h"
#include "platform/xlsx/WorkbookError.h"
#include "ScriptedInteraction.h"
#include "TableLines.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "writers/ExcelWorkbook.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {


// The example of two circle lines and a radius below 1 as the run writes it (R.500).
HoleTable ExampleTable()
{
    return TableFromLines(Table({"R5.000 X10.000 Y20.000", "R12.500 X-3.250 Y0.000", "R.500 X1.000 Y2.000"}));
}

class ExcelWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session.DxfDir = dir.path() + QLatin1Char('/');
        session.ExcelFilePath = session.DxfDir + QStringLiteral("plate.xlsx");
        session.ExcelTempFilePath = QStringLiteral(BORVANE_DEFAULT_WORKBOOK);
        inputs.ExcelFileName = QStringLiteral("plate.xlsx");
    }
    QString Output() const { return session.DxfDir + QStringLiteral("plate.xlsx"); }
    QString UseFixture(const char* kind)
    {
        const QString path = dir.path() + QStringLiteral("/template-") + QString::fromLatin1(kind) + QStringLiteral(".xlsx");
        MakeFixture(kind, path);
        session.ExcelTempFilePath = path;
        return path;
    }

    QTemporaryDir dir;
    BorvaneSession session;
    ScriptedInteraction ui;
    RunInputs inputs;
};

void ExpectNumber(const QJsonObject& cells, const char* cell, double value)
{
    const QJsonObject c = cells.value(QLatin1String(cell)).toObject();
    EXPECT_TRUE(c.value(QLatin1String("type")) == QLatin1String("int") || c.value(QLatin1String("type")) == QLatin1String("float"))
        << cell << " holds " << c.value(QLatin1String("type")).toString().toStdString();
    EXPECT_DOUBLE_EQ(c.value(QLatin1String("value")).toDouble(), value) << cell;
}

TEST_F(ExcelWorkbookTest, FillsTheDefaultTemplateWithNumbersAndLeavesTheRestAsItWas)
{
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_TRUE(ui.messages.isEmpty() && ui.questions.isEmpty()); // no workbook stood there: no question
    EXPECT_TRUE(ui.fileErrors.isEmpty());
    EXPECT_EQ(session.ExcelFilePath, Output());

    const QJsonObject before = ReadWorkbook(session.ExcelTempFilePath);
    const QJsonObject after = ReadWorkbook(Output());
    const QJsonObject cells = after[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    ExpectNumber(cells, "A2", 5);
    ExpectNumber(cells, "B2", 10);
    ExpectNumber(cells, "C2", 20);
    ExpectNumber(cells, "A3", 12.5);
    ExpectNumber(cells, "B3", -3.25);
    ExpectNumber(cells, "C3", 0);
    ExpectNumber(cells, "A4", 0.5);
    // The new cells take the format of their column; the headings stay; nothing else appears.
    EXPECT_EQ(cells[QLatin1String("B3")][QLatin1String("format")].toString(), QStringLiteral("0.000"));
    const QJsonObject headings = before[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    for (const char* cell : {"A1", "B1", "C1"})
        EXPECT_EQ(cells.value(QLatin1String(cell)), headings.value(QLatin1String(cell))) << cell;
    EXPECT_EQ(cells.keys(), QStringList({"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "C1", "C2", "C3", "C4"}));
    EXPECT_EQ(after[QLatin1String("dimensions")][QLatin1String("xl/worksheets/sheet1.xml")].toString(), QStringLiteral("A1:C4"));
    EXPECT_EQ(after[QLatin1String("calcPr")][QLatin1String("fullCalcOnLoad")].toString(), QStringLiteral("1"));

    // Every part but the sheet and the workbook part byte for byte as the template has it, in
    // the same order.
    EXPECT_EQ(after[QLatin1String("order")], before[QLatin1String("order")]);
    const QJsonObject partsBefore = before[QLatin1String("parts")].toObject();
    const QJsonObject partsAfter = after[QLatin1String("parts")].toObject();
    for (const QString& part : partsBefore.keys()) {
        const bool changes = part == QLatin1String("xl/worksheets/sheet1.xml") || part == QLatin1String("xl/workbook.xml");
        EXPECT_EQ(partsAfter.value(part) == partsBefore.value(part), !changes) << part.toStdString();
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("plate.xlsx")});
}

// A template with a second sheet of formulas over Data (with stale cached results), bold
// headings, a cell with the format 0.000 in bold holding a formula, cells beside and below the
// table, and a calculation chain.
TEST_F(ExcelWorkbookTest, RichTemplateOpensInLibreOfficeWithRecalculatedFormulas)
{
    const QString templatePath = UseFixture("rich");
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));

    const QJsonObject before = ReadWorkbook(templatePath);
    const QJsonObject after = ReadWorkbook(Output());
    const QJsonObject data = after[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    ExpectNumber(data, "B2", 10);
    EXPECT_TRUE(data[QLatin1String("B2")][QLatin1String("bold")].toBool()); // the overwritten cell keeps its style
    EXPECT_EQ(data[QLatin1String("B2")][QLatin1String("format")].toString(), QStringLiteral("0.000"));
    EXPECT_EQ(data[QLatin1String("D2")][QLatin1String("value")].toString(), QStringLiteral("keep"));
    EXPECT_EQ(data[QLatin1String("A6")][QLatin1String("value")].toString(), QStringLiteral("note"));
    EXPECT_TRUE(data[QLatin1String("A1")][QLatin1String("bold")].toBool());
    EXPECT_TRUE(data[QLatin1String("C3")][QLatin1String("bold")].toBool()); // its row's format
    EXPECT_FALSE(data[QLatin1String("C4")][QLatin1String("bold")].toBool()); // its column's
    EXPECT_EQ(data[QLatin1String("C4")][QLatin1String("format")].toString(), QStringLiteral("0.000"));
    EXPECT_EQ(after[QLatin1String("sheets")][QLatin1String("Summary")], before[QLatin1String("sheets")][QLatin1String("Summary")]);
    EXPECT_EQ(after[QLatin1String("dimensions")][QLatin1String("xl/worksheets/data.xml")].toString(), QStringLiteral("A1:D6"));

    // The calculation chain is gone for good: part, content type and relationship.
    const QJsonObject parts = after[QLatin1String("parts")].toObject();
    EXPECT_FALSE(parts.contains(QLatin1String("xl/calcChain.xml")));
    EXPECT_FALSE(after[QLatin1String("overrides")].toArray().contains(QStringLiteral("/xl/calcChain.xml")));
    EXPECT_FALSE(after[QLatin1String("workbookRels")].toArray().contains(QStringLiteral("calcChain.xml")));
    EXPECT_EQ(after[QLatin1String("calcPr")][QLatin1String("fullCalcOnLoad")].toString(), QStringLiteral("1"));
    // The summary's formulas lose their stale cached results, so no reader can show them.
    EXPECT_NE(parts.value(QLatin1String("xl/worksheets/summary.xml")), before[QLatin1String("parts")][QLatin1String("xl/worksheets/summary.xml")]);
    EXPECT_EQ(after[QLatin1String("cachedFormulaValues")].toInt(), 0);
    EXPECT_EQ(before[QLatin1String("cachedFormulaValues")].toInt(), 3);
    for (const char* part : {"xl/styles.xml", "xl/sharedStrings.xml", "_rels/.rels"})
        EXPECT_EQ(parts.value(QLatin1String(part)), before[QLatin1String("parts")][QLatin1String(part)]) << part;

    // LibreOffice, told to recalculate on load as Excel does for this workbook, converts each
    // sheet to CSV. Its private profile keeps the run away from any user's settings.
    const QString profile = dir.path() + QStringLiteral("/lo-profile");
    ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/user")));
    {
        QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
        ASSERT_TRUE(xcu.open(QIODevice::WriteOnly));
        xcu.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    }
    const QString csvDir = dir.path() + QStringLiteral("/csv");
    QProcess soffice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    soffice.setProcessEnvironment(env);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + profile,
                   QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                   QStringLiteral("--outdir"), csvDir, Output()});
    ASSERT_TRUE(soffice.waitForFinished(300000)) << "LibreOffice did not finish";
    const QByteArray log = soffice.readAllStandardOutput() + soffice.readAllStandardError();
    ASSERT_EQ(soffice.exitCode(), 0) << log.toStdString();
    EXPECT_EQ(FileBytes(csvDir + QStringLiteral("/plate-Data.csv")),
              QByteArray("R,X,Y,\n5,10,20,keep\n12.5,-3.25,0,\n0.5,1,2,\n,,,\nnote,,,\n"))
        << log.toStdString();
    // COUNT counts numbers only: three means the values went in as numbers.
    EXPECT_EQ(FileBytes(csvDir + QStringLiteral("/plate-Summary.csv")), QByteArray("count,3\nsum X,7.75\n"));
}

TEST_F(ExcelWorkbookTest, FindsTheSheetWhateverPrefixTheNamespaceHas)
{
    UseFixture("prefixed");
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    const QJsonObject data = ReadWorkbook(Output())[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    ExpectNumber(data, "A2", 5);
    ExpectNumber(data, "B2", 10);
    ExpectNumber(data, "C4", 2);
    EXPECT_EQ(data[QLatin1String("D2")][QLatin1String("value")].toString(), QStringLiteral("keep"));
}

struct BadTemplate {
    const char* kind;
    const char* says; // what the message must hold beside the template's path
    WorkbookError::Kind errorKind;
    const char* detail; // the part, sheet or cell named apart from the text, for the window's words
};

class BadTemplateTest : public ExcelWorkbookTest, public ::testing::WithParamInterface<BadTemplate> {};

// The error names the template and what is wrong with it, and nothing is written.
TEST_P(BadTemplateTest, FailsWithAClearErrorAndLeavesNoCopy)
{
    const QString templatePath = UseFixture(GetParam().kind);
    const QByteArray templateBytes = FileBytes(templatePath);
    try {
        session.WriteExcelWorkbook(ExampleTable(), inputs, ui);
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_TRUE(e.message().contains(templatePath)) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().says))) << e.what();
        const auto* typed = dynamic_cast<const WorkbookError*>(&e);
        ASSERT_NE(typed, nullptr) << e.what();
        EXPECT_EQ(typed->kind(), GetParam().errorKind) << e.what();
        EXPECT_EQ(typed->path(), templatePath) << e.what();
        EXPECT_EQ(typed->detail(), QString::fromUtf8(GetParam().detail)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(Output()));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QFileInfo(templatePath).fileName()});
    EXPECT_EQ(FileBytes(templatePath), templateBytes);
}

INSTANTIATE_TEST_SUITE_P(Templates, BadTemplateTest,
                         ::testing::Values(BadTemplate{"notzip", "not a zip archive", WorkbookError::Kind::NotAWorkbook, ""},
                                           BadTemplate{"nodata", "no sheet \"Data\"", WorkbookError::Kind::NoSheet, "Data"},
                                           BadTemplate{"malformed", "not well-formed XML", WorkbookError::Kind::Damaged,
                                                       "xl/worksheets/data.xml"},
                                           BadTemplate{"shared", "B2", WorkbookError::Kind::SharedFormulaCell, "Data!B2"},
                                           BadTemplate{"badcrc", "xl/styles.xml", WorkbookError::Kind::Damaged, "xl/styles.xml"},
                                           BadTemplate{"dupattr", "xl/worksheets/summary.xml", WorkbookError::Kind::Damaged,
                                                       "xl/worksheets/summary.xml"},
                                           BadTemplate{"encrypted", "password-protected", WorkbookError::Kind::EncryptedOrLegacy, ""}),
                         [](const auto& row) { return std::string(row.param.kind); });

// The trash of the test's own: Qt finds it through XDG_DATA_HOME.
class PrivateTrash {
public:
    explicit PrivateTrash(const QString& root)
        : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldHome(qgetenv("HOME")), m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        QDir().mkpath(root + QStringLiteral("/home"));
        QDir().mkpath(root + QStringLiteral("/data"));
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
        qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
        files = root + QStringLiteral("/data/Trash/files/");
    }
    ~PrivateTrash()
    {
        if (m_hadData)
            qputenv("XDG_DATA_HOME", m_oldData);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", m_oldHome);
    }
    QString files;

private:
    QByteArray m_oldData, m_oldHome;
    bool m_hadData;
};

TEST_F(ExcelWorkbookTest, ReplacingAnOldWorkbookPutsItInTheTrash)
{
    QTemporaryDir home;
    PrivateTrash trash(home.path());
    {
        QFile old(Output());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old workbook");
    }
    ui.answers = {1};
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_EQ(ui.questions, QList<Question>{Question::ReplaceWorkbook});
    EXPECT_EQ(ui.questionPaths, QStringList{Output()});
    EXPECT_EQ(FileBytes(trash.files + QStringLiteral("plate.xlsx")), QByteArray("the old workbook"));
    const QJsonObject data = ReadWorkbook(Output())[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    ExpectNumber(data, "A3", 12.5);
}

TEST_F(ExcelWorkbookTest, CancellingTheQuestionLeavesTheOldWorkbookUntouched)
{
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    const QByteArray old = FileBytes(Output());
    ui.answers = {2}; // Cancel, or the window closed
    EXPECT_FALSE(session.WriteExcelWorkbook(TableFromLines(Table({"R1.000 X1.000 Y1.000"})), inputs, ui));
    EXPECT_EQ(ui.questions, QList<Question>{Question::ReplaceWorkbook});
    EXPECT_TRUE(ui.fileErrors.isEmpty());
    EXPECT_EQ(FileBytes(Output()), old);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("plate.xlsx")});
}

TEST_F(ExcelWorkbookTest, TheTemplateItselfIsNeverTheOutput)
{
    const QString templatePath = UseFixture("rich");
    const QByteArray templateBytes = FileBytes(templatePath);
    inputs.ExcelFileName = QFileInfo(templatePath).fileName();
    ui.answers = {1};
    EXPECT_FALSE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.fileErrors, (QList<FileOpenFailure>{FileOpenFailure{true, templatePath, FileOpenFailure::Cause::IsTemplate, {}}}));
    EXPECT_EQ(FileBytes(templatePath), templateBytes);
}

TEST_F(ExcelWorkbookTest, AnEmptiedNameFailsOnTheFolderWithoutAQuestion)
{
    inputs.ExcelFileName.clear();
    EXPECT_FALSE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_TRUE(ui.messages.isEmpty());
    ASSERT_EQ(ui.fileErrors.size(), 1);
    EXPECT_EQ(ui.fileErrors[0], (FileOpenFailure{true, session.DxfDir, FileOpenFailure::Cause::IsFolder, {}}));
    EXPECT_EQ(session.ExcelFilePath, session.DxfDir);
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST_F(ExcelWorkbookTest, TheNameIsJoinedToTheDrawingsFolderEveryRun)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    session.ExcelFilePath = dir.path() + QStringLiteral("/sub/plate.xlsx"); // a previous run's path
    inputs.ExcelFileName = QStringLiteral("holes.xlsx");
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_EQ(session.ExcelFilePath, session.DxfDir + QStringLiteral("holes.xlsx"));
    EXPECT_TRUE(FileBytes(session.ExcelFilePath).startsWith("PK"));
    EXPECT_TRUE(FolderEntries(dir.path() + QStringLiteral("/sub")).isEmpty());
}

// A folder that cannot take the workbook: the copy fails with the box and nothing is written.
// Permission bits do not stop root, so that case runs only where they bite; a folder path that
// runs through a regular file stops everyone.
TEST_F(ExcelWorkbookTest, AnOutputFolderThatCannotBeWrittenFailsWithTheBox)
{
    {
        QFile file(dir.path() + QStringLiteral("/drawing.dxf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    session.DxfDir = dir.path() + QStringLiteral("/drawing.dxf/");
    EXPECT_FALSE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    // The box names the place and says why it cannot be written.
    ASSERT_EQ(ui.fileErrors.size(), 1);
    EXPECT_EQ(ui.fileErrors[0], (FileOpenFailure{true, session.DxfDir + QStringLiteral("plate.xlsx"), FileOpenFailure::Cause::System,
                                                 QString::fromLocal8Bit(std::strerror(ENOTDIR))}));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("drawing.dxf")});
}

TEST_F(ExcelWorkbookTest, AReadOnlyOutputFolderFailsWithTheBox)
{
    const QString folder = dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (access(QFile::encodeName(folder).constData(), W_OK) == 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "permission bits do not stop this user (root)";
    }
    session.DxfDir = folder + QLatin1Char('/');
    EXPECT_FALSE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_EQ(ui.fileErrors, (QList<FileOpenFailure>{FileOpenFailure{true, folder + QStringLiteral("/plate.xlsx"),
                                                                     FileOpenFailure::Cause::System,
                                                                     QString::fromLocal8Bit(std::strerror(EACCES))}}));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(FolderEntries(folder).isEmpty());
}

} // namespace

namespace {

// Converts every sheet of a workbook to CSV with LibreOffice's default settings (no forced
// recalculation), in a private profile; returns the folder.
QString ConvertWithLibreOffice(const QString& workbook, const QString& work)
{
    const QString profile = work + QStringLiteral("/lo-default-profile");
    const QString csvDir = work + QStringLiteral("/csv-default");
    QProcess soffice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work);
    soffice.setProcessEnvironment(env);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                   QStringLiteral("--outdir"), csvDir, workbook});
    EXPECT_TRUE(soffice.waitForFinished(300000)) << "LibreOffice did not finish";
    EXPECT_EQ(soffice.exitCode(), 0) << (soffice.readAllStandardOutput() + soffice.readAllStandardError()).toStdString();
    return csvDir;
}

// A table over the Data sheet grows with the circles, its calculated column included, and a
// summary over it is right in LibreOffice as it opens by default.
TEST_F(ExcelWorkbookTest, ATableOverTheDataSheetGrowsWithTheCircles)
{
    UseFixture("table");
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    const QJsonObject after = ReadWorkbook(Output());
    EXPECT_EQ(after[QLatin1String("tables")][QLatin1String("HoleTable")].toString(), QStringLiteral("A1:D4"));
    const QJsonObject data = after[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    EXPECT_EQ(data[QLatin1String("D4")][QLatin1String("value")].toString(), QStringLiteral("=HoleTable[[#This Row],[R]]*2"));
    EXPECT_EQ(after[QLatin1String("cachedFormulaValues")].toInt(), 0);

    const QString csv = ConvertWithLibreOffice(Output(), dir.path());
    EXPECT_EQ(FileBytes(csv + QStringLiteral("/plate-Data.csv")), QByteArray("R,X,Y,D\n5,10,20,10\n12.5,-3.25,0,25\n0.5,1,2,1\n"));
    EXPECT_EQ(FileBytes(csv + QStringLiteral("/plate-Summary.csv")), QByteArray("7.75\n4\n"));
}

TEST_F(ExcelWorkbookTest, MergedRangesTheCirclesCrossAreSplitAndCounted)
{
    UseFixture("merged");
    const ExcelWorkbookResult result = WriteExcelWorkbookFile(ExampleTable(), Output(), session.ExcelTempFilePath, ui);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.unmergedRanges, 1);
    const QJsonObject after = ReadWorkbook(Output());
    EXPECT_EQ(after[QLatin1String("merged")][QLatin1String("Data")].toArray(), QJsonArray({QStringLiteral("A10:C10"), QStringLiteral("E1:F1")}));
    const QJsonObject data = after[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    ExpectNumber(data, "B3", -3.25);
    ExpectNumber(data, "A3", 12.5);
    EXPECT_TRUE(data[QLatin1String("A3")][QLatin1String("bold")].toBool()); // the top-left keeps its format
}

// A macro-enabled template gives an .xlsm workbook whatever the name box says; a plain one is
// never written under a macro-enabled name.
TEST_F(ExcelWorkbookTest, TheExtensionFollowsTheTemplatesForm)
{
    const QString macroTemplate = UseFixture("macro");
    ASSERT_TRUE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_EQ(session.ExcelFilePath, session.DxfDir + QStringLiteral("plate.xlsm"));
    const QJsonObject after = ReadWorkbook(session.ExcelFilePath);
    EXPECT_EQ(after[QLatin1String("mainType")].toString(), QStringLiteral("application/vnd.ms-excel.sheet.macroEnabled.main+xml"));
    EXPECT_EQ(after[QLatin1String("parts")][QLatin1String("xl/vbaProject.bin")],
              ReadWorkbook(macroTemplate)[QLatin1String("parts")][QLatin1String("xl/vbaProject.bin")]);
    EXPECT_FALSE(QFileInfo::exists(Output()));

    session.ExcelTempFilePath = QStringLiteral(BORVANE_DEFAULT_WORKBOOK);
    inputs.ExcelFileName = QStringLiteral("holes.xlsm");
    try {
        session.WriteExcelWorkbook(ExampleTable(), inputs, ui);
        FAIL() << "no error";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.kind(), WorkbookError::Kind::FormMismatch);
        EXPECT_TRUE(e.message().contains(session.ExcelTempFilePath)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(session.DxfDir + QStringLiteral("holes.xlsm")));
}

TEST_F(ExcelWorkbookTest, ATemplateThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    const QString fifo = dir.path() + QStringLiteral("/Circle.xlsx");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    session.ExcelTempFilePath = fifo;
    try {
        session.WriteExcelWorkbook(ExampleTable(), inputs, ui);
        FAIL() << "no error";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.kind(), WorkbookError::Kind::NotARegularFile);
        EXPECT_TRUE(e.message().contains(fifo)) << e.what();
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("Circle.xlsx")});
}

// A pipe where the workbook goes: after the question, the box says it is no regular file (a
// cause the front ends word themselves), and the pipe is neither opened nor replaced.
TEST_F(ExcelWorkbookTest, AnOutputThatIsNoRegularFileFailsWithTheBoxAndItsCause)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(Output()).constData(), 0600), 0);
    ui.answers = {1};
    EXPECT_FALSE(session.WriteExcelWorkbook(ExampleTable(), inputs, ui));
    EXPECT_EQ(ui.fileErrors, (QList<FileOpenFailure>{FileOpenFailure{true, Output(), FileOpenFailure::Cause::NotRegularFile, {}}}));
    EXPECT_TRUE(QFileInfo(Output()).exists() && !QFileInfo(Output()).isFile());
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("plate.xlsx")});
}

// Under a file-size limit (what a full disk does to a write), in a child process that ignores
// SIGXFSZ as the programs do: the save fails with a typed error, no temporary file stays, and
// the old workbook is neither replaced nor trashed.
TEST_F(ExcelWorkbookTest, AWriteThatHitsTheFileSizeLimitLeavesTheOldWorkbookAndNothingElse)
{
    QTemporaryDir home;
    PrivateTrash trash(home.path());
    const qint64 templateSize = QFileInfo(QStringLiteral(BORVANE_DEFAULT_WORKBOOK)).size();
    CircleLines many; // enough circles to make the package grow past the template's size
    for (int i = 0; i < 2000; ++i)
        many.append(QStringLiteral("R%1.000 X%2.125 Y-%3.500").arg(i % 7 + 1).arg(i).arg(i * 3).toStdString());
    // Too small for the copy; then just large enough for the copy but not for the filled package.
    for (const rlim_t limit : {rlim_t(100), static_cast<rlim_t>(templateSize)}) {
        {
            QFile old(Output());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the old workbook");
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            ScriptedInteraction childUi;
            childUi.answers = {1};
            int code = 3;
            try {
                code = WriteExcelWorkbookFile(TableFromLines(many), Output(), QStringLiteral(BORVANE_DEFAULT_WORKBOOK), childUi).written ? 0 : 4;
            } catch (const WorkbookError& e) {
                code = e.kind() == WorkbookError::Kind::OutputFull ? 2 : 5;
            } catch (...) {
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << "limit " << limit;
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("plate.xlsx")}) << "limit " << limit;
        EXPECT_EQ(FileBytes(Output()), QByteArray("the old workbook"));
        EXPECT_TRUE(FolderEntries(trash.files).isEmpty());
    }
}

} // namespace
