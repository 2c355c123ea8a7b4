#include "dxf/Outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dxf {

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// Whether a circle with these world axes is round and flat from above: then it is a hole,
// drawn by the map as one (the same test as the hole reader's).
bool RoundFromAbove(const Transform& toWorld, const Ocs& ocs)
{
    if (toWorld.identity && ocs.identity)
        return true;
    const Vec3 u = toWorld.Linear(ocs.ax), v = toWorld.Linear(ocs.ay);
    const double lu = Length(u), lv = Length(v);
    constexpr double kTolerance = 1e-9;
    if (!(lu > 0.0) || std::fabs(lu - lv) > kTolerance * std::max(lu, lv) || std::fabs(Dot(u, v)) > kTolerance * lu * lv)
        return false;
    const Vec3 normal = Cross(u, v);
    const double ln = Length(normal);
    return std::fabs(normal.x) <= kTolerance * ln && std::fabs(normal.y) <= kTolerance * ln;
}

} // namespace

int OutlineCollector::Segments(double sweep) const
{
    const double turns = std::fabs(sweep) / kTurn;
    return std::max(2, static_cast<int>(std::ceil(turns * m_options.segmentsPerTurn)));
}

bool OutlineCollector::Begin(size_t points)
{
    if (m_outline.truncated || points > m_options.maxPoints - std::min(m_options.maxPoints, m_outline.points)) {
        m_outline.truncated = true;
        return false;
    }
    m_outline.polylines.emplace_back();
    m_outline.polylines.back().reserve(points);
    return true;
}

void OutlineCollector::Add(const Vec3& world)
{
    m_outline.polylines.back().emplace_back(world.x, world.y);
    ++m_outline.points;
}

void OutlineCollector::ModelSpace(const Entity& entity, const Transform& toWorld)
{
    const std::string_view type = entity.type;
    if (m_polyline && type != "VERTEX") {
        if (type == "SEQEND") {
            FinishPolyline();
            return;
        }
        FinishPolyline(); // a polyline without its SEQEND ends at the next entity
    }
    if (type == "LINE")
        Line(entity, toWorld);
    else if (m_options.straightOnly && type != "LWPOLYLINE" && type != "POLYLINE")
        return;
    else if (type == "ARC")
        Arc(entity, toWorld, false);
    else if (type == "CIRCLE")
        Arc(entity, toWorld, true);
    else if (type == "LWPOLYLINE")
        LwPolyline(entity, toWorld);
    else if (type == "ELLIPSE")
        Ellipse(entity, toWorld);
    else if (type == "SPLINE")
        Spline(entity, toWorld);
    else if (type == "POLYLINE") {
        Pending pending;
        pending.toWorld = toWorld;
        Vec3 extrusion{0, 0, 1};
        long long flags = 0;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 30: pending.elevation = Coordinate(pair); break;
            case 70: flags = Integer(pair); break;
            case 210: extrusion.x = Real(pair); break;
            case 220: extrusion.y = Real(pair); break;
            case 230: extrusion.z = Real(pair); break;
            default: break;
            }
        }
        pending.mesh = (flags & (16 | 64)) != 0; // a polygon or polyface mesh: no outline of the part
        pending.closed = (flags & 1) != 0;
        pending.worldPoints = (flags & 8) != 0;
        if (!pending.worldPoints)
            pending.ocs = Ocs(extrusion);
        m_polyline = std::move(pending);
    } else if (type == "VERTEX" && m_polyline) {
        if (m_polyline->mesh)
            return;
        Vec3 point;
        double bulge = 0.0;
        long long flags = 0;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 10: point.x = Coordinate(pair); break;
            case 20: point.y = Coordinate(pair); break;
            case 30: point.z = Coordinate(pair); break;
            case 42: bulge = Real(pair); break;
            case 70: flags = Integer(pair); break;
            default: break;
            }
        }
        if (flags & (16 | 128)) // the frame of a spline-fit polyline, or a face record
            return;
        if (!m_polyline->worldPoints)
            point.z = m_polyline->elevation;
        m_polyline->vertices.push_back(point);
        m_polyline->bulges.push_back(m_polyline->worldPoints ? 0.0 : bulge);
    }
}

