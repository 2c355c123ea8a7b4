// Tying callouts to the features they point at: counts within one view, callouts that claim the
// same features differently, views no callout points into, and callouts that point nowhere.

#include "features/CalloutTies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

DrawnCentre Hole(double x, double y, double dia)
{
    DrawnCentre c;
    c.x = static_cast<Milli>(x * 1000);
    c.y = static_cast<Milli>(y * 1000);
    c.full = {static_cast<Milli>(dia * 500)};
    return c;
}

// A text of height 2.5 whose box begins at (x, y), about a character of 2 mm wide per letter.
dxf::Annotation Text(const std::string& words, double x, double y)
{
    dxf::Annotation a;
    a.text = words;
    a.x = x;
    a.y = y;
    a.height = 2.5;
    a.minX = x;
    a.minY = y;
    a.maxX = x + 2.0 * static_cast<double>(words.size()) / 2;
    a.maxY = y + 2.5;
    return a;
}

dxf::Annotation Leader(const std::string& words, double x, double y, std::vector<std::pair<double, double>> tips)
{
    dxf::Annotation a = Text(words, x, y);
    a.source = dxf::AnnotationSource::Leader;
    a.leaderTips = std::move(tips);
    return a;
}

std::vector<std::pair<double, double>> Rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// What was read at each centre: the depth, or the reason it is refused.
struct Read {
    std::optional<double> depth;
    std::optional<UnassignedReason> refused;
};

std::optional<Read> At(const CalloutReading& reading, double x, double y)
{
    for (const FeatureWords& w : reading.words)
        if (w.x == static_cast<Milli>(x * 1000) && w.y == static_cast<Milli>(y * 1000))
            return Read{w.depth, w.refused};
    return std::nullopt;
}

TEST(CalloutTies, CalloutsThatClaimOneGroupDifferentlyCoverOnlyWhatTheyPointAt)
{
    const std::vector<DrawnCentre> centres = {Hole(0, 0, 5), Hole(30, 0, 5), Hole(60, 0, 5)};
    const std::vector<dxf::Annotation> texts = {Leader("φ5 深さ4", 5, 10, {{2.5, 0}}),
                                                Leader("φ5 深さ6", 35, 10, {{32.5, 0}})};
    const CalloutReading reading = TieCallouts(centres, texts, {});
    ASSERT_TRUE(At(reading, 0, 0) && At(reading, 30, 0) && At(reading, 60, 0));
    EXPECT_EQ(At(reading, 0, 0)->depth, 4.0);
    EXPECT_EQ(At(reading, 30, 0)->depth, 6.0);
    EXPECT_EQ(At(reading, 60, 0)->refused, UnassignedReason::CalloutAmbiguous);
    EXPECT_TRUE(reading.loose.empty());
}

TEST(CalloutTies, ACountCoversItsGroupInItsViewOnly)
{
    // Two views of the plate inside the drawing's border: the top with four φ5 holes and the
    // callout, the side with the same holes seen end on. The border is no view.
    const std::vector<DrawnCentre> centres = {Hole(10, 10, 5), Hole(30, 10, 5), Hole(10, 30, 5), Hole(30, 30, 5),
                                              Hole(110, 10, 5), Hole(130, 10, 5)};
    const Polylines outline = {Rectangle(-50, -50, 250, 150), Rectangle(0, 0, 40, 40), Rectangle(100, 0, 140, 20)};
    const std::vector<dxf::Annotation> texts = {Leader("4-φ5キリ", 15, 45, {{11, 11}})};
    const CalloutReading reading = TieCallouts(centres, texts, outline);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{10, 10}, {30, 10}, {10, 30}, {30, 30}}) {
        ASSERT_TRUE(At(reading, x, y)) << x << "," << y;
        EXPECT_FALSE(At(reading, x, y)->refused);
        EXPECT_FALSE(At(reading, x, y)->depth); // through
    }
    EXPECT_EQ(At(reading, 110, 10)->refused, UnassignedReason::OtherView);
    EXPECT_EQ(At(reading, 130, 10)->refused, UnassignedReason::OtherView);
}

TEST(CalloutTies, WhatDisagreesOrIsNotReadIsRefusedWhole)
{
    const std::vector<DrawnCentre> centres = {Hole(0, 0, 5), Hole(30, 0, 5), Hole(60, 0, 5), Hole(0, 50, 6.6),
                                              Hole(50, 50, 11)};
    const std::vector<dxf::Annotation> texts = {
        Leader("4-φ5キリ", 5, 10, {{2.5, 0}}),          // three holes drawn, four called
        Leader("φ6.6キリ ナニカ", 5, 60, {{3.3, 50}}),  // words not read
        Leader("M10", 57, 60, {{55.5, 50}}),            // a thread over a hole larger than it
    };
    const CalloutReading reading = TieCallouts(centres, texts, {});
    for (const double x : {0.0, 30.0, 60.0})
        EXPECT_EQ(At(reading, x, 0)->refused, UnassignedReason::CalloutDisagrees);
    EXPECT_EQ(At(reading, 0, 50)->refused, UnassignedReason::CalloutNotUnderstood);
    EXPECT_EQ(At(reading, 50, 50)->refused, UnassignedReason::CalloutDisagrees);
}

TEST(CalloutTies, ATextTiesToTheOneFeatureNearItOrToNone)
{
    const std::vector<DrawnCentre> centres = {Hole(0, 0, 5), Hole(40, 0, 5), Hole(50, 0, 5), Hole(200, 0, 8)};
    const std::vector<dxf::Annotation> texts = {
        Text("φ5 深さ7", 3, 3),     // near the first alone
        Text("φ5 深さ9", 39.5, 3),  // as near the second as the third: no tie
        Text("表題 SS400", 100, 100), // no callout at all
        // Four of a size that stand nowhere near: a section callout, found exactly as often as its
        // count in one view, is none here (one φ8 hole).
        Text("4-φ8キリ", 500, 500),
    };
    const CalloutReading reading = TieCallouts(centres, texts, {});
    EXPECT_EQ(At(reading, 0, 0)->depth, 7.0);
    EXPECT_FALSE(At(reading, 40, 0));
    EXPECT_FALSE(At(reading, 50, 0));
    ASSERT_EQ(reading.loose.size(), 2u);
    EXPECT_EQ(reading.loose[0].text, QStringLiteral("φ5 深さ9"));
    EXPECT_EQ(reading.loose[1].text, QStringLiteral("4-φ8キリ"));
}

TEST(CalloutTies, ASectionCalloutTiesToTheOnlyGroupOfItsCount)
{
    const std::vector<DrawnCentre> centres = {Hole(0, 0, 8), Hole(30, 0, 8), Hole(0, 30, 6.6)};
    const std::vector<dxf::Annotation> texts = {Leader("2-φ8 深さ5", 500, 500, {{600, 600}})};
    const CalloutReading reading = TieCallouts(centres, texts, {});
    EXPECT_EQ(At(reading, 0, 0)->depth, 5.0);
    EXPECT_EQ(At(reading, 30, 0)->depth, 5.0);
    EXPECT_FALSE(At(reading, 0, 30));
    EXPECT_TRUE(reading.loose.empty());
}

} // namespace
