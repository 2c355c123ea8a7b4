#pragma once

// What each tool of the shop's table machines, from the features recognised in a drawing.

#include "extract/DrillOrder.h"
#include "features/HoleFeatures.h"
#include "features/MachiningPlan.h"

// The tools in machining order (spot, drills small to large, reamers, counterbores,
// countersinks, taps), so every hole gets its operations in the right order; each position
// once per tool (a drill serves plain holes and counterbore predrills alike). Within a tool
// the positions go by X then Y, or in the chosen drilling order: the first tool from the
// lower-left corner of all features, every later one from where the previous one ended.
MachiningPlan PlanMachining(const Recognition& recognition, const ToolTable& table, DrillOrder order, double thickness);
