#pragma once

#include <QString>

class qNcXYZ;

// Writes the numbered text report ("0001:   X10.000   Y20.000 D=5.000", CR LF) of the circle
// table held in blocks (the k-th X, Y and Z values are entry k, Z the radius) to path, beside
// and then in place. Throws BorvaneError (kind CannotWrite) naming the file.
void WriteTextReport(const QString& path, const qNcXYZ& blocks);
