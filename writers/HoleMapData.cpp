#include "writers/HoleMapData.h"

#include <algorithm>
#include <cmath>

namespace {
// The value in thousandths when it is a whole number of them within 32 bits.
bool AsThousandths(double value, int32_t& out)
{
    if (value == 0 && std::signbit(value))
        return false; // -0.0 would read back as 0.0
    const double scaled = std::round(value * 1000.0);
    if (!(std::abs(scaled) <= 2147483647.0))
        return false;
    out = static_cast<int32_t>(scaled);
    return ToMillimetres(out) == value;
}
} // namespace

MapHoles::MapHoles(std::initializer_list<MapHole> holes)
{
    for (const MapHole& h : holes)
        push_back(h);
}

void MapHoles::push_back(const MapHole& hole)
{
    if (m_wide.empty()) {
        int32_t x = 0, y = 0, r = 0;
        if (AsThousandths(hole.x, x) && AsThousandths(hole.y, y) && AsThousandths(hole.r, r)) {
            m_thousandths.insert(m_thousandths.end(), {x, y, r});
            return;
        }
        m_wide.reserve(std::max(m_thousandths.capacity() / 3, size()) + 1);
        for (size_t k = 0; k < m_thousandths.size() / 3; ++k) {
            const int32_t* v = &m_thousandths[3 * k];
            m_wide.push_back({ToMillimetres(v[0]), ToMillimetres(v[1]), ToMillimetres(v[2])});
        }
        std::vector<int32_t>().swap(m_thousandths);
    }
    m_wide.push_back(hole);
}

void MapHoles::clear()
{
    m_thousandths.clear();
    m_wide.clear();
}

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
