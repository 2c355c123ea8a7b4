#include "features/HoleFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace {

// Sizes drawn and sizes in the table agree within a hundredth of a millimetre.
constexpr Milli kSizeTolerance = 10;
// A thread's arc is drawn at the nominal diameter, give or take 5 %.
constexpr double kThreadTolerance = 0.05;

// The row of a kind whose diameter is nearest to dia, within tolerance; nullopt when none is.
std::optional<size_t> NearestRow(const ToolTable& table, ToolKind kind, Milli dia, Milli tolerance)
{
    std::optional<size_t> best;
    Milli bestOff = std::numeric_limits<Milli>::max();
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const ToolRow& row = table.rows[i];
        if (row.kind != kind)
            continue;
        const Milli off = std::llabs(row.diaMilli - dia);
        if (off <= tolerance && off < bestOff) {
            best = i;
            bestOff = off;
        }
    }
    return best;
}

// The table's first spot row spots every feature; without one nothing is spotted.
std::optional<size_t> SpotRow(const ToolTable& table)
{
    for (size_t i = 0; i < table.rows.size(); ++i)
        if (table.rows[i].kind == ToolKind::Spot)
            return i;
    return std::nullopt;
}

// The drill a row needs first (its predrill), or nullopt when the table has none of that size.
std::optional<size_t> PredrillRow(const ToolTable& table, const ToolRow& row)
{
    if (!row.predrillMilli)
        return std::nullopt;
    return NearestRow(table, ToolKind::Drill, *row.predrillMilli, kSizeTolerance);
}

struct Centre {
    Milli x = 0, y = 0;
    std::vector<Milli> full;  // radii of full circles, distinct, ascending
    std::vector<Milli> arcs;  // radii of three-quarter arcs, distinct, ascending
};

class Reader {
public:
    Reader(const ToolTable& table, Recognition& out) : m_table(table), m_out(out), m_spot(SpotRow(table)) {}

    void Read(const Centre& c)
    {
        if (c.full.empty())
            return; // arcs alone (fillets, bosses) are no hole
        // Thread arcs count only around a single full circle and larger than it.
        std::vector<Milli> threads;
        if (c.full.size() == 1)
            for (const Milli r : c.arcs)
                if (r > c.full.front())
                    threads.push_back(2 * r);
        if (!threads.empty()) {
            Tapped(c, threads);
            return;
        }
        if (c.full.size() == 1) {
            Single(c, 2 * c.full.front());
            return;
        }
        if (c.full.size() == 2) {
            Pair(c, 2 * c.full[1], 2 * c.full[0]);
            return;
        }
        Unassigned(c, {}, false);
    }

private:
    void Tapped(const Centre& c, const std::vector<Milli>& threads)
    {
        std::optional<size_t> tap;
        for (const Milli dia : threads) {
            const auto tolerance = static_cast<Milli>(kThreadTolerance * static_cast<double>(dia));
            const std::optional<size_t> found = NearestRow(m_table, ToolKind::Tap, dia, tolerance);
            if (found && tap && *found != *tap) {
                Unassigned(c, threads, true);
                return;
            }
            if (found)
                tap = found;
        }
        const std::optional<size_t> drill = tap ? PredrillRow(m_table, m_table.rows[*tap]) : std::nullopt;
        if (!tap || !drill) {
            Unassigned(c, threads, false);
            return;
        }
        Add(c, FeatureKind::Tapped, {*drill, *tap});
    }

    void Single(const Centre& c, Milli dia)
    {
        if (const std::optional<size_t> drill = NearestRow(m_table, ToolKind::Drill, dia, kSizeTolerance)) {
            Add(c, FeatureKind::Drilled, {*drill});
            return;
        }
        if (const std::optional<size_t> reamer = NearestRow(m_table, ToolKind::Reamer, dia, kSizeTolerance)) {
            if (const std::optional<size_t> drill = PredrillRow(m_table, m_table.rows[*reamer])) {
                Add(c, FeatureKind::Reamed, {*drill, *reamer});
                return;
            }
        }
        Unassigned(c, {}, false);
    }

