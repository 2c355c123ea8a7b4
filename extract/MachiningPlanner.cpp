#include "extract/MachiningPlanner.h"

#include "extract/TableOrder.h"

#include <algorithm>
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
    std::map<size_t, std::vector<PlanPoint>> byRow;
    for (const HoleFeature& feature : recognition.features)
        for (const size_t row : feature.chain)
            byRow[row].push_back({feature.x, feature.y});
    for (auto& [row, points] : byRow) {
        std::sort(points.begin(), points.end(),
                  [](const PlanPoint& a, const PlanPoint& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
        points.erase(std::unique(points.begin(), points.end(),
                                 [](const PlanPoint& a, const PlanPoint& b) { return a.x == b.x && a.y == b.y; }),
                     points.end());
        plan.tools.push_back({row, std::move(points)});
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
        points.clear();
        for (const PlanPoint& p : tool.points)
            points.push_back({ToMillimetres(p.x), ToMillimetres(p.y)});
        const std::vector<uint32_t> sequence =
            OrderHoles(points, order, start, ToMillimetres(table.rows[tool.row].diaMilli));
        std::vector<PlanPoint> ordered;
        ordered.reserve(sequence.size());
        for (const uint32_t i : sequence)
            ordered.push_back(tool.points[i]);
        start = points[sequence.back()];
        tool.points = std::move(ordered);
    }
    return plan;
}
