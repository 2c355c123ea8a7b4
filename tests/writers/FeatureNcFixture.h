#pragma once

// The feature mode's NC set as its tests write it: a shop's table and plan, and the fixture that
// writes the set into the drawing's folder.

#include "WritersFixture.h"

#include "writers/FeatureNcPrograms.h"

#include <cmath>
#include <optional>

inline const QString kFeatureTemplates = QStringLiteral(BORVANE_FEATURE_TEMPLATES);

inline ToolRow Row(ToolKind kind, double dia, int t, CannedCycle cycle, std::optional<double> depth, double r, double s,
                   std::optional<double> f, const char* name)
{
    ToolRow row;
    row.kind = kind;
    row.dia = dia;
    row.diaMilli = std::llround(dia * 1000);
    row.T = row.H = t;
    row.cycle = cycle;
    row.through = !depth;
    row.depth = depth.value_or(0);
    row.R = r;
    row.S = s;
    row.F = f;
    row.name = QString::fromUtf8(name);
    return row;
}

// A shop's table: spot, three drills (two of them through the plate, pecking), a reamer, a
// counterbore with a dwell and an M6 tap without F.
inline ToolTable ShopTable()
{
    ToolTable table;
    table.path = QStringLiteral("/shop/tools.csv");
    table.rows.push_back(Row(ToolKind::Spot, 10, 3, CannedCycle::G81, -2, 3, 1000, 100, "センタードリル φ10"));
    table.rows.push_back(Row(ToolKind::Drill, 5, 8, CannedCycle::G83, std::nullopt, 3, 1800, 180, "ドリル φ5"));
    table.rows.back().Q = 1.5;
    table.rows.push_back(Row(ToolKind::Drill, 6.6, 9, CannedCycle::G83, std::nullopt, 3, 1500, 150, "ドリル φ6.6"));
    table.rows.back().Q = 2;
    table.rows.push_back(Row(ToolKind::Drill, 7.8, 10, CannedCycle::G73, -16, 3, 1200, 120, "ドリル φ7.8"));
    table.rows.back().Q = 1;
    table.rows.push_back(Row(ToolKind::Reamer, 8, 12, CannedCycle::G85, -15, 3, 300, 60, "リーマ φ8"));
    table.rows.back().predrill = 7.8;
    table.rows.push_back(Row(ToolKind::Counterbore, 11, 14, CannedCycle::G82, -6.5, 3, 700, 70, "ザグリ φ11"));
    table.rows.back().predrill = 6.6;
    table.rows.back().P = 300;
    table.rows.push_back(Row(ToolKind::Tap, 6, 20, CannedCycle::G84, -12, 5, 500, std::nullopt, "タップ M6"));
    table.rows.back().pitch = 1.0;
    table.rows.back().predrill = 5;
    for (size_t i = 0; i < table.rows.size(); ++i)
        table.rows[i].line = static_cast<int>(i) + 2;
    return table;
}

// Two M6 tapped holes, two counterbored bolt holes, a plain φ6.6 hole and a reamed φ8 hole on
// a 12 mm plate, in the order spot, drills small to large, reamer, counterbore, tap.
inline MachiningPlan ShopPlan()
{
    const PlanPoint tap1{10000, 10000}, tap2{30000, 10000}, cb1{50000, 20000}, cb2{70000, 20500},
        plain{50000, -40125}, reamed{-15500, 40000};
    MachiningPlan plan;
    plan.thickness = 12;
    plan.tools = {{0, {tap1, tap2, cb1, cb2, plain, reamed}, {}}, {1, {tap1, tap2}, {}}, {2, {cb1, cb2, plain}, {}},
                  {3, {reamed}, {}}, {4, {reamed}, {}}, {5, {cb1, cb2}, {}}, {6, {tap1, tap2}, {}}};
    return plan;
}

class FeatureNcProgramTest : public WritersTest {
protected:
    void SetUp() override
    {
        WritersTest::SetUp();
        ncDir = InDrawingDir("NcData");
    }

    NcProgramsResult Generate(const MachiningPlan& plan, const ToolTable& table)
    {
        return GenerateFeatureNcPrograms(ncDir, AtRowDepths(plan, table), table, Templates(), QStringLiteral("1000"),
                                         QStringLiteral("1001"), ui);
    }

    // A tool planned without depths machines all its positions at its row's own depth.
    static MachiningPlan AtRowDepths(MachiningPlan plan, const ToolTable& table)
    {
        for (PlannedTool& tool : plan.tools)
            if (tool.depths.empty() && tool.row < table.rows.size())
                tool.depths.push_back({table.rows[tool.row].BottomZ(plan.thickness), 0, tool.points.size()});
        return plan;
    }

    // The shipped set, with the default placeholder list: the feature mode's own come after it.
    static NcTemplateSet Templates()
    {
        return NcTemplateSet{kFeatureTemplates + "/Header.txt", kFeatureTemplates + "/ToolBegin.txt",
                             kFeatureTemplates + "/ToolEnd.txt", kFeatureTemplates + "/Footer.txt",
                             DefaultPlaceholders()};
    }

    std::string NcFile(const QString& name) const { return ReadBytes(ncDir + "/" + name); }

    QString ncDir;
};
