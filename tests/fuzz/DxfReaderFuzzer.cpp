// The DXF reader on a drawing held in memory, ASCII or binary: the pair tokenizer on its own,
// then the whole reading of holes (sections, blocks, nested and arrayed INSERTs, transforms).
// The only error allowed is DxfError, at a place inside the data; every hole handed on is a
// finite centre with a positive radius.
#include "dxf/Circles.h"
#include "dxf/Tokenizer.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
    try {
        dxf::ReadHoles(bytes, options, [&](const dxf::Hole& hole) {
            FUZZ_CHECK(std::isfinite(hole.x) && std::isfinite(hole.y) && std::isfinite(hole.radius));
            FUZZ_CHECK(hole.radius > 0.0);
            FUZZ_CHECK(options.arcs || !hole.arc);
        });
    } catch (const dxf::DxfError& error) {
        FUZZ_CHECK(error.position() <= LastPlace(bytes));
    }
    return 0;
}
