#pragma once

#include "writers/NcTemplates.h"

#include <QString>
#include <QStringList>

class qNcXYZ;
class UserInteraction;

// Sub programs (tools) one run can name: one per distinct hole diameter.
inline constexpr int kMaxNcTools = 128;

struct NcProgramsResult {
    bool written = false;        // false: no holes, too many diameters, refused, or no folder
    int mainONumber = 0;         // as read from its text (set once the folder is ready)
    int nextSubONumber = 0;      // one past the last sub program's number (likewise)
    QStringList subProgramNames; // "O1001", ... one per tool, in table order
};

// Writes the NC programs of the circle table held in blocks (the k-th X, Y and Z values are
// entry k, Z the radius, equal radii adjacent) into folder: one sub program per radius, named
// from the sub O-number up, and "MainPro.nc" from the templates. Asks through ui before it
// writes into an existing folder; creates a missing one (one level). The O-number texts are
// read before anything on disk changes. Throws BorvaneError for an O-number out of range, an
// unreadable template or a file that cannot be written.
NcProgramsResult GenerateNcPrograms(const QString& folder, const qNcXYZ& blocks, const NcTemplateSet& templates,
                                    const QString& mainONumberText, const QString& subONumberText,
                                    UserInteraction& ui);
