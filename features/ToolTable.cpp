#include "features/ToolTable.h"

#include "platform/TextFile.h"
#include "util/Utility.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

Milli ToMilli(double mm)
{
    return ThousandthsAsWritten(mm);
}

bool ToolTable::NeedsThickness() const
{
    for (const ToolRow& row : rows)
        if (row.through)
            return true;
    return false;
}

double ToolRow::TipLength() const
{
    if (!angle)
        return 0.3 * dia;
    return dia / 2 / std::tan(*angle / 2 * std::numbers::pi / 180);
}

const ToolRow* ToolTable::Find(ToolKind kind, Milli dia) const
{
    for (const ToolRow& row : rows)
        if (row.kind == kind && row.diaMilli == dia)
            return &row;
    return nullptr;
}

namespace {

// A tool table is a few hundred lines; anything far larger is no tool table.
constexpr qint64 kMaxTableBytes = 4 * 1024 * 1024;
// No value of a table comes near this (mm, min^-1, mm/min, ms); it keeps sizes in thousandths
// far inside their integers.
constexpr double kLargestValue = 100000.0;

enum Column { Kind, Dia, Pitch, Predrill, T, H, Cycle, Depth, R, Q, P, S, F, Name, Angle, Chamfer, ColumnCount };
constexpr std::array<const char*, ColumnCount> kColumnNames = {"kind", "dia", "pitch", "predrill", "T",    "H",
                                                               "cycle", "depth", "R", "Q", "P", "S", "F", "name",
                                                               "angle", "chamfer"};
// The columns every table names; the others may be left out where no row needs them.
constexpr std::array<bool, ColumnCount> kRequired = {true, true, false, false, true, true, true, true,
                                                     true, false, false, true, false, false, false, false};

constexpr std::array<ToolKind, 6> kKinds = {ToolKind::Spot,        ToolKind::Drill,       ToolKind::Reamer,
                                            ToolKind::Counterbore, ToolKind::Countersink, ToolKind::Tap};
constexpr std::array<CannedCycle, 8> kCycles = {CannedCycle::G81, CannedCycle::G82, CannedCycle::G83, CannedCycle::G73,
                                                CannedCycle::G84, CannedCycle::G85, CannedCycle::G86, CannedCycle::G89};

QString ColumnName(int column)
{
    return QString::fromLatin1(kColumnNames[static_cast<size_t>(column)]);
}

QString KindList()
{
    QStringList names;
    for (const ToolKind kind : kKinds)
        names << ToolKindName(kind);
    return names.join(QStringLiteral(", "));
}

QString CycleList()
{
    QStringList names;
    for (const CannedCycle cycle : kCycles)
        names << CycleName(cycle);
    return names.join(QStringLiteral(", "));
}

bool NeedsPredrill(ToolKind kind)
{
    return kind == ToolKind::Reamer || kind == ToolKind::Counterbore || kind == ToolKind::Countersink ||
           kind == ToolKind::Tap;
}

QString DecodeTable(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return DecodeTextBytes(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeCodePage(bytes, QStringLiteral("CP932"));
}

// The one reader of a table's records, for the table and its editor alike.
class RecordReader {
public:
    explicit RecordReader(const QString& text) : m_text(text) {}

    bool next(ToolTableRecord& record)
    {
        const qsizetype n = m_text.size();
        if (m_at >= n)
            return false;
        record = ToolTableRecord{};
        record.line = m_line;
        const qsizetype start = m_at;
        qsizetype first = m_at;
        while (first < n && (m_text[first] == u' ' || m_text[first] == u'\t'))
            ++first;
        if (first < n && m_text[first] == u'#') {
            // A comment line whatever it holds: its quotes open no cell.
            record.comment = true;
            m_at = first;
            while (m_at < n && m_text[m_at] != u'\r' && m_text[m_at] != u'\n')
                ++m_at;
            record.text = m_text.mid(start, m_at - start);
            skipLineEnd();
            return true;
        }
        const qsizetype end = readCells(record);
        record.text = m_text.mid(start, end - start);
        // A comment quoted for its commas; one whose quote never closes has swallowed the rest
        // of the file and is refused as a cell, not taken for a comment.
        record.comment = record.unclosedCell < 0 && record.cells.first().trimmed().startsWith(u'#');
        return true;
    }

private:
    // Past the line end at m_at (CR LF, LF or CR), onto the next line.
    void skipLineEnd()
    {
        const qsizetype n = m_text.size();
        if (m_at < n && m_text[m_at] == u'\r') {
            ++m_at;
            if (m_at < n && m_text[m_at] == u'\n')
                ++m_at;
        } else if (m_at < n && m_text[m_at] == u'\n') {
            ++m_at;
        }
        ++m_line;
    }

    // Reads the cells up to the record's line end and past it; returns where the line end was.
    qsizetype readCells(ToolTableRecord& record)
    {
        const qsizetype n = m_text.size();
        for (;;) {
            QString cell;
            qsizetype quote = m_at;
            while (quote < n && (m_text[quote] == u' ' || m_text[quote] == u'\t'))
                ++quote;
            if (quote < n && m_text[quote] == u'"') {
                m_at = quote + 1;
                bool closed = false;
                while (m_at < n) {
                    const QChar c = m_text[m_at];
                    if (c == u'"') {
                        if (m_at + 1 < n && m_text[m_at + 1] == u'"') {
                            cell.append(u'"');
                            m_at += 2;
                            continue;
                        }
                        ++m_at;
                        closed = true;
                        break;
                    }
                    if (c == u'\r' || c == u'\n') {
                        cell.append(u'\n');
                        if (c == u'\r' && m_at + 1 < n && m_text[m_at + 1] == u'\n')
                            ++m_at;
                        ++m_at;
                        ++m_line;
                        continue;
                    }
                    cell.append(c);
                    ++m_at;
                }
                if (!closed && record.unclosedCell < 0)
                    record.unclosedCell = static_cast<int>(record.cells.size());
            }
            // An unquoted cell, or what follows a closing quote up to the next comma.
            while (m_at < n && m_text[m_at] != u',' && m_text[m_at] != u'\r' && m_text[m_at] != u'\n')
                cell.append(m_text[m_at++]);
            record.cells << cell;
            if (m_at < n && m_text[m_at] == u',') {
                ++m_at;
                continue;
            }
            const qsizetype end = m_at;
            skipLineEnd();
            return end;
        }
    }

    const QString& m_text;
    qsizetype m_at = 0;
    int m_line = 1;
};

using Record = ToolTableRecord;

// A plain decimal number: a sign, digits with at most one point, nothing else (no exponent,
// no thousands separator, no unit).
std::optional<double> ReadDecimal(const QString& text)
{
    std::string ascii;
    bool digits = false, point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else if (!((c == u'-' || c == u'+') && i == 0))
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    if (!digits)
        return std::nullopt;
    return ParseLeadingNumber(ascii);
}

// Numbers as a file holds them: the shortest decimal that reads back as the same value.
QString NumberText(double value)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

class TableParser {
public:
    explicit TableParser(QString path) : m_path(std::move(path)) {}

    ToolTable parse(const QByteArray& bytes)
    {
        ToolTable table;
        table.path = m_path;
        const QString text = DecodeTable(bytes);
        RecordReader reader(text);
        Record record;
        bool header = false;
        while (reader.next(record)) {
            if (record.comment || IsBlank(record))
                continue;
            if (!header) {
                readHeader(record);
                header = true;
                continue;
            }
            table.rows.push_back(readRow(record));
        }
        if (table.rows.empty())
            fail(ToolTableError::Problem::Empty, 0, QString(), QString(),
                 header ? QStringLiteral("it holds no tool rows, only the line naming the columns.")
                        : QStringLiteral("it holds no tool rows (a line naming the columns, then a row per tool)."));
        checkPredrills(table);
        return table;
    }

private:
    static bool IsBlank(const Record& record) { return record.unclosedCell < 0 && record.blank(); }

    [[noreturn]] void fail(ToolTableError::Problem problem, int line, const QString& column, const QString& value,
                           const QString& what, bool columnInText = true) const
    {
        QString where = QStringLiteral("The tool table %1").arg(m_path);
        if (line > 0)
            where += QStringLiteral(", line %1").arg(line);
        if (columnInText && !column.isEmpty())
            where += QStringLiteral(", column \"%1\"").arg(column);
        ToolTableError error(problem, where + QStringLiteral(": ") + what, m_path, line, column);
        error.value = value;
        throw error;
    }

    // The header's spelling of a column.
    QString spelling(int column) const { return m_spelling[static_cast<size_t>(column)]; }

    void readHeader(const Record& record)
    {
        m_headerLine = record.line;
        if (record.unclosedCell >= 0)
            fail(ToolTableError::Problem::UnclosedQuote, record.line, QString(), QString(),
                 QStringLiteral("the quote that opens cell %1 is never closed.").arg(record.unclosedCell + 1));
        m_index.fill(-1);
        for (qsizetype i = 0; i < record.cells.size(); ++i) {
            const QString name = record.cells[i].trimmed();
            if (name.isEmpty()) {
                m_cellColumn.push_back(-1); // Excel pads rows with empty cells to its widest row
                continue;
            }
            int column = -1;
            for (int c = 0; c < ColumnCount; ++c)
                if (name.compare(ColumnName(c), Qt::CaseInsensitive) == 0)
                    column = c;
            if (column < 0) {
                QStringList known;
                for (int c = 0; c < ColumnCount; ++c)
                    known << ColumnName(c);
                fail(ToolTableError::Problem::UnknownColumn, record.line, name, name,
                     QStringLiteral("\"%1\" is no column of a tool table (%2).").arg(name, known.join(QStringLiteral(", "))));
            }
            if (m_index[static_cast<size_t>(column)] >= 0)
                fail(ToolTableError::Problem::DuplicateColumn, record.line, name, name,
                     QStringLiteral("the column is named twice (cells %1 and %2).")
                         .arg(m_index[static_cast<size_t>(column)] + 1)
                         .arg(i + 1));
            m_index[static_cast<size_t>(column)] = static_cast<int>(i);
            m_spelling[static_cast<size_t>(column)] = name;
            m_cellColumn.push_back(column);
        }
        for (int c = 0; c < ColumnCount; ++c) {
            if (m_spelling[static_cast<size_t>(c)].isEmpty())
                m_spelling[static_cast<size_t>(c)] = ColumnName(c);
            if (kRequired[static_cast<size_t>(c)] && m_index[static_cast<size_t>(c)] < 0)
                fail(ToolTableError::Problem::MissingColumn, record.line, ColumnName(c), QString(),
                     QStringLiteral("the line naming the columns has no column \"%1\".").arg(ColumnName(c)), false);
        }
    }

    bool has(int column) const { return m_index[static_cast<size_t>(column)] >= 0; }

    QString cell(const Record& record, int column) const
    {
        const int i = m_index[static_cast<size_t>(column)];
        return i >= 0 && i < record.cells.size() ? record.cells[i].trimmed() : QString();
    }

    // A cell that must hold a value: a missing column is reported as such.
    QString required(const Record& record, int column, const QString& why) const
    {
        if (!has(column))
            fail(ToolTableError::Problem::MissingColumn, record.line, ColumnName(column), QString(),
                 QStringLiteral("%1, but the table has no column \"%2\".").arg(why, ColumnName(column)), false);
        const QString text = cell(record, column);
        if (text.isEmpty())
            fail(ToolTableError::Problem::MissingValue, record.line, spelling(column), QString(),
                 QStringLiteral("the cell is empty: %1.").arg(why));
        return text;
    }

    // A number of the cell; `positive`: greater than 0.
    double number(const Record& record, int column, const QString& text, bool positive) const
    {
        const std::optional<double> value = ReadDecimal(text);
        if (!value)
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(column), text,
                 QStringLiteral("\"%1\" is not a number (write it with digits and a decimal point, like 6.6).").arg(text));
        if (std::fabs(*value) > kLargestValue)
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(column), text,
                 QStringLiteral("\"%1\" is too large for a tool table.").arg(text));
        if (positive && !(*value > 0))
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(column), text,
                 QStringLiteral("\"%1\" must be greater than 0.").arg(text));
        return *value;
    }

    std::optional<double> optionalNumber(const Record& record, int column, bool positive) const
    {
        const QString text = cell(record, column);
        if (text.isEmpty())
            return std::nullopt;
        return number(record, column, text, positive);
    }

    int toolNumber(const Record& record, int column) const
    {
        const QString what = column == T ? QStringLiteral("every row needs its tool number")
                                         : QStringLiteral("every row needs its tool length offset number");
        const QString text = required(record, column, what);
        bool integer = true;
        qint64 value = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c >= u'0' && c <= u'9')
                value = std::min<qint64>(value * 10 + (c - u'0'), 100000);
            else if (!(i == 0 && (c == u'-' || c == u'+') && text.size() > 1))
                integer = false;
        }
        if (!integer)
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(column), text,
                 QStringLiteral("\"%1\" is not a whole number.").arg(text));
        if (text.startsWith(u'-') && value != 0)
            value = -value;
        if (value < 1 || value > 9999)
            fail(ToolTableError::Problem::TOutOfRange, record.line, spelling(column), text,
                 QStringLiteral("\"%1\" is outside 1 to 9999.").arg(text));
        return static_cast<int>(value);
    }

    ToolRow readRow(const Record& record)
    {
        if (record.unclosedCell >= 0) {
            const int column = record.unclosedCell < static_cast<int>(m_cellColumn.size())
                                   ? m_cellColumn[static_cast<size_t>(record.unclosedCell)]
                                   : -1;
            fail(ToolTableError::Problem::UnclosedQuote, record.line, column >= 0 ? spelling(column) : QString(), QString(),
                 QStringLiteral("the quote that opens this cell is never closed."));
        }
        for (qsizetype i = 0; i < record.cells.size(); ++i)
            if ((i >= static_cast<qsizetype>(m_cellColumn.size()) || m_cellColumn[static_cast<size_t>(i)] < 0) &&
                !record.cells[i].trimmed().isEmpty())
                fail(ToolTableError::Problem::ExtraValue, record.line, QString(), record.cells[i].trimmed(),
                     QStringLiteral("cell %1 holds \"%2\", but the line naming the columns (line %3) names no column there.")
                         .arg(i + 1)
                         .arg(record.cells[i].trimmed())
                         .arg(m_headerLine));

        ToolRow row;
        row.line = record.line;

        const QString kindText = required(record, Kind, QStringLiteral("every row needs its tool kind (%1)").arg(KindList()));
        bool knownKind = false;
        for (const ToolKind kind : kKinds)
            if (kindText.compare(ToolKindName(kind), Qt::CaseInsensitive) == 0) {
                row.kind = kind;
                knownKind = true;
            }
        if (!knownKind)
            fail(ToolTableError::Problem::UnknownKind, record.line, spelling(Kind), kindText,
                 QStringLiteral("\"%1\" is no tool kind (%2).").arg(kindText, KindList()));
        const QString kindName = ToolKindName(row.kind);

        row.dia = number(record, Dia, required(record, Dia, QStringLiteral("every row needs its tool diameter")), true);
        row.diaMilli = ToMilli(row.dia);

        if (row.kind == ToolKind::Tap) {
            if (!has(Pitch) || cell(record, Pitch).isEmpty())
                fail(ToolTableError::Problem::TapWithoutPitch, record.line, spelling(Pitch), QString(),
                     QStringLiteral("a tap row needs its thread pitch (M6: 1.0)."));
            row.pitch = optionalNumber(record, Pitch, true);
            if (*row.pitch >= row.dia)
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Pitch), cell(record, Pitch),
                     QStringLiteral("the pitch %1 is not smaller than the thread diameter %2.")
                         .arg(cell(record, Pitch), cell(record, Dia)));
        } else if (!cell(record, Pitch).isEmpty()) {
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(Pitch), cell(record, Pitch),
                 QStringLiteral("a %1 row has no thread pitch; leave the cell empty.").arg(kindName));
        }

        if (NeedsPredrill(row.kind)) {
            const QString text = required(
                record, Predrill, QStringLiteral("a %1 row needs the diameter of the hole drilled before it").arg(kindName));
            row.predrill = number(record, Predrill, text, true);
            if (*row.predrill >= row.dia)
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Predrill), text,
                     QStringLiteral("the hole drilled before it (%1) is not smaller than the tool (%2).")
                         .arg(text, cell(record, Dia)));
            row.predrillMilli = ToMilli(*row.predrill);
        } else if (!cell(record, Predrill).isEmpty()) {
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(Predrill), cell(record, Predrill),
                 QStringLiteral("a %1 row needs no hole drilled before it; leave the cell empty.").arg(kindName));
        }

        row.T = toolNumber(record, T);
        row.H = toolNumber(record, H);

        const QString cycleText = required(record, Cycle, QStringLiteral("every row needs its canned cycle (%1)").arg(CycleList()));
        bool knownCycle = false;
        for (const CannedCycle cycle : kCycles)
            if (cycleText.compare(CycleName(cycle), Qt::CaseInsensitive) == 0) {
                row.cycle = cycle;
                knownCycle = true;
            }
        if (!knownCycle)
            fail(ToolTableError::Problem::UnknownCycle, record.line, spelling(Cycle), cycleText,
                 QStringLiteral("\"%1\" is no cycle of a tool table (%2).").arg(cycleText, CycleList()));
        if (row.kind == ToolKind::Tap && row.cycle != CannedCycle::G84)
            fail(ToolTableError::Problem::TapNotG84, record.line, spelling(Cycle), cycleText,
                 QStringLiteral("a tap row must say G84 (tapping), not %1.").arg(cycleText));
        if (row.kind != ToolKind::Tap && row.cycle == CannedCycle::G84)
            fail(ToolTableError::Problem::TapNotG84, record.line, spelling(Cycle), cycleText,
                 QStringLiteral("G84 taps, and this is a %1 row; only a tap row may say G84.").arg(kindName));

        const QString depthText =
            required(record, Depth, QStringLiteral("every row needs the Z of the bottom (negative) or \"through\""));
        if (depthText.compare(QStringLiteral("through"), Qt::CaseInsensitive) == 0) {
            row.through = true;
        } else {
            if (!ReadDecimal(depthText))
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Depth), depthText,
                     QStringLiteral("\"%1\" is neither a number nor \"through\".").arg(depthText));
            row.depth = number(record, Depth, depthText, false);
            if (!(row.depth < 0))
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Depth), depthText,
                     QStringLiteral("the bottom Z %1 is not below the work surface (Z0); write it negative, like -12.")
                         .arg(depthText));
        }

        const QString rText = required(record, R, QStringLiteral("every row needs its R point"));
        row.R = number(record, R, rText, false);
        if (!row.through && !(row.R > row.depth))
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(R), rText,
                 QStringLiteral("the R point %1 is not above the bottom Z %2.").arg(rText, depthText));

        if (row.cycle == CannedCycle::G83 || row.cycle == CannedCycle::G73)
            required(record, Q, QStringLiteral("%1 pecks and needs the peck depth").arg(CycleName(row.cycle)));
        row.Q = optionalNumber(record, Q, true);
        if (row.cycle == CannedCycle::G82 || row.cycle == CannedCycle::G89)
            required(record, P, QStringLiteral("%1 dwells at the bottom and needs the dwell in ms").arg(CycleName(row.cycle)));
        row.P = optionalNumber(record, P, false);
        if (row.P && *row.P < 0)
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(P), cell(record, P),
                 QStringLiteral("the dwell %1 is negative.").arg(cell(record, P)));

        row.S = number(record, S, required(record, S, QStringLiteral("every row needs its spindle speed")), true);
        if (row.kind != ToolKind::Tap)
            required(record, F, QStringLiteral("a %1 row needs its feed (only a tap's feed may be left to S x pitch)").arg(kindName));
        row.F = optionalNumber(record, F, true);

        row.name = cell(record, Name);

        // The point angle of a tool with a point, and the chamfer of a tap.
        const bool pointed = row.kind == ToolKind::Drill || row.kind == ToolKind::Spot || row.kind == ToolKind::Countersink;
        if (pointed) {
            row.angle = optionalNumber(record, Angle, true);
            if (row.angle && !(*row.angle < 180))
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Angle), cell(record, Angle),
                     QStringLiteral("a point angle of %1 degrees is no point; write an angle below 180, like 118.")
                         .arg(cell(record, Angle)));
        } else if (!cell(record, Angle).isEmpty()) {
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(Angle), cell(record, Angle),
                 QStringLiteral("a %1 row has no point angle; leave the cell empty.").arg(kindName));
        }
        if (row.kind == ToolKind::Tap) {
            row.chamfer = optionalNumber(record, Chamfer, true);
            if (row.chamfer && *row.chamfer > 10)
                fail(ToolTableError::Problem::BadNumber, record.line, spelling(Chamfer), cell(record, Chamfer),
                     QStringLiteral("a chamfer of %1 pitches is longer than any tap's; write the pitches of the "
                                    "tap's lead, like 2.5.")
                         .arg(cell(record, Chamfer)));
        } else if (!cell(record, Chamfer).isEmpty()) {
            fail(ToolTableError::Problem::BadNumber, record.line, spelling(Chamfer), cell(record, Chamfer),
                 QStringLiteral("only a tap row has a chamfer; leave the cell empty."));
        }

        // Taps of one size and another pitch (M10 x 1.5 and M10 x 1.25) are two tools.
        const std::tuple<ToolKind, Milli, Milli> key{row.kind, row.diaMilli, row.pitch ? ToMilli(*row.pitch) : 0};
        const auto [seen, added] = m_seen.emplace(key, row.line);
        if (!added)
            fail(ToolTableError::Problem::Duplicate, record.line, spelling(Dia), cell(record, Dia),
                 row.kind == ToolKind::Tap
                     ? QStringLiteral("\"%1\": line %2 holds a tap of this size and pitch already (one row per tap).")
                           .arg(cell(record, Dia))
                           .arg(seen->second)
                     : QStringLiteral("\"%1\": line %2 holds a %3 of this size already (one row per kind and size).")
                           .arg(cell(record, Dia))
                           .arg(seen->second)
                           .arg(kindName));
        // The machine knows a tool by its number: two rows of one T would load the wrong tool.
        const auto [sameT, newT] = m_seenT.emplace(row.T, row.line);
        if (!newT)
            fail(ToolTableError::Problem::DuplicateT, record.line, spelling(T), cell(record, T),
                 QStringLiteral("T%1 is the tool of line %2 already; every row needs a tool number of its own.")
                     .arg(row.T)
                     .arg(sameT->second));
        m_predrillText.emplace(row.line, cell(record, Predrill));
        return row;
    }

    void checkPredrills(const ToolTable& table) const
    {
        for (const ToolRow& row : table.rows) {
            if (!row.predrillMilli || table.Find(ToolKind::Drill, *row.predrillMilli))
                continue;
            const QString text = m_predrillText.at(row.line);
            fail(ToolTableError::Problem::MissingPredrill, row.line, spelling(Predrill), text,
                 QStringLiteral("no drill row has the diameter %1, and this %2 needs that hole first.")
                     .arg(text, ToolKindName(row.kind)));
        }
    }

    QString m_path;
    int m_headerLine = 0;
    std::array<int, ColumnCount> m_index{};       // cell of each column, or -1
    std::array<QString, ColumnCount> m_spelling;  // the header's spelling of each column
    std::vector<int> m_cellColumn;                // column of each header cell, or -1
    std::map<std::tuple<ToolKind, Milli, Milli>, int> m_seen; // kind, size, pitch -> line
    std::map<int, int> m_seenT;                                // T -> line
    std::map<int, QString> m_predrillText;        // by line
};

} // namespace

