#pragma once

#include "dxf/Circles.h"
#include "util/CircleLines.h"

#include <QString>

// Appends to memo one circle line per hole of the DXF file at path: the model-space circles
// (and arc centres when arcs is set) at their world places, in file order, those an INSERT
// places at the INSERT's place in block order. Returns what was counted and left out.
// Throws ScanError naming the file (and the line or byte) when the file cannot be read, is
// no DXF file, or is cut off or malformed.
dxf::SkippedCircles ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs = false);
