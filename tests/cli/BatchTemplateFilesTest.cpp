// borvane-batch's templates: checked before any drawing is read, the workbook's merged ranges, the
// errors of a bad one, the macro-enabled workbook.

#include "tests/cli/BatchFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

namespace {

using namespace batchtest;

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

} // namespace
