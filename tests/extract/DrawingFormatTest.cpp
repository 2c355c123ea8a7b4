// A second drawing format needs its reader and one registration, nothing else: a toy format
// of "CIRCLE x y r" lines goes through the whole run, and its outputs are those of the same
// circles drawn in DXF.

#include "extract/BorvaneSession.h"
#include "extract/DrawingReader.h"
#include "extract/DxfScanner.h"
#include "extract/ScanError.h"
#include "platform/xlsx/Package.h"
#include "tests/extract/ExtractTestHelpers.h"
#include "tests/support/ScriptedInteraction.h"
#include "util/Utility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The toy format: one "CIRCLE x y r" a line.
class ToyReader : public DrawingReader {
public:
    SkippedShapes Read(const QString& path, bool /*arcs*/, std::vector<HoleRecord>& holes, const ScanTargets& targets,
                       const ScanProgress& /*progress*/) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ScanError(QStringLiteral("Cannot read %1").arg(path), ErrorKind::CannotRead, path);
        SkippedShapes skipped;
        qint64 line = 0;
        while (!file.atEnd()) {
            const QList<QByteArray> words = file.readLine().simplified().split(' ');
            ++line;
            if (words.size() == 1 && words[0].isEmpty())
                continue;
            if (words[0] != "CIRCLE")
                throw ReaderError(ReaderError::Kind::NotThisFormat, path, ReaderError::Unit::Line, line,
                                  QStringLiteral("not a CIRCLE line"));
            double v[3] = {};
            for (int k = 0; k < 3; ++k) {
                bool ok = false;
                v[k] = words.size() == 4 ? words[k + 1].toDouble(&ok) : 0.0;
                if (!ok)
                    throw ReaderError(ReaderError::Kind::BadNumber, path, ReaderError::Unit::Line, line,
                                      QStringLiteral("x, y and r must be numbers"));
            }
            const HoleRecord hole{ThousandthsAsWritten(v[2]), ThousandthsAsWritten(v[0]), ThousandthsAsWritten(v[1])};
            if (hole.r <= 0) {
                ++skipped.nonPositiveRadius;
                continue;
            }
            holes.push_back(hole);
            if (targets.drawn)
                targets.drawn->push_back({hole.x, hole.y, hole.r, false, 360.0});
        }
        if (targets.inches)
            *targets.inches = false;
        return skipped;
    }
};

// The registration, once.
void RegisterToyFormat()
{
    RegisterDrawingFormat({QStringLiteral("CIRC"), {QStringLiteral("circ")},
                           [](std::string_view head) { return head.substr(0, 7) == "CIRCLE "; },
                           [] { return std::make_unique<ToyReader>(); }});
}

class DrawingFormatRegistry : public ::testing::Test {
protected:
    void SetUp() override { RegisterToyFormat(); }
    QTemporaryDir dir;
};

const QByteArray kToy = "CIRCLE 10 20 2.5\nCIRCLE 5 5 0.4\n\nCIRCLE 40 7.5 2.5\nCIRCLE 1 1 0\n";
const QByteArray kSameInDxf = "0\nSECTION\n2\nENTITIES\n"
                              "0\nCIRCLE\n10\n10\n20\n20\n40\n2.5\n"
                              "0\nCIRCLE\n10\n5\n20\n5\n40\n0.4\n"
                              "0\nCIRCLE\n10\n40\n20\n7.5\n40\n2.5\n"
                              "0\nCIRCLE\n10\n1\n20\n1\n40\n0\n"
                              "0\nENDSEC\n0\nEOF\n";

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file under folder, by its path within it.
std::vector<std::pair<QString, QByteArray>> Files(const QString& folder)
{
    std::vector<std::pair<QString, QByteArray>> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.emplace_back(QDir(folder).relativeFilePath(path), Bytes(path));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A workbook's parts by name (the package's own dates aside).
std::vector<std::pair<std::string, std::string>> Parts(const QString& path)
{
    const QByteArray bytes = xlsx::ReadWorkbookFile(path); // the reader reads it in place
    const xlsx::PackageReader package(path, bytes);
    std::vector<std::pair<std::string, std::string>> parts;
    const zip_int64_t n = zip_get_num_entries(package.zip(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string name = zip_get_name(package.zip(), static_cast<zip_uint64_t>(i), 0);
        parts.emplace_back(name, package.ReadPart(name, true));
    }
    return parts;
}

TEST_F(DrawingFormatRegistry, AReaderRegisteredOnceRunsTheWholeRunAsDxfDoes)
{
    RunInputs inputs;
    inputs.Text = inputs.Excel = inputs.NcData = true;
    inputs.TextFileName = QStringLiteral("plate.TXT");
    inputs.ExcelFileName = QStringLiteral("plate.xlsx");
    QString folders[2];
    const std::pair<QString, QByteArray> drawings[2] = {{QStringLiteral("plate.circ"), kToy},
                                                        {QStringLiteral("plate.dxf"), kSameInDxf}};
    for (int k = 0; k < 2; ++k) {
        folders[k] = dir.filePath(QString::number(k));
        ASSERT_TRUE(QDir().mkpath(folders[k]));
        BorvaneSession session;
        ASSERT_EQ(session.LocateTemplates(QStringLiteral(BORVANE_BIN_DIR "/")), BorvaneSession::TemplateCheck::Ok);
        const QString path = folders[k] + u'/' + drawings[k].first;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawings[k].second);
        file.close();
        session.TakeDrop(path);
        ScriptedInteraction ui;
        const RunResult& result = session.RunExtraction(inputs, ui);
        EXPECT_EQ(result.Outcome, RunOutcome::Succeeded) << drawings[k].first.toStdString();
        EXPECT_EQ(result.Skipped.nonPositiveRadius, 1u);
        EXPECT_EQ(Lines(result.Table), (std::vector<std::string>{"R.400 X5.000 Y5.000", "R2.500 X10.000 Y20.000",
                                                                 "R2.500 X40.000 Y7.500"}));
    }
    EXPECT_EQ(Bytes(folders[0] + QStringLiteral("/plate.TXT")), Bytes(folders[1] + QStringLiteral("/plate.TXT")));
    EXPECT_EQ(Parts(folders[0] + QStringLiteral("/plate.xlsx")), Parts(folders[1] + QStringLiteral("/plate.xlsx")));
    const auto nc = Files(folders[0] + QStringLiteral("/NcData"));
    EXPECT_FALSE(nc.empty());
    EXPECT_EQ(nc, Files(folders[1] + QStringLiteral("/NcData")));
}

