#include "features/HoleFeatures.h"

#include "features/HoleCallout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

namespace {

// Sizes drawn and sizes in the table agree within a hundredth of a millimetre.
constexpr Milli kSizeTolerance = 10;
// A thread's arc is drawn at the nominal diameter. Closer than 0.05 mm, so that an inch thread
// (5/16", 7.9375) is never read as the metric size beside it (M8).
constexpr Milli kThreadTolerance = 50;
// What a through tool passes under the plate, and the least floor a counterbore may leave (mm).
constexpr double kBreakout = 1.0;
constexpr double kLeastFloor = 1.0;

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

double Tan(double degrees)
{
    return std::tan(degrees / 2 * std::numbers::pi / 180);
}

using Centre = DrawnCentre;

// Whether the drawing's callout names the feature's kind as this one.
bool Says(const FeatureWords* words, FeatureKind kind)
{
    return words && words->kind && *words->kind == kind;
}

// A feature's operations before their depths: the rows, the predrill first.
struct Operations {
    FeatureKind kind = FeatureKind::Drilled;
    std::optional<size_t> drill; // the hole's drill (the predrill of the others)
    size_t last = 0;             // the drill itself, the reamer, counterbore, countersink or tap
};

class Reader {
public:
    Reader(const ToolTable& table, const RecognitionInputs& inputs, Recognition& out)
        : m_table(table), m_inputs(inputs), m_out(out), m_spot(SpotRow(table))
    {
        m_words.reserve(inputs.words.size());
        for (const FeatureWords& words : inputs.words)
            m_words.push_back({{words.x, words.y}, &words});
        // Stable, so that the first words of a place are found, should it have two.
        const auto byPlace = [](const PlacedWords& a, const PlacedWords& b) { return a.first < b.first; };
        if (!std::is_sorted(m_words.begin(), m_words.end(), byPlace))
            std::stable_sort(m_words.begin(), m_words.end(), byPlace);
    }

    void Read(const Centre& c)
    {
        if (c.full.empty())
            return; // arcs alone (fillets, bosses) are no hole
        const std::pair<Milli, Milli> place{c.x, c.y};
        const auto at = std::lower_bound(m_words.begin(), m_words.end(), place,
                                         [](const PlacedWords& a, const std::pair<Milli, Milli>& b) { return a.first < b; });
        const FeatureWords* words = at != m_words.end() && at->first == place ? at->second : nullptr;
        // Thread arcs count only around a single full circle and larger than it.
        std::vector<Milli> threads;
        if (c.full.size() == 1)
            for (const Milli r : c.arcs)
                if (r > c.full.front())
                    threads.push_back(2 * r);
        if (words && words->refused) {
            Unassigned(c, threads, *words->refused, words);
            return;
        }
        // A thread the callout names over its drill's circle alone.
        if (Says(words, FeatureKind::Tapped) && threads.empty() && c.full.size() == 1 && words->threadNominal > 0)
            threads.push_back(ToMilli(words->threadNominal));
        std::optional<Operations> ops;
        if (!threads.empty())
            ops = Tapped(c, threads, words);
        else if (c.full.size() == 1)
            ops = Single(c, 2 * c.full.front(), words);
        else if (c.full.size() == 2)
            ops = Pair(c, 2 * c.full[1], 2 * c.full[0], words);
        else
            Unassigned(c, {}, UnassignedReason::NoTool, words);
        if (ops)
            Add(c, threads, *ops, words);
    }

private:
    std::optional<Operations> Tapped(const Centre& c, const std::vector<Milli>& threads, const FeatureWords* words)
    {
        std::optional<size_t> tap;
        bool sized = false;
        for (const Milli dia : threads) {
            // Taps of the drawn size; of those, the one of the thread's pitch: the callout's, or
            // for a bare size its coarse pitch.
            std::vector<size_t> sizes;
            for (size_t i = 0; i < m_table.rows.size(); ++i)
                if (m_table.rows[i].kind == ToolKind::Tap && std::llabs(m_table.rows[i].diaMilli - dia) <= kThreadTolerance)
                    sizes.push_back(i);
            if (sizes.empty())
                continue;
            sized = true;
            std::optional<size_t> found;
            for (const size_t i : sizes) {
                const ToolRow& row = m_table.rows[i];
                const double pitch = words && words->pitch ? *words->pitch : CoarsePitch(row.dia);
                if (pitch > 0 && std::fabs(row.pitch.value_or(0) - pitch) < 0.0005)
                    found = i;
            }
            if (found && tap && *found != *tap) {
                Unassigned(c, threads, UnassignedReason::Ambiguous, words);
                return std::nullopt;
            }
            if (found)
                tap = found;
        }
        if (!tap) {
            Unassigned(c, threads, sized ? UnassignedReason::NoTapForPitch : UnassignedReason::NoTool, words);
            return std::nullopt;
        }
        const std::optional<size_t> drill = PredrillRow(m_table, m_table.rows[*tap]);
        if (!drill) {
            Unassigned(c, threads, UnassignedReason::NoTool, words);
            return std::nullopt;
        }
        return Operations{FeatureKind::Tapped, drill, *tap};
    }

