#include "features/CalloutTies.h"

#include "features/HoleCallout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

constexpr double kTouch = 0.5;      // a leader's tip touches a circle within this (mm), or lies inside it
constexpr double kSameSize = 0.05;  // a callout's size against a drawn circle (mm)
constexpr double kSameCentre = 0.05; // a dimension's centre against a circle's
constexpr double kNearHeights = 3;  // a text alone covers a feature within 3 text heights of its box...
constexpr double kClearer = 1.5;    // ...when no other is within 1.5 times that distance
constexpr double kDefaultHeight = 2.5;
constexpr size_t kMostContours = 500; // closed contours looked at for the views, largest first
constexpr double kLargestNear = 25;   // the largest radius a hole beside a callout is looked for with (mm)
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

double Mm(Milli v)
{
    return static_cast<double>(v) / 1000.0;
}

// Points of the plane in square cells, so that what lies near a place is found without looking
// at everything: the items sorted by cell, each cell's run found by its index.
class Grid {
public:
    void Add(double x, double y, uint32_t item) { m_points.push_back({x, y, item}); }

    // Sorts the points into cells of about `cell` (larger where the plane would need too many).
    // At most a few cells a point: a plate of a hundred thousand holes spread wide would
    // otherwise index millions of empty cells, and that index's pages cost more than the ties.
    void Build(double cell)
    {
        if (m_points.empty())
            return;
        m_minX = m_maxX = m_points.front().x;
        m_minY = m_maxY = m_points.front().y;
        for (const Point& p : m_points) {
            m_minX = std::min(m_minX, p.x);
            m_maxX = std::max(m_maxX, p.x);
            m_minY = std::min(m_minY, p.y);
            m_maxY = std::max(m_maxY, p.y);
        }
        const double mostCells = std::min(4e6, 4.0 * static_cast<double>(m_points.size()) + 1024.0);
        const double w = m_maxX - m_minX, h = m_maxY - m_minY;
        m_cell = std::max({cell, std::sqrt(w * h / mostCells), std::max(w, h) / 65536.0, 1e-6});
        m_columns = static_cast<size_t>(w / m_cell) + 1;
        m_rows = static_cast<size_t>(h / m_cell) + 1;
        // Counted into each cell's end, then filled from the back so that each end comes down
        // to its cell's start: the items keep their order within a cell, and no second index
        // is needed.
        const size_t cells = m_columns * m_rows;
        m_start.assign(cells + 1, 0);
        for (const Point& p : m_points)
            ++m_start[Index(p.x, p.y)];
        for (size_t i = 1; i < cells; ++i)
            m_start[i] += m_start[i - 1];
        m_start[cells] = static_cast<uint32_t>(m_points.size());
        m_items.resize(m_points.size());
        for (auto p = m_points.rbegin(); p != m_points.rend(); ++p)
            m_items[--m_start[Index(p->x, p->y)]] = p->item;
        std::vector<Point>().swap(m_points);
    }

    // Calls take(item) for every item in the cells within radius of (x, y) (a superset).
    template <class Take>
    void Near(double x, double y, double radius, Take take) const
    {
        if (m_items.empty() || x + radius < m_minX || x - radius > m_maxX || y + radius < m_minY || y - radius > m_maxY)
            return;
        const size_t c0 = Column(x - radius), c1 = Column(x + radius);
        const size_t r0 = Row(y - radius), r1 = Row(y + radius);
        for (size_t r = r0; r <= r1; ++r)
            for (size_t i = m_start[r * m_columns + c0]; i < m_start[r * m_columns + c1 + 1]; ++i)
                take(m_items[i]);
    }

private:
    struct Point {
        double x, y;
        uint32_t item;
    };
    size_t Column(double x) const
    {
        return static_cast<size_t>(std::clamp((x - m_minX) / m_cell, 0.0, static_cast<double>(m_columns - 1)));
    }
    size_t Row(double y) const
    {
        return static_cast<size_t>(std::clamp((y - m_minY) / m_cell, 0.0, static_cast<double>(m_rows - 1)));
    }
    size_t Index(double x, double y) const { return Row(y) * m_columns + Column(x); }

    std::vector<Point> m_points;
    double m_cell = 1, m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
    size_t m_columns = 0, m_rows = 0;
    std::vector<uint32_t> m_start; // where each cell's items begin in m_items (cells row by row)
    std::vector<uint32_t> m_items;
};

