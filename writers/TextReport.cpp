#include "writers/TextReport.h"

#include "nc/Ncxyz.h"
#include "platform/AtomicFile.h"
#include "util/Parallel.h"
#include "util/Utility.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <string>
#include <string_view>
#include <utility>

namespace {

// printf's "%Ns": right-aligned in width characters, never cut.
void AppendRightAligned(std::string& out, std::string_view text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

// A report line written back to front into a small buffer, "0001:   X10.000   Y20.000  D=5.000"
// with its line end: a million lines cost no string per field. The diameter comes written
// (one text serves a whole run of equal radii). False, with nothing appended, when X or Y
// takes the long way of AppendFixedDecimals.
bool AppendReportLine(std::string& out, int number, double x, double y, std::string_view diameter)
{
    char line[3 * (kFixedDecimalsRoom + 12) + 24];
    char* const end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    *--p = '\r';
    // The label and the blanks before a number that ends at fieldEnd and begins at p.
    const auto label = [&p](char* fieldEnd, std::string_view name, ptrdiff_t width) {
        p -= name.size();
        std::memcpy(p, name.data(), name.size());
        while (fieldEnd - p < width)
            *--p = ' ';
    };
    if (diameter.size() > kFixedDecimalsRoom)
        return false;
    p -= diameter.size();
    std::memcpy(p, diameter.data(), diameter.size());
    label(end - 2, "D=", 9);
    for (const auto& [value, name] : {std::pair{y, "Y"}, std::pair{x, "X"}}) {
        char* const fieldEnd = p;
        p = PutFixedDecimals(fieldEnd, value, 3);
        if (!p)
            return false;
        label(fieldEnd, name, 10);
    }
    *--p = ':';
    int digits = 0;
    for (auto n = static_cast<unsigned>(number); n != 0 || digits < 4; n /= 10, ++digits)
        *--p = static_cast<char>('0' + n % 10);
    out.append(p, static_cast<size_t>(end - p));
    return true;
}

} // namespace

void WriteTextReport(const QString& path, const qNcXYZ& blocks)
{
    const qNcWord& xs = *blocks.XWord;
    const qNcWord& ys = *blocks.YWord;
    const qNcWord& zs = *blocks.ZWord;
    AtomicFileWriter file(path);
    // Lines are formatted in pieces, every other one on a helper thread, and written in order.
    static constexpr size_t kLinesPerPiece = 8192;
    FormatPiecesInOrder(
        static_cast<size_t>(std::max(blocks.BlockCount, 0)), kLinesPerPiece,
        [&](size_t begin, size_t end, std::string& buffer) {
            std::string field;
            buffer.reserve((end - begin) * 36);
            // The table runs by radius: each diameter is formatted once per run.
            std::string diameter;
            double radius = 0;
            for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
                if (i == static_cast<int>(begin) || !(zs.Item(i) == radius)) {
                    radius = zs.Item(i);
                    diameter.clear();
                    AppendFixedDecimals(diameter, 2 * radius, 3);
                }
                if (AppendReportLine(buffer, i + 1, xs.Item(i), ys.Item(i), diameter))
                    continue;
                AppendZeroPadded(buffer, i + 1, 4);
                buffer.push_back(':');
                field.assign("X");
                AppendFixedDecimals(field, xs.Item(i), 3);
                AppendRightAligned(buffer, field, 10);
                field.assign("Y");
                AppendFixedDecimals(field, ys.Item(i), 3);
                AppendRightAligned(buffer, field, 10);
                field.assign("D=");
                AppendFixedDecimals(field, 2 * zs.Item(i), 3);
                AppendRightAligned(buffer, field, 9);
                buffer.append("\r\n");
            }
        },
        [&file](std::string& text) { file.write(text); });
    file.commit();
}