// The content decides, the extension only when no format knows the bytes; a file nobody
// knows goes to DXF, which says what is wrong with it.
TEST_F(DrawingFormatRegistry, FormatIsChosenByContentThenExtension)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* format;
    };
    const Case cases[] = {
        {"plate.circ", kToy, "CIRC"},
        {"toy-named.dxf", kToy, "CIRC"},
        {"NcFile.NC", kSameInDxf, "DXF"},
        {"dxf-named.circ", kSameInDxf, "DXF"},
        {"binary.bin", QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22), "DXF"},
        {"bom.txt", "\xEF\xBB\xBF  0\r\nSECTION\r\n", "DXF"},
        {"utf16.txt", QByteArray("\xFF\xFE" "0\0\n\0S\0", 8), "DXF"},
        {"picture.circ", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "CIRC"},
        {"picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "DXF"},
        {"empty.txt", QByteArray(), "DXF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatOfDrawing(WriteFile(dir, c.bytes, QString::fromLatin1(c.name))).name, QString::fromLatin1(c.format))
            << c.name;
    EXPECT_EQ(FormatOfDrawing(dir.path()).name, QStringLiteral("DXF")); // a folder: DXF's reader refuses it
}

// A reader's error reaches the run as a ScanError naming the file and the line, the reader's
// own (kind, place, detail) nested in it for the front ends, and the holes before it listed.
TEST_F(DrawingFormatRegistry, ReaderErrorIsAScanErrorWithTheReadersErrorNested)
{
    const QString path = WriteFile(dir, "CIRCLE 1 2 3\nCIRCLE 1 y 3\n", QStringLiteral("bad.circ"));
    CircleLines memo;
    try {
        ScanDrawing(path, memo, false, ScanTargets{});
        FAIL() << "no error";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The CIRC file %1 cannot be read: line 2: x, y and r must be numbers.").arg(path));
        EXPECT_EQ(e.kind(), ErrorKind::BadDrawing);
        EXPECT_EQ(e.line(), 2);
        try {
            e.rethrow_nested();
        } catch (const ReaderError& nested) {
            EXPECT_EQ(nested.kind(), ReaderError::Kind::BadNumber);
            EXPECT_EQ(nested.path(), path);
            EXPECT_EQ(nested.at(), 2);
        } catch (...) {
            ADD_FAILURE() << "another error nested";
        }
    }
    EXPECT_EQ(Lines(memo), std::vector<std::string>{"R003.000 X1.000 Y2.000"});
}

// DXF's errors arrive in the same neutral form, with their byte or line.
TEST_F(DrawingFormatRegistry, DxfErrorsArriveFormatNeutral)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ReaderError::Kind kind;
        ReaderError::Unit unit;
    };
    const Case cases[] = {
        {"picture.dxf", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ReaderError::Kind::NotThisFormat, ReaderError::Unit::Line},
        {"cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n1\n20\n", ReaderError::Kind::CutOff, ReaderError::Unit::Line},
        {"number.dxf", "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\nx\n20\n1\n40\n1\n0\nENDSEC\n0\nEOF\n",
         ReaderError::Kind::BadNumber, ReaderError::Unit::Line},
        {"binary.dxf", QByteArray("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24), ReaderError::Kind::CutOff, ReaderError::Unit::Byte},
    };
    for (const Case& c : cases) {
        CircleLines memo;
        try {
            ScanDrawing(WriteFile(dir, c.bytes, QString::fromLatin1(c.name)), memo, false, ScanTargets{});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ScanError& e) {
            try {
                e.rethrow_nested();
            } catch (const ReaderError& nested) {
                EXPECT_EQ(nested.kind(), c.kind) << c.name << ": " << nested.what();
                EXPECT_EQ(nested.unit(), c.unit) << c.name;
            } catch (...) {
                ADD_FAILURE() << c.name << ": another error nested";
            }
        }
    }
}

} // namespace
