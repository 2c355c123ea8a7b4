#pragma once

// The holes of a run as numbers: every radius and coordinate held once, in thousandths of a
// millimetre, exactly as the report writes it (three decimals). Everything that reads holes
// after the scan (the drilling order, the hole map, the workbook, the features) reads them
// here, so nothing reads a circle line back and every output agrees to the last digit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Milli = int64_t;

struct HoleRecord {
    Milli r = 0, x = 0, y = 0;
    bool operator==(const HoleRecord&) const = default;
};

// Entries [first, end) of a list that share one value: one tool of a table sorted by radius.
struct HoleRun {
    size_t first = 0;
    size_t end = 0;
    size_t count() const { return end - first; }
};

// The runs of equal values among n entries (valueAt(k) gives entry k's value). The one way
// holes are grouped into tools, whatever holds them.
template <class ValueAt>
std::vector<HoleRun> RunsOfEqual(size_t n, ValueAt valueAt)
{
    std::vector<HoleRun> runs;
    for (size_t k = 0; k < n; ++k) {
        if (runs.empty() || !(valueAt(k) == valueAt(runs.back().first)))
            runs.push_back({k, k});
        runs.back().end = k + 1;
    }
    return runs;
}

// The circle table in numbers: the holes in table (then drilling) order, equal radii together.
struct HoleTable {
    std::vector<HoleRecord> holes;

    size_t size() const { return holes.size(); }
    bool empty() const { return holes.empty(); }
    // One run per tool (hole diameter).
    std::vector<HoleRun> Tools() const
    {
        return RunsOfEqual(holes.size(), [this](size_t k) { return holes[k].r; });
    }
};

// Thousandths as a number of millimetres.
inline double ToMillimetres(Milli value)
{
    return static_cast<double>(value) / 1000.0;
}

// The value of a number written with three decimals ("-12.345", "0.400", ".400", "7"), in
// thousandths, without a detour through floating point.
Milli MilliFromFixed(std::string_view text);
// Appends thousandths as the report writes them: "-12.345", "0.400", "0.000".
void AppendMilli(std::string& out, Milli value);
// The same written back to front, ending at end (room for kMilliRoom characters before it);
// returns where they begin. A million lines write three each.
inline constexpr size_t kMilliRoom = 24;
char* PutMilliBefore(char* end, Milli value);
// Appends a hole as the scan lists it: "R002.500 X10.000 Y20.000" (the radius right-aligned in
// seven characters, its padding turned into zeros).
void AppendCircleLine(std::string& out, const HoleRecord& hole);
// A hole as the circle table writes it: "R2.500 X10.000 Y20.000" (no leading zeros on the
// radius: "R.400").
std::string TableLine(const HoleRecord& hole);

// The same lines written in place, for lists filled by several threads at once: the length of
// a line, and the line written at `at` (returns the end).
size_t CircleLineLength(const HoleRecord& hole);
char* PutCircleLine(char* at, const HoleRecord& hole);
size_t TableLineLength(const HoleRecord& hole);
char* PutTableLine(char* at, const HoleRecord& hole);
