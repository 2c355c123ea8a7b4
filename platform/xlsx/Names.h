#pragma once

// Part names and cell references of a SpreadsheetML package.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;

bool EqualsNoCase(std::string_view a, std::string_view b); // ASCII letters only
bool EndsWith(std::string_view text, std::string_view tail);
bool ParseUnsigned(std::string_view text, uint32_t& value); // all of the text, decimal digits

// "xl/worksheets/" for "xl/worksheets/sheet1.xml".
std::string PartFolder(std::string_view part);
// A relationship's target, relative to the folder of its source part, as a part name without
// the leading slash ("../x" climbs, "/x" starts at the package root).
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string RelationshipsPartOf(std::string_view part);

QString ColumnName(uint32_t column); // 1 -> "A", 28 -> "AB"
// "A1" into buffer (at least 24 bytes, NUL-terminated); returns its length.
size_t CellReference(char* buffer, uint32_t row, uint32_t column);
std::string CellReference(uint32_t row, uint32_t column);
// "B3" or "$B$3"; false for anything outside the sheet.
bool ParseCellReference(std::string_view ref, uint32_t& row, uint32_t& column);

// A rectangle of cells, "A1:C4" (a single cell "A1" is a range of one).
struct CellRange {
    uint32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
    bool Contains(uint32_t row, uint32_t column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};
bool ParseRange(std::string_view text, CellRange& range);
std::string RangeText(const CellRange& range); // "A1:C4", or "A1" for one cell

} // namespace xlsx
