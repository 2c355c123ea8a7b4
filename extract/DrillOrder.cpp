#include "extract/DrillOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

std::optional<DrillOrder> DrillOrderFromName(std::string_view name)
{
    if (name == "table")
        return DrillOrder::Table;
    if (name == "rows")
        return DrillOrder::Rows;
    if (name == "shortest")
        return DrillOrder::Shortest;
    return std::nullopt;
}

std::string_view DrillOrderName(DrillOrder order)
{
    switch (order) {
    case DrillOrder::Rows: return "rows";
    case DrillOrder::Shortest: return "shortest";
    case DrillOrder::Table: break;
    }
    return "table";
}

namespace {

double Distance(const DrillPoint& a, const DrillPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

double Squared(const DrillPoint& a, const DrillPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box BoundsOf(std::span<const DrillPoint> points)
{
    Box box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const DrillPoint& p : points) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    return box;
}

// A uniform grid over the points, about two points per cell, in compressed rows: the points of
// cell c are items[start[c] .. start[c] + live[c]). Points can be taken out (the nearest
// neighbour tour) by swapping them behind their cell's live end.
class PointGrid {
public:
    explicit PointGrid(std::span<const DrillPoint> points) : m_points(points)
    {
        const Box box = BoundsOf(points);
        const double w = box.x1 - box.x0;
        const double h = box.y1 - box.y0;
        const double cells = std::max(1.0, static_cast<double>(points.size()) / 2.0);
        double size = std::sqrt(std::max(w * h, 0.0) / cells);
        if (!(size > 0))
            size = std::max(w, h) / cells;
        if (!(size > 0))
            size = 1;
        m_x0 = box.x0;
        m_y0 = box.y0;
        m_cell = size;
        m_nx = std::clamp(static_cast<int>(w / size) + 1, 1, 1 << 15);
        m_ny = std::clamp(static_cast<int>(h / size) + 1, 1, 1 << 15);
        // A degenerate spread (one far point) must not make billions of cells.
        while (static_cast<double>(m_nx) * m_ny > 4.0 * cells + 16) {
            m_cell *= 2;
            m_nx = static_cast<int>(w / m_cell) + 1;
            m_ny = static_cast<int>(h / m_cell) + 1;
        }
        const size_t count = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny);
        m_start.assign(count + 1, 0);
        m_live.assign(count, 0);
        m_cellOf.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            m_cellOf[i] = CellIndex(CellX(points[i].x), CellY(points[i].y));
            ++m_start[m_cellOf[i] + 1];
        }
        for (size_t c = 0; c < count; ++c) {
            m_live[c] = m_start[c + 1];
            m_start[c + 1] += m_start[c];
        }
        m_items.resize(points.size());
        m_slot.resize(points.size());
        std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (size_t i = 0; i < points.size(); ++i) { // by index: cells list their points in input order
            const uint32_t at = fill[m_cellOf[i]]++;
            m_items[at] = static_cast<uint32_t>(i);
            m_slot[i] = at;
        }
    }

    void Remove(uint32_t p)
    {
        const uint32_t c = m_cellOf[p];
        const uint32_t last = m_start[c] + --m_live[c];
        const uint32_t other = m_items[last];
        std::swap(m_items[m_slot[p]], m_items[last]);
        m_slot[other] = m_slot[p];
        m_slot[p] = last;
    }

    // The nearest live point to q other than `self` (ties: the lower index); UINT32_MAX when
    // none is left.
    uint32_t Nearest(const DrillPoint& q, uint32_t self) const
    {
        const int cx = CellX(q.x);
        const int cy = CellY(q.y);
        uint32_t best = kNone;
        double bestD = std::numeric_limits<double>::infinity();
        const int maxRing = std::max(m_nx, m_ny);
        for (int r = 0; r <= maxRing; ++r) {
            VisitRing(cx, cy, r, [&](uint32_t c) {
                for (uint32_t k = m_start[c], end = m_start[c] + m_live[c]; k < end; ++k) {
                    const uint32_t p = m_items[k];
                    if (p == self)
                        continue;
                    const double d = Squared(q, m_points[p]);
                    if (d < bestD || (d == bestD && p < best)) {
                        bestD = d;
                        best = p;
                    }
                }
            });
            if (best != kNone && bestD < Squared1(r * m_cell))
                break;
        }
        return best;
    }

