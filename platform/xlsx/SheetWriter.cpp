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

std::string SheetWriter::Worksheet() const
{
    std::string out;
    size_t newCells = 0;
    for (const auto& entry : m_sheet.Rows())
        newCells += entry.second.cells.size();
    out.reserve(4096 + newCells * 48);
    SheetStream stream(m_sheet);
    while (stream.Next(out)) {
    }
    return out;
}

SheetStream::SheetStream(const SheetIndex& sheet) : m_sheet(sheet), m_writer(sheet), m_next(sheet.Rows().begin())
{
    const SheetIndex::RowBlock& block = sheet.Block();
    if (block.rows > 0) {
        m_blockRow = block.firstRow;
        m_blockEnd = uint64_t(block.firstRow) + block.rows;
        m_values.resize(block.columns);
        for (uint32_t k = 0; k < block.columns; ++k)
            m_styles.push_back(sheet.StyleOfColumn(block.firstColumn + k));
    }
}

bool SheetStream::Next(std::string& out)
{
    switch (m_phase) {
    case Phase::Head: Head(out); return true;
    case Phase::Tail: Tail(out); return true;
    case Phase::Done: return false;
    case Phase::Rows: break;
    }
    if (m_child) {
        uint32_t number = 0;
        const bool isRow = IsElement(m_child, kMainNs, "row") && ParseUnsigned(m_child.attribute("r").value(), number);
        if (isRow && NewRowBefore(out, number))
            return true;
        if (isRow && m_next != m_sheet.Rows().end() && m_next->second.node == m_child) {
            IndexRow(out);
        } else {
            StringWriter writer(out);
            Print(m_child, writer);
        }
        m_child = m_child.next_sibling();
        return true;
    }
    if (NewRowBefore(out, UINT64_MAX))
        return true;
    m_writer.EndTag(out, m_sheet.SheetData().name());
    m_phase = Phase::Tail;
    return true;
}

void SheetStream::Head(std::string& out)
{
    StringWriter writer(out);
    const pugi::xml_node root = m_sheet.Root();
    if (m_sheet.Part().byteOrderMark)
        out += "\xEF\xBB\xBF";
    for (pugi::xml_node top = m_sheet.Part().doc->first_child(); top != root; top = top.next_sibling()) {
        if (top.type() == pugi::node_declaration) {
            pugi::xml_node declaration = top;
            if (pugi::xml_attribute encoding = declaration.attribute("encoding"))
                encoding.set_value("UTF-8");
        }
        Print(top, writer);
    }
    m_writer.StartTag(out, root, false);
    const pugi::xml_node sheetData = m_sheet.SheetData();
    for (pugi::xml_node child = root.first_child(); child != sheetData; child = child.next_sibling())
        Print(child, writer);
    if (!sheetData.first_child() && m_sheet.Rows().empty() && m_blockRow == m_blockEnd) {
        m_writer.StartTag(out, sheetData, true);
        m_phase = Phase::Tail;
        return;
    }
    m_writer.StartTag(out, sheetData, false);
    m_child = sheetData.first_child();
    m_phase = Phase::Rows;
}

void SheetStream::Tail(std::string& out)
{
    StringWriter writer(out);
    const pugi::xml_node root = m_sheet.Root();
    for (pugi::xml_node child = m_sheet.SheetData().next_sibling(); child; child = child.next_sibling())
        Print(child, writer);
    m_writer.EndTag(out, root.name());
    for (pugi::xml_node top = root.next_sibling(); top; top = top.next_sibling())
        Print(top, writer);
    m_phase = Phase::Done;
}

void SheetStream::IndexRow(std::string& out)
{
    StringWriter writer(out);
    m_writer.Row(out, writer, m_next->first, m_next->second);
    // The block's texts for this row went into the index before the save.
    if (m_blockRow == m_next->first)
        ++m_blockRow;
    ++m_next;
}

bool SheetStream::NewRowBefore(std::string& out, uint64_t limit)
{
    const auto end = m_sheet.Rows().end();
    for (; m_next != end && m_next->first < limit && m_next->second.node; ++m_next)
        if (m_blockRow == m_next->first)
            ++m_blockRow;
    const bool fromIndex = m_next != end && m_next->first < limit;
    const bool fromBlock = m_blockRow < m_blockEnd && m_blockRow < limit;
    if (fromIndex && (!fromBlock || m_next->first <= m_blockRow)) {
        IndexRow(out);
        return true;
    }
    if (!fromBlock)
        return false;
    BlockRow(out, static_cast<uint32_t>(m_blockRow++));
    return true;
}

void SheetStream::BlockRow(std::string& out, uint32_t number)
{
    const SheetIndex::RowBlock& block = m_sheet.Block();
    block.values(number - block.firstRow, m_values.data());
    const size_t start = out.size();
    m_writer.NewRowStart(out, number);
    bool any = false;
    for (uint32_t k = 0; k < block.columns; ++k) {
        const std::string_view text = m_values[k];
        if (text.empty())
            continue; // as SetValue leaves a cell that does not exist
        any = true;
        char reference[24];
        const std::string_view ref(reference, CellReference(reference, number, block.firstColumn + k));
        char stored[48];
        if (const size_t length = StoredNumber(text, stored)) {
            m_writer.NumberCell(out, ref, m_styles[k], std::string_view(stored, length));
            continue;
        }
        const std::string cellText = CellStringText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        const bool preserve = !cellText.empty() && (blank(cellText.front()) || blank(cellText.back()));
        m_writer.InlineStringCell(out, ref, m_styles[k], cellText, preserve);
    }
    if (any)
        m_writer.NewRowEnd(out);
    else
        out.resize(start);
}

} // namespace xlsx
