#pragma once

#include "dxf/Annotations.h"
#include "dxf/Circles.h"
#include "features/HoleFeatures.h"
#include "util/CircleLines.h"
#include "util/HoleTable.h"
#include "writers/HoleMapData.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Told how far a scan is, done of total steps: the reading of the drawing's bytes first, then
// the walk through it (block references expanded), never going back. A false answer stops the
// scan with a BorvaneError of kind Cancelled.
using ScanProgress = std::function<bool(qint64 done, qint64 total)>;

// Appends to memo one circle line per hole of the DXF file at path: the model-space circles
// (and arc centres when arcs is set) at their world places, in file order, those an INSERT
// places at the INSERT's place in block order. Returns what was counted and left out.
// Throws ScanError naming the file (and the line or byte) when the file cannot be read, is
// no DXF file, or is cut off or malformed. With part, the drawing's outline for the hole map
// is collected in the same pass (the scan stays as fast as ever without it). progress is asked
// now and then how far the scan is (while the file is read, and every so many entities of the
// walk); when it answers false the scan stops as cancelled.
dxf::SkippedCircles ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs = false,
                                   PartGeometry* part = nullptr, const ScanProgress& progress = {});

// What one scan fills besides the circle lines; each is left alone when null.
struct ScanTargets {
    std::vector<HoleRecord>* holes = nullptr;    // memo line k in numbers, for every line appended
    std::vector<DrawnCircle>* drawn = nullptr;   // every circle and arc of the model space (features)
    PartGeometry* part = nullptr;                // the drawing's outline for the hole map
    bool partStraightOnly = false;               // only its lines and polylines (for the callouts' leaders and views)
    // A drawing whose header says inches ($INSUNITS 1) is read in millimetres (x 25.4), and
    // *inches says whether it was.
    bool inchesToMillimetres = false;
    bool* inches = nullptr;
    // Every text of the model space (callouts), in walk order, in the units of the holes. The
    // texts are read in the drawing's own encoding ($ACADVER, $DWGCODEPAGE), not the locale's.
    std::vector<dxf::Annotation>* annotations = nullptr;
};
dxf::SkippedCircles ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs, const ScanTargets& targets,
                                   const ScanProgress& progress = {});

// Bytes of a drawing's code page as $DWGCODEPAGE names it ("ANSI_932", "ANSI_1252", "DOS850",
// ...) in UTF-8; a code page the system does not know keeps only the ASCII characters.
std::string DecodeDrawingText(std::string_view bytes, std::string_view codePage);
