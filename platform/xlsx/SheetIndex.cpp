#include "platform/xlsx/SheetIndex.h"

#include "platform/xlsx/CellText.h"
#include "platform/xlsx/XmlNames.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace xlsx {

using ErrorKind = WorkbookError::Kind;

SheetIndex::SheetIndex(const QString& file, const QString& name, XmlPart part)
    : m_file(file), m_name(name), m_part(std::move(part)), m_root(m_part.doc->document_element())
{
    Index();
}

void SheetIndex::Malformed(const QString& what) const
{
    throw WorkbookError(ErrorKind::Damaged,
                        QStringLiteral("The workbook %1 is damaged: in the sheet \"%2\" (%3), %4.")
                            .arg(m_file, m_name, QString::fromStdString(m_part.name), what),
                        m_file, m_name)
        .WithDamage(WorkbookError::Damage::BadSheet);
}

void SheetIndex::Include(uint32_t row, uint32_t column)
{
    if (m_minRow == 0) {
        m_minRow = m_maxRow = row;
        m_minColumn = m_maxColumn = column;
        return;
    }
    m_minRow = std::min(m_minRow, row);
    m_maxRow = std::max(m_maxRow, row);
    m_minColumn = std::min(m_minColumn, column);
    m_maxColumn = std::max(m_maxColumn, column);
}

// Reads the rows and cells once, so that each cell is then found in logarithmic time. Rows and
// cells without an address get the one they imply.
void SheetIndex::Index()
{
    m_sheetData = ChildElement(m_root, kMainNs, "sheetData");
    if (!m_sheetData) {
        // Every element that may stand before the cell table; the table goes after them.
        static constexpr std::string_view kBefore[] = {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"};
        pugi::xml_node before;
        for (pugi::xml_node child = m_root.first_child(); child && !before; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            bool early = false;
            for (const std::string_view local : kBefore)
                early = early || IsElement(child, kMainNs, local);
            if (!early)
                before = child;
        }
        const std::string qname = QualifiedLike(m_root, "sheetData");
        m_sheetData = before ? m_root.insert_child_before(qname.c_str(), before) : m_root.append_child(qname.c_str());
    }
    m_valueName = QualifiedLike(m_sheetData, "v");
    m_inlineName = QualifiedLike(m_sheetData, "is");
    m_textName = QualifiedLike(m_sheetData, "t");
    m_formulaName = QualifiedLike(m_sheetData, "f");

    if (const pugi::xml_node cols = ChildElement(m_root, kMainNs, "cols"))
        for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
            uint32_t min = 0, max = 0, style = 0;
            if (IsElement(col, kMainNs, "col") && ParseUnsigned(col.attribute("min").value(), min)
                && ParseUnsigned(col.attribute("max").value(), max) && ParseUnsigned(col.attribute("style").value(), style)
                && style > 0 && min >= 1 && max >= min)
                m_columnStyles.push_back({min, max, static_cast<int>(style)});
        }
    std::sort(m_columnStyles.begin(), m_columnStyles.end(), [](const ColumnStyle& a, const ColumnStyle& b) { return a.min < b.min; });

    uint32_t previousRow = 0;
    char buffer[24];
    for (pugi::xml_node row = m_sheetData.first_child(); row; row = row.next_sibling()) {
        if (!IsElement(row, kMainNs, "row"))
            continue;
        uint32_t r = previousRow + 1;
        if (pugi::xml_attribute ra = row.attribute("r")) {
            if (!ParseUnsigned(ra.value(), r) || r < 1 || r > kMaxRows)
                Malformed(QStringLiteral("a row has the number \"%1\"").arg(QString::fromUtf8(ra.value())));
        } else {
            std::to_chars(buffer, buffer + sizeof buffer, r).ptr[0] = '\0';
            row.prepend_attribute("r") = buffer;
        }
        if (r <= previousRow)
            Malformed(QStringLiteral("the row %1 stands after the row %2").arg(r).arg(previousRow));
        previousRow = r;
        RowEntry entry;
        entry.node = row;
        uint32_t style = 0;
        const std::string_view custom = row.attribute("customFormat").value();
        if ((custom == "1" || custom == "true") && ParseUnsigned(row.attribute("s").value(), style))
            entry.style = static_cast<int>(style);
        uint32_t previousColumn = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!IsElement(cell, kMainNs, "c"))
                continue;
            uint32_t cr = r, cc = previousColumn + 1;
            if (pugi::xml_attribute ref = cell.attribute("r")) {
                if (!ParseCellReference(ref.value(), cr, cc) || cr != r)
                    Malformed(QStringLiteral("the row %1 holds a cell \"%2\"").arg(r).arg(QString::fromUtf8(ref.value())));
            } else {
                if (cc > kMaxColumns)
                    Malformed(QStringLiteral("the row %1 holds too many cells").arg(r));
                CellReference(buffer, r, cc);
                cell.prepend_attribute("r") = buffer;
            }
            if (cc <= previousColumn)
                Malformed(QStringLiteral("the cell %1 stands after another cell of its row to the right of it")
                              .arg(ColumnName(cc) + QString::number(r)));
            previousColumn = cc;
            uint32_t cellStyle = 0;
            ParseUnsigned(cell.attribute("s").value(), cellStyle);
            entry.cells.push_back(CellEntry{cc, cell, cellStyle});
            Include(r, cc);
        }
        m_rows.emplace_hint(m_rows.end(), r, std::move(entry));
    }
}