double Largest(const DrawnCentre& c)
{
    Milli r = 0;
    if (!c.full.empty())
        r = c.full.back();
    if (!c.arcs.empty())
        r = std::max(r, c.arcs.back());
    return Mm(r);
}

double BoxDistance(const dxf::Annotation& a, double x, double y)
{
    const double dx = std::max({a.minX - x, 0.0, x - a.maxX});
    const double dy = std::max({a.minY - y, 0.0, y - a.maxY});
    return std::hypot(dx, dy);
}

bool HasCircle(const std::vector<Milli>& radii, double dia)
{
    return std::any_of(radii.begin(), radii.end(), [dia](Milli r) { return std::fabs(2 * Mm(r) - dia) <= kSameSize; });
}

// Whether what the callout names is what is drawn at the centre.
bool Agrees(const HoleCallout& h, const DrawnCentre& c)
{
    const auto sized = [](double said, Milli radius) { return said <= 0 || std::fabs(2 * Mm(radius) - said) <= kSameSize; };
    switch (h.kind) {
    case CalloutKind::Tapped: {
        if (!h.thread || c.full.size() != 1)
            return false;
        std::vector<Milli> threads;
        for (const Milli r : c.arcs)
            if (r > c.full.front())
                threads.push_back(r);
        if (threads.empty()) { // drawn at its drill alone: a tap drill's size
            const double drill = 2 * Mm(c.full.front());
            return drill < h.thread->nominal && drill >= h.thread->nominal - 1.25 * h.thread->pitch - kSameSize;
        }
        return HasCircle(threads, h.thread->nominal) && threads.size() == 1;
    }
    case CalloutKind::Drilled:
    case CalloutKind::Reamed: return c.full.size() == 1 && c.arcs.empty() && sized(h.dia, c.full.front());
    case CalloutKind::Counterbore:
        return c.full.size() == 2 && sized(h.dia, c.full[0]) && sized(h.counterboreDia.value_or(0), c.full[1]);
    case CalloutKind::Countersink:
        return c.full.size() == 2 && sized(h.dia, c.full[0]) && sized(h.countersinkDia.value_or(0), c.full[1]);
    }
    return false;
}

FeatureKind KindOf(CalloutKind kind)
{
    switch (kind) {
    case CalloutKind::Drilled: return FeatureKind::Drilled;
    case CalloutKind::Reamed: return FeatureKind::Reamed;
    case CalloutKind::Counterbore: return FeatureKind::Counterbore;
    case CalloutKind::Countersink: return FeatureKind::Countersink;
    case CalloutKind::Tapped: return FeatureKind::Tapped;
    }
    return FeatureKind::Drilled;
}

