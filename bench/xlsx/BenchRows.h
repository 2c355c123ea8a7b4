#pragma once
// The circle lines both workbook benchmarks write: the same rows for our writer and its peers.
#include "util/CircleLines.h"
#include "util/HoleTable.h"

#include <cstdio>

inline CircleLines BenchRows(size_t lines)
{
    CircleLines table;
    char buffer[96];
    for (size_t i = 0; i < lines; ++i) {
        const int n = std::snprintf(buffer, sizeof buffer, "R%zu.%03zu X%zu.%03zu Y-%zu.%03zu", 1 + i % 20, (i * 7) % 1000,
                                    i % 5000, (i * 13) % 1000, i / 5000, (i * 31) % 1000);
        table.append(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return table;
}

// The same rows as the run holds them, in thousandths.
inline HoleTable BenchHoles(size_t lines)
{
    HoleTable table;
    table.holes.reserve(lines);
    for (size_t i = 0; i < lines; ++i)
        table.holes.push_back({static_cast<Milli>((1 + i % 20) * 1000 + (i * 7) % 1000),
                               static_cast<Milli>((i % 5000) * 1000 + (i * 13) % 1000),
                               -static_cast<Milli>((i / 5000) * 1000 + (i * 31) % 1000)});
    return table;
}
