#pragma once

// The shop's tool table (tools.csv): which tools stand in the magazine, and with which cycle,
// depth, speed and feed each one machines. The feature mode machines only what this table
// can machine.

#include "platform/BorvaneError.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

enum class ToolKind { Spot, Drill, Reamer, Counterbore, Countersink, Tap };
enum class CannedCycle { G81, G82, G83, G73, G84, G85, G86, G89 };

// The word a table names the kind with ("spot", "drill", ...) and the cycle's G code ("G83").
inline QString ToolKindName(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Spot: return QStringLiteral("spot");
    case ToolKind::Drill: return QStringLiteral("drill");
    case ToolKind::Reamer: return QStringLiteral("reamer");
    case ToolKind::Counterbore: return QStringLiteral("counterbore");
    case ToolKind::Countersink: return QStringLiteral("countersink");
    case ToolKind::Tap: return QStringLiteral("tap");
    }
    return QString();
}
inline QString CycleName(CannedCycle cycle)
{
    switch (cycle) {
    case CannedCycle::G81: return QStringLiteral("G81");
    case CannedCycle::G82: return QStringLiteral("G82");
    case CannedCycle::G83: return QStringLiteral("G83");
    case CannedCycle::G73: return QStringLiteral("G73");
    case CannedCycle::G84: return QStringLiteral("G84");
    case CannedCycle::G85: return QStringLiteral("G85");
    case CannedCycle::G86: return QStringLiteral("G86");
    case CannedCycle::G89: return QStringLiteral("G89");
    }
    return QString();
}

// Sizes are compared as the report writes them: in thousandths of a millimetre.
using Milli = int64_t;
// A size in thousandths, rounded exactly as the report writes it with three decimals (so
// 6.6 -> 6600, 1.0005 -> 1000 and 2.0005 -> 2001, as those doubles lie either side of the tie).
Milli ToMilli(double mm);

struct ToolRow {
    ToolKind kind = ToolKind::Drill;
    double dia = 0;                 // tool diameter; a tap's nominal thread diameter (M6: 6)
    Milli diaMilli = 0;             // dia in thousandths, rounded as the report rounds
    std::optional<double> pitch;    // taps
    std::optional<double> predrill; // reamer, counterbore, countersink, tap: the drill it needs first
    std::optional<Milli> predrillMilli;
    int T = 0, H = 0;               // 1..9999
    CannedCycle cycle = CannedCycle::G81;
    bool through = false;           // depth "through": -(thickness + 0.3 dia + 1.0)
    double depth = 0;               // Z of the bottom when not through (negative)
    double R = 0;                   // R point
    std::optional<double> Q;        // peck (G83, G73)
    std::optional<double> P;        // dwell in ms (G82, G89)
    double S = 0;                   // spindle speed, min^-1
    std::optional<double> F;        // feed, mm/min; a tap's empty F is S x pitch
    std::optional<double> angle;    // point angle in degrees (drill, spot, countersink); empty: 118
    std::optional<double> chamfer;  // a tap's chamfer length in pitches; empty: 2.5
    QString name;                   // free text for comments and the setup sheet
    int line = 0;                   // line of the file the row stands on (1-based)

    // How far the point reaches below the tool's full diameter: d / 2 / tan(angle / 2), and
    // 0.3 d for a row that gives no angle (a 118 degree drill, as the table has always taken it).
    double TipLength() const;
    // A tap's chamfer in pitches.
    double ChamferPitches() const { return chamfer.value_or(2.5); }
    // The bottom Z of the row's own depth for a plate of the given thickness (mm): where the
    // drawing says nothing of the feature's depth.
    double BottomZ(double thickness) const { return through ? -(thickness + TipLength() + 1.0) : depth; }
    // The feed the cycle is given: F, or for a tap without F, S x pitch.
    double Feed() const { return F ? *F : S * pitch.value_or(0.0); }
};

struct ToolTable {
    QString path;                // where it was read from
    std::vector<ToolRow> rows;   // in file order

