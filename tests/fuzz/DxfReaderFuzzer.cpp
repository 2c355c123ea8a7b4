// The DXF reader on a drawing held in memory, ASCII or binary: the pair tokenizer on its own,
// then the whole reading of holes (sections, blocks, nested and arrayed INSERTs, transforms).
// The only error allowed is DxfError, at a place inside the data; every hole handed on is a
// finite centre with a positive radius. Read again with the later part of the ENTITIES section
// read ahead on a helper thread (from a place the input chooses), it gives the same holes,
// counts and error. The texts read alongside are valid UTF-8 at finite places, and the same
// (in the same order, at the same lines) when read ahead.
#include "dxf/Annotations.h"
#include "dxf/Circles.h"
#include "dxf/Tokenizer.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The farthest place an error can name: the line after the last of an ASCII drawing (its
// end), or the byte after the last of a binary one.
size_t LastPlace(std::string_view bytes)
{
    size_t lines = 2;
    for (const char c : bytes)
        lines += c == '\n' || c == '\r';
    return std::max(lines, bytes.size());
}

void ReadPairs(std::string_view bytes)
{
    dxf::Tokenizer tokenizer(bytes);
    dxf::Pair pair;
    size_t previous = 0;
    bool first = true;
    while (tokenizer.Next(pair)) {
        FUZZ_CHECK(pair.offset < bytes.size());
        FUZZ_CHECK(first || pair.offset > previous);
        FUZZ_CHECK(Inside(pair.value, bytes));
        previous = pair.offset;
        first = false;
        if (pair.code >= 10 && pair.code <= 59) {
            try {
                const double value = dxf::Real(pair);
                FUZZ_CHECK(std::isfinite(value));
            } catch (const dxf::DxfError& error) {
                FUZZ_CHECK(error.position() == dxf::PositionOf(pair));
            }
        }
    }
}

struct Reading {
    std::vector<dxf::Hole> holes;
    dxf::SkippedCircles skipped;
    std::string error;
    std::string texts; // each text with its line and place
};

bool ValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

Reading ReadHoles(std::string_view bytes, const dxf::HoleOptions& options)
{
    Reading r;
    try {
        dxf::AnnotationCollector texts(bytes);
        dxf::HoleOptions withTexts = options;
        withTexts.alongside = &texts;
        r.skipped = dxf::ReadHoles(bytes, withTexts, [&](const dxf::Hole& hole) {
            FUZZ_CHECK(std::isfinite(hole.x) && std::isfinite(hole.y) && std::isfinite(hole.radius));
            FUZZ_CHECK(hole.radius > 0.0);
            FUZZ_CHECK(options.arcs || !hole.arc);
            r.holes.push_back(hole);
        });
        for (const dxf::Annotation& a : texts.Take()) {
            FUZZ_CHECK(ValidUtf8(a.text));
            FUZZ_CHECK(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.minX) && std::isfinite(a.maxY));
            r.texts += a.text + "@" + std::to_string(a.position) + " " + std::to_string(a.x) + "\n";
        }
    } catch (const dxf::DxfError& error) {
        FUZZ_CHECK(error.position() <= LastPlace(bytes));
        r.error = std::to_string(static_cast<int>(error.kind())) + " " + error.what();
    }
    return r;
}

bool Same(const Reading& a, const Reading& b)
{
    const auto sameHole = [](const dxf::Hole& p, const dxf::Hole& q) {
        return p.x == q.x && p.y == q.y && p.radius == q.radius && p.arc == q.arc && p.start == q.start &&
               p.sweep == q.sweep;
    };
    const dxf::SkippedCircles &s = a.skipped, &t = b.skipped;
    return a.error == b.error && a.texts == b.texts && std::equal(a.holes.begin(), a.holes.end(), b.holes.begin(), b.holes.end(), sameHole) &&
           s.ellipses == t.ellipses && s.tilted == t.tilted && s.paperSpace == t.paperSpace &&
           s.nonPositiveRadius == t.nonPositiveRadius && s.arcs == t.arcs && s.missingBlocks == t.missingBlocks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The pairs on their own for one input in four (by its size, so a finding replays): the
    // reading of holes tokenizes every input anyway, and the executions are better spent there.
    if (size % 4 == 0) {
        try {
            ReadPairs(bytes);
        } catch (const dxf::DxfError& error) {
            FUZZ_CHECK(error.position() <= LastPlace(bytes));
        }
    }

    dxf::HoleOptions options;
    options.arcs = size % 2 == 1; // both ways, without reading every input twice
    // The reader refuses references that would place too many entities before walking them;
    // a lower limit than the program's keeps every input quick without passing arrays over.
    options.walk.maxPlaced = 100'000;
    options.walk.aheadFrom = 0;
    const Reading alone = ReadHoles(bytes, options);
    if (size > 1) {
        options.walk.aheadFrom = 1;
        options.walk.aheadAt = 1 + static_cast<size_t>((uint64_t{size} * 2654435761u) % (size - 1)); // anywhere, by the size
        FUZZ_CHECK(Same(ReadHoles(bytes, options), alone));
    }
    return 0;
}
