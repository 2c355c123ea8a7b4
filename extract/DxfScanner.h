#pragma once

#include "dxf/Circles.h"
#include "util/CircleLines.h"
#include "writers/HoleMapData.h"

#include <QString>

#include <functional>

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
