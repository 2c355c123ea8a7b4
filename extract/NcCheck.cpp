#include "extract/NcCheck.h"

#include "extract/BorvaneSession.h"
#include "extract/NcProgramFiles.h"
#include "util/Utility.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

const char* NcDifferenceName(NcDifferenceKind kind)
{
    switch (kind) {
    case NcDifferenceKind::NotMachined: return "not-machined";
    case NcDifferenceKind::NoHole: return "no-hole";
    case NcDifferenceKind::WrongTool: return "wrong-tool";
    case NcDifferenceKind::WrongDepth: return "wrong-depth";
    case NcDifferenceKind::BelowPlate: return "below-plate";
    case NcDifferenceKind::Twice: return "twice";
    case NcDifferenceKind::ControlFault: return "control";
    }
    return "";
}

QString NcCheckResult::Where(nccontrol::Place place) const
{
    const QString file = place.file < run.files.size() ? QString::fromStdString(run.files[place.file]) : QString();
    return place.line > 0 ? QStringLiteral("%1:%2").arg(file).arg(place.line) : file;
}

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

QString Mm(Milli value)
{
    std::string text;
    AppendMilli(text, value);
    return QString::fromLatin1(text);
}

Milli Thousandths(double value)
{
    return std::llround(value * 1000.0);
}

// A hole place of the drawing and the plan's entries at it.
struct Place {
    Milli x = 0, y = 0;
    Milli dia = 0; // the largest circle there
    uint32_t firstExpected = 0, endExpected = 0;
    uint32_t firstSource = 0; // the first table entry at it (the default mode's order)
    bool operator<(const Place& o) const { return x != o.x ? x < o.x : y < o.y; }
};

// One tool the plan gives one place, to one depth.
struct Expected {
    uint32_t place = 0;
    uint32_t order = 0; // its place in the plan's sequence
    uint32_t group = 0; // the planned tool
    int t = 0;
    Milli bottom = 0;
    size_t row = 0;
};

class Places {
public:
    explicit Places(std::vector<Place> places) : m_places(std::move(places)) {}
    std::vector<Place>& all() { return m_places; }
    const std::vector<Place>& all() const { return m_places; }

    // The place within the tolerance of (x, y), the nearest; kNone when none is.
    uint32_t Find(Milli x, Milli y) const
    {
        const auto at = [&](Milli px, Milli py) {
            return std::lower_bound(m_places.begin(), m_places.end(), Place{px, py, 0, 0, 0, 0});
        };
        const auto exact = at(x, y);
        if (exact != m_places.end() && exact->x == x && exact->y == y)
            return static_cast<uint32_t>(exact - m_places.begin());
        uint32_t best = kNone;
        Milli bestDistance = std::numeric_limits<Milli>::max();
        for (Milli dx = -kNcCheckTolerance; dx <= kNcCheckTolerance; ++dx)
            for (auto it = at(x + dx, y - kNcCheckTolerance); it != m_places.end() && it->x == x + dx && it->y <= y + kNcCheckTolerance; ++it) {
                const Milli distance = dx * dx + (it->y - y) * (it->y - y);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = static_cast<uint32_t>(it - m_places.begin());
                }
            }
        return best;
    }
private:
    std::vector<Place> m_places;
};

class Comparison {
public:
    Comparison(const NcCheckDrawing& drawing, NcCheckResult& result) : m_drawing(drawing), m_result(result), m_places({}) {}

    void Run()
    {
        BuildPlaces();
        MatchEvents();
        for (uint32_t p = 0; p < m_places.all().size(); ++p)
            ComparePlace(p);
        PlaceMissing();
    }

private:
    const ToolRow* RowOfT(int t) const
    {
        for (const ToolRow& row : m_drawing.tools.rows)
            if (row.T == t)
                return &row;
        return nullptr;
    }

    QString ToolWords(int t) const
    {
        if (t < 0)
            return QStringLiteral("a cycle with no tool in the spindle");
        const QString name = QStringLiteral("T") + ZeroPadded(t, 2);
        if (!m_drawing.featureMode)
            return name;
        const ToolRow* row = RowOfT(t);
        if (!row)
            return name + QStringLiteral(" (in no row of the tool table)");
        return QStringLiteral("%1 (%2 D%3)").arg(name, ToolKindName(row->kind), Mm(row->diaMilli));
    }

