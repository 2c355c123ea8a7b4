#pragma once

// The drilling order applied to the circle table: within each run of equal radii (one tool),
// the lines are put in the chosen order, so the report's numbers, the workbook's rows and the
// NC sub programs follow it.

#include "util/CircleLines.h"
#include "extract/DrillOrder.h"

#include <vector>

// One circle-table line read back as numbers.
struct TableHole {
    double r = 0;
    double x = 0;
    double y = 0;
};

// The holes of the table, line by line. A line without an R, X or Y word reads 0 there.
std::vector<TableHole> ReadTableHoles(const CircleLines& table);

// Where each tool's holes stand in the table: [first, end), one radius.
struct TableTool {
    size_t first = 0;
    size_t end = 0;
    double radius = 0;
};
// Runs of lines with the same radius (exact comparison, as the NC programs group them).
std::vector<TableTool> TableTools(const std::vector<TableHole>& holes);

struct ToolTravel {
    double diameter = 0;
    size_t holes = 0;
    double before = 0; // path through the tool's holes in the table's own order
    double after = 0;  // ... in the chosen order
};

// Travel of the spindle from hole to hole within each tool; the moves between tools and to
// the tool change are not counted.
struct TravelSummary {
    DrillOrder order = DrillOrder::Table;
    std::vector<ToolTravel> tools;
    double totalBefore = 0;
    double totalAfter = 0;
};

// Reorders the table's lines within each tool. The first tool starts at the hole nearest the
// plate's lower-left corner (the holes' bounding box), every later tool at the hole nearest
// the previous tool's last hole. Table order leaves the table alone.
TravelSummary ApplyDrillOrder(CircleLines& table, DrillOrder order);
