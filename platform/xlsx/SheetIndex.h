#pragma once

// A worksheet part read once into an index by row and column. Cells read from the part are
// written into in place; cells written through the interface are kept compactly (no XML tree)
// and printed by the sheet writer, so that hundreds of thousands of cells stay cheap.

#include "platform/xlsx/Names.h"
#include "platform/xlsx/Package.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xlsx {

class SheetIndex {
public:
    enum class Kind : uint8_t { Empty, Number, Text, PreservedText, Formula };
    struct CellEntry {
        uint32_t column;
        pugi::xml_node node;               // set for a cell read from the part
        uint32_t style = 0;
        uint32_t offset = 0, length = 0;   // of the value's XML text in values
        Kind kind = Kind::Empty;
        bool written = false;              // given a value through the interface
    };
    struct RowEntry {
        pugi::xml_node node;
        std::vector<CellEntry> cells; // sorted by column
        int style = -1;               // of a row formatted as a whole
        bool hasNewCells = false;
    };
    struct ColumnStyle {
        uint32_t min, max;
        int style;
    };

    // Rows handed over whole, for a fill too large to keep as cells: a rectangle of cells whose
    // texts are asked for row by row (mostly in order, a row more than once where it meets a
    // row of the part) while the sheet is written. Its cells count as written with values; an
    // empty text leaves its cell as SetValue would.
    struct RowBlock {
        uint32_t firstRow = 0, firstColumn = 0, rows = 0, columns = 0;
        // Puts the texts (UTF-8) of the block's row `index` (0: the first) into values[0..columns);
        // they stay valid until the next call.
        std::function<void(size_t index, std::string_view* values)> values;
        bool Contains(uint32_t row, uint32_t column) const
        {
            return rows > 0 && row >= firstRow && row - firstRow < rows && column >= firstColumn && column - firstColumn < columns;
        }
    };

    // file and name are for messages. Throws WorkbookError for rows or cells out of order.
    SheetIndex(const QString& file, const QString& name, XmlPart part);
    SheetIndex(const SheetIndex&) = delete;
    SheetIndex& operator=(const SheetIndex&) = delete;

    // An empty text clears the value and keeps the cell's style.
    void SetValue(uint32_t row, uint32_t column, const QString& text);
    // Puts a formula (its text as stored, without "=") into a cell that holds nothing yet.
    void SetFormulaIfEmpty(uint32_t row, uint32_t column, std::string_view formula, uint32_t style);
    // The style of the cell as it stands, or 0.
    uint32_t StyleAt(uint32_t row, uint32_t column);
    bool HasValue(uint32_t row, uint32_t column);
    // Takes a block of rows (one at a time: a new block takes the place of the last). Throws
    // WorkbookError for a block that reaches outside the sheet.
    void SetRows(RowBlock block);

    // Steps of the save, each on the part's tree:
    void UpdateDimension();
    // Removes every merged range that holds a written cell; returns how many went.
    int UnmergeWrittenRanges();
    // Puts the block's texts into the rows the index holds in its range (rows of the part, rows
    // of cells set one by one): before the part is written, so that a cell that cannot be
    // written over fails the save before anything is written. The other rows of the block are
    // written straight from it (SheetStream).
    void ApplyBlockToIndexedRows();
    // The style a new cell takes in a row the index does not hold (its column's, or 0).
    uint32_t StyleOfColumn(uint32_t column) const
    {
        const int style = NewCellStyle(RowEntry(), column);
        return style > 0 ? static_cast<uint32_t>(style) : 0;
    }
    // The style a cell new in that row takes (of the row formatted as a whole, else its column).
    uint32_t NewCellStyleAt(uint32_t row, uint32_t column);
    // The rows and columns given values through the interface (first row 0: none).
    CellRange WrittenArea() const { return m_written; }
    int OverwrittenSharedStrings() const { return m_overwrittenSharedStrings; }

    const QString& File() const { return m_file; }
    const QString& Name() const { return m_name; }
    const XmlPart& Part() const { return m_part; }
    pugi::xml_node Root() const { return m_root; }
    bool Dirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }

    // What the sheet writer reads.
    const std::map<uint32_t, RowEntry>& Rows() const { return m_rows; }
    pugi::xml_node SheetData() const { return m_sheetData; }
    const RowBlock& Block() const { return m_block; }
    void DropBlock() { m_block = RowBlock(); }
    std::string_view ValueText(const CellEntry& cell) const { return std::string_view(m_values).substr(cell.offset, cell.length); }

private:
    void Index();
    [[noreturn]] void Malformed(const QString& what) const;
    void Include(uint32_t row, uint32_t column);
    int NewCellStyle(const RowEntry& row, uint32_t column) const;
    RowEntry* FindRow(uint32_t row, bool create);
    CellEntry* FindCell(RowEntry& row, uint32_t column, bool create);
    void ClearValue(pugi::xml_node cell, uint32_t row, uint32_t column);
    void WriteIntoNode(pugi::xml_node cell, Kind kind, const std::string& text);
    void Store(CellEntry& cell, Kind kind, std::string_view xmlText);

    QString m_file;
    QString m_name;
    XmlPart m_part;
    pugi::xml_node m_root, m_sheetData;
    std::string m_valueName, m_inlineName, m_textName, m_formulaName;
    std::map<uint32_t, RowEntry> m_rows;
    std::vector<ColumnStyle> m_columnStyles;
    std::string m_values; // the texts of the written values, back to back
    uint32_t m_minRow = 0, m_maxRow = 0, m_minColumn = 0, m_maxColumn = 0; // 0: no cell yet
    CellRange m_written;
    int m_overwrittenSharedStrings = 0;
    bool m_dirty = false;
    RowBlock m_block;
    RowEntry* m_lastRow = nullptr; // entries of a std::map stay where they are
    uint32_t m_lastRowNumber = 0;
};

// Removes the cached result (<v>) of every formula cell under a worksheet's root, so that
// every reader recalculates; returns whether anything went.
bool StripCachedFormulaValues(pugi::xml_node worksheet);

} // namespace xlsx
