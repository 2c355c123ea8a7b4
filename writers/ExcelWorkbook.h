#pragma once

#include "util/HoleTable.h"

#include <QString>

class UserInteraction;

// What a fill of the workbook did, for the run's summary.
struct ExcelWorkbookResult {
    bool written = false; // false: the user kept the old workbook, or the place cannot be written
    QString path;         // the workbook's path (.xlsm when the template holds macros)
    int unmergedRanges = 0; // merged ranges of "Data" split because circles were written into them
};

// Fills a copy of the template with the run's holes (hole k into row k + 2: radius, X, Y in
// columns 1 to 3) and writes it to outputPath. An old workbook there goes to the trash only when the
// new one is complete beside it. Template and workbook failures throw WorkbookError.
ExcelWorkbookResult WriteExcelWorkbookFile(const HoleTable& table, const QString& outputPath, const QString& templatePath,
                                           UserInteraction& ui);