    // A single circle: drilled, or reamed where no drill has its size; a callout's fit (or
    // リーマ) asks for the reamer, whatever drill the table has of that size.
    std::optional<Operations> Single(const Centre& c, Milli dia, const FeatureWords* words)
    {
        if (!Says(words, FeatureKind::Reamed))
            if (const std::optional<size_t> drill = NearestRow(m_table, ToolKind::Drill, dia, kSizeTolerance))
                return Operations{FeatureKind::Drilled, drill, *drill};
        if (Says(words, FeatureKind::Drilled)) {
            Unassigned(c, {}, UnassignedReason::NoTool, words);
            return std::nullopt;
        }
        if (const std::optional<size_t> reamer = NearestRow(m_table, ToolKind::Reamer, dia, kSizeTolerance)) {
            if (const std::optional<size_t> drill = PredrillRow(m_table, m_table.rows[*reamer]))
                return Operations{FeatureKind::Reamed, drill, *reamer};
        }
        Unassigned(c, {}, UnassignedReason::NoTool, words);
        return std::nullopt;
    }

    // Two circles: a counterbore or a countersink, as the callout says where it says.
    std::optional<Operations> Pair(const Centre& c, Milli outer, Milli inner, const FeatureWords* words)
    {
        std::vector<size_t> matches;
        for (size_t i = 0; i < m_table.rows.size(); ++i) {
            const ToolRow& row = m_table.rows[i];
            const bool kind = Says(words, FeatureKind::Counterbore)   ? row.kind == ToolKind::Counterbore
                              : Says(words, FeatureKind::Countersink) ? row.kind == ToolKind::Countersink
                                                                      : row.kind == ToolKind::Counterbore || row.kind == ToolKind::Countersink;
            if (kind &&
                std::llabs(row.diaMilli - outer) <= kSizeTolerance && row.predrillMilli &&
                std::llabs(*row.predrillMilli - inner) <= kSizeTolerance)
                matches.push_back(i);
        }
        if (matches.size() != 1) {
            Unassigned(c, {}, matches.size() > 1 ? UnassignedReason::Ambiguous : UnassignedReason::NoTool, words);
            return std::nullopt;
        }
        const ToolRow& row = m_table.rows[matches.front()];
        const std::optional<size_t> drill = PredrillRow(m_table, row);
        if (!drill) {
            Unassigned(c, {}, UnassignedReason::NoTool, words);
            return std::nullopt;
        }
        return Operations{row.kind == ToolKind::Counterbore ? FeatureKind::Counterbore : FeatureKind::Countersink, drill,
                          matches.front()};
    }