void OutlineCollector::Line(const Entity& entity, const Transform& toWorld)
{
    Vec3 a, b;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 10: a.x = Coordinate(pair); break;
        case 20: a.y = Coordinate(pair); break;
        case 30: a.z = Coordinate(pair); break;
        case 11: b.x = Coordinate(pair); break;
        case 21: b.y = Coordinate(pair); break;
        case 31: b.z = Coordinate(pair); break;
        default: break;
        }
    }
    if (!Begin(2))
        return;
    Add(toWorld.Apply(a));
    Add(toWorld.Apply(b));
}

void OutlineCollector::Arc(const Entity& entity, const Transform& toWorld, bool full)
{
    if (full) { // most circles are holes: tell them by their extrusion alone, reading no number else
        Vec3 extrusion{0, 0, 1};
        for (const Pair& pair : entity.pairs) {
            if (pair.code == 210)
                extrusion.x = Real(pair);
            else if (pair.code == 220)
                extrusion.y = Real(pair);
            else if (pair.code == 230)
                extrusion.z = Real(pair);
        }
        if (RoundFromAbove(toWorld, Ocs(extrusion)))
            return;
    }
    Vec3 centre, extrusion{0, 0, 1};
    double radius = 0.0, start = 0.0, end = 360.0;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 10: centre.x = Coordinate(pair); break;
        case 20: centre.y = Coordinate(pair); break;
        case 30: centre.z = Coordinate(pair); break;
        case 40: radius = Coordinate(pair); break;
        case 50: start = Real(pair); break;
        case 51: end = Real(pair); break;
        case 210: extrusion.x = Real(pair); break;
        case 220: extrusion.y = Real(pair); break;
        case 230: extrusion.z = Real(pair); break;
        default: break;
        }
    }
    if (!(radius > 0.0))
        return;
    const Ocs ocs(extrusion);
    double from = 0.0, sweep = kTurn;
    if (!full) {
        from = start * std::numbers::pi / 180.0;
        double degrees = std::fmod(end - start, 360.0);
        if (degrees <= 0.0)
            degrees += 360.0;
        sweep = degrees * std::numbers::pi / 180.0;
    }
    const int segments = Segments(sweep);
    if (!Begin(static_cast<size_t>(segments) + 1))
        return;
    for (int k = 0; k <= segments; ++k) {
        const double angle = from + sweep * k / segments;
        const Vec3 p{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z};
        Add(toWorld.Apply(ocs.ToWorld(p)));
    }
}

void OutlineCollector::LwPolyline(const Entity& entity, const Transform& toWorld)
{
    Pending pending;
    pending.toWorld = toWorld;
    Vec3 extrusion{0, 0, 1};
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 10:
            pending.vertices.push_back({Coordinate(pair), 0.0, 0.0});
            pending.bulges.push_back(0.0);
            break;
        case 20:
            if (!pending.vertices.empty())
                pending.vertices.back().y = Coordinate(pair);
            break;
        case 42:
            if (!pending.bulges.empty())
                pending.bulges.back() = Real(pair);
            break;
        case 38: pending.elevation = Coordinate(pair); break;
        case 70: pending.closed = (Integer(pair) & 1) != 0; break;
        case 210: extrusion.x = Real(pair); break;
        case 220: extrusion.y = Real(pair); break;
        case 230: extrusion.z = Real(pair); break;
        default: break;
        }
    }
    for (Vec3& v : pending.vertices)
        v.z = pending.elevation;
    pending.ocs = Ocs(extrusion);
    Flush(pending);
}

void OutlineCollector::FinishPolyline()
{
    const Pending pending = std::move(*m_polyline);
    m_polyline.reset();
    Flush(pending);
}

