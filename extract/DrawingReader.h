#pragma once

#include "dxf/Annotations.h"
#include "features/HoleFeatures.h"
#include "util/CircleLines.h"
#include "util/HoleTable.h"
#include "writers/HoleMapData.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

// A drawing format is one reader behind one interface: the run, the front ends and their
// messages see only what is declared here, never the format's own types.

// Told how far a scan is, done of total steps: the reading of the drawing's bytes first, then
// the walk through it (block references expanded), never going back. A false answer stops the
// scan with a BorvaneError of kind Cancelled.
using ScanProgress = std::function<bool(qint64 done, qint64 total)>;

// The shapes of a drawing that are no holes from above, counted so the user can be told.
// None of them ever becomes a circle line. A format counts those it knows of.
struct SkippedShapes {
    size_t ellipses = 0;          // a circle turned into an ellipse by a non-uniform scale
    size_t tilted = 0;            // plane not parallel to XY
    size_t paperSpace = 0;        // on a sheet layout, not on the part
    size_t nonPositiveRadius = 0; // radius 0 or below, or too small to be written (0.000)
    size_t arcs = 0;              // arcs, when arcs are not wanted
    size_t missingBlocks = 0;     // references to blocks the drawing does not define

    bool Any() const { return ellipses || tilted || paperSpace || nonPositiveRadius || missingBlocks; }
};

// What one reading fills besides the holes; each is left alone when null.
struct ScanTargets {
    std::vector<HoleRecord>* holes = nullptr;    // memo line k in numbers, for every line appended
    std::vector<DrawnCircle>* drawn = nullptr;   // every circle and arc of the part (features)
    PartGeometry* part = nullptr;                // the drawing's outline for the hole map
    bool partStraightOnly = false;               // only its lines and polylines (for the callouts' leaders and views)
    // A drawing in inches is read in millimetres (x 25.4), and *inches says whether it was.
    bool inchesToMillimetres = false;
    bool* inches = nullptr;
    // Every text of the part (callouts), in the drawing's order, in the units of the holes, in
    // UTF-8 whatever the drawing's own encoding.
    std::vector<dxf::Annotation>* annotations = nullptr;
};

// A drawing a reader refused: what is wrong, in which file, where (a line of a text format, a
// byte of a binary one; 0 when it cannot say) and a sentence in English. what() gives
// "line 12: detail". The front ends word it by kind and place.
class ReaderError : public std::runtime_error {
public:
    enum class Kind {
        NotThisFormat, // not a drawing of the reader's format at all
        CutOff,        // ends inside a record, an entity or a section
        BadNumber,     // a value that must be a number and is not, or is out of range
        MissingValue,  // an entity lacks a value it cannot do without (a circle's radius)
        BlockCycle,    // a block that places itself, directly or not
        TooDeep,       // block references nested deeper than the reader follows
        TooMany,       // block references would place more entities than the reader accepts
    };
    enum class Unit { Line, Byte };

    ReaderError(Kind kind, const QString& path, Unit unit, qint64 at, const QString& detail);
    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    Unit unit() const { return m_unit; }
    qint64 at() const { return m_at; }
    const QString& detail() const { return m_detail; } // without the place

private:
    Kind m_kind;
    QString m_path;
    Unit m_unit;
    qint64 m_at;
    QString m_detail;
};

// One drawing format's reader; made afresh for every reading.
class DrawingReader {
public:
    virtual ~DrawingReader() = default;
    // Appends to holes every hole of the drawing at path in the drawing's order (the circles, and
    // the arcs' centres when arcs is set), as the report writes them (ThousandthsAsWritten), none
    // of radius 0.000 or less; fills what targets asks for (not targets.holes, which the scan
    // fills from holes) and returns what it left out. Asks progress now and then (answering
    // false stops it with a BorvaneError of kind Cancelled). Throws ReaderError for a drawing it
    // cannot read, holes keeping those read before; ScanError for a file that cannot be read.
    virtual SkippedShapes Read(const QString& path, bool arcs, std::vector<HoleRecord>& holes,
                               const ScanTargets& targets, const ScanProgress& progress) = 0;
};

// A format as the program knows it.
struct DrawingFormat {
    QString name;             // in the errors and the open dialog's filter: "DXF"
    QStringList extensions;   // without the dot, in lower case: {"dxf"}
    // Whether a file's first bytes (at most kDrawingHeadBytes, fewer for a shorter file) are a
    // drawing of this format.
    std::function<bool(std::string_view head)> recognises;
    std::function<std::unique_ptr<DrawingReader>()> make;
};
inline constexpr size_t kDrawingHeadBytes = 4096;

// Every format, the program's own first (DXF first of all). A format registered under a name
// already known replaces it. Register before a run starts; the list is not guarded for runs.
const std::vector<DrawingFormat>& DrawingFormats();
void RegisterDrawingFormat(DrawingFormat format);

// The format that reads the file at path: the first whose content test takes the file's
// first bytes, else the first that names its extension, else the first of all (DXF), whose
// reader then says what is wrong with the file.
const DrawingFormat& FormatOfDrawing(const QString& path);

// The open dialog's patterns of one format: "*.dxf *.DXF".
QString DrawingFilePatterns(const DrawingFormat& format);

// Appends to memo one circle line per hole of the drawing at path, as the format's reader
// finds them, and fills targets. Throws ScanError naming the file (with the reader's error
// nested, when it refused the drawing); the memo then keeps the lines read before.
SkippedShapes ScanDrawing(const QString& path, CircleLines& memo, bool arcs, const ScanTargets& targets,
                          const ScanProgress& progress = {});
// The same with the reader of format, whatever the file holds.
SkippedShapes ScanDrawingAs(const DrawingFormat& format, const QString& path, CircleLines& memo, bool arcs,
                            const ScanTargets& targets, const ScanProgress& progress = {});