    // The k nearest points of p (all points, none removed), nearest first, ties by index, into
    // out[0..k); kNone fills the places of a plate with k points or fewer. Squares of cells
    // around p's cell grow until the k-th distance is below the distance to the square's edge,
    // so no point outside can come nearer (or tie). A row of the square is one run of items.
    void Neighbours(uint32_t p, size_t k, uint32_t* out, double* distance) const
    {
        const double inf = std::numeric_limits<double>::infinity();
        std::fill(distance, distance + k, inf);
        std::fill(out, out + k, kNone);
        const DrillPoint q = m_points[p];
        const auto scan = [&](uint32_t from, uint32_t to) { // items [from, to)
            for (uint32_t i = from; i < to; ++i) {
                const uint32_t o = m_items[i];
                const double d = Squared(q, m_points[o]);
                if (d > distance[k - 1] || (d == distance[k - 1] && o >= out[k - 1]) || o == p)
                    continue;
                size_t at = k - 1;
                while (at > 0 && (distance[at - 1] > d || (distance[at - 1] == d && out[at - 1] > o))) {
                    distance[at] = distance[at - 1];
                    out[at] = out[at - 1];
                    --at;
                }
                distance[at] = d;
                out[at] = o;
            }
        };
        const auto scanRow = [&](int y, int x0, int x1) { // cells x0..x1 of row y, where they exist
            if (y < 0 || y >= m_ny)
                return;
            x0 = std::max(x0, 0);
            x1 = std::min(x1, m_nx - 1);
            if (x0 <= x1)
                scan(m_start[CellIndex(x0, y)], m_start[CellIndex(x1, y) + 1]);
        };
        const int cx = CellX(q.x);
        const int cy = CellY(q.y);
        for (int r = 0;; ++r) {
            if (r == 0) {
                scanRow(cy, cx, cx);
            } else {
                scanRow(cy - r, cx - r, cx + r);
                scanRow(cy + r, cx - r, cx + r);
                for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
                    scanRow(y, cx - r, cx - r);
                    scanRow(y, cx + r, cx + r);
                }
            }
            // The nearest any point beyond the square [cx-r, cx+r] x [cy-r, cy+r] can be; a side
            // at the grid's border has nothing beyond it. The small margin covers rounding in
            // the cell index.
            const double left = cx - r > 0 ? q.x - (m_x0 + (cx - r) * m_cell) : inf;
            const double right = cx + r < m_nx - 1 ? m_x0 + (cx + r + 1) * m_cell - q.x : inf;
            const double below = cy - r > 0 ? q.y - (m_y0 + (cy - r) * m_cell) : inf;
            const double above = cy + r < m_ny - 1 ? m_y0 + (cy + r + 1) * m_cell - q.y : inf;
            const double edge = std::min({left, right, below, above});
            if (edge == inf)
                return; // the square holds the whole grid
            const double reach = edge - 1e-9 * m_cell;
            if (reach > 0 && distance[k - 1] < reach * reach)
                return;
        }
    }

    // Every point, cell by cell, each cell's points by place (Y, then X, then index): a
    // numbering that depends on where the holes are, not on the order they came in.
    std::vector<uint32_t> CellOrder() const
    {
        std::vector<uint32_t> order = m_items;
        for (size_t c = 0; c + 1 < m_start.size(); ++c)
            std::sort(order.begin() + m_start[c], order.begin() + m_start[c + 1], [&](uint32_t a, uint32_t b) {
                const DrillPoint& p = m_points[a];
                const DrillPoint& q = m_points[b];
                return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : a < b;
            });
        return order;
    }

    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

