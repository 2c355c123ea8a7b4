#pragma once

// What the feature mode machines: per tool of the table, every position it machines, in the
// order the tools are used (spot, drills small to large, reamers, counterbores, countersinks,
// taps) and, within a tool, in drilling order. Positions and sizes in thousandths of a mm as
// the report writes them.

#include "features/ToolTable.h"

#include <cstddef>
#include <vector>

struct PlanPoint {
    Milli x = 0, y = 0;
};

struct PlannedTool {
    size_t row = 0;                 // index into ToolTable::rows
    std::vector<PlanPoint> points;  // each position once
};

struct MachiningPlan {
    std::vector<PlannedTool> tools; // in machining order
    double thickness = 0;           // plate thickness for "through" depths (0 when none given)
    bool empty() const { return tools.empty(); }
};
