// The part's outline: every curve of the model space in world X/Y, against ezdxf's own
// flattening of the same drawing.

#include "dxf/Circles.h"
#include "dxf/Outline.h"
#include "dxf/Walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

double SegmentDistance(std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b)
{
    const double dx = b.first - a.first, dy = b.second - a.second, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.first - (a.first + t * dx), p.second - (a.second + t * dy));
}

// The largest distance from a point of `from` to the polyline `to`.
double Farthest(const Points& from, const Points& to)
{
    double worst = 0.0;
    for (const auto& p : from) {
        double best = to.size() == 1 ? std::hypot(p.first - to[0].first, p.second - to[0].second) : 1e300;
        for (size_t k = 1; k < to.size(); ++k)
            best = std::min(best, SegmentDistance(p, to[k - 1], to[k]));
        worst = std::max(worst, best);
    }
    return worst;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Outline, EveryCurveWhereEzdxfDrawsIt)
{
    const std::string base = BORVANE_READER_FIXTURES "/outline";
    const std::string bytes = ReadAll(base + ".dxf");
    dxf::OutlineCollector collector;
    dxf::HoleOptions options;
    options.alongside = &collector;
    size_t holes = 0;
    dxf::ReadHoles(bytes, options, [&](const dxf::Hole&) { ++holes; });
    const dxf::Outline outline = collector.Take();
    EXPECT_EQ(holes, 2u); // the round circle of each PART reference
    EXPECT_FALSE(outline.truncated);

    std::ifstream expected(base + ".expected");
    std::vector<std::string> lines;
    for (std::string line; std::getline(expected, line);)
        lines.push_back(line);
    ASSERT_EQ(outline.polylines.size(), lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        const bool fit = lines[k].rfind("FIT ", 0) == 0;
        if (fit)
            in.ignore(4);
        Points want;
        for (double x, y; in >> x >> y;)
            want.emplace_back(x, y);
        const Points& got = outline.polylines[k];
        ASSERT_GE(got.size(), 2u) << "curve " << k;
        if (fit) { // a spline: its fit points, as they are
            ASSERT_EQ(got.size(), want.size()) << "curve " << k;
            EXPECT_LT(Farthest(got, want), 1e-6) << "curve " << k;
            continue;
        }
        // Same ends (either way round: a mirrored ellipse may run backwards; a full circle
        // starts anywhere), and each curve within the chord error of the other.
        const auto apart = [](std::pair<double, double> a, std::pair<double, double> b) {
            return std::hypot(a.first - b.first, a.second - b.second);
        };
        if (apart(want.front(), want.back()) > 1e-6) {
            const double forward = std::max(apart(got.front(), want.front()), apart(got.back(), want.back()));
            const double backward = std::max(apart(got.front(), want.back()), apart(got.back(), want.front()));
            EXPECT_LT(std::min(forward, backward), 1e-6) << "curve " << k << ": " << lines[k].substr(0, 80);
        }
        // 64 segments a turn stray up to 0.12 % of the radius (radii here up to 50).
        EXPECT_LT(Farthest(got, want), 0.07) << "curve " << k << ": " << lines[k].substr(0, 80);
        EXPECT_LT(Farthest(want, got), 0.07) << "curve " << k << ": " << lines[k].substr(0, 80);
    }
}

TEST(Outline, StopsAtItsPointBudgetAndSaysSo)
{
    std::string bytes = "0\nSECTION\n2\nENTITIES\n";
    for (int k = 0; k < 10; ++k)
        bytes += "0\nLINE\n10\n" + std::to_string(k) + "\n20\n0\n11\n" + std::to_string(k) + "\n21\n5\n";
    bytes += "0\nENDSEC\n0\nEOF\n";
    dxf::OutlineOptions options;
    options.maxPoints = 7;
    dxf::OutlineCollector collector(options);
    dxf::WalkModelSpace(bytes, collector);
    const dxf::Outline outline = collector.Take();
    EXPECT_TRUE(outline.truncated);
    EXPECT_EQ(outline.polylines.size(), 3u); // the first three lines, whole
    EXPECT_EQ(outline.points, 6u);
}
