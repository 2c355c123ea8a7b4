#pragma once

// What the reader's tests share: the holes of a drawing's bytes, written out to compare.

#include "dxf/Circles.h"
#include "tests/dxf/DxfText.h"

#include <sstream>
#include <string>
#include <vector>

namespace readertest {

inline std::vector<dxf::Hole> Holes(const std::string& bytes, bool arcs = false, dxf::SkippedCircles* skipped = nullptr)
{
    std::vector<dxf::Hole> holes;
    dxf::HoleOptions options;
    options.arcs = arcs;
    const dxf::SkippedCircles counts = dxf::ReadHoles(bytes, options, [&](const dxf::Hole& h) { holes.push_back(h); });
    if (skipped)
        *skipped = counts;
    return holes;
}

inline std::string Shown(const std::vector<dxf::Hole>& holes)
{
    std::ostringstream out;
    for (const dxf::Hole& h : holes)
        out << "(" << h.x << "," << h.y << " r" << h.radius << ")";
    return out.str();
}

inline const std::string kCircle = Dxf({"0", "CIRCLE", "8", "0", "10", "10", "20", "20", "40", "2.5"});

} // namespace readertest
