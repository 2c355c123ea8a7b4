#include "dxf/Circles.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace dxf {

namespace {

class HoleCollector : public EntityVisitor {
public:
    HoleCollector(const HoleOptions& options, const std::function<void(const Hole&)>& sink)
        : m_options(options), m_sink(sink)
    {
    }

    void ModelSpace(const Entity& entity, const Transform& toWorld) override
    {
        const bool arc = entity.type == "ARC";
        if (entity.type != "CIRCLE" && !arc)
            return;
        if (arc && !m_options.arcs) {
            ++skipped.arcs;
            return;
        }
        Vec3 centre, extrusion{0, 0, 1};
        double radius = 0.0;
        bool haveRadius = false;
        const Pair* elevation = nullptr;
        for (const Pair& pair : entity.pairs) {
            switch (pair.code) {
            case 10: centre.x = Coordinate(pair); break;
            case 20: centre.y = Coordinate(pair); break;
            case 30: elevation = &pair; break; // needed only out of the XY plane
            case 40:
                radius = Coordinate(pair);
                haveRadius = true;
                break;
            case 210: extrusion.x = Real(pair); break;
            case 220: extrusion.y = Real(pair); break;
            case 230: extrusion.z = Real(pair); break;
            default: break;
            }
        }
        if (!haveRadius)
            throw DxfError(ErrorKind::MissingValue, entity.binary, entity.position,
                           "the " + std::string(entity.type) + " has no radius (group code 40)");
        if (!(radius > 0.0)) {
            ++skipped.nonPositiveRadius;
            return;
        }
        Hole hole;
        hole.arc = arc;
        const Ocs ocs(extrusion);
        if (ocs.identity && toWorld.identity) {
            hole.x = centre.x;
            hole.y = centre.y;
            hole.radius = radius;
        } else {
            if (elevation)
                centre.z = Coordinate(*elevation);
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
            hole.radius = radius * lu;
            if (std::fabs(hole.x) > 1e9 || std::fabs(hole.y) > 1e9 || hole.radius > 1e9)
                throw DxfError(ErrorKind::BadNumber, entity.binary, entity.position,
                               "the " + std::string(entity.type) +
                                   " lands beyond the largest coordinate this program accepts (1e9)");
        }
        m_sink(hole);
    }

    void PaperSpace(const Entity& entity) override
    {
        if (entity.type == "CIRCLE" || (m_options.arcs && entity.type == "ARC"))
            ++skipped.paperSpace;
    }

    void MissingBlock(std::string_view, size_t) override { ++skipped.missingBlocks; }

    SkippedCircles skipped;

private:
    const HoleOptions& m_options;
    const std::function<void(const Hole&)>& m_sink;
};

} // namespace

SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, const std::function<void(const Hole&)>& sink)
{
    HoleCollector collector(options, sink);
    WalkModelSpace(bytes, collector, options.walk);
    return collector.skipped;
}

} // namespace dxf
