#pragma once

#include <QString>

class qNcXYZ;
struct HoleTable;

// Writes the numbered text report ("0001:   X10.000   Y20.000 D=5.000", CR LF) of the circle
// table held in blocks (the k-th X, Y and Z values are entry k, Z the radius) to path, beside
// and then in place. Throws BorvaneError (kind CannotWrite) naming the file.
void WriteTextReport(const QString& path, const qNcXYZ& blocks);

// The same report of a table held in numbers (the table's entries are its holes as the table
// writes them, "R2.500 X10.000 Y20.000"): the very bytes the block reader's values give, for
// every hole within 1e12 thousandths (every place a scan gives; the reader reads up to fifteen
// digits exactly).
void WriteTextReport(const QString& path, const HoleTable& holes);