    void Pair(const Centre& c, Milli outer, Milli inner)
    {
        std::vector<size_t> matches;
        for (size_t i = 0; i < m_table.rows.size(); ++i) {
            const ToolRow& row = m_table.rows[i];
            if ((row.kind == ToolKind::Counterbore || row.kind == ToolKind::Countersink) &&
                std::llabs(row.diaMilli - outer) <= kSizeTolerance && row.predrillMilli &&
                std::llabs(*row.predrillMilli - inner) <= kSizeTolerance)
                matches.push_back(i);
        }
        if (matches.size() != 1) {
            Unassigned(c, {}, matches.size() > 1);
            return;
        }
        const ToolRow& row = m_table.rows[matches.front()];
        const std::optional<size_t> drill = PredrillRow(m_table, row);
        if (!drill) {
            Unassigned(c, {}, false);
            return;
        }
        Add(c, row.kind == ToolKind::Counterbore ? FeatureKind::Counterbore : FeatureKind::Countersink,
            {*drill, matches.front()});
    }

    void Add(const Centre& c, FeatureKind kind, std::vector<size_t> operations)
    {
        HoleFeature feature;
        feature.kind = kind;
        feature.x = c.x;
        feature.y = c.y;
        feature.row = operations.back();
        if (m_spot)
            feature.chain.push_back(*m_spot);
        feature.chain.insert(feature.chain.end(), operations.begin(), operations.end());
        m_out.features.push_back(std::move(feature));
    }

    void Unassigned(const Centre& c, std::vector<Milli> threads, bool ambiguous)
    {
        UnassignedHole hole;
        hole.x = c.x;
        hole.y = c.y;
        for (const Milli r : c.full)
            hole.diameters.push_back(2 * r);
        hole.threadArcs = std::move(threads);
        hole.ambiguous = ambiguous;
        m_out.unassigned.push_back(std::move(hole));
    }

    const ToolTable& m_table;
    Recognition& m_out;
    std::optional<size_t> m_spot;
};

} // namespace

Recognition RecogniseFeatures(std::vector<DrawnCircle> circles, const ToolTable& table)
{
    std::sort(circles.begin(), circles.end(), [](const DrawnCircle& a, const DrawnCircle& b) {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        if (a.arc != b.arc)
            return !a.arc;
        return a.r < b.r;
    });
    Recognition out;
    Reader reader(table, out);
    Centre centre;
    for (size_t i = 0; i < circles.size();) {
        centre.x = circles[i].x;
        centre.y = circles[i].y;
        centre.full.clear();
        centre.arcs.clear();
        for (; i < circles.size() && circles[i].x == centre.x && circles[i].y == centre.y; ++i) {
            const DrawnCircle& c = circles[i];
            if (!c.arc) {
                if (centre.full.empty() || centre.full.back() != c.r)
                    centre.full.push_back(c.r);
            } else if (c.sweep >= kThreadArcMin && c.sweep <= kThreadArcMax) {
                if (centre.arcs.empty() || centre.arcs.back() != c.r)
                    centre.arcs.push_back(c.r);
            }
        }
        reader.Read(centre);
    }
    return out;
}

std::vector<FeatureCount> CountFeatures(const Recognition& recognition)
{
    std::map<size_t, FeatureCount> byRow;
    for (const HoleFeature& feature : recognition.features) {
        FeatureCount& count = byRow[feature.row];
        count.kind = feature.kind;
        count.row = feature.row;
        ++count.count;
    }
    std::vector<FeatureCount> out;
    for (const auto& [row, count] : byRow)
        out.push_back(count);
    return out;
}

std::vector<UnassignedGroup> GroupUnassigned(const Recognition& recognition)
{
    std::vector<UnassignedGroup> groups;
    for (const UnassignedHole& hole : recognition.unassigned) {
        auto same = std::find_if(groups.begin(), groups.end(), [&hole](const UnassignedGroup& g) {
            return g.diameters == hole.diameters && g.threadArcs == hole.threadArcs && g.ambiguous == hole.ambiguous;
        });
        if (same == groups.end()) {
            groups.push_back({hole.diameters, hole.threadArcs, hole.ambiguous, {}});
            same = groups.end() - 1;
        }
        same->centres.emplace_back(hole.x, hole.y);
    }
    std::sort(groups.begin(), groups.end(), [](const UnassignedGroup& a, const UnassignedGroup& b) {
        return std::tie(a.diameters, a.threadArcs) < std::tie(b.diameters, b.threadArcs);
    });
    return groups;
}