int SheetIndex::NewCellStyle(const RowEntry& row, uint32_t column) const
{
    // A new cell takes the format of its row when the row is formatted as a whole, else that of
    // its column, as it does when it is typed into.
    if (row.style >= 0)
        return row.style;
    // Column ranges do not overlap: the last one starting at or before the column decides.
    auto it = std::upper_bound(m_columnStyles.begin(), m_columnStyles.end(), column,
                               [](uint32_t c, const ColumnStyle& s) { return c < s.min; });
    if (it != m_columnStyles.begin() && column <= std::prev(it)->max)
        return std::prev(it)->style;
    return 0;
}

SheetIndex::RowEntry* SheetIndex::FindRow(uint32_t row, bool create)
{
    // A fill goes row by row: the row of the last call is asked for again, or the next one.
    if (m_lastRow && m_lastRowNumber == row)
        return m_lastRow;
    auto it = !m_rows.empty() && row > m_rows.rbegin()->first ? m_rows.end() : m_rows.lower_bound(row);
    if (it == m_rows.end() || it->first != row) {
        if (!create)
            return nullptr;
        it = m_rows.emplace_hint(it, row, RowEntry());
    }
    m_lastRowNumber = row;
    m_lastRow = &it->second;
    return m_lastRow;
}

SheetIndex::CellEntry* SheetIndex::FindCell(RowEntry& row, uint32_t column, bool create)
{
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                               [](const CellEntry& c, uint32_t col) { return c.column < col; });
    if (it != row.cells.end() && it->column == column)
        return &*it;
    if (!create)
        return nullptr;
    CellEntry cell{column, {}};
    if (const int style = NewCellStyle(row, column); style > 0)
        cell.style = static_cast<uint32_t>(style);
    if (row.cells.empty()) {
        row.cells.reserve(4); // a circle line fills three cells
        row.cells.push_back(cell);
        it = row.cells.begin();
    } else {
        it = row.cells.insert(it, cell);
    }
    row.hasNewCells = true;

    // Keep the row's hint of its cell span true.
    if (pugi::xml_attribute spans = row.node.attribute("spans")) {
        const std::string_view value = spans.value();
        const size_t colon = value.find(':');
        uint32_t first = 0, last = 0;
        if (colon != std::string_view::npos && ParseUnsigned(value.substr(0, colon), first)
            && ParseUnsigned(value.substr(colon + 1), last)) {
            if (column < first || column > last) {
                const std::string widened = std::to_string(std::min(first, column)) + ":" + std::to_string(std::max(last, column));
                spans.set_value(widened.c_str());
            }
        } else {
            row.node.remove_attribute(spans);
        }
    }
    return &*it;
}

