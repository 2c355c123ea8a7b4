#pragma once

// What the hole map shows: the holes in drilling order, grouped by tool, and the part's own
// geometry. Plain data in world coordinates (millimetres, Y up), free of Qt.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct MapHole {
    double x = 0;
    double y = 0;
    double r = 0;
};

// One tool: holes[first .. end) in NC order; its T-number is its place in `tools` plus one.
// In the feature mode a tool carries the shop's T number and name, and its holes are the
// features it finishes; it may machine more positions than that (a spot drill, a drill that
// also predrills counterbores and taps), counted in `positions`.
struct MapTool {
    double diameter = 0;
    size_t first = 0;
    size_t end = 0;
    double travel = 0; // from its first hole to its last, in NC order
    int number = 0;       // the shop's T number; 0: the tool's place plus one
    std::string name;     // the shop's name for the tool (UTF-8); empty in the default mode
    size_t positions = 0; // feature mode: every position the tool machines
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
    // The feature mode's map: every feature drawn once, in the colour and at the size of the
    // tool that finishes it; tools named as the shop names them. Its drilling paths are not
    // drawn (a tool also visits holes drawn in other tools' colours).
    bool features = false;
    // Holes the tool table cannot machine (feature mode), drawn in red and never numbered.
    std::vector<MapHole> unassigned;
};

// The box around holes (at their size, unassigned ones too) and part; false when there is nothing to show.
struct MapBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool BoundsOf(const HoleMap& map, MapBounds& bounds);
