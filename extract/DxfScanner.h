#pragma once

#include "extract/CircleLines.h"

#include <QString>

// Appends to memo one circle line per circle of the DXF file at path, in file order.
// Throws ScanError naming the file (and the line) when the file cannot be read or ends
// inside an entity.
void ScanDxfCircles(const QString& path, CircleLines& memo);