    // The drawing's places, each once, sorted; each table entry's place (m_tablePlace) and the
    // plan's entries at each place.
    void BuildPlaces()
    {
        const std::vector<HoleRecord>& holes = m_drawing.holes.holes;
        // Every source of a place: the table's entries, then the plan's points in the plan's
        // order, then the unassigned centres.
        struct Source {
            Milli x, y, dia;
            uint32_t index;
        };
        std::vector<Source> sources;
        sources.reserve(holes.size());
        for (const HoleRecord& hole : holes)
            sources.push_back(Source{hole.x, hole.y, 2 * hole.r, static_cast<uint32_t>(sources.size())});
        const size_t planFirst = sources.size();
        if (m_drawing.featureMode) {
            for (const PlannedTool& tool : m_drawing.plan.tools)
                if (tool.row < m_drawing.tools.rows.size())
                    for (const PlanDepth& depth : tool.depths)
                        for (size_t k = depth.first; k < depth.end; ++k)
                            sources.push_back(Source{tool.points[k].x, tool.points[k].y, 0, static_cast<uint32_t>(sources.size())});
            for (const PlanPoint& point : m_drawing.unassigned)
                sources.push_back(Source{point.x, point.y, 0, static_cast<uint32_t>(sources.size())});
        }
        std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
            return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.dia != b.dia ? a.dia > b.dia : a.index < b.index;
        });
        std::vector<uint32_t> placeOfSource(sources.size());
        std::vector<Place> places;
        for (const Source& source : sources) {
            if (places.empty() || places.back().x != source.x || places.back().y != source.y)
                places.push_back(Place{source.x, source.y, source.dia, 0, 0, source.index});
            places.back().firstSource = std::min(places.back().firstSource, source.index);
            placeOfSource[source.index] = static_cast<uint32_t>(places.size() - 1);
        }
        std::vector<Source>().swap(sources);
        m_places = Places(std::move(places));
        m_result.drawingPlaces = m_places.all().size();
        m_tablePlace.assign(placeOfSource.begin(), placeOfSource.begin() + static_cast<std::ptrdiff_t>(holes.size()));

        if (!m_drawing.featureMode)
            return;
        uint32_t order = 0, group = 0;
        for (const PlannedTool& tool : m_drawing.plan.tools) {
            if (tool.row >= m_drawing.tools.rows.size())
                continue;
            const ToolRow& row = m_drawing.tools.rows[tool.row];
            m_groupStart.emplace(row.T, order);
            for (const PlanDepth& depth : tool.depths)
                for (size_t k = depth.first; k < depth.end; ++k, ++order)
                    m_expected.push_back(Expected{placeOfSource[planFirst + order], order, group, row.T, ThousandthsAsWritten(depth.bottom), tool.row});
            ++group;
        }
        m_planPlace.resize(m_expected.size());
        for (const Expected& e : m_expected)
            m_planPlace[e.order] = e.place;
        std::sort(m_expected.begin(), m_expected.end(),
                  [](const Expected& a, const Expected& b) { return a.place != b.place ? a.place < b.place : a.order < b.order; });
        for (uint32_t k = 0; k < m_expected.size(); ++k) {
            Place& place = m_places.all()[m_expected[k].place];
            if (place.endExpected == 0)
                place.firstExpected = k;
            place.endExpected = k + 1;
        }
        m_matched.assign(m_expected.size(), -1);
    }

    // Each hole event's place, and the events of each place in run order. A program machines
    // its holes mostly in the drawing's order (the table's, or the plan's tool by tool), so each
    // event is first tried against the place that follows the last one in that order, and
    // searched for only when it is not there.
    void MatchEvents()
    {
        const std::vector<nccontrol::Hole>& holes = m_result.run.holes;
        const std::vector<uint32_t>& order = m_drawing.featureMode ? m_planPlace : m_tablePlace;
        std::vector<uint32_t> placeOf(holes.size());
        m_firstEvent.assign(m_places.all().size() + 1, 0);
        size_t next = 0;
        int lastTool = std::numeric_limits<int>::min();
        for (size_t h = 0; h < holes.size(); ++h) {
            const Milli x = Thousandths(holes[h].x), y = Thousandths(holes[h].y);
            const int tool = SetupOf(h).tool;
            if (m_drawing.featureMode && tool != lastTool) {
                lastTool = tool;
                if (const auto start = m_groupStart.find(tool); start != m_groupStart.end())
                    next = start->second;
            }
            uint32_t p = kNone;
            if (next < order.size() && m_places.all()[order[next]].x == x && m_places.all()[order[next]].y == y) {
                p = order[next++];
            } else {
                p = m_places.Find(x, y);
                if (p != kNone)
                    next = After(p, tool);
            }
            placeOf[h] = p;
            if (p != kNone)
                ++m_firstEvent[p + 1];
            else
                Add(NcDifferenceKind::NoHole, static_cast<int64_t>(h),
                    QStringLiteral("%1 machines a place where the drawing has no hole").arg(ToolWords(tool)));
        }
        for (size_t p = 1; p < m_firstEvent.size(); ++p)
            m_firstEvent[p] += m_firstEvent[p - 1];
        m_events.resize(m_firstEvent.back());
        std::vector<uint32_t> fill(m_firstEvent.begin(), m_firstEvent.end() - 1);
        for (size_t h = 0; h < holes.size(); ++h)
            if (placeOf[h] != kNone)
                m_events[fill[placeOf[h]]++] = static_cast<uint32_t>(h);
    }

    // Where the drawing's order goes on after place p machined by tool.
    size_t After(uint32_t p, int tool) const
    {
        const Place& place = m_places.all()[p];
        if (!m_drawing.featureMode)
            return place.firstSource + 1;
        for (uint32_t e = place.firstExpected; e < place.endExpected; ++e)
            if (m_expected[e].t == tool)
                return m_expected[e].order + 1;
        return m_planPlace.size();
    }

    const nccontrol::CycleSetup& SetupOf(size_t hole) const { return m_result.run.SetupOf(m_result.run.holes[hole]); }

    void Add(NcDifferenceKind kind, int64_t hole, QString detail, int tool = -2)
    {
        NcDifference d;
        d.kind = kind;
        const nccontrol::Hole& event = m_result.run.holes[static_cast<size_t>(hole)];
        d.x = Thousandths(event.x);
        d.y = Thousandths(event.y);
        d.where = event.place;
        d.tool = tool == -2 ? m_result.run.SetupOf(event).tool : tool;
        d.hole = hole;
        d.detail = std::move(detail);
        m_result.differences.push_back(std::move(d));
    }

    // The deepest Z a through hole of tool t needs at place p: the plate, the point and 1 mm.
    std::optional<Milli> PlateLimit(int t, const Place& place) const
    {
        if (!m_drawing.thickness || !(*m_drawing.thickness > 0))
            return std::nullopt;
        const ToolRow* row = RowOfT(t);
        const double tip = row ? row->TipLength() : 0.3 * ToMillimetres(place.dia);
        return ThousandthsAsWritten(-(*m_drawing.thickness + tip + 1.0));
    }

    // False when it found the bottom below the plate.
    bool CheckPlate(uint32_t hole, const Place& place, std::optional<Milli> planned = std::nullopt)
    {
        const nccontrol::CycleSetup& setup = SetupOf(hole);
        std::optional<Milli> limit = PlateLimit(setup.tool, place);
        if (!limit || !setup.hasZR)
            return true;
        if (planned)
            limit = std::min(*limit, *planned);
        const Milli bottom = Thousandths(setup.bottom);
        if (bottom >= *limit)
            return true;
        Add(NcDifferenceKind::BelowPlate, hole,
            QStringLiteral("%1 goes to Z%2: %3 mm deeper than it needs to go through the %4 mm plate (Z%5)")
                .arg(ToolWords(setup.tool), Mm(bottom), Mm(*limit - bottom), Mm(ThousandthsAsWritten(*m_drawing.thickness)),
                     Mm(*limit)));
        return false;
    }

    void ComparePlace(uint32_t p)
    {
        const Place& place = m_places.all()[p];
        const uint32_t first = m_firstEvent[p], end = m_firstEvent[p + 1];
        if (first != end)
            ++m_result.machinedPlaces;
        const bool planned = place.endExpected > place.firstExpected;
        // The tools seen at this place, with their first event.
        std::vector<std::pair<int, uint32_t>> seen;
        std::vector<uint32_t> unplanned;
        for (uint32_t k = first; k < end; ++k) {
            const uint32_t hole = m_events[k];
            const nccontrol::CycleSetup& setup = SetupOf(hole);
            const auto again = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == setup.tool; });
            if (again != seen.end()) {
                Add(NcDifferenceKind::Twice, hole,
                    QStringLiteral("%1 machines this place a second time (first at %2)")
                        .arg(ToolWords(setup.tool), m_result.Where(m_result.run.holes[again->second].place)));
                continue;
            }
            seen.emplace_back(setup.tool, hole);
            uint32_t e = place.firstExpected;
            while (e < place.endExpected && m_expected[e].t != setup.tool)
                ++e;
            if (e < place.endExpected) {
                m_matched[e] = hole;
                if (CheckPlate(hole, place, m_expected[e].bottom) && setup.hasZR && Thousandths(setup.bottom) != m_expected[e].bottom)
                    Add(NcDifferenceKind::WrongDepth, hole,
                        QStringLiteral("%1 goes to Z%2, the plan to Z%3")
                            .arg(ToolWords(setup.tool), Mm(Thousandths(setup.bottom)), Mm(m_expected[e].bottom)));
                continue;
            }
            CheckPlate(hole, place);
            if (planned)
                unplanned.push_back(hole);
        }
        // A tool the plan does not give this hole stands in for one it does, missing here.
        size_t u = 0;
        for (uint32_t e = place.firstExpected; e < place.endExpected; ++e) {
            if (m_matched[e] >= 0)
                continue;
            if (u < unplanned.size()) {
                const uint32_t hole = unplanned[u++];
                m_matched[e] = hole; // told as the wrong tool, not again as missing
                const ToolRow& row = m_drawing.tools.rows[m_expected[e].row];
                Add(NcDifferenceKind::WrongTool, hole,
                    QStringLiteral("%1 machines the hole where the plan has T%2 (%3 D%4)")
                        .arg(ToolWords(SetupOf(hole).tool), ZeroPadded(m_expected[e].t, 2), ToolKindName(row.kind), Mm(row.diaMilli)));
            }
        }
        for (; u < unplanned.size(); ++u)
            Add(NcDifferenceKind::WrongTool, unplanned[u],
                QStringLiteral("%1 machines the hole, which the plan does not give it").arg(ToolWords(SetupOf(unplanned[u]).tool)));
        if (!planned && first == end)
            m_missingPlaces.push_back(p);
    }

    // Each hole never machined, named at the block that machines its neighbour: in the plan's
    // order of its tool (feature mode) or the table's order of its diameter.
    void PlaceMissing()
    {
        const nccontrol::Place program{0, 0}; // the main program, as a whole
        const auto add = [&](const Place& place, nccontrol::Place where, int tool, QString detail) {
            NcDifference d;
            d.x = place.x;
            d.y = place.y;
            d.where = where;
            d.tool = tool;
            d.detail = std::move(detail);
            m_result.differences.push_back(std::move(d));
        };
        // Neighbours along a sequence: seq[k] is (group, event or -1).
        const auto neighbours = [](const std::vector<std::pair<uint32_t, int64_t>>& seq) {
            std::vector<int64_t> near(seq.size(), -1);
            int64_t last = -1;
            for (size_t k = 0; k < seq.size(); ++k) {
                if (k > 0 && seq[k].first != seq[k - 1].first)
                    last = -1;
                if (seq[k].second >= 0)
                    last = seq[k].second;
                near[k] = last;
            }
            last = -1;
            for (size_t k = seq.size(); k-- > 0;) {
                if (k + 1 < seq.size() && seq[k].first != seq[k + 1].first)
                    last = -1;
                if (seq[k].second >= 0)
                    last = seq[k].second;
                if (near[k] < 0)
                    near[k] = last;
            }
            return near;
        };
        const auto whereOf = [&](int64_t hole) { return hole >= 0 ? m_result.run.holes[static_cast<size_t>(hole)].place : program; };

        if (m_drawing.featureMode) {
            std::vector<uint32_t> byOrder(m_expected.size());
            for (uint32_t e = 0; e < m_expected.size(); ++e)
                byOrder[m_expected[e].order] = e;
            std::vector<std::pair<uint32_t, int64_t>> seq(m_expected.size());
            for (size_t k = 0; k < byOrder.size(); ++k)
                seq[k] = {m_expected[byOrder[k]].group, m_matched[byOrder[k]]};
            const std::vector<int64_t> near = neighbours(seq);
            for (size_t k = 0; k < byOrder.size(); ++k) {
                const Expected& e = m_expected[byOrder[k]];
                if (m_matched[byOrder[k]] >= 0)
                    continue;
                const ToolRow& row = m_drawing.tools.rows[e.row];
                add(m_places.all()[e.place], whereOf(near[k]), e.t,
                    QStringLiteral("the plan's T%1 (%2 D%3) to Z%4 never machines this hole")
                        .arg(ZeroPadded(e.t, 2), ToolKindName(row.kind), Mm(row.diaMilli), Mm(e.bottom)));
            }
            for (const uint32_t p : m_missingPlaces) {
                const Place& place = m_places.all()[p];
                add(place, program, -1,
                    QStringLiteral("the hole%1 is never machined, and no row of the tool table machines it")
                        .arg(place.dia > 0 ? QStringLiteral(" D") + Mm(place.dia) : QString()));
            }
            return;
        }
        // The table's entries in its order, each with its radius and the first event at its place.
        const std::vector<HoleRecord>& holes = m_drawing.holes.holes;
        std::vector<std::pair<uint32_t, int64_t>> seq(holes.size());
        std::vector<uint32_t> placeOf(holes.size());
        uint32_t group = 0;
        for (size_t k = 0; k < holes.size(); ++k) {
            if (k > 0 && holes[k].r != holes[k - 1].r)
                ++group;
            placeOf[k] = m_tablePlace[k];
            const uint32_t p = placeOf[k];
            seq[k] = {group, m_firstEvent[p] != m_firstEvent[p + 1] ? static_cast<int64_t>(m_events[m_firstEvent[p]]) : -1};
        }
        const std::vector<int64_t> near = neighbours(seq);
        std::vector<bool> told(m_places.all().size());
        for (size_t k = 0; k < holes.size(); ++k) {
            if (seq[k].second >= 0 || told[placeOf[k]])
                continue;
            told[placeOf[k]] = true;
            add(m_places.all()[placeOf[k]], whereOf(near[k]), -1,
                QStringLiteral("the drawing's hole D%1 is never machined").arg(Mm(2 * holes[k].r)));
        }
    }

    const NcCheckDrawing& m_drawing;
    NcCheckResult& m_result;
    Places m_places;
    std::vector<Expected> m_expected;
    std::vector<int64_t> m_matched;       // the event machining each expected entry, -1: none
    std::vector<uint32_t> m_tablePlace;   // the place of each table entry
    std::vector<uint32_t> m_planPlace;    // the place of each plan entry, in the plan's order
    std::unordered_map<int, uint32_t> m_groupStart; // the plan's first entry of each T
    std::vector<uint32_t> m_firstEvent;   // place p's events: m_events[m_firstEvent[p], m_firstEvent[p + 1])
    std::vector<uint32_t> m_events;
    std::vector<uint32_t> m_missingPlaces; // unplanned places never machined
};

} // namespace