bool ToolTableRecord::blank() const
{
    for (const QString& cell : cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

QString DecodeToolTable(const QByteArray& bytes)
{
    return DecodeTable(bytes);
}

std::vector<ToolTableRecord> SplitToolTable(const QString& text)
{
    std::vector<ToolTableRecord> records;
    RecordReader reader(text);
    ToolTableRecord record;
    while (reader.next(record))
        records.push_back(std::move(record));
    return records;
}

QString ToolTableCell(const QString& text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n') ||
                       text != text.trimmed() || text.startsWith(u'#');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

ToolTable ParseToolTable(const QByteArray& bytes, const QString& path)
{
    return TableParser(path).parse(bytes);
}

ToolTable LoadToolTable(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = ReadFileBytes(path, kMaxTableBytes);
    } catch (const BorvaneError& error) {
        ToolTableError refused(ToolTableError::Problem::CannotRead,
                               QStringLiteral("Cannot read the tool table %1: %2").arg(path, error.systemReason()), path, 0,
                               QString(), error.systemReason());
        throw refused;
    }
    return ParseToolTable(bytes, path);
}

QByteArray FormatToolTable(const ToolTable& table)
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < ColumnCount; ++c)
        header << ColumnName(c);
    lines << header.join(u',');
    const auto optional = [](const std::optional<double>& value) { return value ? NumberText(*value) : QString(); };
    for (const ToolRow& row : table.rows) {
        const QStringList cells = {ToolKindName(row.kind),
                                   NumberText(row.dia),
                                   optional(row.pitch),
                                   optional(row.predrill),
                                   QString::number(row.T),
                                   QString::number(row.H),
                                   CycleName(row.cycle),
                                   row.through ? QStringLiteral("through") : NumberText(row.depth),
                                   NumberText(row.R),
                                   optional(row.Q),
                                   optional(row.P),
                                   NumberText(row.S),
                                   optional(row.F),
                                   ToolTableCell(row.name),
                                   optional(row.angle),
                                   optional(row.chamfer)};
        lines << cells.join(u',');
    }
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
