#include "platform/xlsx/Names.h"

#include <QChar>

#include <algorithm>
#include <charconv>
#include <vector>

namespace xlsx {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool ParseUnsigned(std::string_view text, uint32_t& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string PartFolder(std::string_view part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    const std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : PartFolder(sourcePart) + std::string(target);
    std::vector<std::string> segments;
    size_t begin = 0;
    while (begin <= joined.size()) {
        size_t end = joined.find('/', begin);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(begin, end - begin);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        begin = end + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

std::string RelationshipsPartOf(std::string_view part)
{
    const size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

QString ColumnName(uint32_t column)
{
    QString letters;
    while (column > 0) {
        const uint32_t d = (column - 1) % 26;
        letters.prepend(QChar(static_cast<char16_t>(u'A' + d)));
        column = (column - 1) / 26;
    }
    return letters;
}

size_t CellReference(char* buffer, uint32_t row, uint32_t column)
{
    char letters[4];
    size_t n = 0;
    while (column > 0 && n < sizeof letters) {
        letters[n++] = static_cast<char>('A' + (column - 1) % 26);
        column = (column - 1) / 26;
    }
    size_t len = 0;
    while (n > 0)
        buffer[len++] = letters[--n];
    const auto r = std::to_chars(buffer + len, buffer + len + 12, row);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

std::string CellReference(uint32_t row, uint32_t column)
{
    char buffer[24];
    return std::string(buffer, CellReference(buffer, row, column));
}

bool ParseCellReference(std::string_view ref, uint32_t& row, uint32_t& column)
{
    size_t i = 0;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    uint32_t col = 0;
    const size_t lettersBegin = i;
    while (i < ref.size() && i - lettersBegin < 3 && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        const char c = static_cast<char>(ref[i] & ~0x20);
        col = col * 26 + static_cast<uint32_t>(c - 'A' + 1);
        ++i;
    }
    if (i < ref.size() && ref[i] == '$' && i > lettersBegin)
        ++i;
    if (col == 0 || col > kMaxColumns || i == ref.size())
        return false;
    uint32_t r = 0;
    const auto result = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (result.ec != std::errc() || result.ptr != ref.data() + ref.size() || r == 0 || r > kMaxRows)
        return false;
    row = r;
    column = col;
    return true;
}

bool ParseRange(std::string_view text, CellRange& range)
{
    const size_t colon = text.find(':');
    CellRange r;
    if (colon == std::string_view::npos) {
        if (!ParseCellReference(text, r.firstRow, r.firstColumn))
            return false;
        r.lastRow = r.firstRow;
        r.lastColumn = r.firstColumn;
    } else if (!ParseCellReference(text.substr(0, colon), r.firstRow, r.firstColumn)
               || !ParseCellReference(text.substr(colon + 1), r.lastRow, r.lastColumn)) {
        return false;
    }
    if (r.lastRow < r.firstRow)
        std::swap(r.lastRow, r.firstRow);
    if (r.lastColumn < r.firstColumn)
        std::swap(r.lastColumn, r.firstColumn);
    range = r;
    return true;
}

std::string RangeText(const CellRange& range)
{
    std::string text = CellReference(range.firstRow, range.firstColumn);
    if (range.lastRow != range.firstRow || range.lastColumn != range.firstColumn)
        text += ":" + CellReference(range.lastRow, range.lastColumn);
    return text;
}

} // namespace xlsx
