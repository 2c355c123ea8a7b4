#pragma once

#include "dxf/Walk.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace dxf {

// A hole as seen from above: a circle's (or, on request, an arc's) centre and radius in world
// coordinates.
struct Hole {
    double x = 0.0, y = 0.0, radius = 0.0;
    bool arc = false;
};

// The circles of a drawing that are no holes from above, counted so the user can be told.
// None of them ever becomes a circle line.
struct SkippedCircles {
    size_t ellipses = 0;          // turned into an ellipse by a non-uniform scale
    size_t tilted = 0;            // plane not parallel to XY after every transform
    size_t paperSpace = 0;        // in paper space or a paper-space layout
    size_t nonPositiveRadius = 0; // radius 0 or below
    size_t arcs = 0;              // model-space arcs, when arcs are not wanted
    size_t missingBlocks = 0;     // references to blocks the drawing does not define

    bool Any() const { return ellipses || tilted || paperSpace || nonPositiveRadius || missingBlocks; }
};

struct HoleOptions {
    bool arcs = false; // ARC centres are holes too
    WalkOptions walk;
};

// Hands every hole of the model space to sink, in the order of WalkModelSpace. Throws DxfError.
SkippedCircles ReadHoles(std::string_view bytes, const HoleOptions& options, const std::function<void(const Hole&)>& sink);

} // namespace dxf
