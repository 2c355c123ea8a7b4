#pragma once

// The hole map of a run's holes: one tool per run of equal radii, in the table's (drilling)
// order, so the map's numbers are the report's.

#include "util/HoleTable.h"
#include "writers/HoleMapData.h"

HoleMap HoleMapFromTable(const HoleTable& table, PartGeometry part = {});