    // The depths of each operation, by the rules of the guide's chapter 9, and the refusals.
    void Add(const Centre& c, const std::vector<Milli>& threads, const Operations& ops, const FeatureWords* words)
    {
        const double t = m_inputs.thickness;
        const bool haveThickness = std::isfinite(t) && t > 0;
        const auto refuse = [&](UnassignedReason reason, double depth = 0, size_t row = 0) {
            Unassigned(c, threads, reason, words, depth, row);
        };
        const ToolRow& drill = m_table.rows[*ops.drill];
        const ToolRow& last = m_table.rows[ops.last];
        // A depth in the callout makes the hole blind, under a counterbore or countersink too.
        const bool blind = words && words->depth;
        const double z = blind ? *words->depth : 0;

        HoleFeature feature;
        feature.kind = ops.kind;
        feature.x = c.x;
        feature.y = c.y;
        feature.row = ops.last;
        feature.blind = blind;
        if (words)
            feature.callout = words->text;

        // The hole's drill: through, or to the depth whose full diameter the drawing gives.
        double drillFull = blind ? z : t + kBreakout; // how deep its full diameter reaches
        double tapBottom = 0;
        if (ops.kind == FeatureKind::Tapped) {
            const double p = last.pitch.value_or(0);
            const double chamfer = last.ChamferPitches() * p;
            if (last.F && std::fabs(*last.F - last.S * p) > 0.0005) {
                refuse(UnassignedReason::TapFeed, 0, ops.last);
                return;
            }
            if (blind) {
                tapBottom = z + chamfer;
                drillFull = words->tapDrillDepth ? *words->tapDrillDepth : z + chamfer + 2 * p;
                if (tapBottom + p > drillFull + 1e-9) {
                    refuse(UnassignedReason::TapBelowPredrill, tapBottom);
                    return;
                }
            } else {
                tapBottom = t + chamfer + p;
            }
        }
        const bool drillThrough = !blind;
        if (drillThrough && !haveThickness) {
            refuse(UnassignedReason::NoThickness);
            return;
        }
        const double drillBottom = drillFull + drill.TipLength();
        if (!drillThrough && haveThickness && drillBottom >= t) {
            refuse(UnassignedReason::BreaksThrough, drillBottom);
            return;
        }

        if (m_spot) {
            // A 90 degree spot (or the row's angle) to a chamfer of 0.5 mm round the hole.
            const ToolRow& spot = m_table.rows[*m_spot];
            const double hole = ops.kind == FeatureKind::Tapped ? last.dia : drill.dia;
            const double width = std::min(hole + 1.0, spot.dia);
            feature.chain.push_back({*m_spot, -(width / 2 / Tan(spot.angle.value_or(90)))});
        }
        feature.chain.push_back({*ops.drill, -drillBottom});
        switch (ops.kind) {
        case FeatureKind::Drilled: break;
        case FeatureKind::Reamed: feature.chain.push_back({ops.last, -(blind ? z : t + kBreakout)}); break;
        case FeatureKind::Tapped: feature.chain.push_back({ops.last, -tapBottom}); break;
        case FeatureKind::Counterbore:
        case FeatureKind::Countersink: {
            double bottom = last.BottomZ(t);
            if (ops.kind == FeatureKind::Counterbore && words && words->counterboreDepth)
                bottom = -*words->counterboreDepth;
            if (ops.kind == FeatureKind::Countersink && words && words->countersinkDia)
                bottom = -(*words->countersinkDia / 2 / Tan(words->countersinkAngle));
            if (t - (-bottom) < kLeastFloor) {
                refuse(UnassignedReason::ThinFloor, t + bottom);
                return;
            }
            feature.chain.push_back({ops.last, bottom});
            break;
        }
        }
        m_out.features.push_back(std::move(feature));
    }

    void Unassigned(const Centre& c, std::vector<Milli> threads, UnassignedReason reason, const FeatureWords* words,
                    double depth = 0, size_t row = 0)
    {
        UnassignedHole hole;
        hole.x = c.x;
        hole.y = c.y;
        for (const Milli r : c.full)
            hole.diameters.push_back(2 * r);
        hole.threadArcs = std::move(threads);
        hole.reason = reason;
        if (words)
            hole.callout = words->text;
        hole.depth = depth;
        hole.row = row;
        m_out.unassigned.push_back(std::move(hole));
    }

    const ToolTable& m_table;
    const RecognitionInputs& m_inputs;
    Recognition& m_out;
    std::optional<size_t> m_spot;
    // The callouts' words by place, sorted: a hundred thousand of them in a tree cost more than
    // reading the features.
    using PlacedWords = std::pair<std::pair<Milli, Milli>, const FeatureWords*>;
    std::vector<PlacedWords> m_words;
};

} // namespace

std::vector<DrawnCentre> GroupByCentre(std::vector<DrawnCircle> circles)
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
    std::vector<DrawnCentre> centres;
    for (size_t i = 0; i < circles.size();) {
        DrawnCentre centre;
        centre.x = circles[i].x;
        centre.y = circles[i].y;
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
        if (!centre.full.empty() || !centre.arcs.empty())
            centres.push_back(std::move(centre));
    }
    return centres;
}

Recognition RecogniseCentres(const std::vector<DrawnCentre>& centres, const ToolTable& table, const RecognitionInputs& inputs)
{
    Recognition out;
    Reader reader(table, inputs, out);
    for (const DrawnCentre& centre : centres)
        reader.Read(centre);
    return out;
}

Recognition RecogniseFeatures(std::vector<DrawnCircle> circles, const ToolTable& table, const RecognitionInputs& inputs)
{
    return RecogniseCentres(GroupByCentre(std::move(circles)), table, inputs);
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
            return g.diameters == hole.diameters && g.threadArcs == hole.threadArcs && g.reason == hole.reason &&
                   g.callout == hole.callout;
        });
        if (same == groups.end()) {
            groups.push_back({hole.diameters, hole.threadArcs, hole.reason, hole.callout, {}});
            same = groups.end() - 1;
        }
        same->centres.emplace_back(hole.x, hole.y);
    }
    std::sort(groups.begin(), groups.end(), [](const UnassignedGroup& a, const UnassignedGroup& b) {
        return std::tie(a.diameters, a.threadArcs) < std::tie(b.diameters, b.threadArcs);
    });
    return groups;
}