void SheetIndex::ClearValue(pugi::xml_node cell, uint32_t row, uint32_t column)
{
    const bool sharedString = std::string_view(cell.attribute("t").value()) == "s";
    for (pugi::xml_node child = cell.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsElement(child, kMainNs, "f")) {
            const std::string_view kind = child.attribute("t").value();
            const std::string_view ref = child.attribute("ref").value();
            CellRange range;
            const bool multiCell = ParseRange(ref, range) && (range.firstRow != range.lastRow || range.firstColumn != range.lastColumn);
            // Other cells take their formula from this one: writing over it would break them.
            if ((kind == "shared" && !ref.empty()) || (kind == "array" && multiCell))
                throw WorkbookError(ErrorKind::SharedFormulaCell,
                                    QStringLiteral("Cannot write the cell %1!%2 of the workbook %3: it holds the formula that the cells %4 share.")
                                        .arg(m_name, ColumnName(column) + QString::number(row), m_file,
                                             QString::fromUtf8(ref.data(), static_cast<qsizetype>(ref.size()))),
                                    m_file, m_name + QLatin1Char('!') + ColumnName(column) + QString::number(row));
            cell.remove_child(child);
        } else if (IsElement(child, kMainNs, "v") || IsElement(child, kMainNs, "is")) {
            if (sharedString && IsElement(child, kMainNs, "v"))
                ++m_overwrittenSharedStrings; // one reference fewer to the shared strings
            cell.remove_child(child);
        }
        child = next;
    }
    // The type, and the metadata that belonged to the old value.
    cell.remove_attribute("t");
    cell.remove_attribute("cm");
    cell.remove_attribute("vm");
}

void SheetIndex::WriteIntoNode(pugi::xml_node cell, Kind kind, const std::string& text)
{
    if (kind == Kind::Empty)
        return;
    pugi::xml_node tail; // values go before the cell's extLst, if it has one
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling())
        if (IsElement(child, kMainNs, "extLst"))
            tail = child;
    auto add = [&](const std::string& name) { return tail ? cell.insert_child_before(name.c_str(), tail) : cell.append_child(name.c_str()); };
    if (kind == Kind::Number || kind == Kind::Formula) {
        pugi::xml_node v = add(kind == Kind::Number ? m_valueName : m_formulaName);
        v.append_child(pugi::node_pcdata).set_value(text.c_str());
        return;
    }
    cell.append_attribute("t") = "inlineStr";
    pugi::xml_node is = add(m_inlineName);
    pugi::xml_node t = is.append_child(m_textName.c_str());
    if (kind == Kind::PreservedText)
        t.append_attribute("xml:space") = "preserve";
    t.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void SheetIndex::Store(CellEntry& cell, Kind kind, std::string_view xmlText)
{
    if (cell.node) {
        WriteIntoNode(cell.node, kind, std::string(xmlText));
        return;
    }
    if (m_values.size() + xmlText.size() > UINT32_MAX)
        throw WorkbookError(ErrorKind::TooLarge, QStringLiteral("Cannot write the workbook %1: too much text for one sheet.").arg(m_file),
                            m_file);
    cell.kind = kind;
    cell.offset = static_cast<uint32_t>(m_values.size());
    cell.length = static_cast<uint32_t>(xmlText.size());
    m_values.append(xmlText);
}

