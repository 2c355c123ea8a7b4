#include "writers/TextReport.h"

#include "nc/Ncxyz.h"
#include "platform/AtomicFile.h"
#include "util/Parallel.h"
#include "util/Utility.h"

#include <algorithm>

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
            for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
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
