#pragma once

// Prints a worksheet part from its index: what was read prints as it was read; the new rows
// and cells are written in their places, in row and column order. One function per element.

#include "platform/xlsx/SheetIndex.h"

#include <string>

namespace xlsx {

class SheetWriter {
public:
    explicit SheetWriter(const SheetIndex& sheet);

    // The whole part, in UTF-8 whatever it was read in (the declaration says so).
    std::string Worksheet() const;

    // The elements, each appended to out.
    void StartTag(std::string& out, pugi::xml_node node, bool empty) const;
    void EndTag(std::string& out, std::string_view name) const;
    void SheetData(std::string& out, pugi::xml_writer& writer) const;
    void Row(std::string& out, pugi::xml_writer& writer, uint32_t number, const SheetIndex::RowEntry& row) const;
    void NewRowStart(std::string& out, uint32_t number) const;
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

} // namespace xlsx