private:
    static double Squared1(double v) { return v * v; }
    int CellX(double x) const { return std::clamp(static_cast<int>((x - m_x0) / m_cell), 0, m_nx - 1); }
    int CellY(double y) const { return std::clamp(static_cast<int>((y - m_y0) / m_cell), 0, m_ny - 1); }
    uint32_t CellIndex(int x, int y) const { return static_cast<uint32_t>(y * m_nx + x); }

    template <typename F>
    void VisitRing(int cx, int cy, int r, F&& visit) const
    {
        if (r == 0) {
            visit(CellIndex(cx, cy));
            return;
        }
        const int xa = cx - r, xb = cx + r, ya = cy - r, yb = cy + r;
        const int x0 = std::max(xa, 0), x1 = std::min(xb, m_nx - 1);
        const int y0 = std::max(ya + 1, 0), y1 = std::min(yb - 1, m_ny - 1);
        if (ya >= 0)
            for (int x = x0; x <= x1; ++x)
                visit(CellIndex(x, ya));
        if (yb < m_ny)
            for (int x = x0; x <= x1; ++x)
                visit(CellIndex(x, yb));
        if (xa >= 0)
            for (int y = y0; y <= y1; ++y)
                visit(CellIndex(xa, y));
        if (xb < m_nx)
            for (int y = y0; y <= y1; ++y)
                visit(CellIndex(xb, y));
    }

    std::span<const DrillPoint> m_points;
    double m_x0 = 0, m_y0 = 0, m_cell = 1;
    int m_nx = 1, m_ny = 1;
    std::vector<uint32_t> m_start, m_live, m_items, m_slot, m_cellOf;
};

// The side of the square each hole has to itself over the bounding box.
double MeanSpacing(std::span<const DrillPoint> points)
{
    if (points.size() < 2)
        return 0;
    const Box box = BoundsOf(points);
    const double spacing = std::sqrt((box.x1 - box.x0) * (box.y1 - box.y0) / static_cast<double>(points.size()));
    return std::isfinite(spacing) ? spacing : 0;
}

// The hole nearest to `start`; ties: lower Y, then lower X, then lower index.
uint32_t FirstHole(std::span<const DrillPoint> points, DrillPoint start)
{
    uint32_t best = 0;
    for (uint32_t i = 1; i < points.size(); ++i) {
        const double d = Squared(points[i], start);
        const double b = Squared(points[best], start);
        if (d < b || (d == b && (points[i].y < points[best].y ||
                                 (points[i].y == points[best].y && points[i].x < points[best].x))))
            best = i;
    }
    return best;
}

std::vector<uint32_t> RowOrder(std::span<const DrillPoint> points, double holeDiameter)
{
    const double band = RowBand(points, holeDiameter);
    // A new row where Y jumps by half a diameter and half the mean spacing: drawn rows split,
    // while the small random gaps of scattered holes do not.
    const double gap = std::max({0.5 * holeDiameter, 0.5 * MeanSpacing(points), 1e-6});
    std::vector<uint32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (points[a].y != points[b].y)
            return points[a].y < points[b].y;
        if (points[a].x != points[b].x)
            return points[a].x < points[b].x;
        return a < b;
    });
    size_t rowBegin = 0;
    bool leftToRight = true;
    while (rowBegin < order.size()) {
        const double rowY = points[order[rowBegin]].y;
        size_t rowEnd = rowBegin + 1;
        while (rowEnd < order.size() && points[order[rowEnd]].y - rowY < band &&
               points[order[rowEnd]].y - points[order[rowEnd - 1]].y < gap)
            ++rowEnd;
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(rowBegin), order.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                  [&](uint32_t a, uint32_t b) {
                      if (points[a].x != points[b].x)
                          return leftToRight ? points[a].x < points[b].x : points[a].x > points[b].x;
                      if (points[a].y != points[b].y)
                          return points[a].y < points[b].y;
                      return a < b;
                  });
        leftToRight = !leftToRight;
        rowBegin = rowEnd;
    }
    return order;
}

