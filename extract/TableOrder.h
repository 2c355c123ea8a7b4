#pragma once

// The drilling order applied to the circle table: within each run of equal radii (one tool),
// the lines are put in the chosen order, so the report's numbers, the workbook's rows and the
// NC sub programs follow it.

#include "util/CircleLines.h"
#include "util/HoleTable.h"
#include "extract/DrillOrder.h"

#include <vector>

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
// The table's lines and its holes in numbers (holes.holes[k] is line k) move together; so do
// the entries that entryOf (when given) names, e.g. the table entry of every memo line.
TravelSummary ApplyDrillOrder(CircleLines& table, HoleTable& holes, DrillOrder order,
                              std::vector<uint32_t>* entryOf = nullptr);

// The corner of the box around the holes where the first tool starts.
DrillPoint LowerLeftCorner(const std::vector<HoleRecord>& holes);