// A closed contour of the outline.
struct Contour {
    const std::vector<std::pair<double, double>>* points = nullptr;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double Area() const { return (maxX - minX) * (maxY - minY); }
    bool BoxHolds(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
    bool Holds(double x, double y) const
    {
        if (!BoxHolds(x, y))
            return false;
        bool inside = false;
        const auto& p = *points;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            if ((p[i].second > y) != (p[j].second > y) &&
                x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                inside = !inside;
        }
        return inside;
    }
};

// The view of the part each centre lies in (an index, or -1 where the outline tells none): the
// largest closed contour around it, leaving out frames (a contour holding two separate views,
// like the drawing's border).
std::vector<int> Views(const std::vector<DrawnCentre>& centres, const Polylines& outline)
{
    std::vector<int> view(centres.size(), -1);
    std::vector<Contour> closed;
    for (const auto& line : outline) {
        if (line.size() < 4 || std::hypot(line.front().first - line.back().first, line.front().second - line.back().second) > 1e-6)
            continue;
        Contour c;
        c.points = &line;
        c.minX = c.maxX = line.front().first;
        c.minY = c.maxY = line.front().second;
        for (const auto& [x, y] : line) {
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
        }
        closed.push_back(c);
    }
    if (closed.empty())
        return view;
    std::sort(closed.begin(), closed.end(), [](const Contour& a, const Contour& b) { return a.Area() > b.Area(); });
    if (closed.size() > kMostContours)
        closed.resize(kMostContours);
    // The contours that hold a centre.
    std::vector<std::vector<uint32_t>> held(closed.size());
    for (size_t k = 0; k < closed.size(); ++k)
        for (uint32_t i = 0; i < centres.size(); ++i)
            if (closed[k].Holds(Mm(centres[i].x), Mm(centres[i].y)))
                held[k].push_back(i);
    std::vector<size_t> candidates;
    for (size_t k = 0; k < closed.size(); ++k)
        if (!held[k].empty())
            candidates.push_back(k);
    const auto inside = [&](size_t inner, size_t outer) {
        const auto& p = closed[inner].points->front();
        return closed[outer].Holds(p.first, p.second);
    };
    std::vector<bool> frame(closed.size(), false);
    for (const size_t k : candidates) {
        std::vector<size_t> children;
        for (const size_t m : candidates)
            if (m != k && closed[m].Area() < closed[k].Area() && inside(m, k))
                children.push_back(m);
        for (size_t a = 0; a < children.size() && !frame[k]; ++a)
            for (size_t b = a + 1; b < children.size(); ++b)
                if (!inside(children[a], children[b]) && !inside(children[b], children[a])) {
                    frame[k] = true;
                    break;
                }
    }
    // Largest first: the first contour that is no frame and holds a centre is its view.
    for (const size_t k : candidates) {
        if (frame[k])
            continue;
        for (const uint32_t i : held[k])
            if (view[i] < 0)
                view[i] = static_cast<int>(k);
    }
    return view;
}

// What a callout's words were read to. A drawing repeats the same few callouts many times over:
// each distinct text is read once, and its callouts share the reading.
struct Reading {
    CalloutParse parse;
    QString words; // the text as drawn, lines joined
};

// One callout and what it was read to.
struct Tie {
    const dxf::Annotation* text = nullptr;
    const Reading* reading = nullptr;
    std::vector<uint32_t> pointed; // the centres it points at
};

class Tier {
public:
    Tier(const std::vector<DrawnCentre>& centres, const Polylines& outline) : m_centres(centres), m_outline(outline)
    {
        for (uint32_t i = 0; i < centres.size(); ++i)
            if (!centres[i].full.empty()) {
                m_centreGrid.Add(Mm(centres[i].x), Mm(centres[i].y), i);
                m_largest = std::max(m_largest, Largest(centres[i]));
            }
        // Far larger circles are bores and outlines, not holes a callout stands beside.
        m_largest = std::min(m_largest, kLargestNear);
        m_centreGrid.Build(10.0);
        // Ends of short lines: leaders drawn apart from their text.
        for (uint32_t k = 0; k < outline.size(); ++k) {
            const auto& line = outline[k];
            if (line.size() < 2 || line.size() > 4)
                continue;
            m_endGrid.Add(line.front().first, line.front().second, k);
            m_endGrid.Add(line.back().first, line.back().second, k);
        }
        m_endGrid.Build(10.0);
    }