void SheetIndex::SetValue(uint32_t row, uint32_t column, const QString& text)
{
    const bool empty = text.isEmpty();
    RowEntry* entry = FindRow(row, !empty);
    if (!entry)
        return;
    CellEntry* cell = FindCell(*entry, column, !empty);
    if (!cell)
        return;
    if (cell->node)
        ClearValue(cell->node, row, column);
    m_dirty = true;
    cell->written = true;
    Include(row, column);
    if (m_written.firstRow == 0) {
        m_written = CellRange{row, column, row, column};
    } else {
        m_written.firstRow = std::min(m_written.firstRow, row);
        m_written.lastRow = std::max(m_written.lastRow, row);
        m_written.firstColumn = std::min(m_written.firstColumn, column);
        m_written.lastColumn = std::max(m_written.lastColumn, column);
    }

    if (empty) {
        Store(*cell, Kind::Empty, {});
        return;
    }
    char buffer[48];
    if (const size_t length = StoredNumber(text, buffer)) {
        Store(*cell, Kind::Number, std::string_view(buffer, length));
        return;
    }
    const std::string stringText = CellStringText(text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const bool preserve = !stringText.empty() && (blank(stringText.front()) || blank(stringText.back()));
    Store(*cell, preserve ? Kind::PreservedText : Kind::Text, stringText);
}

bool SheetIndex::HasValue(uint32_t row, uint32_t column)
{
    if (m_block.Contains(row, column))
        return true;
    RowEntry* entry = FindRow(row, false);
    const CellEntry* cell = entry ? FindCell(*entry, column, false) : nullptr;
    if (!cell)
        return false;
    if (!cell->node)
        return cell->kind != Kind::Empty;
    for (pugi::xml_node child = cell->node.first_child(); child; child = child.next_sibling())
        if (IsElement(child, kMainNs, "f") || IsElement(child, kMainNs, "v") || IsElement(child, kMainNs, "is"))
            return true;
    return false;
}

uint32_t SheetIndex::StyleAt(uint32_t row, uint32_t column)
{
    RowEntry* entry = FindRow(row, false);
    if (const CellEntry* cell = entry ? FindCell(*entry, column, false) : nullptr)
        return cell->style;
    return m_block.Contains(row, column) ? NewCellStyleAt(row, column) : 0;
}

uint32_t SheetIndex::NewCellStyleAt(uint32_t row, uint32_t column)
{
    const RowEntry* entry = FindRow(row, false);
    const int style = NewCellStyle(entry ? *entry : RowEntry(), column);
    return style > 0 ? static_cast<uint32_t>(style) : 0;
}

void SheetIndex::SetRows(RowBlock block)
{
    if (block.rows == 0 || block.columns == 0) {
        m_block = RowBlock();
        return;
    }
    const uint64_t lastRow = uint64_t(block.firstRow) + block.rows - 1;
    const uint64_t lastColumn = uint64_t(block.firstColumn) + block.columns - 1;
    if (block.firstRow < 1 || block.firstColumn < 1 || lastRow > kMaxRows || lastColumn > kMaxColumns)
        throw WorkbookError(ErrorKind::TooLarge, QStringLiteral("The sheet \"%1\" of the workbook %2 has no room for %3 rows of %4 cells from row %5, column %6.")
                                                     .arg(m_name, m_file)
                                                     .arg(block.rows)
                                                     .arg(block.columns)
                                                     .arg(block.firstRow)
                                                     .arg(block.firstColumn),
                            m_file, m_name);
    m_block = std::move(block);
    const CellRange area{m_block.firstRow, m_block.firstColumn, static_cast<uint32_t>(lastRow), static_cast<uint32_t>(lastColumn)};
    Include(area.firstRow, area.firstColumn);
    Include(area.lastRow, area.lastColumn);
    if (m_written.firstRow == 0) {
        m_written = area;
    } else {
        m_written.firstRow = std::min(m_written.firstRow, area.firstRow);
        m_written.lastRow = std::max(m_written.lastRow, area.lastRow);
        m_written.firstColumn = std::min(m_written.firstColumn, area.firstColumn);
        m_written.lastColumn = std::max(m_written.lastColumn, area.lastColumn);
    }
    m_dirty = true;
}

void SheetIndex::ApplyBlockToIndexedRows()
{
    if (m_block.rows == 0)
        return;
    const uint32_t last = m_block.firstRow + (m_block.rows - 1);
    std::vector<std::string_view> values(m_block.columns);
    std::vector<uint32_t> rows;
    for (auto it = m_rows.lower_bound(m_block.firstRow); it != m_rows.end() && it->first <= last; ++it)
        rows.push_back(it->first);
    for (const uint32_t row : rows) {
        m_block.values(row - m_block.firstRow, values.data());
        for (uint32_t k = 0; k < m_block.columns; ++k)
            SetValue(row, m_block.firstColumn + k,
                     QString::fromUtf8(values[k].data(), static_cast<qsizetype>(values[k].size())));
    }
}

void SheetIndex::SetFormulaIfEmpty(uint32_t row, uint32_t column, std::string_view formula, uint32_t style)
{
    if (HasValue(row, column))
        return;
    RowEntry* entry = FindRow(row, true);
    CellEntry* cell = FindCell(*entry, column, true);
    if (!cell->node && style > 0)
        cell->style = style;
    m_dirty = true;
    Include(row, column);
    Store(*cell, Kind::Formula, formula);
}

void SheetIndex::UpdateDimension()
{
    std::string ref = "A1";
    if (m_minRow != 0)
        ref = RangeText(CellRange{m_minRow, m_minColumn, m_maxRow, m_maxColumn});
    pugi::xml_node dimension = ChildElement(m_root, kMainNs, "dimension");
    if (!dimension) {
        const std::string qname = QualifiedLike(m_root, "dimension");
        pugi::xml_node after = ChildElement(m_root, kMainNs, "sheetPr");
        dimension = after ? m_root.insert_child_after(qname.c_str(), after) : m_root.prepend_child(qname.c_str());
    }
    SetAttribute(dimension, "ref", ref.c_str());
}

int SheetIndex::UnmergeWrittenRanges()
{
    pugi::xml_node merges = ChildElement(m_root, kMainNs, "mergeCells");
    if (!merges || m_written.firstRow == 0)
        return 0;
    auto holdsWrittenCell = [&](const CellRange& range) {
        if (m_block.rows > 0 && range.lastRow >= m_block.firstRow && range.firstRow <= m_block.firstRow + (m_block.rows - 1)
            && range.lastColumn >= m_block.firstColumn && range.firstColumn <= m_block.firstColumn + (m_block.columns - 1))
            return true;
        for (auto it = m_rows.lower_bound(range.firstRow); it != m_rows.end() && it->first <= range.lastRow; ++it)
            for (const CellEntry& cell : it->second.cells)
                if (cell.written && cell.column >= range.firstColumn && cell.column <= range.lastColumn)
                    return true;
        return false;
    };
    int removed = 0, left = 0;
    for (pugi::xml_node merge = merges.first_child(); merge;) {
        const pugi::xml_node next = merge.next_sibling();
        CellRange range;
        if (IsElement(merge, kMainNs, "mergeCell")) {
            if (ParseRange(merge.attribute("ref").value(), range) && range.lastRow >= m_written.firstRow
                && range.firstRow <= m_written.lastRow && holdsWrittenCell(range)) {
                merges.remove_child(merge);
                ++removed;
            } else {
                ++left;
            }
        }
        merge = next;
    }
    if (removed == 0)
        return 0;
    m_dirty = true;
    if (left == 0) {
        m_root.remove_child(merges); // an empty list of merged ranges is not allowed
    } else if (merges.attribute("count")) {
        SetAttribute(merges, "count", std::to_string(left).c_str());
    }
    return removed;
}

bool StripCachedFormulaValues(pugi::xml_node worksheet)
{
    const pugi::xml_node sheetData = ChildElement(worksheet, kMainNs, "sheetData");
    bool changed = false;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!IsElement(row, kMainNs, "row"))
            continue;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!IsElement(cell, kMainNs, "c") || !ChildElement(cell, kMainNs, "f"))
                continue;
            if (const pugi::xml_node v = ChildElement(cell, kMainNs, "v")) {
                cell.remove_child(v);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace xlsx