// Local search on an open path whose first hole stays first: 2-opt (reverse a stretch) and
// Or-opt (move a stretch of one to three holes elsewhere, either way round), each tried only
// towards the k nearest neighbours of a hole, with a work queue of holes whose edges changed.
// The path lives in an array with each hole's position, so a move costs the length of the
// stretch it shifts; moves that would shift more than a bound are passed over.
class PathImprover {
public:
    PathImprover(std::span<const DrillPoint> points, std::vector<uint32_t>& tour, const PointGrid& grid)
        : m_p(points), m_tour(tour), m_pos(points.size()), m_queued(points.size(), 1)
    {
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
            m_pos[tour[i]] = static_cast<uint32_t>(i);
        m_neighbours.resize(n * kNeighbours, PointGrid::kNone);
        double distance[kNeighbours];
        for (uint32_t i = 0; i < n; ++i)
            grid.Neighbours(i, kNeighbours, &m_neighbours[i * kNeighbours], distance);
        m_maxShift = std::min<size_t>(n, kMaxShift);
        for (size_t i = 0; i < n; ++i)
            m_queue.push_back(tour[i]);
    }

    void Run()
    {
        size_t head = 0;
        while (head < m_queue.size()) {
            const uint32_t a = m_queue[head++];
            m_queued[a] = 0;
            if (TwoOpt(a) || OrOpt(a))
                Push(a);
            if (head > (1u << 20) && head * 2 > m_queue.size()) { // keep the queue compact
                m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(head));
                head = 0;
            }
        }
    }

