#include "platform/xlsx/SheetWriter.h"

#include "platform/xlsx/CellText.h"
#include "platform/xlsx/XmlNames.h"

#include <charconv>
#include <cstring>

namespace xlsx {

namespace {

void AppendNumber(std::string& out, uint32_t value)
{
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void Print(pugi::xml_node node, pugi::xml_writer& writer)
{
    node.print(writer, "", kSaveFlags, pugi::encoding_utf8);
}

} // namespace

SheetWriter::SheetWriter(const SheetIndex& sheet) : m_sheet(sheet)
{
    const pugi::xml_node sheetData = sheet.SheetData();
    m_rowName = QualifiedLike(sheetData, "row");
    m_cellName = QualifiedLike(sheetData, "c");
    m_valueName = QualifiedLike(sheetData, "v");
    m_inlineName = QualifiedLike(sheetData, "is");
    m_textName = QualifiedLike(sheetData, "t");
    m_formulaName = QualifiedLike(sheetData, "f");
    m_cellOpen = "<" + m_cellName + " r=\"";
    m_numberOpen = "\"><" + m_valueName + ">";
    m_numberClose = "</" + m_valueName + "></" + m_cellName + ">";
}

void SheetWriter::StartTag(std::string& out, pugi::xml_node node, bool empty) const
{
    out += '<';
    out += node.name();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), true);
        out += '"';
    }
    out += empty ? "/>" : ">";
}

void SheetWriter::EndTag(std::string& out, std::string_view name) const
{
    out += "</";
    out += name;
    out += '>';
}

void SheetWriter::CellStart(std::string& out, std::string_view reference, uint32_t style) const
{
    out += m_cellOpen;
    out += reference;
    out += '"';
    if (style > 0) {
        out += " s=\"";
        AppendNumber(out, style);
        out += '"';
    }
}

void SheetWriter::NumberCell(std::string& out, std::string_view reference, uint32_t style, std::string_view value) const
{
    // The common cell, put together on the stack and appended at once.
    char buffer[256];
    if (m_numberOpen.size() + m_numberClose.size() + m_cellOpen.size() + reference.size() + value.size() + 24 <= sizeof buffer) {
        char* p = buffer;
        auto put = [&p](std::string_view piece) {
            std::memcpy(p, piece.data(), piece.size());
            p += piece.size();
        };
        put(m_cellOpen);
        put(reference);
        if (style > 0) {
            put("\" s=\"");
            p = std::to_chars(p, p + 12, style).ptr;
        }
        put(m_numberOpen);
        put(value);
        put(m_numberClose);
        out.append(buffer, p);
        return;
    }
    CellStart(out, reference, style);
    out += "><";
    out += m_valueName;
    out += '>';
    out += value;
    EndTag(out, m_valueName);
    EndTag(out, m_cellName);
}

void SheetWriter::InlineStringCell(std::string& out, std::string_view reference, uint32_t style, std::string_view text, bool preserve) const
{
    CellStart(out, reference, style);
    out += " t=\"inlineStr\"><";
    out += m_inlineName;
    out += "><";
    out += m_textName;
    out += preserve ? " xml:space=\"preserve\">" : ">";
    AppendEscaped(out, text, false);
    EndTag(out, m_textName);
    EndTag(out, m_inlineName);
    EndTag(out, m_cellName);
}

void SheetWriter::FormulaCell(std::string& out, std::string_view reference, uint32_t style, std::string_view formula) const
{
    // No cached result: every reader calculates it.
    CellStart(out, reference, style);
    out += "><";
    out += m_formulaName;
    out += '>';
    AppendEscaped(out, formula, false);
    EndTag(out, m_formulaName);
    EndTag(out, m_cellName);
}

void SheetWriter::EmptyCell(std::string& out, std::string_view reference, uint32_t style) const
{
    CellStart(out, reference, style);
    out += "/>";
}

