#include "dxf/Circles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Degrees in [0, 360).
double Normalized(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

// A sweep of one or more whole turns (within the precision a drawing stores angles with) is a
// whole circle. An arc that ends where it begins (an ARC without angles: both 0) is degenerate,
// not a circle.
bool WholeTurn(double sweep)
{
    const double turns = std::fabs(sweep) / 360.0;
    return turns > 0.5 && std::fabs(turns - std::round(turns)) * 360.0 < 1e-9;
}

// A circle (or arc) as the drawing holds it, in the coordinates of its own plane.
struct PlaneCircle {
    Vec3 centre;            // OCS; z is the elevation
    double radius = 0.0;
    Vec3 extrusion{0, 0, 1};
    bool haveElevation = false;
    bool arc = false;
    double start = 0.0, end = 0.0; // arcs: OCS degrees, counter-clockwise about the extrusion
};

class HoleCollector : public EntityVisitor {
public:
    HoleCollector(const HoleOptions& options, HoleSink& sink)
        : m_options(options), m_sink(&sink), m_alongside(options.alongside)
    {
    }

    void ModelSpace(const Entity& entity, const Transform& toWorld) override
    {
        if (m_alongside)
            m_alongside->ModelSpace(entity, toWorld);
        if (m_polyline && entity.type != "VERTEX") {
            FinishPolyline();
            if (entity.type == "SEQEND")
                return;
        }
        if (entity.type == "CIRCLE" || entity.type == "ARC")
            CircleOrArc(entity, toWorld);
        else if (entity.type == "LWPOLYLINE")
            LwPolyline(entity, toWorld);
        else if (entity.type == "POLYLINE")
            StartPolyline(entity, toWorld);
        else if (entity.type == "VERTEX" && m_polyline)
            Vertex(entity);
    }

    void PaperSpace(const Entity& entity) override
    {
        if (entity.type == "CIRCLE" || (m_options.arcs && entity.type == "ARC"))
            ++skipped.paperSpace;
    }

    void MissingBlock(std::string_view, size_t) override { ++skipped.missingBlocks; }

    // A collector for the helper that reads ahead: it hands its holes to a fork of the sink,
    // beside a fork of the visitor alongside (without both, the walk stays on one thread).
    std::unique_ptr<EntityVisitor> Fork() const override
    {
        std::unique_ptr<HoleSink> sink = m_sink->Fork();
        std::unique_ptr<EntityVisitor> alongside;
        if (!sink || (m_alongside && !(alongside = m_alongside->Fork())))
            return nullptr;
        auto ahead = std::make_unique<HoleCollector>(m_options, *sink);
        ahead->m_ownSink = std::move(sink);
        ahead->m_alongside = alongside.get();
        ahead->m_ownAlongside = std::move(alongside);
        return ahead;
    }

    void Join(EntityVisitor& other, size_t line) override
    {
        auto& ahead = static_cast<HoleCollector&>(other);
        if (m_alongside)
            m_alongside->Join(*ahead.m_alongside, line);
        m_sink->Join(*ahead.m_ownSink);
        skipped.ellipses += ahead.skipped.ellipses;
        skipped.tilted += ahead.skipped.tilted;
        skipped.paperSpace += ahead.skipped.paperSpace;
        skipped.nonPositiveRadius += ahead.skipped.nonPositiveRadius;
        skipped.arcs += ahead.skipped.arcs;
        skipped.missingBlocks += ahead.skipped.missingBlocks;
    }

    bool Idle() const override { return !m_polyline && (!m_alongside || m_alongside->Idle()); }

    // A polyline the entities end inside of (no SEQEND) ends with them.
    void Finish()
    {
        if (m_polyline)
            FinishPolyline();
    }

    SkippedCircles skipped;

private:
    void CircleOrArc(const Entity& entity, const Transform& toWorld)
    {
        PlaneCircle c;
        c.arc = entity.type == "ARC";
        bool haveRadius = false;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 10: c.centre.x = Coordinate(pair); break;
            case 20: c.centre.y = Coordinate(pair); break;
            case 30: // needed only out of the XY plane
                c.centre.z = Coordinate(pair);
                c.haveElevation = true;
                break;
            case 40:
                c.radius = Coordinate(pair);
                haveRadius = true;
                break;
            case 50: c.start = Real(pair); break;
            case 51: c.end = Real(pair); break;
            case 210: c.extrusion.x = Real(pair); break;
            case 220: c.extrusion.y = Real(pair); break;
            case 230: c.extrusion.z = Real(pair); break;
            default: break;
            }
        }
        if (!haveRadius)
            throw DxfError(ErrorKind::MissingValue, entity.binary, entity.position,
                           "the " + std::string(entity.type) + " has no radius (group code 40)");
        if (c.arc && WholeTurn(c.end - c.start))
            c.arc = false; // an arc all the way round is a circle
        Place(c, toWorld, entity);
    }

    // A closed polyline of two vertices with bulge +1 or -1 at both: two half arcs of one
    // circle (DONUT draws them so, with a width).
    static std::optional<PlaneCircle> TwoHalfArcs(const std::vector<Vec3>& vertices, const std::vector<double>& bulges,
                                                  bool closed)
    {
        if (!closed || vertices.size() != 2 || bulges.size() != 2)
            return std::nullopt;
        constexpr double kTolerance = 1e-9;
        if (std::fabs(std::fabs(bulges[0]) - 1.0) > kTolerance || std::fabs(bulges[0] - bulges[1]) > kTolerance)
            return std::nullopt;
        const double dx = vertices[1].x - vertices[0].x, dy = vertices[1].y - vertices[0].y;
        const double chord = std::sqrt(dx * dx + dy * dy);
        if (!(chord > 0.0))
            return std::nullopt;
        PlaneCircle c;
        c.centre = {(vertices[0].x + vertices[1].x) / 2, (vertices[0].y + vertices[1].y) / 2, vertices[0].z};
        c.haveElevation = true;
        c.radius = chord / 2;
        return c;
    }

    void LwPolyline(const Entity& entity, const Transform& toWorld)
    {
        std::vector<Vec3>& vertices = m_vertices;
        std::vector<double>& bulges = m_bulges;
        vertices.clear();
        bulges.clear();
        Vec3 extrusion{0, 0, 1};
        double elevation = 0.0;
        bool closed = false;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 10:
                if (vertices.size() == 2)
                    return; // more than two vertices: no circle
                vertices.push_back({Coordinate(pair), 0.0, 0.0});
                bulges.push_back(0.0);
                break;
            case 20:
                if (!vertices.empty())
                    vertices.back().y = Coordinate(pair);
                break;
            case 42:
                if (!bulges.empty())
                    bulges.back() = Real(pair);
                break;
            case 38: elevation = Coordinate(pair); break;
            case 70: closed = (Integer(pair) & 1) != 0; break;
            case 210: extrusion.x = Real(pair); break;
            case 220: extrusion.y = Real(pair); break;
            case 230: extrusion.z = Real(pair); break;
            default: break;
            }
        }
        for (Vec3& v : vertices)
            v.z = elevation;
        if (std::optional<PlaneCircle> c = TwoHalfArcs(vertices, bulges, closed)) {
            c->extrusion = extrusion;
            Place(*c, toWorld, entity);
        }
    }

    void StartPolyline(const Entity& entity, const Transform& toWorld)
    {
        Pending pending;
        pending.toWorld = toWorld;
        pending.position = entity.position;
        pending.binary = entity.binary;
        long long flags = 0;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 30: pending.elevation = Coordinate(pair); break;
            case 70: flags = Integer(pair); break;
            case 210: pending.extrusion.x = Real(pair); break;
            case 220: pending.extrusion.y = Real(pair); break;
            case 230: pending.extrusion.z = Real(pair); break;
            default: break;
            }
        }
        // A 3D polyline or a mesh has no bulges; only a plain 2D polyline can be a circle.
        pending.candidate = (flags & (8 | 16 | 64)) == 0;
        pending.closed = (flags & 1) != 0;
        m_polyline = std::move(pending);
        m_vertices.clear();
        m_bulges.clear();
    }

    void Vertex(const Entity& entity)
    {
        if (!m_polyline->candidate)
            return;
        Vec3 point;
        double bulge = 0.0;
        long long flags = 0;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 10: point.x = Coordinate(pair); break;
            case 20: point.y = Coordinate(pair); break;
            case 42: bulge = Real(pair); break;
            case 70: flags = Integer(pair); break;
            default: break;
            }
        }
        if (flags & (16 | 128)) // the frame of a spline-fit polyline, or a face record
            return;
        point.z = m_polyline->elevation;
        if (m_vertices.size() == 2) {
            m_polyline->candidate = false; // more than two vertices: no circle
            return;
        }
        m_vertices.push_back(point);
        m_bulges.push_back(bulge);
    }

    void FinishPolyline()
    {
        Pending pending = std::move(*m_polyline);
        m_polyline.reset();
        if (!pending.candidate)
            return;
        if (std::optional<PlaneCircle> c = TwoHalfArcs(m_vertices, m_bulges, pending.closed)) {
            c->extrusion = pending.extrusion;
            Entity where;
            where.type = "POLYLINE";
            where.position = pending.position;
            where.binary = pending.binary;
            Place(*c, pending.toWorld, where);
        }
    }

    // Puts a circle of its own plane into the world and hands it on, or counts why not.
    void Place(const PlaneCircle& c, const Transform& toWorld, const Entity& entity)
    {
        if (c.arc && !m_options.arcs) {
            ++skipped.arcs;
            if (!m_options.allArcs)
                return;
        }
        if (!(c.radius > 0.0)) {
            ++skipped.nonPositiveRadius;
            return;
        }
        Hole hole;
        hole.arc = c.arc;
        const Ocs ocs(c.extrusion);
        double sweep = 360.0;
        if (c.arc)
            sweep = Normalized(c.end - c.start); // 0 for a degenerate arc: no thread, no hole
        if (ocs.identity && toWorld.identity) {
            hole.x = c.centre.x;
            hole.y = c.centre.y;
            hole.radius = c.radius;
            hole.start = c.arc ? Normalized(c.start) : 0.0;
            hole.sweep = sweep;
        } else {
            Vec3 centre = c.centre;
            if (!c.haveElevation)
                centre.z = 0.0;
            // The circle's own axes in the world: equally long and square to each other for a
            // circle, and spanning a plane square to Z for a circle seen round from above.
            const Vec3 u = toWorld.Linear(ocs.ax), v = toWorld.Linear(ocs.ay);
            const double lu = Length(u), lv = Length(v);
            constexpr double kTolerance = 1e-9;
            if (std::fabs(lu - lv) > kTolerance * std::max(lu, lv) || std::fabs(Dot(u, v)) > kTolerance * lu * lv ||
                !(lu > 0.0)) {
                ++skipped.ellipses;
                return;
            }
            const Vec3 normal = Cross(u, v);
            const double ln = Length(normal);
            if (std::fabs(normal.x) > kTolerance * ln || std::fabs(normal.y) > kTolerance * ln) {
                ++skipped.tilted;
                return;
            }
            const Vec3 world = toWorld.Apply(ocs.ToWorld(centre));
            hole.x = world.x;
            hole.y = world.y;
            hole.radius = c.radius * lu;
            if (std::fabs(hole.x) > 1e9 || std::fabs(hole.y) > 1e9 || hole.radius > 1e9)
                throw DxfError(ErrorKind::BadNumber, entity.binary, entity.position,
                               "the " + std::string(entity.type) +
                                   " lands beyond the largest coordinate this program accepts (1e9)");
            if (c.arc) {
                // Where the arc begins and ends in the world; seen from below (a mirror, an
                // extrusion of -Z) it runs the other way round, so it begins at its end.
                const double a = c.start * kPi / 180.0, b = c.end * kPi / 180.0;
                const Vec3 from = std::cos(a) * u + std::sin(a) * v;
                const Vec3 to = std::cos(b) * u + std::sin(b) * v;
                const Vec3 first = normal.z > 0 ? from : to;
                hole.start = Normalized(std::atan2(first.y, first.x) * 180.0 / kPi);
            }
            hole.sweep = sweep;
        }
        m_sink->Take(hole);
    }

    struct Pending {
        Transform toWorld;
        Vec3 extrusion{0, 0, 1};
        double elevation = 0.0;
        bool candidate = false;
        bool closed = false;
        size_t position = 0;
        bool binary = false;
    };

    const HoleOptions& m_options;
    HoleSink* m_sink;                                // the caller's, or the helper's fork of it
    std::unique_ptr<HoleSink> m_ownSink;
    EntityVisitor* m_alongside;                      // HoleOptions::alongside, or the helper's fork of it
    std::unique_ptr<EntityVisitor> m_ownAlongside;
    std::optional<Pending> m_polyline;
    std::vector<Vec3> m_vertices;
    std::vector<double> m_bulges;
};

} // namespace

SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, HoleSink& sink)
{
    HoleCollector collector(options, sink);
    WalkModelSpace(bytes, collector, options.walk);
    collector.Finish();
    return collector.skipped;
}

namespace {

// A function as a sink. Its fork (the helper's) keeps the holes, and the join hands them to
// the function one by one.
class Calls : public HoleSink {
public:
    explicit Calls(const std::function<void(const Hole&)>& function) : m_call(function) {}

    void Take(const Hole& hole) override
    {
        if (m_keep)
            m_kept.push_back(hole);
        else
            m_call(hole);
    }

    std::unique_ptr<HoleSink> Fork() const override
    {
        auto fork = std::make_unique<Calls>(m_call);
        fork->m_keep = true;
        return fork;
    }

    void Join(HoleSink& other) override
    {
        static_cast<Calls&>(other).m_kept.handOver([this](const std::vector<Hole>& chunk) {
            for (const Hole& hole : chunk)
                m_call(hole);
        });
    }

private:
    const std::function<void(const Hole&)>& m_call;
    bool m_keep = false;
    KeptInChunks<Hole> m_kept;
};

} // namespace

SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, const std::function<void(const Hole&)>& sink)
{
    Calls calls(sink);
    return ReadHoles(bytes, options, calls);
}

int DrawingUnits(std::string_view bytes)
{
    Tokenizer tokens(bytes);
    Pair pair;
    bool inHeader = false;
    bool wantUnits = false;
    bool sectionName = false;
    while (tokens.Next(pair)) {
        if (pair.code == 0) {
            if (pair.value == "EOF" || (inHeader && pair.value == "ENDSEC"))
                return 0;
            sectionName = pair.value == "SECTION";
            continue;
        }
        if (sectionName && pair.code == 2) {
            sectionName = false;
            if (pair.value != "HEADER")
                return 0; // the header comes first, or not at all
            inHeader = true;
            continue;
        }
        if (!inHeader) {
            if (!sectionName)
                return 0; // no section: a bare entity list has no header
            continue;
        }
        if (pair.code == 9) {
            wantUnits = pair.value == "$INSUNITS";
            continue;
        }
        if (wantUnits && pair.code == 70)
            return static_cast<int>(Integer(pair));
    }
    return 0;
}

} // namespace dxf
