#pragma once

// Prints a worksheet part from its index: what was read prints as it was read; the new rows
// and cells are written in their places, in row and column order. One function per element;
// SheetStream puts them together a piece at a time, so that a large part is never held whole.

#include "platform/xlsx/SheetIndex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xlsx {

class SheetWriter {
public:
    explicit SheetWriter(const SheetIndex& sheet);

    // The whole part, in UTF-8 whatever it was read in (the declaration says so).
    std::string Worksheet() const;
    const SheetIndex& Sheet() const { return m_sheet; }

    // The elements, each appended to out.
    void StartTag(std::string& out, pugi::xml_node node, bool empty) const;
    void EndTag(std::string& out, std::string_view name) const;
    void Row(std::string& out, pugi::xml_writer& writer, uint32_t number, const SheetIndex::RowEntry& row) const;
    void NewRowStart(std::string& out, uint32_t number) const;
    void NewRowEnd(std::string& out) const { EndTag(out, m_rowName); }
    void NewCell(std::string& out, uint32_t row, const SheetIndex::CellEntry& cell) const;
    void NumberCell(std::string& out, std::string_view reference, uint32_t style, std::string_view value) const;
    void InlineStringCell(std::string& out, std::string_view reference, uint32_t style, std::string_view text, bool preserve) const;
    void FormulaCell(std::string& out, std::string_view reference, uint32_t style, std::string_view formula) const;
    void EmptyCell(std::string& out, std::string_view reference, uint32_t style) const;

private:
    void CellStart(std::string& out, std::string_view reference, uint32_t style) const;

    const SheetIndex& m_sheet;
    std::string m_rowName, m_cellName, m_valueName, m_inlineName, m_textName, m_formulaName;
    std::string m_cellOpen, m_numberOpen, m_numberClose; // <c r="  ">  <v>  </v></c>, with the sheet's prefix
};

// The worksheet part as SheetWriter::Worksheet() prints it, a piece at a time: the head up to
// the cell table, then one row at a time (the part's rows, the index's new rows and the rows of
// the sheet's block, in row order), then the tail. The sheet must not change meanwhile.
class SheetStream {
public:
    explicit SheetStream(const SheetIndex& sheet);
    // Appends the next piece to out; false once the whole part is written.
    bool Next(std::string& out);

private:
    using RowIterator = std::map<uint32_t, SheetIndex::RowEntry>::const_iterator;
    void Head(std::string& out);
    void Tail(std::string& out);
    // Writes the next new row (of the index or the block) numbered below limit; false when none.
    bool NewRowBefore(std::string& out, uint64_t limit);
    void IndexRow(std::string& out);
    void BlockRow(std::string& out, uint32_t number);

    enum class Phase { Head, Rows, Tail, Done };
    const SheetIndex& m_sheet;
    SheetWriter m_writer;
    Phase m_phase = Phase::Head;
    pugi::xml_node m_child; // the cell table's next child
    RowIterator m_next;     // the index's next row
    uint64_t m_blockRow = 0, m_blockEnd = 0; // the block's next row, and the row after its last
    std::vector<std::string_view> m_values;
    std::vector<uint32_t> m_styles; // of the block's columns
};

} // namespace xlsx