private:
    static constexpr size_t kNeighbours = 8;
    // The longest stretch a move may shift. Longer moves still pay on big plates (the
    // nearest-neighbour start leaves long jumps behind), but their cost grows with the plate;
    // 100,000 keeps 1,000,000 holes at about 1.23 x the spanning tree in under 2 s.
    static constexpr size_t kMaxShift = 100000;
    static constexpr double kEpsilon = 1e-9;

    // Correctly rounded, so the same on every machine, and much cheaper than hypot.
    double D(uint32_t a, uint32_t b) const { return std::sqrt(Squared(m_p[a], m_p[b])); }
    size_t N() const { return m_tour.size(); }
    uint32_t At(size_t i) const { return m_tour[i]; }

    void Push(uint32_t a)
    {
        if (!m_queued[a]) {
            m_queued[a] = 1;
            m_queue.push_back(a);
        }
    }
    // The holes beside the gap a moved stretch left.
    void PushAround(uint32_t p, uint32_t nx)
    {
        Push(p);
        if (nx != PointGrid::kNone)
            Push(nx);
    }
    void PushAt(size_t i)
    {
        if (i < N())
            Push(At(i));
    }
    void Renumber(size_t from, size_t to) // positions [from, to]
    {
        for (size_t i = from; i <= to; ++i)
            m_pos[m_tour[i]] = static_cast<uint32_t>(i);
    }
    void Reverse(size_t l, size_t r) // one pass: swap from both ends, renumbering as it goes
    {
        for (; l < r; ++l, --r) {
            const uint32_t a = m_tour[l], b = m_tour[r];
            m_tour[l] = b;
            m_tour[r] = a;
            m_pos[b] = static_cast<uint32_t>(l);
            m_pos[a] = static_cast<uint32_t>(r);
        }
    }

    // Reversing [l, r] (1 <= l <= r): gain of replacing (l-1, l) and (r, r+1) by (l-1, r), (l, r+1).
    double ReverseGain(size_t l, size_t r) const
    {
        double gain = D(At(l - 1), At(l)) - D(At(l - 1), At(r));
        if (r + 1 < N())
            gain += D(At(r), At(r + 1)) - D(At(l), At(r + 1));
        return gain;
    }

    bool TryReverse(size_t l, size_t r)
    {
        if (l < 1 || l >= r || r - l > m_maxShift || ReverseGain(l, r) <= kEpsilon)
            return false;
        Reverse(l, r);
        PushAt(l - 1);
        PushAt(l);
        PushAt(r);
        PushAt(r + 1);
        return true;
    }

    bool TwoOpt(uint32_t a)
    {
        const size_t i = m_pos[a];
        for (size_t k = 0; k < kNeighbours; ++k) {
            const uint32_t c = m_neighbours[a * kNeighbours + k];
            if (c == PointGrid::kNone)
                break;
            const size_t j = m_pos[c];
            const size_t lo = std::min(i, j), hi = std::max(i, j);
            // New edge (a, c) with a and c as the two ends of the reversed stretch's outside...
            if (TryReverse(lo + 1, hi))
                return true;
            // ... or as its inside.
            if (lo >= 1 && TryReverse(lo, hi - 1))
                return true;
        }
        // The free end: the last hole may come next after a.
        return i + 1 < N() && TryReverse(i + 1, N() - 1);
    }

    // Moves the stretch [s, s+len) to the gap after position g (g outside the stretch and not
    // the gap it leaves), reversed when asked.
    void MoveStretch(size_t s, size_t len, size_t g, bool reversed)
    {
        auto base = m_tour.begin();
        size_t first, last; // where the stretch lands
        if (g >= s + len) {
            std::rotate(base + static_cast<std::ptrdiff_t>(s), base + static_cast<std::ptrdiff_t>(s + len),
                        base + static_cast<std::ptrdiff_t>(g + 1));
            Renumber(s, g);
            first = g + 1 - len;
            last = g;
        } else {
            std::rotate(base + static_cast<std::ptrdiff_t>(g + 1), base + static_cast<std::ptrdiff_t>(s),
                        base + static_cast<std::ptrdiff_t>(s + len));
            Renumber(g + 1, s + len - 1);
            first = g + 1;
            last = g + len;
        }
        if (reversed)
            Reverse(first, last);
        PushAt(first - 1);
        PushAt(first);
        PushAt(last);
        PushAt(last + 1);
    }

    bool OrOpt(uint32_t a)
    {
        const size_t i = m_pos[a];
        if (i == 0)
            return false; // the first hole stays first
        for (size_t len = 1; len <= 3; ++len) {
            // Stretches with a at either end.
            for (int side = 0; side < 2; ++side) {
                const size_t s = side == 0 ? i : (i + 1 >= len ? i + 1 - len : 0);
                if (side == 1 && (len == 1 || i + 1 < len))
                    continue;
                if (s < 1 || s + len > N())
                    continue;
                if (TryOrOpt(a, s, len))
                    return true;
            }
        }
        return false;
    }

    bool TryOrOpt(uint32_t a, size_t s, size_t len)
    {
        const size_t e = s + len - 1;
        const uint32_t x = At(s), y = At(e);
        const uint32_t p = At(s - 1);
        const bool hasNext = e + 1 < N();
        const uint32_t nx = hasNext ? At(e + 1) : PointGrid::kNone;
        const double removeGain = D(p, x) + (hasNext ? D(y, nx) - D(p, nx) : 0.0);
        if (removeGain <= kEpsilon)
            return false;
        const uint32_t other = a == x ? y : x;
        for (size_t k = 0; k < kNeighbours; ++k) {
            const uint32_t c = m_neighbours[a * kNeighbours + k];
            if (c == PointGrid::kNone)
                break;
            const size_t j = m_pos[c];
            if (j >= s && j <= e)
                continue;
            if (D(a, c) >= removeGain)
                break; // neighbours come nearest first
            // After c: c, a .. other, c+1.
            if (c != p && (j > e ? j - s : s - j) <= m_maxShift) {
                double add = D(c, a);
                if (j + 1 < N())
                    add += D(other, At(j + 1)) - D(c, At(j + 1));
                if (removeGain - add > kEpsilon) {
                    MoveStretch(s, len, j, a != x);
                    PushAround(p, nx);
                    return true;
                }
            }
            // Before c: c-1, other .. a, c.
            if (j >= 1 && c != nx && (j > e ? j - s : s - j) <= m_maxShift) {
                const uint32_t cp = At(j - 1);
                const double add = D(cp, other) + D(a, c) - D(cp, c);
                if (removeGain - add > kEpsilon) {
                    MoveStretch(s, len, j - 1, a != y);
                    PushAround(p, nx);
                    return true;
                }
            }
        }
        return false;
    }

    std::span<const DrillPoint> m_p;
    std::vector<uint32_t>& m_tour;
    std::vector<uint32_t> m_pos;
    std::vector<uint32_t> m_neighbours;
    std::vector<uint32_t> m_queue;
    std::vector<unsigned char> m_queued;
    size_t m_maxShift = 0;
};