    std::vector<uint32_t> Pointed(const dxf::Annotation& a) const
    {
        std::vector<uint32_t> out;
        if (a.measuresCircle) {
            m_centreGrid.Near(a.centreX, a.centreY, 1.0, [&](uint32_t i) {
                const DrawnCentre& c = m_centres[i];
                if (std::hypot(Mm(c.x) - a.centreX, Mm(c.y) - a.centreY) <= kSameCentre &&
                    (HasCircle(c.full, a.measuredDiameter) || HasCircle(c.arcs, a.measuredDiameter)))
                    out.push_back(i);
            });
        } else if (!a.leaderTips.empty()) {
            for (const auto& [x, y] : a.leaderTips)
                if (const std::optional<uint32_t> i = Touched(x, y))
                    out.push_back(*i);
        } else {
            const double h = a.height > 0 ? a.height : kDefaultHeight;
            // Lines drawn from the text to a feature.
            m_endGrid.Near((a.minX + a.maxX) / 2, (a.minY + a.maxY) / 2,
                           std::hypot(a.maxX - a.minX, a.maxY - a.minY) / 2 + h, [&](uint32_t k) {
                               const auto& line = m_outline[k];
                               const auto& [fx, fy] = line.front();
                               const auto& [bx, by] = line.back();
                               const bool fromFront = BoxDistance(a, fx, fy) <= h;
                               const bool fromBack = BoxDistance(a, bx, by) <= h;
                               if (fromFront == fromBack)
                                   return;
                               const auto& end = fromFront ? line.back() : line.front();
                               if (const std::optional<uint32_t> i = Touched(end.first, end.second))
                                   out.push_back(*i);
                           });
            if (out.empty())
                if (const std::optional<uint32_t> i = Nearest(a, h))
                    out.push_back(*i);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    // The centre whose circles a point touches (within kTouch of the largest, or inside it).
    std::optional<uint32_t> Touched(double x, double y) const
    {
        std::optional<uint32_t> best;
        double bestOff = std::numeric_limits<double>::max();
        m_centreGrid.Near(x, y, m_largest + kTouch, [&](uint32_t i) {
            const DrawnCentre& c = m_centres[i];
            const double d = std::hypot(Mm(c.x) - x, Mm(c.y) - y);
            const double r = Largest(c);
            if (d > r + kTouch)
                return;
            const double off = std::max(0.0, d - r);
            // The lower index where all else is equal: the grid's cells give no order to rely on.
            const double bestD = best ? std::hypot(Mm(m_centres[*best].x) - x, Mm(m_centres[*best].y) - y) : 0.0;
            if (off < bestOff || (off == bestOff && best && (d < bestD || (d == bestD && i < *best)))) {
                best = i;
                bestOff = off;
            }
        });
        return best;
    }

    std::optional<uint32_t> Nearest(const dxf::Annotation& a, double h) const
    {
        const double reach = kNearHeights * h;
        double first = std::numeric_limits<double>::max(), second = first;
        std::optional<uint32_t> best;
        m_centreGrid.Near((a.minX + a.maxX) / 2, (a.minY + a.maxY) / 2,
                          std::hypot(a.maxX - a.minX, a.maxY - a.minY) / 2 + reach * kClearer + m_largest, [&](uint32_t i) {
                              const DrawnCentre& c = m_centres[i];
                              const double d = std::max(0.0, BoxDistance(a, Mm(c.x), Mm(c.y)) - Largest(c));
                              if (d < first) {
                                  second = first;
                                  first = d;
                                  best = i;
                              } else if (d < second) {
                                  second = d;
                              }
                          });
        if (!best || first > reach || second <= kClearer * first)
            return std::nullopt;
        return best;
    }

    const std::vector<DrawnCentre>& m_centres;
    Grid m_centreGrid, m_endGrid;
    const Polylines& m_outline;
    double m_largest = 0; // the largest radius looked for around a place
};

// Features alike: the same circles in the same view. The key points at a centre's radii rather
// than copying them, as a hundred thousand centres would copy theirs.
struct GroupKey {
    int view = -1;
    const std::vector<Milli>* full = nullptr;
    const std::vector<Milli>* arcs = nullptr;
    bool operator<(const GroupKey& other) const
    {
        return std::tie(view, *full, *arcs) < std::tie(other.view, *other.full, *other.arcs);
    }
};

FeatureWords WordsOf(const HoleCallout& h, const DrawnCentre& c, const QString& text)
{
    FeatureWords w;
    w.x = c.x;
    w.y = c.y;
    w.text = text;
    w.kind = KindOf(h.kind);
    if (h.depth)
        w.depth = h.depth;
    if (h.thread) {
        w.pitch = h.thread->pitch;
        w.threadNominal = h.thread->nominal;
    }
    w.counterboreDepth = h.counterboreDepth;
    w.countersinkDia = h.countersinkDia;
    w.countersinkAngle = h.countersinkAngle;
    w.tapDrillDepth = h.tapDrillDepth;
    if (h.backSide)
        w.refused = UnassignedReason::BackSide;
    return w;
}

FeatureWords Refused(const DrawnCentre& c, const QString& text, UnassignedReason reason)
{
    FeatureWords w;
    w.x = c.x;
    w.y = c.y;
    w.text = text;
    w.refused = reason;
    return w;
}

} // namespace

CalloutReading TieCallouts(const std::vector<DrawnCentre>& centres, const std::vector<dxf::Annotation>& texts,
                           const Polylines& outline)
{
    CalloutReading reading;
    std::vector<Tie> ties;
    std::vector<Tie> untied;
    std::unordered_map<std::string, Reading> readings; // by the text's bytes; nodes stay where they are
    Tier tier(centres, outline);
    for (const dxf::Annotation& a : texts) {
        auto [known, added] = readings.try_emplace(a.text);
        Reading& read = known->second;
        if (added) {
            const QString drawn = QString::fromUtf8(a.text.data(), static_cast<qsizetype>(a.text.size()));
            read.parse = ParseHoleCallout(drawn);
            if (read.parse.status != CalloutParse::Status::NotACallout)
                read.words = QString(drawn).replace(u'\n', u' ').simplified();
        }
        if (read.parse.status == CalloutParse::Status::NotACallout)
            continue;
        Tie tie;
        tie.text = &a;
        tie.reading = &read;
        tie.pointed = tier.Pointed(a);
        (tie.pointed.empty() ? untied : ties).push_back(std::move(tie));
    }
    if (ties.empty() && untied.empty())
        return reading;

    // Features alike (the same circles) in the same view form a group, which counts are read in.
    const std::vector<int> view = Views(centres, outline);
    std::map<GroupKey, std::vector<uint32_t>> groups;
    for (uint32_t i = 0; i < centres.size(); ++i)
        if (!centres[i].full.empty())
            groups[{view[i], &centres[i].full, &centres[i].arcs}].push_back(i);
    // Each group's number in the order of its key, and each centre's group.
    std::vector<const std::vector<uint32_t>*> groupMembers;
    std::vector<uint32_t> groupOf(centres.size(), kNone);
    for (const auto& [key, members] : groups) {
        for (const uint32_t i : members)
            groupOf[i] = static_cast<uint32_t>(groupMembers.size());
        groupMembers.push_back(&members);
    }

    // The section-view rule: a callout tied to nothing whose words describe features found
    // exactly as often as its count in one view is tied to those.
    for (Tie& tie : untied) {
        const HoleCallout& h = tie.reading->parse.callout;
        std::vector<const std::vector<uint32_t>*> fits;
        if (tie.reading->parse.status == CalloutParse::Status::Understood && h.countGiven)
            for (const auto& [key, members] : groups)
                if (static_cast<int>(members.size()) == h.count && Agrees(h, centres[members.front()]))
                    fits.push_back(&members);
        if (fits.size() == 1) {
            tie.pointed = *fits.front();
            ties.push_back(std::move(tie));
            continue;
        }
        reading.loose.push_back({tie.reading->words, tie.text->x, tie.text->y, tie.reading->parse.problem});
    }

    // What covers each centre: the callouts that claim it (covered[i], where coveredAt[i] says),
    // by index, not in a tree: a callout beside each of a hundred thousand features.
    std::vector<FeatureWords> covered;
    covered.reserve(centres.size());
    std::vector<uint32_t> coveredAt(centres.size(), kNone);
    std::vector<uint32_t> claims(centres.size(), 0);
    uint32_t lastCovered = 0;
    bool inOrder = true; // covered in the order of the centres, as a drawing read in turn mostly is
    const auto cover = [&](uint32_t i, FeatureWords words) {
        if (coveredAt[i] == kNone) {
            inOrder = inOrder && (covered.empty() || i > lastCovered);
            lastCovered = i;
            coveredAt[i] = static_cast<uint32_t>(covered.size());
            covered.emplace_back();
        }
        FeatureWords& slot = covered[coveredAt[i]];
        if (++claims[i] > 1) {
            slot = Refused(centres[i], words.text, UnassignedReason::CalloutAmbiguous);
            return;
        }
        slot = std::move(words);
    };
    std::vector<std::vector<const Tie*>> byGroup(groupMembers.size()); // by the group's number
    for (const Tie& tie : ties) {
        if (tie.reading->parse.status == CalloutParse::Status::NotUnderstood) {
            for (const uint32_t i : tie.pointed)
                cover(i, Refused(centres[i], tie.reading->words, UnassignedReason::CalloutNotUnderstood));
            continue;
        }
        const uint32_t group = groupOf[tie.pointed.front()];
        const bool oneGroup =
            std::all_of(tie.pointed.begin(), tie.pointed.end(), [&](uint32_t i) { return groupOf[i] == group; });
        if (!oneGroup) {
            for (const uint32_t i : tie.pointed)
                cover(i, Refused(centres[i], tie.reading->words, UnassignedReason::CalloutDisagrees));
            continue;
        }
        byGroup[group].push_back(&tie);
    }
    for (uint32_t group = 0; group < byGroup.size(); ++group) {
        const std::vector<const Tie*>& callouts = byGroup[group];
        if (callouts.empty())
            continue;
        const std::vector<uint32_t>& members = *groupMembers[group];
        // The same words pointing into a group more than once (one callout per view of it, or
        // a leader to each hole) are one callout.
        const QString first = NormaliseCalloutText(callouts.front()->reading->words);
        const bool same = std::all_of(callouts.begin(), callouts.end(), [&](const Tie* t) {
            return t->reading->words == callouts.front()->reading->words || NormaliseCalloutText(t->reading->words) == first;
        });
        std::vector<std::pair<const Tie*, std::vector<uint32_t>>> spans;
        if (same) {
            std::vector<uint32_t> pointed;
            for (const Tie* t : callouts)
                pointed.insert(pointed.end(), t->pointed.begin(), t->pointed.end());
            std::sort(pointed.begin(), pointed.end());
            pointed.erase(std::unique(pointed.begin(), pointed.end()), pointed.end());
            const HoleCallout& h = callouts.front()->reading->parse.callout;
            const size_t count = h.countGiven ? static_cast<size_t>(h.count) : pointed.size();
            if (count == members.size())
                spans.push_back({callouts.front(), members});
            else if (count == pointed.size())
                spans.push_back({callouts.front(), pointed});
            else {
                // "4-" over 3 holes: the count disagrees with the drawing.
                for (const uint32_t i : members)
                    cover(i, Refused(centres[i], callouts.front()->reading->words, UnassignedReason::CalloutDisagrees));
                continue;
            }
        } else {
            // Callouts that claim the same features differently cover only what they point at;
            // the features between them are not machined.
            std::vector<bool> pointedAt(centres.size(), false);
            for (const Tie* t : callouts) {
                spans.push_back({t, t->pointed});
                for (const uint32_t i : t->pointed)
                    pointedAt[i] = true;
            }
            for (const uint32_t i : members)
                if (!pointedAt[i])
                    cover(i, Refused(centres[i], callouts.front()->reading->words, UnassignedReason::CalloutAmbiguous));
        }
        for (const auto& [tie, span] : spans) {
            const HoleCallout& h = tie->reading->parse.callout;
            if (!same && h.countGiven && static_cast<size_t>(h.count) != span.size()) {
                for (const uint32_t i : span)
                    cover(i, Refused(centres[i], tie->reading->words, UnassignedReason::CalloutAmbiguous));
                continue;
            }
            for (const uint32_t i : span)
                cover(i, Agrees(h, centres[i]) ? WordsOf(h, centres[i], tie->reading->words)
                                               : Refused(centres[i], tie->reading->words, UnassignedReason::CalloutDisagrees));
        }
    }

    // Views no callout points into, while others have callouts: another view of the part.
    std::vector<bool> called;
    for (uint32_t i = 0; i < centres.size(); ++i) {
        if (coveredAt[i] == kNone || view[i] < 0)
            continue;
        if (called.size() <= static_cast<size_t>(view[i]))
            called.resize(static_cast<size_t>(view[i]) + 1, false);
        called[static_cast<size_t>(view[i])] = true;
    }
    if (std::find(called.begin(), called.end(), true) != called.end())
        for (uint32_t i = 0; i < centres.size(); ++i) {
            const int v = view[i];
            if (v >= 0 && !centres[i].full.empty() && coveredAt[i] == kNone &&
                (static_cast<size_t>(v) >= called.size() || !called[static_cast<size_t>(v)])) {
                inOrder = inOrder && (covered.empty() || i > lastCovered);
                lastCovered = i;
                coveredAt[i] = static_cast<uint32_t>(covered.size());
                covered.push_back(Refused(centres[i], QString(), UnassignedReason::OtherView));
            }
        }
    // By centre.
    if (inOrder) {
        reading.words = std::move(covered);
        return reading;
    }
    reading.words.reserve(covered.size());
    for (uint32_t i = 0; i < centres.size(); ++i)
        if (coveredAt[i] != kNone)
            reading.words.push_back(std::move(covered[coveredAt[i]]));
    return reading;
}
