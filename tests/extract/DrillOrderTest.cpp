// The drilling order: every hole once, fixed ties, today's order untouched, short paths.

#include "extract/DrillOrder.h"
#include "extract/TableOrder.h"
#include "TableLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<DrillPoint> RandomPlate(size_t n, unsigned seed, double side = 500)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0, side);
    std::vector<DrillPoint> points(n);
    for (DrillPoint& p : points)
        p = {std::round(coordinate(random) * 1000) / 1000, std::round(coordinate(random) * 1000) / 1000};
    return points;
}

std::vector<DrillPoint> Grid(int columns, int rows, double pitch)
{
    std::vector<DrillPoint> points;
    for (int r = rows - 1; r >= 0; --r) // deliberately not in row order
        for (int c = 0; c < columns; ++c)
            points.push_back({c * pitch, r * pitch});
    return points;
}

bool IsPermutation(const std::vector<uint32_t>& order, size_t n)
{
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != i)
            return false;
    return sorted.size() == n;
}

struct Plate {
    const char* name;
    std::vector<DrillPoint> points;
};

std::vector<Plate> Plates()
{
    std::vector<DrillPoint> line;
    for (int i = 0; i < 40; ++i)
        line.push_back({static_cast<double>((i * 7) % 40), 5});
    std::vector<DrillPoint> same(25, DrillPoint{3, 4}); // stacked duplicates
    return {{"one", {{1, 2}}},
            {"two", {{5, 0}, {0, 0}}},
            {"line", line},
            {"stacked", same},
            {"grid", Grid(12, 9, 10)},
            {"random", RandomPlate(2000, 7)},
            {"clustered", [] {
                 std::vector<DrillPoint> p = RandomPlate(300, 3, 5);
                 for (DrillPoint q : RandomPlate(300, 4, 5))
                     p.push_back({q.x + 1000, q.y + 800});
                 return p;
             }()}};
}

TEST(DrillOrder, EveryHoleExactlyOnceAndTheSameEveryTime)
{
    for (const Plate& plate : Plates())
        for (const DrillOrder order : {DrillOrder::Table, DrillOrder::Rows, DrillOrder::Shortest}) {
            SCOPED_TRACE(std::string(plate.name) + " " + std::string(DrillOrderName(order)));
            const std::vector<uint32_t> a = OrderHoles(plate.points, order, {0, 0}, 5);
            EXPECT_TRUE(IsPermutation(a, plate.points.size()));
            EXPECT_EQ(OrderHoles(plate.points, order, {0, 0}, 5), a);
        }
}

TEST(DrillOrder, ShortestStartsAtTheHoleNearestTheStartEvenInTheMiddleOfThePlate)
{
    // A start inside the plate: the first hole is an end of the path, never a hole passed
    // through on the way, and every hole still comes exactly once.
    for (const Plate& plate : Plates()) {
        SCOPED_TRACE(plate.name);
        double x0 = plate.points[0].x, x1 = x0, y0 = plate.points[0].y, y1 = y0;
        for (const DrillPoint& p : plate.points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const DrillPoint middle{(x0 + x1) / 2 + 0.01, (y0 + y1) / 2 + 0.02};
        const std::vector<uint32_t> order = OrderHoles(plate.points, DrillOrder::Shortest, middle, 5);
        ASSERT_TRUE(IsPermutation(order, plate.points.size()));
        const auto distance = [&](uint32_t i) { return std::hypot(plate.points[i].x - middle.x, plate.points[i].y - middle.y); };
        for (uint32_t i = 0; i < plate.points.size(); ++i)
            EXPECT_LE(distance(order[0]), distance(i));
    }
}

TEST(DrillOrder, TiesFollowTheHolesNotTheirPlaceInTheTable)
{
    // A square grid is full of equal distances. Listing its holes in another order must give
    // the same path over the same places.
    const std::vector<DrillPoint> grid = Grid(8, 8, 10);
    std::vector<DrillPoint> shuffled = grid;
    std::reverse(shuffled.begin(), shuffled.end());
    for (const DrillOrder order : {DrillOrder::Rows, DrillOrder::Shortest}) {
        SCOPED_TRACE(std::string(DrillOrderName(order)));
        const std::vector<uint32_t> a = OrderHoles(grid, order, {0, 0}, 5);
        const std::vector<uint32_t> b = OrderHoles(shuffled, order, {0, 0}, 5);
        EXPECT_DOUBLE_EQ(PathLength(grid, a), PathLength(shuffled, b));
        EXPECT_EQ(grid[a[0]].x, shuffled[b[0]].x);
        EXPECT_EQ(grid[a[0]].y, shuffled[b[0]].y);
    }
}

TEST(DrillOrder, RowsRunAsASerpentineFromTheLowerLeft)
{
    const std::vector<DrillPoint> grid = Grid(3, 3, 10);
    const std::vector<uint32_t> order = OrderHoles(grid, DrillOrder::Rows, {0, 0}, 5);
    std::vector<std::pair<double, double>> visited;
    for (uint32_t i : order)
        visited.emplace_back(grid[i].x, grid[i].y);
    EXPECT_EQ(visited, (std::vector<std::pair<double, double>>{
                           {0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}, {0, 20}, {10, 20}, {20, 20}}));

    // A drawn row whose holes wander by a few hundredths stays one row.
    const std::vector<DrillPoint> wavy{{0, 0.02}, {10, 0}, {20, 0.03}, {30, -0.01}, {0, 20}, {30, 20}};
    const std::vector<uint32_t> rows = OrderHoles(wavy, DrillOrder::Rows, {0, 0}, 5);
    EXPECT_EQ(wavy[rows[0]].x, 0);
    EXPECT_EQ(wavy[rows[3]].x, 30);
    EXPECT_EQ(wavy[rows[4]].x, 30);
    EXPECT_EQ(wavy[rows[5]].x, 0);
}

TEST(DrillOrder, ShortestStartsNearTheGivenPointAndStaysNearTheSpanningTree)
{
    const std::vector<DrillPoint> plate = RandomPlate(400, 11);
    const double mst = MinimumSpanningTreeLength(plate);
    const std::vector<uint32_t> shortest = OrderHoles(plate, DrillOrder::Shortest, {0, 0}, 5);
    EXPECT_LE(PathLength(plate, shortest), 1.35 * mst);
    EXPECT_GE(PathLength(plate, shortest), mst); // a path is a spanning tree itself
    const std::vector<uint32_t> rows = OrderHoles(plate, DrillOrder::Rows, {0, 0}, 5);
    EXPECT_LE(PathLength(plate, rows), 2.0 * mst);
    EXPECT_LT(PathLength(plate, shortest), PathLength(plate, rows));

    uint32_t nearest = 0;
    for (uint32_t i = 0; i < plate.size(); ++i)
        if (std::hypot(plate[i].x, plate[i].y) < std::hypot(plate[nearest].x, plate[nearest].y))
            nearest = i;
    EXPECT_EQ(shortest[0], nearest);
    EXPECT_EQ(OrderHoles(plate, DrillOrder::Shortest, {500, 500}, 5)[0] != nearest, true);
}

CircleLines Lines(std::initializer_list<const char*> lines)
{
    CircleLines out;
    for (const char* line : lines)
        out.append(line);
    return out;
}

std::vector<std::string> Texts(const CircleLines& lines)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.emplace_back(lines.at(i));
    return out;
}