std::vector<uint32_t> ShortOrder(std::span<const DrillPoint> input, DrillPoint start)
{
    const size_t n = input.size();
    // Work on the holes renumbered cell by cell, so neighbours lie near each other in memory.
    const std::vector<uint32_t> byCell = PointGrid(input).CellOrder();
    std::vector<DrillPoint> local(n);
    for (size_t i = 0; i < n; ++i)
        local[i] = input[byCell[i]];
    const std::span<const DrillPoint> points(local);

    const PointGrid grid(points);
    std::vector<uint32_t> tour;
    tour.reserve(n);
    uint32_t at = FirstHole(points, start);
    {
        PointGrid live(points);
        for (size_t k = 0; k < n; ++k) {
            tour.push_back(at);
            live.Remove(at);
            if (k + 1 < n)
                at = live.Nearest(points[at], at);
        }
    }
    if (n > 3) {
        PathImprover improver(points, tour, grid);

        improver.Run();
    }
    for (uint32_t& hole : tour)
        hole = byCell[hole];
    return tour;
}

} // namespace

double RowBand(std::span<const DrillPoint> points, double holeDiameter)
{
    const double band = std::max(holeDiameter, 1.7 * MeanSpacing(points));
    return std::isfinite(band) && band > 1e-6 ? band : 1e-6;
}

std::vector<uint32_t> OrderHoles(std::span<const DrillPoint> points, DrillOrder order, DrillPoint start,
                                 double holeDiameter)
{
    if (order == DrillOrder::Table || points.size() < 2) {
        std::vector<uint32_t> identity(points.size());
        std::iota(identity.begin(), identity.end(), 0u);
        return identity;
    }
    if (order == DrillOrder::Rows)
        return RowOrder(points, holeDiameter);
    return ShortOrder(points, start);
}

double PathLength(std::span<const DrillPoint> points, std::span<const uint32_t> order)
{
    double length = 0;
    for (size_t k = 1; k < order.size(); ++k)
        length += Distance(points[order[k - 1]], points[order[k]]);
    return length;
}

double PathLength(std::span<const DrillPoint> points)
{
    double length = 0;
    for (size_t k = 1; k < points.size(); ++k)
        length += Distance(points[k - 1], points[k]);
    return length;
}

double MinimumSpanningTreeLength(std::span<const DrillPoint> points)
{
    const size_t n = points.size();
    if (n < 2)
        return 0;
    std::vector<double> best(n, std::numeric_limits<double>::infinity());
    std::vector<unsigned char> in(n, 0);
    best[0] = 0;
    double total = 0;
    for (size_t step = 0; step < n; ++step) {
        size_t u = n;
        for (size_t i = 0; i < n; ++i)
            if (!in[i] && (u == n || best[i] < best[u]))
                u = i;
        in[u] = 1;
        total += best[u];
        for (size_t i = 0; i < n; ++i)
            if (!in[i])
                best[i] = std::min(best[i], Distance(points[u], points[i]));
    }
    return total;
}
