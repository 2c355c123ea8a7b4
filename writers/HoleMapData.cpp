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

HoleRecord MapHoles::Thousandths(size_t k) const
{
    // The last run that starts at or before k.
    const auto run = std::upper_bound(m_radii.begin(), m_radii.end(), k,
                                      [](size_t hole, const RadiusRun& r) { return hole < r.first; });
    return {std::prev(run)->r, m_xy[2 * k], m_xy[2 * k + 1]};
}

void MapHoles::push_back(const MapHole& hole)
{
    if (m_wide.empty()) {
        int32_t x = 0, y = 0, r = 0;
        if (AsThousandths(hole.x, x) && AsThousandths(hole.y, y) && AsThousandths(hole.r, r)) {
            if (m_radii.empty() || m_radii.back().r != r)
                m_radii.push_back({size(), r});
            m_xy.insert(m_xy.end(), {x, y});
            return;
        }
        std::vector<MapHole> wide;
        wide.reserve(std::max(m_xy.capacity() / 2, size()) + 1);
        for (size_t k = 0; k < size(); ++k)
            wide.push_back((*this)[k]);
        m_wide = std::move(wide);
        std::vector<int32_t>().swap(m_xy);
        std::vector<RadiusRun>().swap(m_radii);
    }
    m_wide.push_back(hole);
}

void MapHoles::clear()
{
    m_xy.clear();
    m_radii.clear();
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
