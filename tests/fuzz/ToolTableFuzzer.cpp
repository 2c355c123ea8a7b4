// The tool table's reader on raw bytes, as the run and the table's editor read a tools.csv:
// a refusal is always a ToolTableError; the records a writer makes of the cells read back as
// they were; a table that is read is the one the records hold, and written out it reads back
// the same.
#include "features/ToolTable.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The records without their comments and blank lines, as the table takes them.
std::vector<const ToolTableRecord*> Taken(const std::vector<ToolTableRecord>& records)
{
    std::vector<const ToolTableRecord*> taken;
    for (const ToolTableRecord& record : records)
        if (!record.comment && !(record.blank() && record.unclosedCell < 0))
            taken.push_back(&record);
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = DecodeToolTable(bytes);
    const std::vector<ToolTableRecord> records = SplitToolTable(text);

    // Records in the file's order, each on a line of its own; the text holds them all.
    int line = 0;
    for (const ToolTableRecord& record : records) {
        FUZZ_CHECK(record.line > line);
        line = record.line;
        FUZZ_CHECK(record.comment || !record.cells.isEmpty());
        FUZZ_CHECK(!record.text.contains(u'\n') || !record.cells.isEmpty());
        for (const QString& cell : record.cells)
            FUZZ_CHECK(!cell.contains(u'\r'));
    }

    // Each record the editor would write again, its cells written as the table writes them,
    // reads back cell for cell, and stays what it was (comment or not).
    QString written;
    std::vector<const ToolTableRecord*> rewritten;
    for (const ToolTableRecord& record : records) {
        if (record.comment || record.unclosedCell >= 0)
            continue;
        QStringList cells;
        for (const QString& cell : record.cells)
            cells << ToolTableCell(cell);
        written += cells.join(u',') + QStringLiteral("\r\n");
        rewritten.push_back(&record);
    }
    const std::vector<ToolTableRecord> again = SplitToolTable(written);
    FUZZ_CHECK(again.size() == rewritten.size());
    for (size_t i = 0; i < again.size() && i < rewritten.size(); ++i) {
        FUZZ_CHECK(again[i].cells == rewritten[i]->cells);
        FUZZ_CHECK(again[i].comment == rewritten[i]->comment);
        FUZZ_CHECK(again[i].unclosedCell < 0);
    }

    ToolTable table;
    try {
        table = ParseToolTable(bytes, QStringLiteral("tools.csv"));
    } catch (const ToolTableError& error) {
        // Where it names a line, the line is the file's.
        FUZZ_CHECK(error.line() >= 0 && error.line() <= text.count(u'\n') + text.count(u'\r') + 1);
        return 0;
    }
    // The table's rows are the records after the one naming the columns, on their lines.
    const std::vector<const ToolTableRecord*> taken = Taken(records);
    FUZZ_CHECK(!table.rows.empty());
    FUZZ_CHECK(taken.size() == table.rows.size() + 1);
    for (size_t i = 0; i < table.rows.size() && i + 1 < taken.size(); ++i)
        FUZZ_CHECK(table.rows[i].line == taken[i + 1]->line);

    // Written as the editor's file, it reads back as the same table.
    const QByteArray formatted = FormatToolTable(table);
    ToolTable back;
    try {
        back = ParseToolTable(formatted, QStringLiteral("tools.csv"));
    } catch (const ToolTableError&) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(back.rows.size() == table.rows.size());
    FUZZ_CHECK(FormatToolTable(back) == formatted);
    return 0;
}