    bool NeedsThickness() const; // a row says "through"
    // The row of a kind and size (thousandths), or nullptr.
    const ToolRow* Find(ToolKind kind, Milli dia) const;
    // The row's index in rows.
    size_t IndexOf(const ToolRow& row) const { return static_cast<size_t>(&row - rows.data()); }
};

// A table that cannot be used, refused before anything is written: the file, the line (0 when
// none) and the column (empty when none), and what is wrong with it.
class ToolTableError : public BorvaneError {
public:
    enum class Problem {
        CannotRead,       // missing or unreadable file (systemReason says why)
        MissingColumn,    // the header lacks a column the rows need (column names it)
        UnknownColumn,    // the header names a column the table does not have
        DuplicateColumn,  // the header names a column twice
        ExtraValue,       // a value in a column the header leaves unnamed
        UnclosedQuote,    // a quoted cell whose closing quote never comes
        UnknownKind,      // kind is none of spot, drill, reamer, counterbore, countersink, tap
        BadNumber,        // a value that is not a number, or out of its range (negative S...)
        MissingValue,     // an empty cell that must hold a value
        TOutOfRange,      // T or H outside 1..9999
        UnknownCycle,     // cycle is none of the eight
        TapWithoutPitch,
        TapNotG84,        // a tap row must say G84, and only a tap row may
        MissingPredrill,  // predrill names a size with no drill row
        Duplicate,        // two rows of the same kind and size (taps: and pitch)
        DuplicateT,       // one tool number on two rows
        Empty,            // no tool rows at all
        ThicknessMissing, // a row drills through and no plate thickness was given for the run
    };
    ToolTableError(Problem problem, const QString& message, const QString& path, int line, QString column,
                   QString systemReason = QString())
        : BorvaneError(message, problem == Problem::CannotRead ? ErrorKind::CannotRead : ErrorKind::BadValue, path, line,
                       std::move(systemReason)),
          m_problem(problem),
          m_column(std::move(column))
    {
    }
    Problem problem() const { return m_problem; }
    const QString& column() const { return m_column; } // the column's name as the header spells it
    // The offending cell's text, when there is one.
    QString value;

private:
    Problem m_problem;
    QString m_column;
};

// One record of a table file, as the table and its editor read it: the cells of a line, or of
// several where a quoted cell holds line breaks.
struct ToolTableRecord {
    int line = 0;          // the line it starts on (1-based)
    QStringList cells;     // as written, blanks kept; a quoted cell without its quotes, "" as "
    int unclosedCell = -1; // the cell whose opening quote is never closed (it runs to the end), or -1
    // A line whose first character other than a blank is '#' (taken whole, quotes and all), or a
    // record whose first cell begins with '#' (a comment Excel quoted for its commas).
    bool comment = false;
    QString text;          // the record as written, without its line end
    bool blank() const;    // no cell holds anything but blanks
};
// The text of a table file: a byte-order mark decides; without one, bytes that are valid UTF-8
// are UTF-8 and others Shift_JIS (CP932, as Excel writes it on a Japanese desktop).
QString DecodeToolTable(const QByteArray& bytes);
// Splits a table's text into its records, comments and blank lines included, as Excel writes
// CSV: cells between commas; a cell that starts with a quote (blanks before it aside) runs to
// the next lone quote, "" standing for one quote and commas and line breaks taken as they are.
std::vector<ToolTableRecord> SplitToolTable(const QString& text);
// A cell as a table file holds it: quoted where it holds a comma, a quote or a line break,
// begins or ends with blanks, or begins with '#'; so SplitToolTable reads it back as it was.
QString ToolTableCell(const QString& text);

// Reads a table file (DecodeToolTable, SplitToolTable): comments and blank lines are left
// out; the first other line names the columns, in any order. Throws ToolTableError.
ToolTable LoadToolTable(const QString& path);
// The same from the file's bytes (path only names it in errors).
ToolTable ParseToolTable(const QByteArray& bytes, const QString& path);

// The table as a file would hold it (UTF-8 with a byte-order mark, so Excel reads it too, CR LF),
// for the window's editor.
QByteArray FormatToolTable(const ToolTable& table);
