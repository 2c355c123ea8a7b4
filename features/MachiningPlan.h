#pragma once

// What the feature mode machines: per tool of the table, every position it machines, in the
// order the tools are used (spot, drills small to large, reamers, counterbores, countersinks,
// taps) and, within a tool, depth by depth (each feature's own), each depth in drilling order. Positions and sizes in thousandths of a mm as
// the report writes them.

#include "features/ToolTable.h"

#include <cstddef>
#include <vector>

struct PlanPoint {
    Milli x = 0, y = 0;
};

// The positions of one tool that go to one depth: points[first, end) of their tool.
struct PlanDepth {
    double bottom = 0;              // Z of the tool's bottom
    size_t first = 0, end = 0;
};

struct PlannedTool {
    size_t row = 0;                 // index into ToolTable::rows
    std::vector<PlanPoint> points;  // each position once, depth by depth
    std::vector<PlanDepth> depths;  // shallowest first; each in drilling order
};

struct MachiningPlan {
    std::vector<PlannedTool> tools; // in machining order
    double thickness = 0;           // plate thickness for "through" depths (0 when none given)
    bool empty() const { return tools.empty(); }
    // The sub programs the NC set holds: one per depth of each tool.
    size_t SubPrograms() const
    {
        size_t n = 0;
        for (const PlannedTool& tool : tools)
            for (const PlanDepth& depth : tool.depths)
                n += depth.first < depth.end ? 1 : 0;
        return n;
    }
};