void SheetWriter::NewCell(std::string& out, uint32_t row, const SheetIndex::CellEntry& cell) const
{
    char buffer[24];
    const std::string_view reference(buffer, CellReference(buffer, row, cell.column));
    const std::string_view text = m_sheet.ValueText(cell);
    switch (cell.kind) {
    case SheetIndex::Kind::Empty: EmptyCell(out, reference, cell.style); break;
    case SheetIndex::Kind::Number: NumberCell(out, reference, cell.style, text); break;
    case SheetIndex::Kind::Text: InlineStringCell(out, reference, cell.style, text, false); break;
    case SheetIndex::Kind::PreservedText: InlineStringCell(out, reference, cell.style, text, true); break;
    case SheetIndex::Kind::Formula: FormulaCell(out, reference, cell.style, text); break;
    }
}

void SheetWriter::NewRowStart(std::string& out, uint32_t number) const
{
    out += '<';
    out += m_rowName;
    out += " r=\"";
    AppendNumber(out, number);
    out += "\">";
}

void SheetWriter::Row(std::string& out, pugi::xml_writer& writer, uint32_t number, const SheetIndex::RowEntry& row) const
{
    if (row.node && !row.hasNewCells) {
        Print(row.node, writer);
        return;
    }
    if (row.node)
        StartTag(out, row.node, false);
    else
        NewRowStart(out, number);
    // The row's cells, old and new, are in column order. A new cell goes before the first old
    // cell to its right, else before the row's extLst (which must stay last), else at the end;
    // any other element keeps its place among the old cells.
    auto next = row.cells.begin();
    auto writeNewCells = [&] {
        for (; next != row.cells.end() && !next->node; ++next)
            NewCell(out, number, *next);
    };
    for (pugi::xml_node child = row.node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            if (IsElement(child, kMainNs, "c")) {
                writeNewCells();
                if (next != row.cells.end() && next->node == child)
                    ++next;
            } else if (IsElement(child, kMainNs, "extLst")) {
                writeNewCells();
            }
        }
        Print(child, writer);
    }
    writeNewCells();
    EndTag(out, row.node ? std::string_view(row.node.name()) : std::string_view(m_rowName));
}

void SheetWriter::SheetData(std::string& out, pugi::xml_writer& writer) const
{
    const pugi::xml_node sheetData = m_sheet.SheetData();
    const auto& rows = m_sheet.Rows();
    if (!sheetData.first_child() && rows.empty()) {
        StartTag(out, sheetData, true);
        return;
    }
    StartTag(out, sheetData, false);
    auto next = rows.begin();
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        uint32_t number = 0;
        const bool isRow = IsElement(row, kMainNs, "row") && ParseUnsigned(row.attribute("r").value(), number);
        for (; next != rows.end() && isRow && next->first < number; ++next)
            if (!next->second.node)
                Row(out, writer, next->first, next->second);
        if (isRow && next != rows.end() && next->second.node == row) {
            Row(out, writer, next->first, next->second);
            ++next;
        } else {
            Print(row, writer);
        }
    }
    for (; next != rows.end(); ++next)
        if (!next->second.node)
            Row(out, writer, next->first, next->second);
    EndTag(out, sheetData.name());
}

std::string SheetWriter::Worksheet() const
{
    std::string out;
    size_t newCells = 0;
    for (const auto& entry : m_sheet.Rows())
        newCells += entry.second.cells.size();
    out.reserve(4096 + newCells * 48);
    StringWriter writer(out);

    const pugi::xml_node root = m_sheet.Root();
    if (m_sheet.Part().byteOrderMark)
        out += "\xEF\xBB\xBF";
    for (pugi::xml_node top = m_sheet.Part().doc->first_child(); top; top = top.next_sibling()) {
        if (top.type() == pugi::node_declaration) {
            pugi::xml_node declaration = top;
            if (pugi::xml_attribute encoding = declaration.attribute("encoding"))
                encoding.set_value("UTF-8");
        }
        if (top != root) {
            Print(top, writer);
            continue;
        }
        StartTag(out, root, false);
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child != m_sheet.SheetData())
                Print(child, writer);
            else
                SheetData(out, writer);
        }
        EndTag(out, root.name());
    }
    return out;
}

} // namespace xlsx
