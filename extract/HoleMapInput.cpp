#include "extract/HoleMapInput.h"

#include <cmath>

HoleMap HoleMapFromTable(const HoleTable& table, PartGeometry part)
{
    HoleMap map;
    map.part = std::move(part);
    map.holes.reserve(table.size());
    for (const HoleRecord& h : table.holes)
        map.holes.push_back({ToMillimetres(h.x), ToMillimetres(h.y), ToMillimetres(h.r)});
    for (const HoleRun& run : table.Tools()) {
        MapTool tool;
        tool.diameter = 2 * map.holes[run.first].r;
        tool.first = run.first;
        tool.end = run.end;
        for (size_t k = run.first + 1; k < run.end; ++k)
            tool.travel += std::hypot(map.holes[k].x - map.holes[k - 1].x, map.holes[k].y - map.holes[k - 1].y);
        map.totalTravel += tool.travel;
        map.tools.push_back(tool);
    }
    return map;
}