NcCheckResult CheckNcProgram(const QString& program, const NcCheckDrawing& drawing, const NcCheckOptions& options)
{
    NcCheckResult result;
    result.featureMode = drawing.featureMode;
    nccontrol::Options simulator;
    simulator.recordMoves = options.keepMoves;
    result.run = RunNcProgram(program, simulator, &result.program);
    const nccontrol::Result& run = result.run;
    for (const nccontrol::Finding& fault : run.faults) {
        NcDifference d;
        d.kind = NcDifferenceKind::ControlFault;
        d.hasPlace = false;
        d.where = fault.place;
        d.rule = fault.rule;
        d.detail = QString::fromStdString(fault.message);
        result.differences.push_back(std::move(d));
    }
    const size_t faults = result.differences.size();
    Comparison(drawing, result).Run();
    std::stable_sort(result.differences.begin() + static_cast<std::ptrdiff_t>(faults), result.differences.end(),
                     [](const NcDifference& a, const NcDifference& b) {
                         return a.where.file != b.where.file ? a.where.file < b.where.file : a.where.line < b.where.line;
                     });
    for (const NcDifference& d : result.differences)
        ++result.counts[static_cast<size_t>(d.kind)];
    return result;
}

NcCheckDrawing ReadDrawingForCheck(const NcCheckDrawingInputs& inputs)
{
    BorvaneSession session;
    session.TakeDrop(inputs.drawing);
    RunInputs run;
    run.Arcs = inputs.arcs;
    run.ToolTablePath = inputs.toolTable;
    run.Thickness = inputs.thickness;
    session.PreviewDrawing(run);
    const RunResult& read = session.Result();
    NcCheckDrawing drawing;
    drawing.holes = read.Holes;
    drawing.featureMode = read.FeatureMode;
    drawing.thickness = inputs.thickness;
    if (read.FeatureMode) {
        drawing.tools = read.Tools;
        drawing.plan = read.Plan;
        for (const UnassignedHole& hole : read.Features.unassigned)
            drawing.unassigned.push_back(PlanPoint{hole.x, hole.y});
    }
    return drawing;
}

