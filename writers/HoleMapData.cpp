#include "writers/HoleMapData.h"

#include <algorithm>
#include <cmath>

bool BoundsOf(const HoleMap& map, MapBounds& b)
{
    bool any = false;
    const auto take = [&](double x0, double y0, double x1, double y1) {
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return;
        if (!any) {
            b = {x0, y0, x1, y1};
            any = true;
            return;
        }
        b.x0 = std::min(b.x0, x0);
        b.y0 = std::min(b.y0, y0);
        b.x1 = std::max(b.x1, x1);
        b.y1 = std::max(b.y1, y1);
    };
    for (const MapHole& h : map.holes)
        take(h.x - h.r, h.y - h.r, h.x + h.r, h.y + h.r);
    for (const MapHole& h : map.unassigned)
        take(h.x - h.r, h.y - h.r, h.x + h.r, h.y + h.r);
    for (const MapCircle& c : map.part.circles)
        take(c.x - c.r, c.y - c.r, c.x + c.r, c.y + c.r);
    for (const auto& line : map.part.polylines)
        for (const auto& [x, y] : line)
            take(x, y, x, y);
    return any;
}
