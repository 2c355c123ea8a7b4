#pragma once

// What the hole map shows: the holes in drilling order, grouped by tool, and the part's own
// geometry. Plain data in world coordinates (millimetres, Y up), free of Qt.

#include <cstddef>
#include <utility>
#include <vector>

struct MapHole {
    double x = 0;
    double y = 0;
    double r = 0;
};

// One tool: holes[first .. end) in NC order; its T-number is its place in `tools` plus one.
struct MapTool {
    double diameter = 0;
    size_t first = 0;
    size_t end = 0;
    double travel = 0; // from its first hole to its last, in NC order
    size_t count() const { return end - first; }
};

struct MapCircle {
    double x = 0;
    double y = 0;
    double r = 0;
};

// The part as drawn, flattened: lines, arcs, polylines, ellipses and splines as polylines;
// circles that are not holes as circles.
struct PartGeometry {
    std::vector<std::vector<std::pair<double, double>>> polylines;
    std::vector<MapCircle> circles;
    bool truncated = false; // too dense to keep whole: only its beginning in file order is held
    bool empty() const { return polylines.empty() && circles.empty(); }
};

struct HoleMap {
    std::vector<MapHole> holes; // hole k carries report number k + 1
    std::vector<MapTool> tools;
    PartGeometry part;
    double totalTravel = 0;
};

// The box around holes (at their size) and part; false when there is nothing to show.
struct MapBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool BoundsOf(const HoleMap& map, MapBounds& bounds);
