#pragma once

// The order in which the holes of one tool are drilled. Pure geometry on points: no Qt, no
// session, so the benchmarks and tests drive it directly.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

enum class DrillOrder {
    Table,    // 図面順: the circle table's order (today's; outputs keep their bytes)
    Rows,     // 行ごと: serpentine rows across the plate, bottom row first, left to right
    Shortest, // 最短: a short path (nearest neighbour, then 2-opt and Or-opt)
};

// "table", "rows", "shortest" (the batch front end's words), or nothing for another word.
std::optional<DrillOrder> DrillOrderFromName(std::string_view name);
std::string_view DrillOrderName(DrillOrder order);

struct DrillPoint {
    double x = 0;
    double y = 0;
};

// A permutation of 0..points.size()-1: the drilling order of one tool's holes.
// Rows: holes sorted by Y are cut into rows where Y jumps by half a hole diameter or more (a
// drawn row stays one row) or where a row would grow taller than RowBand (scattered holes);
// the lowest row runs left to right, the next right to left, and so on.
// Shortest: starts at the hole nearest `start` (ties: lower Y, then lower X).
// Every hole appears exactly once; equal inputs give equal outputs.
std::vector<uint32_t> OrderHoles(std::span<const DrillPoint> points, DrillOrder order, DrillPoint start,
                                 double holeDiameter);

// Length of the path through the points in the given order (first hole to last).
double PathLength(std::span<const DrillPoint> points, std::span<const uint32_t> order);
double PathLength(std::span<const DrillPoint> points); // in their own order

// The tallest row `Rows` makes: a hole diameter, or 1.7 times the mean spacing of the holes
// over their bounding box when that is more (about the best strip for scattered holes).
double RowBand(std::span<const DrillPoint> points, double holeDiameter);

// Length of a minimum spanning tree over the points (Prim, O(n²)): a lower bound of any path
// through them. For tests and small plates.
double MinimumSpanningTreeLength(std::span<const DrillPoint> points);
