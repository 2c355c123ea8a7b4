#include "extract/TableOrder.h"

#include <algorithm>
#include <charconv>

namespace {

// The number after the first `letter` of the line, or 0.
double WordValue(std::string_view line, char letter)
{
    const size_t at = line.find(letter);
    if (at == std::string_view::npos)
        return 0;
    const char* begin = line.data() + at + 1;
    const char* end = line.data() + line.size();
    double value = 0;
    // from_chars reads ".400", the table's way of writing a radius below 1, and never
    // follows the locale.
    const std::from_chars_result result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0;
}

} // namespace

std::vector<TableHole> ReadTableHoles(const CircleLines& table)
{
    std::vector<TableHole> holes(table.size());
    for (size_t k = 0; k < table.size(); ++k) {
        const std::string_view line = table.at(k);
        holes[k] = {WordValue(line, 'R'), WordValue(line, 'X'), WordValue(line, 'Y')};
    }
    return holes;
}

std::vector<TableTool> TableTools(const std::vector<TableHole>& holes)
{
    std::vector<TableTool> tools;
    for (size_t k = 0; k < holes.size(); ++k) {
        if (tools.empty() || holes[k].r != tools.back().radius)
            tools.push_back({k, k, holes[k].r});
        tools.back().end = k + 1;
    }
    return tools;
}

TravelSummary ApplyDrillOrder(CircleLines& table, DrillOrder order)
{
    TravelSummary summary;
    summary.order = order;
    if (order == DrillOrder::Table || table.empty())
        return summary; // nothing to compute: the default run stays as fast as ever

    const std::vector<TableHole> holes = ReadTableHoles(table);
    DrillPoint start{holes[0].x, holes[0].y};
    for (const TableHole& h : holes) {
        start.x = std::min(start.x, h.x);
        start.y = std::min(start.y, h.y);
    }

    CircleLines ordered;
    ordered.reserveLarge(table.size(), table.chars());
    std::vector<DrillPoint> points;
    for (const TableTool& tool : TableTools(holes)) {
        points.clear();
        for (size_t k = tool.first; k < tool.end; ++k)
            points.push_back({holes[k].x, holes[k].y});
        const std::vector<uint32_t> sequence = OrderHoles(points, order, start, 2 * tool.radius);
        for (const uint32_t i : sequence)
            ordered.append(table.at(tool.first + i));
        start = points[sequence.back()];

        ToolTravel travel;
        travel.diameter = 2 * tool.radius;
        travel.holes = points.size();
        travel.before = PathLength(points);
        travel.after = PathLength(points, sequence);
        summary.totalBefore += travel.before;
        summary.totalAfter += travel.after;
        summary.tools.push_back(travel);
    }
    table = std::move(ordered);
    return summary;
}
