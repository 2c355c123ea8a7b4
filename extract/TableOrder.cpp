#include "extract/TableOrder.h"

#include <algorithm>
#include <charconv>

DrillPoint LowerLeftCorner(const std::vector<HoleRecord>& holes)
{
    DrillPoint corner{ToMillimetres(holes[0].x), ToMillimetres(holes[0].y)};
    for (const HoleRecord& h : holes) {
        corner.x = std::min(corner.x, ToMillimetres(h.x));
        corner.y = std::min(corner.y, ToMillimetres(h.y));
    }
    return corner;
}

TravelSummary ApplyDrillOrder(CircleLines& table, HoleTable& holes, DrillOrder order, std::vector<uint32_t>* entryOf)
{
    TravelSummary summary;
    summary.order = order;
    if (order == DrillOrder::Table || holes.empty())
        return summary; // nothing to compute: the default run stays as fast as ever

    DrillPoint start = LowerLeftCorner(holes.holes);
    CircleLines ordered;
    ordered.reserveLarge(table.size(), table.chars());
    std::vector<HoleRecord> orderedHoles;
    orderedHoles.reserve(holes.size());
    std::vector<DrillPoint> points;
    std::vector<uint32_t> newPlace; // of every entry, when entryOf follows the order
    if (entryOf)
        newPlace.resize(holes.size());
    for (const HoleRun& tool : holes.Tools()) {
        points.clear();
        for (size_t k = tool.first; k < tool.end; ++k)
            points.push_back({ToMillimetres(holes.holes[k].x), ToMillimetres(holes.holes[k].y)});
        const double diameter = 2 * ToMillimetres(holes.holes[tool.first].r);
        const std::vector<uint32_t> sequence = OrderHoles(points, order, start, diameter);
        for (const uint32_t i : sequence) {
            if (entryOf)
                newPlace[tool.first + i] = static_cast<uint32_t>(orderedHoles.size());
            ordered.append(table.at(tool.first + i));
            orderedHoles.push_back(holes.holes[tool.first + i]);
        }
        start = points[sequence.back()];

        ToolTravel travel;
        travel.diameter = diameter;
        travel.holes = points.size();
        travel.before = PathLength(points);
        travel.after = PathLength(points, sequence);
        summary.totalBefore += travel.before;
        summary.totalAfter += travel.after;
        summary.tools.push_back(travel);
    }
    table = std::move(ordered);
    holes.holes = std::move(orderedHoles);
    if (entryOf)
        for (uint32_t& entry : *entryOf)
            entry = newPlace[entry];
    return summary;
}
