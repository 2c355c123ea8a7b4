#pragma once

#include "nc/Ncxyz.h"
#include "util/CircleLines.h"
#include "util/HoleTable.h"

#include <cstdint>
#include <memory>
#include <vector>

// Sorted distinct circle lines with the leading zeros of the radius removed: the table every
// output of a run is written from.
CircleLines BuildCircleTable(const CircleLines& memo);
// The same, and the table's holes in numbers: scanned[k] is memo line k in numbers, and holes
// gets the entry of every line the table keeps, in its order. memoHoles, when given, gets for
// every memo line the table entry it is (a line written twice is one entry).
CircleLines BuildCircleTable(const CircleLines& memo, const std::vector<HoleRecord>& scanned, HoleTable& holes,
                             std::vector<uint32_t>* memoHoles = nullptr);

// Reads every circle-table entry into the block reader, its radius word read as the Z word
// ("R2.500 X10.000 Y20.000" as "Z2.500 X10.000 Y20.000"), so that the k-th X, Y and Z values
// belong to entry k.
void ReadTableIntoBlockReader(qNcXYZ& reader, const CircleLines& table);

// A fresh block reader holding the table: what a run hands to its writers.
std::unique_ptr<qNcXYZ> ReadBlocks(const CircleLines& table);
// The same of a table and its holes in numbers (BuildCircleTable's): the very words, made from
// the numbers where every entry is its hole's line, else read from the text.
std::unique_ptr<qNcXYZ> ReadBlocks(const CircleLines& table, const HoleTable& holes);
