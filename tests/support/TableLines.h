#pragma once

// Circle-table lines ("R2.500 X10.000 Y20.000") as the run holds them in numbers, so tests can
// write their tables as text.

#include "util/CircleLines.h"
#include "util/HoleTable.h"

#include <string_view>

inline HoleTable TableFromLines(const CircleLines& lines)
{
    const auto word = [](std::string_view line, char letter) {
        const size_t at = line.find(letter);
        return at == std::string_view::npos ? Milli(0) : MilliFromFixed(line.substr(at + 1));
    };
    HoleTable table;
    for (size_t k = 0; k < lines.size(); ++k)
        table.holes.push_back({word(lines.at(k), 'R'), word(lines.at(k), 'X'), word(lines.at(k), 'Y')});
    return table;
}
