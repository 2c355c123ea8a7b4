#pragma once

#include "dxf/Walk.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dxf {

// The part as drawn, seen from above: every model-space curve flattened to a polyline of
// world X/Y points. Holes (circles round and flat from above) are left to ReadHoles.
struct Outline {
    std::vector<std::vector<std::pair<double, double>>> polylines;
    size_t points = 0;      // in all polylines
    bool truncated = false; // the point budget ran out: what follows in file order is missing
};

struct OutlineOptions {
    size_t maxPoints = 8'000'000; // some 128 MB of points; beyond it the outline stops
    int segmentsPerTurn = 64;     // a full circle or ellipse; arcs in proportion (at least 2)
    // Lines and polylines only, no curves (arcs, circles, ellipses, splines): what a reader of
    // leader lines and closed contours needs, without flattening every thread arc.
    bool straightOnly = false;
};

// Collects the outline during a walk: LINE, ARC, CIRCLE that is no hole (tilted, or made an
// ellipse by a non-uniform scale), LWPOLYLINE and 2D/3D POLYLINE with bulges, ELLIPSE, and
// SPLINE as its fit points when it has them, else as its control polygon. Meshes, text,
// hatches and dimensions are left out. Give it to ReadHoles (HoleOptions::outline) to have it
// filled in the same pass as the holes, or to WalkModelSpace on its own.
class OutlineCollector : public EntityVisitor {
public:
    explicit OutlineCollector(const OutlineOptions& options = {}) : m_options(options) {}
    void ModelSpace(const Entity& entity, const Transform& toWorld) override;
    Outline Take();

    std::unique_ptr<EntityVisitor> Fork() const override { return std::make_unique<OutlineCollector>(m_options); }
    void Join(EntityVisitor& ahead, size_t line) override;
    bool Idle() const override { return !m_polyline; }

private:
    // A polyline being built from the OCS points of one entity.
    struct Pending {
        Transform toWorld;
        Ocs ocs;
        bool worldPoints = false; // 3D polyline: vertices are world points of the block
        bool closed = false;
        bool mesh = false;
        double elevation = 0.0;
        std::vector<Vec3> vertices;
        std::vector<double> bulges;
    };
    void Line(const Entity& entity, const Transform& toWorld);
    void Arc(const Entity& entity, const Transform& toWorld, bool full);
    void LwPolyline(const Entity& entity, const Transform& toWorld);
    void Ellipse(const Entity& entity, const Transform& toWorld);
    void Spline(const Entity& entity, const Transform& toWorld);
    void FinishPolyline();
    void Flush(const Pending& pending);
    int Segments(double sweep) const;
    bool Begin(size_t points); // opens a new polyline if the budget allows
    void Add(const Vec3& world);

    OutlineOptions m_options;
    Outline m_outline;
    std::optional<Pending> m_polyline; // between POLYLINE and SEQEND
};

} // namespace dxf
