#include "extract/BorvaneSession.h"
#include "platform/TextFile.h"
#include "util/Utility.h"
#include "writers/NcTemplates.h"

namespace {

// printf's "%Ns": right-aligned in width characters, never cut.
void AppendRightAligned(std::string& out, std::string_view text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

} // namespace

bool BorvaneSession::WriteTextReport(const CircleLines& table, const RunInputs& inputs)
{
    // The name box holds a file name beside the drawing; it is joined to the drawing's folder
    // at every run, so a name with a folder part never nests deeper on the next run.
    if (inputs.TextFileName.trimmed().isEmpty())
        throw BorvaneError(QStringLiteral("The text report of the drawing %1 has no file name: enter a name for it.")
                               .arg(DxfFilePath));
    const QString path = DxfDir + inputs.TextFileName;

    // The reader must hold this table alone: its k-th values are read as entry k.
    if (!NcXYZ || NcXYZ->BlockCount != 0)
        NcXYZ = std::make_unique<qNcXYZ>();
    ReadTableIntoBlockReader(*NcXYZ, table);
    TextFilePath = path;

    const qNcWord& xs = *NcXYZ->XWord;
    const qNcWord& ys = *NcXYZ->YWord;
    const qNcWord& zs = *NcXYZ->ZWord;
    AtomicFileWriter file(TextFilePath);
    std::string buffer;
    std::string field;
    static constexpr size_t kFlushAt = 1 << 16;
    buffer.reserve(kFlushAt + 256);
    for (size_t k = 0; k < table.size(); ++k) {
        const int i = static_cast<int>(k);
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
        if (buffer.size() >= kFlushAt) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
    file.commit();
    return true;
}
