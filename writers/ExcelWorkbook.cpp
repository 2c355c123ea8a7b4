#include "writers/ExcelWorkbook.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"
#include "platform/FileFault.h"
#include "platform/Spreadsheet.h"
#include "platform/UserInteraction.h"
#include "platform/xlsx/WorkbookError.h"
#include "util/Utility.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>


namespace {

// The output name agrees with the template's form: a macro-enabled template gives an .xlsm
// workbook, and a plain one is never written under a macro-enabled name.
QString PathForForm(const QString& outputPath, const QString& templatePath, bool macroEnabled)
{
    const bool namedXlsx = outputPath.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    const bool namedXlsm = outputPath.endsWith(QStringLiteral(".xlsm"), Qt::CaseInsensitive);
    if (macroEnabled && namedXlsx)
        return outputPath.left(outputPath.size() - 5) + QStringLiteral(".xlsm");
    if (!macroEnabled && namedXlsm)
        throw WorkbookError(WorkbookError::Kind::FormMismatch,
                            QStringLiteral("Cannot write the workbook %1: the name asks for a macro-enabled workbook, but the "
                                           "template %2 holds no macros. Name the workbook .xlsx.")
                                .arg(outputPath, templatePath),
                            outputPath, templatePath);
    return outputPath;
}

// Whether a new file can be made in the output's place; when not, why (an empty optional when
// it can). The probe is made beside the output, where the save makes its own.
std::optional<FileOpenFailure> WhyNotWritable(const QString& path)
{
    if (QFileInfo(path).isDir())
        return FileOpenFailure{true, path, FileOpenFailure::Cause::IsFolder, QString()};
    try {
        const AtomicFileWriter probe(path, AtomicFileWriter::Link::Replace);
    } catch (const BorvaneError& e) {
        return FileOpenFailure{true, path, FileFaultError::CauseOf(e), e.systemReason()};
    }
    return std::nullopt;
}

FileOpenFailure TemplateItself(const QString& path)
{
    return FileOpenFailure{true, path, FileOpenFailure::Cause::IsTemplate, QString()};
}

void FillSheet(SpreadsheetWorksheet& sheet, const HoleTable& table)
{
    // Hole k goes to row k + 2: radius, X and Y in columns 1 to 3, with three decimals. The rows
    // are handed over whole and asked for while the workbook is saved.
    auto values = std::make_shared<std::array<std::string, 3>>();
    sheet.SetRows(2, 1, table.size(), 3, [&table, values](size_t k, std::string_view* texts) {
        const HoleRecord& hole = table.holes[k];
        const Milli numbers[3] = {hole.r, hole.x, hole.y};
        for (size_t c = 0; c < 3; ++c) {
            std::string& value = (*values)[c];
            value.clear();
            AppendMilli(value, numbers[c]);
            texts[c] = value;
        }
    });
}

} // namespace

ExcelWorkbookResult WriteExcelWorkbookFile(const HoleTable& table, const QString& outputPath, const QString& templatePath,
                                           UserInteraction& ui)
{
    ExcelWorkbookResult result;
    result.path = outputPath;
    // The template itself is never the output: replacing it would trash the very file it is.
    const QFileInfo existingAsNamed(outputPath);
    if (existingAsNamed.exists() && existingAsNamed.canonicalFilePath() == QFileInfo(templatePath).canonicalFilePath()) {
        ui.ShowFileOpenError(TemplateItself(outputPath));
        return result;
    }

    // The template is read whole and checked before anything is asked or written, so its
    // errors name the template.
    SpreadsheetApplication excel;
    excel.SetVisible(true);
    SpreadsheetWorkbooks& workbooks = excel.Workbooks();
    SpreadsheetWorkbook& workbook = workbooks.Open(templatePath);
    result.path = PathForForm(outputPath, templatePath, workbook.MacroEnabled());

    const QFileInfo existing(result.path);
    if (existing.exists() && existing.canonicalFilePath() == QFileInfo(templatePath).canonicalFilePath()) {
        ui.ShowFileOpenError(TemplateItself(result.path));
        return result;
    }
    const bool replacing = existing.exists() && !existing.isDir();
    if (replacing && ui.Ask(Question::ReplaceWorkbook, result.path) != MessageAnswer::Ok)
        return result;
    if (const std::optional<FileOpenFailure> why = WhyNotWritable(result.path)) {
        ui.ShowFileOpenError(*why);
        return result;
    }

    SpreadsheetWorksheets& worksheets = workbook.Worksheets();
    SpreadsheetWorksheet& sheet = worksheets.Item(QStringLiteral("Data"));
    FillSheet(sheet, table);
    // The old workbook goes to the trash only once the new one is complete beside it; whether
    // it went is not looked at (the new one takes its place either way).
    workbook.SaveAs(result.path, [&] {
        if (replacing)
            DeleteToRecycleBin(result.path);
    });
    result.unmergedRanges = sheet.UnmergedRanges();
    excel.Quit();
    result.written = true;
    return result;
}
