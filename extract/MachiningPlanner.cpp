#include "extract/MachiningPlanner.h"

#include "extract/TableOrder.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace {

int KindRank(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Spot: return 0;
    case ToolKind::Drill: return 1;
    case ToolKind::Reamer: return 2;
    case ToolKind::Counterbore: return 3;
    case ToolKind::Countersink: return 4;
    case ToolKind::Tap: return 5;
    }
    return 6;
}

} // namespace

MachiningPlan PlanMachining(const Recognition& recognition, const ToolTable& table, DrillOrder order, double thickness)
{
    MachiningPlan plan;
    plan.thickness = thickness;
    // Positions by tool, then by depth as the program writes it (to the thousandth), deepest last.
    std::map<size_t, std::map<Milli, std::vector<PlanPoint>, std::greater<>>> byRow;
    for (const HoleFeature& feature : recognition.features)
        for (const FeatureStep& step : feature.chain)
            byRow[step.row][ToMilli(step.bottom)].push_back({feature.x, feature.y});
    for (auto& [row, depths] : byRow) {
        PlannedTool tool;
        tool.row = row;
        for (auto& [bottom, points] : depths) {
            std::sort(points.begin(), points.end(),
                      [](const PlanPoint& a, const PlanPoint& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
            points.erase(std::unique(points.begin(), points.end(),
                                     [](const PlanPoint& a, const PlanPoint& b) { return a.x == b.x && a.y == b.y; }),
                         points.end());
            tool.depths.push_back({ToMillimetres(bottom), tool.points.size(), tool.points.size() + points.size()});
            tool.points.insert(tool.points.end(), points.begin(), points.end());
        }
        plan.tools.push_back(std::move(tool));
    }
    std::sort(plan.tools.begin(), plan.tools.end(), [&table](const PlannedTool& a, const PlannedTool& b) {
        const ToolRow& ra = table.rows[a.row];
        const ToolRow& rb = table.rows[b.row];
        return std::make_tuple(KindRank(ra.kind), ra.diaMilli, a.row) < std::make_tuple(KindRank(rb.kind), rb.diaMilli, b.row);
    });
    if (order == DrillOrder::Table || plan.tools.empty())
        return plan;

    std::vector<HoleRecord> all;
    for (const HoleFeature& feature : recognition.features)
        all.push_back({0, feature.x, feature.y});
    DrillPoint start = LowerLeftCorner(all);
    std::vector<DrillPoint> points;
    for (PlannedTool& tool : plan.tools) {
        std::vector<PlanPoint> ordered;
        ordered.reserve(tool.points.size());
        for (const PlanDepth& depth : tool.depths) {
            points.clear();
            for (size_t k = depth.first; k < depth.end; ++k)
                points.push_back({ToMillimetres(tool.points[k].x), ToMillimetres(tool.points[k].y)});
            const std::vector<uint32_t> sequence =
                OrderHoles(points, order, start, ToMillimetres(table.rows[tool.row].diaMilli));
            for (const uint32_t i : sequence)
                ordered.push_back(tool.points[depth.first + i]);
            start = points[sequence.back()];
        }
        tool.points = std::move(ordered);
    }
    return plan;
}
