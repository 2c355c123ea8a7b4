#include "extract/BorvaneSession.h"

#include "platform/Spreadsheet.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <string_view>

static const QString kReplaceWorkbookQuestion = QStringLiteral("エクセルファイルが存在しています。\n上書きしていいですか？");

bool BorvaneSession::WriteExcelWorkbook(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui)
{
    // The name box is joined to the drawing's folder at every run, so a name with a folder part
    // does not nest into the previous one and an emptied name never climbs to the parent.
    ExcelFilePath = DxfDir + inputs.ExcelFileName;

    const QFileInfo existing(ExcelFilePath);
    // The template itself is never the output: replacing it would trash or truncate the very
    // file the copy reads from.
    if (existing.exists() && existing.canonicalFilePath() == QFileInfo(ExcelTempFilePath).canonicalFilePath()) {
        ui.ShowFileOpenError(QStringLiteral("No Open %1").arg(ExcelFilePath));
        return false;
    }
    if (existing.exists() && !existing.isDir()) {
        if (ui.ShowMessage(kReplaceWorkbookQuestion, 2) != 1)
            return false;
        DeleteToRecycleBin(ExcelFilePath); // the copy below finds out whether the place is free
    }
    if (!CopyFileBytes(ExcelTempFilePath, ExcelFilePath, ui))
        return false;

    try {
        SpreadsheetApplication excel;
        excel.SetVisible(true);
        SpreadsheetWorkbooks& workbooks = excel.Workbooks();
        SpreadsheetWorkbook& workbook = workbooks.Open(ExcelFilePath);
        SpreadsheetWorksheets& worksheets = workbook.Worksheets();
        SpreadsheetWorksheet& sheet = worksheets.Item(QStringLiteral("Data"));
        // Word k of line r goes to row r + 2, column k + 1: the number after the word's letter,
        // with three decimals. The table's lines are ASCII, so the words are split and read
        // in place (as SplitText on a blank and ReadNumber from position 2 would).
        std::string value;
        for (size_t r = 0; r < table.size(); ++r) {
            const std::string_view line = table.at(r);
            int column = 1;
            for (size_t i = 0; i < line.size();) {
                if (line[i] == ' ') {
                    ++i;
                    continue;
                }
                const size_t end = std::min(line.find(' ', i), line.size());
                value.clear();
                AppendFixedDecimals(value, ReadNumberAscii(line.substr(i, end - i), 2), 3);
                sheet.Cells(static_cast<int>(r) + 2, column++).SetValue(QString::fromLatin1(value));
                i = end;
            }
        }
        workbook.Save();
        excel.Quit();
    } catch (...) {
        // What stands on disk is the template copy, unfilled: a half-made output, not a workbook
        // the user asked for.
        QFile::remove(ExcelFilePath);
        throw;
    }
    return true;
}
