// Reading hole features from circles and arcs, against a small tool table.

#include "extract/DrillOrder.h"
#include "extract/MachiningPlanner.h"
#include "features/HoleFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

ToolRow Row(ToolKind kind, double dia, int t, std::optional<double> predrill = std::nullopt, std::optional<double> pitch = std::nullopt)
{
    ToolRow row;
    row.kind = kind;
    row.dia = dia;
    row.diaMilli = static_cast<Milli>(dia * 1000 + 0.5);
    if (predrill) {
        row.predrill = predrill;
        row.predrillMilli = static_cast<Milli>(*predrill * 1000 + 0.5);
    }
    row.pitch = pitch;
    row.T = row.H = t;
    row.cycle = kind == ToolKind::Tap ? CannedCycle::G84 : CannedCycle::G81;
    row.name = QStringLiteral("T%1").arg(t);
    return row;
}

ToolTable ShopTable(bool spot = true)
{
    ToolTable table;
    if (spot)
        table.rows.push_back(Row(ToolKind::Spot, 10, 3));                // 0 (or absent)
    table.rows.push_back(Row(ToolKind::Drill, 5, 8));                    // drill 5
    table.rows.push_back(Row(ToolKind::Drill, 6.6, 9));                  // drill 6.6
    table.rows.push_back(Row(ToolKind::Drill, 5.5, 10));                 // drill 5.5
    table.rows.push_back(Row(ToolKind::Drill, 5.8, 11));                 // drill 5.8
    table.rows.push_back(Row(ToolKind::Reamer, 6, 16, 5.8));             // reamer 6 over 5.8
    table.rows.push_back(Row(ToolKind::Counterbore, 11, 14, 6.6));       // counterbore 11 over 6.6
    table.rows.push_back(Row(ToolKind::Countersink, 11, 15, 5.5));       // countersink 11 over 5.5
    table.rows.push_back(Row(ToolKind::Tap, 6, 20, 5, 1.0));             // M6 over 5
    return table;
}

DrawnCircle Circle(double x, double y, double dia)
{
    return {static_cast<Milli>(x * 1000), static_cast<Milli>(y * 1000), static_cast<Milli>(dia * 500 + 0.5), false, 360};
}
DrawnCircle Arc(double x, double y, double dia, double sweep)
{
    DrawnCircle c = Circle(x, y, dia);
    c.arc = true;
    c.sweep = sweep;
    return c;
}

const RecognitionInputs kPlate12{12, {}};

// The T numbers of a feature's chain.
std::vector<int> Chain(const HoleFeature& feature, const ToolTable& table)
{
    std::vector<int> ts;
    for (const FeatureStep& step : feature.chain)
        ts.push_back(table.rows[step.row].T);
    return ts;
}