void MarkNcPlot(NcPlot& plot, const NcCheckResult& result, const QString& drawing)
{
    plot.checked = true;
    plot.drawing = drawing.toStdString();
    plot.differences.clear();
    for (const NcDifference& d : result.differences) {
        NcPlotDifference mark;
        switch (d.kind) {
        case NcDifferenceKind::ControlFault: continue;
        case NcDifferenceKind::NotMachined: mark.status = NcEventStatus::NotMachined; break;
        case NcDifferenceKind::NoHole: mark.status = NcEventStatus::NoHole; break;
        case NcDifferenceKind::WrongTool: mark.status = NcEventStatus::WrongTool; break;
        case NcDifferenceKind::WrongDepth: mark.status = NcEventStatus::WrongDepth; break;
        case NcDifferenceKind::BelowPlate: mark.status = NcEventStatus::BelowPlate; break;
        case NcDifferenceKind::Twice: mark.status = NcEventStatus::Twice; break;
        }
        mark.hasPlace = d.hasPlace;
        mark.x = ToMillimetres(d.x);
        mark.y = ToMillimetres(d.y);
        mark.where = result.Where(d.where).toStdString();
        mark.line = d.where.line;
        mark.tool = d.tool;
        mark.detail = d.detail.toStdString();
        // The plot ran the same program: its k-th hole event is the check's, unless the two
        // runs took different main programs (a folder of several), which the place tells.
        if (d.hole >= 0 && static_cast<size_t>(d.hole) < result.run.holes.size() &&
            static_cast<size_t>(d.hole) < plot.events.size()) {
            const nccontrol::Hole& hole = result.run.holes[static_cast<size_t>(d.hole)];
            NcPlotEvent& event = plot.events[static_cast<size_t>(d.hole)];
            if (event.line == hole.place.line && event.x == hole.x && event.y == hole.y) {
                mark.event = d.hole;
                // The worst of a hole's marks shows: a missing place or a stray above a tool's fault.
                if (event.status == NcEventStatus::Plain || mark.status < event.status)
                    event.status = mark.status;
            }
        }
        plot.differences.push_back(std::move(mark));
    }
}
