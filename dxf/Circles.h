#pragma once

#include "dxf/Walk.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace dxf {

// A circle or an arc as seen from above: centre and radius in world coordinates. An arc runs
// counter-clockwise in the world from `start` through `sweep` degrees (a mirroring reference
// turns the drawn direction round; start and sweep are those of the arc as it lands). A full
// circle has sweep 360. Read as full circles too, as a machinist reads them: an ARC whose
// sweep is a whole turn, and a closed polyline of two vertices with bulge +1 or -1 at both
// (two half arcs of one radius: a DONUT, or an exporter's way of writing a circle).
struct Hole {
    double x = 0.0, y = 0.0, radius = 0.0;
    bool arc = false;    // an ARC that is not a whole turn
    double start = 0.0;  // degrees, 0 <= start < 360
    double sweep = 360.0;
};

// The circles of a drawing that are no holes from above, counted so the user can be told.
// None of them ever becomes a circle line.
struct SkippedCircles {
    size_t ellipses = 0;          // turned into an ellipse by a non-uniform scale
    size_t tilted = 0;            // plane not parallel to XY after every transform
    size_t paperSpace = 0;        // in paper space or a paper-space layout
    size_t nonPositiveRadius = 0; // radius 0 or below, or too small to be written (0.000)
    size_t arcs = 0;              // model-space arcs, when arcs are not wanted
    size_t missingBlocks = 0;     // references to blocks the drawing does not define

    bool Any() const { return ellipses || tilted || paperSpace || nonPositiveRadius || missingBlocks; }
};

struct HoleOptions {
    bool arcs = false;     // ARC centres are holes too
    // Every arc reaches the sink (arc set) even when arc centres are no holes; the caller
    // tells them apart (the feature mode reads tapped holes from them). Arcs not wanted as
    // holes are still counted in SkippedCircles::arcs.
    bool allArcs = false;
    WalkOptions walk;
    EntityVisitor* alongside = nullptr; // also sees every model-space entity of the same walk (the outline)
};

// Takes the holes ReadHoles finds, in order. A large drawing is read in two parts at once
// (WalkOptions::aheadFrom): a sink that can fork takes the later part's holes into a fork of
// its own on the helper's thread, and Join then takes them over as if they had come one by one
// (a fork that is never joined is dropped: its part was read again). A sink that cannot fork
// keeps the walk on one thread.
class HoleSink {
public:
    virtual ~HoleSink() = default;
    virtual void Take(const Hole& hole) = 0;
    // A sink for the helper: touches nothing of this one's until Join. Null: no fork.
    virtual std::unique_ptr<HoleSink> Fork() const { return nullptr; }
    virtual void Join(HoleSink& /*fork*/) {}
};

// What a sink's fork keeps until the join: in chunks, each let go once handed over, so that
// the kept items and those they join never stand in memory whole side by side. A caller whose
// heap keeps freed memory for later gives an allocator that hands each chunk back at once.
template <class T, class Allocator = std::allocator<T>>
class KeptInChunks {
public:
    using Chunk = std::vector<T, Allocator>;

    void push_back(const T& item)
    {
        constexpr size_t kChunk = 65536;
        if (m_chunks.empty() || m_chunks.back().size() == kChunk) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(kChunk);
        }
        m_chunks.back().push_back(item);
    }
    // take(chunk) for every chunk in order; the chunks are gone afterwards.
    template <class Take>
    void handOver(Take take)
    {
        for (Chunk& chunk : m_chunks) {
            take(static_cast<const Chunk&>(chunk));
            Chunk().swap(chunk);
        }
        m_chunks.clear();
    }

private:
    std::vector<Chunk> m_chunks;
};

// Hands every hole of the model space to sink, in the order of WalkModelSpace. Throws DxfError.
SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, HoleSink& sink);
SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, const std::function<void(const Hole&)>& sink);

// The drawing's $INSUNITS (0 unitless, 1 inches, 4 millimetres, ...), or 0 when its header does
// not say. Reads only the HEADER section. Throws DxfError as the reader does.
int DrawingUnits(std::string_view bytes);

} // namespace dxf
