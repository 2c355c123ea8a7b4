#pragma once

// The hole map of a circle table: one tool per run of equal radii, in the table's (drilling)
// order, so the map's numbers are the report's.

#include "util/CircleLines.h"
#include "writers/HoleMapData.h"

HoleMap HoleMapFromTable(const CircleLines& table, PartGeometry part = {});
