#pragma once

// What the hole map shows: the holes in drilling order, grouped by tool, and the part's own
// geometry. Plain data in world coordinates (millimetres, Y up), free of Qt.

#include "util/HoleTable.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct MapHole {
    double x = 0;
    double y = 0;
    double r = 0;
};

// The holes of a map, kept small: a window keeps the map of a million holes after the run.
// A hole whose values are whole thousandths within 32 bits (every hole of a run's table, up to
// 2 km from the origin) costs two 32-bit numbers, its radius kept once for each run of holes
// of one size (a tool's holes stand together); once one hole is not, all are kept as doubles.
// Either way hole k reads back as the very doubles it was given.
class MapHoles {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = MapHole;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = MapHole;
        const_iterator(const MapHoles* holes, size_t k) : m_holes(holes), m_k(k) {}
        MapHole operator*() const { return (*m_holes)[m_k]; }
        const_iterator& operator++()
        {
            ++m_k;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_k == other.m_k; }

    private:
        const MapHoles* m_holes;
        size_t m_k;
    };

    MapHoles() = default;
    MapHoles(std::initializer_list<MapHole> holes);
    size_t size() const { return m_wide.empty() ? m_xy.size() / 2 : m_wide.size(); }
    bool empty() const { return size() == 0; }
    MapHole operator[](size_t k) const
    {
        if (!m_wide.empty())
            return m_wide[k];
        const HoleRecord h = Thousandths(k);
        return {ToMillimetres(h.x), ToMillimetres(h.y), ToMillimetres(h.r)};
    }
    MapHole back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    void reserve(size_t n) { m_xy.reserve(2 * n); }
    void push_back(const MapHole& hole);
    void clear();
    // True while every hole is held in thousandths: Thousandths(k) is then hole k exactly.
    bool InThousandths() const { return m_wide.empty(); }
    HoleRecord Thousandths(size_t k) const;

private:
    struct RadiusRun {
        size_t first; // the run's first hole
        int32_t r;
    };
    std::vector<int32_t> m_xy;        // x, y of each hole
    std::vector<RadiusRun> m_radii;   // the radius of holes [first, next run's first)
    std::vector<MapHole> m_wide;      // all holes, once one is not whole thousandths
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
    std::vector<MapHole> visits; // feature mode: those positions, at the tool's size (shown when the tool is picked)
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
    MapHoles holes; // hole k carries report number k + 1
    std::vector<MapTool> tools;
    PartGeometry part;
    double totalTravel = 0;
    // The feature mode's map: every feature drawn once, in the colour and at the size of the
    // tool that finishes it; tools named as the shop names them. Its drilling paths are not
    // drawn (a tool also visits holes drawn in other tools' colours).
    bool features = false;
    // Holes the tool table cannot machine (feature mode), drawn in red and never numbered.
    std::vector<MapHole> unassigned;
    // The feature mode's hole k: each operation's T and bottom Z in machining order, and the
    // drawing's callout it was read from (empty: the drawing says nothing of it).
    struct FeatureNote {
        std::vector<std::pair<int, double>> steps;
        std::string callout;
    };
    std::vector<FeatureNote> notes; // empty outside the feature mode
    std::vector<std::string> unassignedWhy; // feature mode: why each unassigned hole is not machined (UTF-8)
};

// The box around holes (at their size, unassigned ones too) and part; false when there is nothing to show.
struct MapBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool BoundsOf(const HoleMap& map, MapBounds& bounds);
