// Times the drilling orders on random plates and compares the path with the minimum spanning
// tree of the same holes (a lower bound of any path through them).
// Usage: borvane-order-bench [HOLES...]   (default: 10000 1000000)
#include "extract/DrillOrder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Minimum spanning tree over the 12 nearest neighbours of every hole (Kruskal). On uniform
// random holes that graph holds the whole tree; were it ever missing an edge, the figure
// would only come out larger, and the ratio smaller than the truth, so it is checked to span.
double MstLength(const std::vector<DrillPoint>& p, double side)
{
    const size_t n = p.size();
    const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n) / 2)));
    const double size = side / cells;
    auto cellOf = [&](double v) { return std::clamp(static_cast<int>(v / size), 0, cells - 1); };
    std::vector<std::vector<uint32_t>> grid(static_cast<size_t>(cells) * static_cast<size_t>(cells));
    for (uint32_t i = 0; i < n; ++i)
        grid[static_cast<size_t>(cellOf(p[i].y) * cells + cellOf(p[i].x))].push_back(i);
    struct Edge {
        double length;
        uint32_t a, b;
    };
    std::vector<Edge> edges;
    std::vector<std::pair<double, uint32_t>> found;
    for (uint32_t i = 0; i < n; ++i) {
        found.clear();
        const int cx = cellOf(p[i].x), cy = cellOf(p[i].y);
        for (int r = 2;; r += 2) {
            found.clear();
            for (int y = std::max(0, cy - r); y <= std::min(cells - 1, cy + r); ++y)
                for (int x = std::max(0, cx - r); x <= std::min(cells - 1, cx + r); ++x)
                    for (uint32_t o : grid[static_cast<size_t>(y * cells + x)])
                        if (o != i)
                            found.emplace_back(std::hypot(p[i].x - p[o].x, p[i].y - p[o].y), o);
            if (found.size() >= 12 || r > cells)
                break;
        }
        std::sort(found.begin(), found.end());
        for (size_t k = 0; k < std::min<size_t>(12, found.size()); ++k)
            if (i < found[k].second)
                edges.push_back({found[k].first, i, found[k].second});
            else
                edges.push_back({found[k].first, found[k].second, i});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.length < b.length; });
    std::vector<uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    double total = 0;
    size_t joined = 0;
    for (const Edge& e : edges) {
        const uint32_t ra = root(e.a), rb = root(e.b);
        if (ra != rb) {
            parent[ra] = rb;
            total += e.length;
            ++joined;
        }
    }
    if (joined + 1 != n)
        std::fprintf(stderr, "warning: the neighbour graph does not span (%zu of %zu edges)\n", joined, n - 1);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<size_t>(std::strtoull(argv[i], nullptr, 10)));
    if (sizes.empty())
        sizes = {10000, 1000000};
    std::printf("%10s %-9s %10s %10s %12s %12s %8s\n", "holes", "order", "seconds", "cpu s", "path", "MST", "path/MST");
    for (const size_t n : sizes) {
        std::mt19937_64 random(20261217);
        const double side = std::sqrt(static_cast<double>(n)) * 10; // about 10 mm between holes
        std::uniform_real_distribution<double> coordinate(0, side);
        std::vector<DrillPoint> points(n);
        for (DrillPoint& p : points)
            p = {std::round(coordinate(random) * 1000) / 1000, std::round(coordinate(random) * 1000) / 1000};
        const double mst = MstLength(points, side);
        for (const DrillOrder order : {DrillOrder::Table, DrillOrder::Rows, DrillOrder::Shortest}) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::clock_t c0 = std::clock();
            const std::vector<uint32_t> sequence = OrderHoles(points, order, DrillPoint{0, 0}, 5.0);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
            const double length = PathLength(points, sequence);
            std::printf("%10zu %-9s %10.3f %10.3f %12.0f %12.0f %8.3f\n", n, std::string(DrillOrderName(order)).c_str(),
                        seconds, cpu, length, mst, length / mst);
            std::fflush(stdout);
        }
    }
    return 0;
}