// The vertices with their bulges as one polyline: a bulge b turns the segment after its
// vertex into an arc of 4·atan(b), counter-clockwise for b > 0.
void OutlineCollector::Flush(const Pending& pending)
{
    const size_t n = pending.vertices.size();
    if (n < 2 || pending.mesh)
        return;
    const size_t segmentsTotal = pending.closed ? n : n - 1;
    size_t points = 1;
    for (size_t k = 0; k < segmentsTotal; ++k)
        points += pending.bulges[k] == 0.0 ? 1 : static_cast<size_t>(Segments(4.0 * std::atan(pending.bulges[k])));
    if (!Begin(points))
        return;
    const auto place = [&](const Vec3& p) {
        Add(pending.toWorld.Apply(pending.worldPoints ? p : pending.ocs.ToWorld(p)));
    };
    place(pending.vertices[0]);
    for (size_t k = 0; k < segmentsTotal; ++k) {
        const Vec3& a = pending.vertices[k];
        const Vec3& b = pending.vertices[(k + 1) % n];
        const double bulge = pending.bulges[k];
        const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
        if (bulge == 0.0 || !(chord > 0.0)) {
            place(b);
            continue;
        }
        const double sweep = 4.0 * std::atan(bulge);
        // The centre lies on the chord's bisector, to the left for b > 0.
        const double toCentre = 0.5 / std::tan(0.5 * sweep);
        const double cx = 0.5 * (a.x + b.x) - dy * toCentre, cy = 0.5 * (a.y + b.y) + dx * toCentre;
        const double radius = std::hypot(a.x - cx, a.y - cy), from = std::atan2(a.y - cy, a.x - cx);
        const int segments = Segments(sweep);
        for (int s = 1; s < segments; ++s) {
            const double angle = from + sweep * s / segments;
            place({cx + radius * std::cos(angle), cy + radius * std::sin(angle), a.z});
        }
        place(b);
    }
}

void OutlineCollector::Ellipse(const Entity& entity, const Transform& toWorld)
{
    Vec3 centre, major, extrusion{0, 0, 1};
    double ratio = 1.0, start = 0.0, end = kTurn;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 10: centre.x = Coordinate(pair); break;
        case 20: centre.y = Coordinate(pair); break;
        case 30: centre.z = Coordinate(pair); break;
        case 11: major.x = Coordinate(pair); break;
        case 21: major.y = Coordinate(pair); break;
        case 31: major.z = Coordinate(pair); break;
        case 40: ratio = Real(pair); break;
        case 41: start = Real(pair); break;
        case 42: end = Real(pair); break;
        case 210: extrusion.x = Real(pair); break;
        case 220: extrusion.y = Real(pair); break;
        case 230: extrusion.z = Real(pair); break;
        default: break;
        }
    }
    const double length = Length(extrusion);
    if (!(Length(major) > 0.0) || !(length > 0.0))
        return;
    const Vec3 minor = ratio * Cross((1.0 / length) * extrusion, major);
    double sweep = std::fmod(end - start, kTurn);
    if (sweep <= 1e-12)
        sweep += kTurn;
    const int segments = Segments(sweep);
    if (!Begin(static_cast<size_t>(segments) + 1))
        return;
    for (int k = 0; k <= segments; ++k) {
        const double t = start + sweep * k / segments;
        Add(toWorld.Apply(centre + std::cos(t) * major + std::sin(t) * minor));
    }
}

void OutlineCollector::Spline(const Entity& entity, const Transform& toWorld)
{
    std::vector<Vec3> control, fit;
    bool closed = false;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 10: control.push_back({Coordinate(pair), 0, 0}); break;
        case 20: if (!control.empty()) control.back().y = Coordinate(pair); break;
        case 30: if (!control.empty()) control.back().z = Coordinate(pair); break;
        case 11: fit.push_back({Coordinate(pair), 0, 0}); break;
        case 21: if (!fit.empty()) fit.back().y = Coordinate(pair); break;
        case 31: if (!fit.empty()) fit.back().z = Coordinate(pair); break;
        case 70: closed = (Integer(pair) & 1) != 0; break;
        default: break;
        }
    }
    // The fit points lie on the curve; the control polygon only near it.
    const std::vector<Vec3>& points = fit.size() >= 2 ? fit : control;
    if (points.size() < 2 || !Begin(points.size() + (closed ? 1 : 0)))
        return;
    for (const Vec3& p : points)
        Add(toWorld.Apply(p));
    if (closed)
        Add(toWorld.Apply(points.front()));
}

// The helper's polylines follow as if they had been collected here, within the same budget.
void OutlineCollector::Join(EntityVisitor& ahead, size_t)
{
    Outline more = static_cast<OutlineCollector&>(ahead).Take();
    for (auto& polyline : more.polylines) {
        if (!Begin(polyline.size()))
            return;
        m_outline.polylines.back() = std::move(polyline);
        m_outline.points += m_outline.polylines.back().size();
    }
    m_outline.truncated = m_outline.truncated || more.truncated;
}

Outline OutlineCollector::Take()
{
    if (m_polyline)
        FinishPolyline();
    Outline out = std::move(m_outline);
    m_outline = Outline{};
    return out;
}

} // namespace dxf