TEST(Recognition, EachDrawnFeatureGetsItsChain)
{
    const ToolTable table = ShopTable();
    struct Case {
        const char* what;
        std::vector<DrawnCircle> drawn;
        FeatureKind kind;
        std::vector<int> chain;
    };
    const std::vector<Case> cases = {
        {"drilled", {Circle(0, 0, 5)}, FeatureKind::Drilled, {3, 8}},
        {"drilled within 0.01", {Circle(0, 0, 6.608)}, FeatureKind::Drilled, {3, 9}},
        {"reamed (no drill of its size)", {Circle(0, 0, 6)}, FeatureKind::Reamed, {3, 11, 16}},
        {"counterbore", {Circle(0, 0, 11), Circle(0, 0, 6.6)}, FeatureKind::Counterbore, {3, 9, 14}},
        {"countersink", {Circle(0, 0, 5.5), Circle(0, 0, 11)}, FeatureKind::Countersink, {3, 10, 15}},
        {"M6 drawn at the tap drill", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, FeatureKind::Tapped, {3, 8, 20}},
        {"M6 drawn at the minor diameter", {Circle(0, 0, 4.917), Arc(0, 0, 6, 270)}, FeatureKind::Tapped, {3, 8, 20}},
        {"M6 arc 0.04 off, 240 degrees", {Circle(0, 0, 5), Arc(0, 0, 6.04, 240)}, FeatureKind::Tapped, {3, 8, 20}},
        {"a fillet arc does not count", {Circle(0, 0, 5), Arc(0, 0, 16, 90)}, FeatureKind::Drilled, {3, 8}},
        {"a circle drawn twice", {Circle(0, 0, 5), Circle(0, 0, 5)}, FeatureKind::Drilled, {3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recognition found = RecogniseFeatures(c.drawn, table, kPlate12);
        ASSERT_EQ(found.features.size(), 1u);
        EXPECT_TRUE(found.unassigned.empty());
        EXPECT_EQ(found.features[0].kind, c.kind);
        EXPECT_EQ(Chain(found.features[0], table), c.chain);
    }
}

TEST(Recognition, WhatNoRowFitsIsUnassignedNeverGuessed)
{
    ToolTable table = ShopTable();
    // A counterbore and a countersink of the same sizes: which one the drawing means is not known.
    table.rows.push_back(Row(ToolKind::Countersink, 11, 17, 6.6));
    struct Case {
        const char* what;
        std::vector<DrawnCircle> drawn;
        std::vector<Milli> diameters;
        UnassignedReason reason;
    };
    using U = UnassignedReason;
    const std::vector<Case> cases = {
        {"a bore", {Circle(0, 0, 30)}, {30000}, U::NoTool},
        {"a size no tool has", {Circle(0, 0, 7.3)}, {7300}, U::NoTool},
        {"a pair no row has", {Circle(0, 0, 8), Circle(0, 0, 12)}, {8000, 12000}, U::NoTool},
        {"three circles", {Circle(0, 0, 5), Circle(0, 0, 8), Circle(0, 0, 11)}, {5000, 8000, 11000}, U::NoTool},
        {"M8 with no M8 tap", {Circle(0, 0, 6.8), Arc(0, 0, 8, 270)}, {6800}, U::NoTool},
        // An inch thread is never the metric size beside it: 1/4" (6.35) is no M6.
        {"a 1/4 inch thread arc", {Circle(0, 0, 5.1), Arc(0, 0, 6.35, 270)}, {5100}, U::NoTool},
        {"a pair two rows fit", {Circle(0, 0, 11), Circle(0, 0, 6.6)}, {6600, 11000}, U::Ambiguous},
        {"a size 0.02 off", {Circle(0, 0, 5.02)}, {5020}, U::NoTool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recognition found = RecogniseFeatures(c.drawn, table, kPlate12);
        EXPECT_TRUE(found.features.empty());
        ASSERT_EQ(found.unassigned.size(), 1u);
        EXPECT_EQ(found.unassigned[0].diameters, c.diameters);
        EXPECT_EQ(found.unassigned[0].reason, c.reason);
    }
    // An arc alone, of any sweep, is no hole at all.
    const Recognition none = RecogniseFeatures({Arc(0, 0, 6, 270), Arc(5, 5, 10, 180)}, table, kPlate12);
    EXPECT_TRUE(none.features.empty());
    EXPECT_TRUE(none.unassigned.empty());
}

TEST(Recognition, NoSpotRowNoSpotting)
{
    const ToolTable table = ShopTable(false);
    const Recognition found = RecogniseFeatures({Circle(0, 0, 5), Arc(0, 0, 6, 270)}, table, kPlate12);
    ASSERT_EQ(found.features.size(), 1u);
    EXPECT_EQ(Chain(found.features[0], table), (std::vector<int>{8, 20}));
}

TEST(MachiningPlan, ToolsInOrderEachPositionOncePerTool)
{
    const ToolTable table = ShopTable();
    // A counterbore, a plain 6.6 hole, an M6, two plain 5 holes, a reamed hole, a bore.
    const Recognition found = RecogniseFeatures(
        {Circle(50, 0, 11), Circle(50, 0, 6.6), Circle(10, 0, 6.6), Circle(30, 0, 5), Arc(30, 0, 6, 270), Circle(0, 0, 5),
         Circle(0, 20, 5), Circle(70, 0, 6), Circle(90, 0, 30)},
        table, kPlate12);
    EXPECT_EQ(found.unassigned.size(), 1u);
    for (const DrillOrder order : {DrillOrder::Table, DrillOrder::Rows, DrillOrder::Shortest}) {
        const MachiningPlan plan = PlanMachining(found, table, order, 12);
        std::vector<int> ts;
        std::vector<size_t> counts;
        for (const PlannedTool& tool : plan.tools) {
            ts.push_back(table.rows[tool.row].T);
            counts.push_back(tool.points.size());
        }
        // spot, drills 5, 5.8, 6.6 (small to large), reamer, counterbore, tap
        EXPECT_EQ(ts, (std::vector<int>{3, 8, 11, 9, 16, 14, 20}));
        EXPECT_EQ(counts, (std::vector<size_t>{6, 3, 1, 2, 1, 1, 1}));
        EXPECT_DOUBLE_EQ(plan.thickness, 12);
    }
}

} // namespace

namespace {

// The depth of each operation by the plate and the drawing's words, and the features refused
// as unsound, on a table whose rows say nothing of depth (tips of 0.3 d, taps of 2.5 pitches).
TEST(Recognition, DepthsComeFromThePlateAndTheWords)
{
    const ToolTable table = ShopTable();
    using U = UnassignedReason;
    const auto words = [](double x, std::optional<double> depth) {
        FeatureWords w;
        w.x = static_cast<Milli>(x * 1000);
        w.depth = depth;
        w.text = QStringLiteral("callout");
        return w;
    };
    struct Case {
        const char* what;
        std::vector<DrawnCircle> drawn;
        double thickness;
        std::optional<FeatureWords> said;
        std::vector<double> bottoms; // spot first; empty when refused
        std::optional<UnassignedReason> refused;
    };
    FeatureWords cbore = words(0, std::nullopt);
    cbore.counterboreDepth = 6.5;
    FeatureWords blindCbore = words(0, 15);
    blindCbore.counterboreDepth = 6.5;
    FeatureWords csink = words(0, std::nullopt);
    csink.countersinkDia = 11;
    FeatureWords tapDrill = words(0, 4);
    tapDrill.tapDrillDepth = 7;
    FeatureWords fine = words(0, std::nullopt);
    fine.pitch = 0.75;
    const std::vector<Case> cases = {
        // Through: the drill's full diameter 1 mm under the plate; the spot to a 0.5 mm chamfer.
        {"φ5 through a 6 mm plate", {Circle(0, 0, 5)}, 6, {}, {-3, -8.5}, {}},
        // A bare M6 is a through thread: the tap's chamfer and one pitch more under the plate.
        {"M6 through a 6 mm plate", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, 6, {}, {-3.5, -8.5, -9.5}, {}},
        {"M6 through a 20 mm plate", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, 20, {}, {-3.5, -22.5, -23.5}, {}},
        // Blind: the drill's full diameter to the depth, the tap's complete thread to it.
        {"φ5 深さ10", {Circle(0, 0, 5)}, 20, words(0, 10), {-3, -11.5}, {}},
        {"M6 深さ4: drill to 4 + 4.5 pitches", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, 20, words(0, 4), {-3.5, -10, -6.5}, {}},
        {"reamed through", {Circle(0, 0, 6)}, 12, {}, {-3.4, -14.74, -13}, {}},
        {"reamed 深さ8", {Circle(0, 0, 6)}, 12, words(0, 8), {-3.4, -9.74, -8}, {}},
        {"counterbore by its callout", {Circle(0, 0, 11), Circle(0, 0, 6.6)}, 12, cbore, {-3.8, -14.98, -6.5}, {}},
        {"countersink to its diameter", {Circle(0, 0, 5.5), Circle(0, 0, 11)}, 12, csink, {-3.25, -14.65, -5.5}, {}},
        // A counterbored hole the callout gives a depth: its drill stops there too.
        {"counterbore over a blind hole", {Circle(0, 0, 11), Circle(0, 0, 6.6)}, 20, blindCbore, {-3.8, -16.98, -6.5}, {}},
        // Refused, never machined.
        {"a counterbore through a thin plate", {Circle(0, 0, 11), Circle(0, 0, 6.6)}, 6, cbore, {}, U::ThinFloor},
        {"a blind hole deeper than the plate", {Circle(0, 0, 5)}, 11, words(0, 10), {}, U::BreaksThrough},
        {"a tap below its drill's full diameter", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, 20, tapDrill, {}, U::TapBelowPredrill},
        {"through without a thickness", {Circle(0, 0, 5)}, 0, {}, {}, U::NoThickness},
        {"a fine thread with only a coarse tap", {Circle(0, 0, 5), Arc(0, 0, 6, 270)}, 12, fine, {}, U::NoTapForPitch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecognitionInputs inputs{c.thickness, {}};
        if (c.said)
            inputs.words.push_back(*c.said);
        const Recognition found = RecogniseFeatures(c.drawn, table, inputs);
        if (c.refused) {
            EXPECT_TRUE(found.features.empty());
            ASSERT_EQ(found.unassigned.size(), 1u);
            EXPECT_EQ(found.unassigned[0].reason, *c.refused);
            EXPECT_EQ(found.unassigned[0].callout, c.said ? c.said->text : QString());
            continue;
        }
        ASSERT_EQ(found.features.size(), 1u);
        std::vector<double> bottoms;
        for (const FeatureStep& step : found.features[0].chain)
            bottoms.push_back(std::round(step.bottom * 1000) / 1000);
        EXPECT_EQ(bottoms, c.bottoms);
    }
    // A tap whose F is not S x pitch would strip its thread: refused with its row.
    ToolTable wrongFeed = table;
    wrongFeed.rows.back().S = 500;
    wrongFeed.rows.back().F = 600;
    const Recognition stripped = RecogniseFeatures({Circle(0, 0, 5), Arc(0, 0, 6, 270)}, wrongFeed, kPlate12);
    ASSERT_EQ(stripped.unassigned.size(), 1u);
    EXPECT_EQ(stripped.unassigned[0].reason, U::TapFeed);
    EXPECT_EQ(stripped.unassigned[0].row, wrongFeed.rows.size() - 1);
}

// A tool machines every depth its features ask for: one group per depth, shallowest first,
// each position once.
TEST(MachiningPlan, OneGroupPerDepth)
{
    const ToolTable table = ShopTable();
    RecognitionInputs inputs{20, {}};
    FeatureWords blind;
    blind.x = 20000;
    blind.depth = 10;
    inputs.words.push_back(blind);
    const Recognition found = RecogniseFeatures({Circle(0, 0, 5), Circle(20, 0, 5), Circle(40, 0, 5)}, table, inputs);
    const MachiningPlan plan = PlanMachining(found, table, DrillOrder::Table, 20);
    ASSERT_EQ(plan.tools.size(), 2u);
    const PlannedTool& drill = plan.tools[1];
    ASSERT_EQ(drill.depths.size(), 2u);
    EXPECT_DOUBLE_EQ(drill.depths[0].bottom, -11.5);
    EXPECT_EQ(drill.depths[0].end - drill.depths[0].first, 1u);
    EXPECT_DOUBLE_EQ(drill.depths[1].bottom, -22.5);
    EXPECT_EQ(drill.depths[1].end - drill.depths[1].first, 2u);
    EXPECT_EQ(plan.SubPrograms(), 3u);
}

} // namespace
