#include "writers/TextReport.h"

#include "nc/Ncxyz.h"
#include "platform/AtomicFile.h"
#include "util/HoleTable.h"
#include "util/Parallel.h"
#include "util/Utility.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <string>
#include <string_view>

namespace {

// printf's "%Ns": right-aligned in width characters, never cut.
void AppendRightAligned(std::string& out, std::string_view text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

// The label before a number that begins at `number` and ends at `fieldEnd`, the field padded on
// the left to width ("   X10.000"); returns where the field begins. Lines are written back to
// front, so a field goes in before the one after it.
char* PutFieldBefore(char* number, const char* fieldEnd, std::string_view label, ptrdiff_t width)
{
    char* q = number - label.size();
    std::memcpy(q, label.data(), label.size());
    while (fieldEnd - q < width)
        *--q = ' ';
    return q;
}

// The line's number and colon before `p` ("0001:"; more digits past 9999).
char* PutLineNumberBefore(char* p, size_t number)
{
    *--p = ':';
    int digits = 0;
    for (size_t n = number; n != 0 || digits < 4; n /= 10, ++digits)
        *--p = static_cast<char>('0' + n % 10);
    return p;
}

// A report line written back to front into a small buffer, "0001:   X10.000   Y20.000  D=5.000"
// with its line end: a million lines cost no string per field. False, with nothing appended,
// when a number takes the long way of AppendFixedDecimals.
bool AppendReportLine(std::string& out, int number, double x, double y, double diameter)
{
    char line[3 * (kFixedDecimalsRoom + 12) + 24];
    char* const end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    *--p = '\r';
    const auto field = [&p](double value, std::string_view label, ptrdiff_t width) {
        char* const q = PutFixedDecimals(p, value, 3);
        if (!q)
            return false;
        p = PutFieldBefore(q, p, label, width);
        return true;
    };
    if (!field(diameter, "D=", 9) || !field(y, "Y", 10) || !field(x, "X", 10))
        return false;
    p = PutLineNumberBefore(p, static_cast<unsigned>(number));
    out.append(p, static_cast<size_t>(end - p));
    return true;
}

// A report line from a hole in thousandths, written back to front as AppendReportLine writes
// it from the block reader's values: a value v thousandths reads as v / 1000, which three
// decimals write back as v, and twice the radius is exactly 2 r / 1000.
void AppendHoleLine(std::string& out, size_t number, const HoleRecord& hole)
{
    char line[3 * (kMilliRoom + 2) + 24];
    char* const end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    *--p = '\r';
    const auto field = [&p](Milli value, std::string_view label, ptrdiff_t width) {
        p = PutFieldBefore(PutMilliBefore(p, value), p, label, width);
    };
    field(2 * hole.r, "D=", 9);
    field(hole.y, "Y", 10);
    field(hole.x, "X", 10);
    p = PutLineNumberBefore(p, number);
    out.append(p, static_cast<size_t>(end - p));
}

// Writes count report lines to path, beside and then in place: formatted in pieces, every other
// one on a helper thread, and written in order. appendLine(buffer, i) appends line i (from 0).
template <class AppendLine>
void WriteReportLines(const QString& path, size_t count, const AppendLine& appendLine)
{
    AtomicFileWriter file(path);
    static constexpr size_t kLinesPerPiece = 8192;
    FormatPiecesInOrder(
        count, kLinesPerPiece,
        [&](size_t begin, size_t end, std::string& buffer) {
            buffer.reserve((end - begin) * 36);
            for (size_t i = begin; i < end; ++i)
                appendLine(buffer, i);
        },
        [&file](std::string& text) { file.write(text); });
    file.commit();
}

} // namespace

void WriteTextReport(const QString& path, const HoleTable& holes)
{
    WriteReportLines(path, holes.size(),
                     [&](std::string& buffer, size_t i) { AppendHoleLine(buffer, i + 1, holes.holes[i]); });
}

void WriteTextReport(const QString& path, const qNcXYZ& blocks)
{
    const qNcWord& xs = *blocks.XWord;
    const qNcWord& ys = *blocks.YWord;
    const qNcWord& zs = *blocks.ZWord;
    WriteReportLines(path, static_cast<size_t>(std::max(blocks.BlockCount, 0)), [&](std::string& buffer, size_t line) {
        const int i = static_cast<int>(line);
        if (AppendReportLine(buffer, i + 1, xs.Item(i), ys.Item(i), 2 * zs.Item(i)))
            return;
        AppendZeroPadded(buffer, i + 1, 4);
        buffer.push_back(':');
        std::string field("X");
        AppendFixedDecimals(field, xs.Item(i), 3);
        AppendRightAligned(buffer, field, 10);
        field.assign("Y");
        AppendFixedDecimals(field, ys.Item(i), 3);
        AppendRightAligned(buffer, field, 10);
        field.assign("D=");
        AppendFixedDecimals(field, 2 * zs.Item(i), 3);
        AppendRightAligned(buffer, field, 9);
        buffer.append("\r\n");
    });
}