TEST(DrillOrderTable, TableOrderLeavesTheTableAsItIs)
{
    CircleLines table = Lines({"R.400 X0.000 Y0.000", "R2.500 X-0.041 Y5.000", "R2.500 X-208.000 Y5.000",
                               "R2.500 X131.000 Y5.000", "R2.500 X78.000 Y5.000"});
    const std::vector<std::string> before = Texts(table);
    HoleTable holes = TableFromLines(table);
    const TravelSummary summary = ApplyDrillOrder(table, holes, DrillOrder::Table);
    EXPECT_EQ(Texts(table), before);
    EXPECT_TRUE(summary.tools.empty());
}

TEST(DrillOrderTable, ReordersWithinEachToolAndChainsTheTools)
{
    // Tool 1 (R.400) ends at the far right; tool 2 must start at its hole nearest there.
    CircleLines table = Lines({"R.400 X100.000 Y0.000", "R.400 X0.000 Y0.000", "R.400 X50.000 Y0.000",
                               "R2.500 X-208.000 Y5.000", "R2.500 X-0.041 Y5.000", "R2.500 X131.000 Y5.000",
                               "R2.500 X78.000 Y5.000", "R12.000 X1.000 Y1.000"});
    for (const DrillOrder order : {DrillOrder::Rows, DrillOrder::Shortest}) {
        SCOPED_TRACE(std::string(DrillOrderName(order)));
        CircleLines ordered = table;
        HoleTable holes = TableFromLines(table);
        const TravelSummary summary = ApplyDrillOrder(ordered, holes, order);
        const std::vector<std::string> got = Texts(ordered);
        // The numbers moved with their lines.
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(TableLine(holes.holes[k]), got[k]);
        ASSERT_EQ(got.size(), table.size());
        // Same lines per tool, tools in the same place.
        std::vector<std::string> original = Texts(table);
        for (auto [first, end] : {std::pair<size_t, size_t>{0, 3}, {3, 7}, {7, 8}}) {
            std::vector<std::string> a(original.begin() + long(first), original.begin() + long(end));
            std::vector<std::string> b(got.begin() + long(first), got.begin() + long(end));
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
        EXPECT_EQ(got[0], "R.400 X0.000 Y0.000");   // lower-left first
        EXPECT_EQ(got[2], "R.400 X100.000 Y0.000");
        // Rows start each tool at its lower left; shortest where the last tool ended.
        EXPECT_EQ(got[3], order == DrillOrder::Rows ? "R2.500 X-208.000 Y5.000" : "R2.500 X78.000 Y5.000");
        ASSERT_EQ(summary.tools.size(), 3u);
        EXPECT_DOUBLE_EQ(summary.tools[0].before, 150);
        EXPECT_DOUBLE_EQ(summary.tools[0].after, 100);
        EXPECT_EQ(summary.tools[1].holes, 4u);
        EXPECT_DOUBLE_EQ(summary.tools[1].diameter, 5);
        EXPECT_DOUBLE_EQ(summary.tools[1].after, order == DrillOrder::Rows ? 339 : 392);
        EXPECT_DOUBLE_EQ(summary.totalAfter, summary.tools[0].after + summary.tools[1].after + summary.tools[2].after);
    }
}

} // namespace
