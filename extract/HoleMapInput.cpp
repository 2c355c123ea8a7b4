#include "extract/HoleMapInput.h"

#include "extract/TableOrder.h"

#include <algorithm>
#include <cmath>

HoleMap HoleMapFromTable(const CircleLines& table, PartGeometry part)
{
    HoleMap map;
    map.part = std::move(part);
    const std::vector<TableHole> holes = ReadTableHoles(table);
    map.holes.reserve(holes.size());
    for (const TableHole& h : holes)
        map.holes.push_back({h.x, h.y, h.r});
    for (const TableTool& t : TableTools(holes)) {
        MapTool tool{2 * t.radius, t.first, t.end, 0};
        for (size_t k = t.first + 1; k < t.end; ++k)
            tool.travel += std::hypot(holes[k].x - holes[k - 1].x, holes[k].y - holes[k - 1].y);
        map.totalTravel += tool.travel;
        map.tools.push_back(tool);
    }
    return map;
}
