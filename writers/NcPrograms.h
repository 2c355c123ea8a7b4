#pragma once

#include "writers/NcProof.h"
#include "util/MachineProfile.h"
#include "writers/NcTemplates.h"

#include <QString>
#include <QStringList>

class qNcXYZ;

// The files of a set of NC programs: "MainPro.nc" and the sub programs named by an O-number.
// Anything else in an NC folder belongs to the user and outlives a new set.
bool IsNcProgramFileName(const QString& name);
class UserInteraction;

// Sub programs (tools) one run can name: one per distinct hole diameter.
inline constexpr int kMaxNcTools = 128;

struct NcProgramsResult {
    bool written = false;        // false: no holes, too many diameters, refused, or no folder
    int mainONumber = 0;         // as read from its text (set once the folder is ready)
    int nextSubONumber = 0;      // one past the last sub program's number (likewise)
    QStringList subProgramNames; // "O1001", ... one per tool, in table order
    NcCycleTime cycleTime;       // the control simulator's estimate of the set written
};

// Writes the NC programs of the circle table held in blocks (the k-th X, Y and Z values are
// entry k, Z the radius, equal radii adjacent) into folder: one sub program per radius, named
// from the sub O-number up, and "MainPro.nc" from the templates. Asks through ui before it
// writes into an existing folder; creates a missing one (one level). The programs are one set:
// all are written beside the folder and switched in together, the old folder going to the
// trash as one folder with the user's other files carried over; on any failure the folder
// stays exactly as it was. The O-number texts and the holes (finite, within 1e9, radius above
// 0) are checked before anything on disk changes. The staged set is run on the control
// simulator before it is switched in (ProveTableNcSet). Throws BorvaneError for an O-number out
// of range or a bad hole (BadValue), an unreadable template, a file that cannot be written, or
// NcProofError for a set the control would not machine as the table says. Of a machine
// profile (when one is given) only the O-number range and the pockets apply, the templates
// being the user's: an O-number outside it, or more diameters than pockets, throws
// BorvaneError (BadValue) before anything is asked or written.
// The default mode numbers its tools 1, 2, ... in table order: more diameters than the
// profile's pockets throws BorvaneError (BadValue) naming the first diameter beyond them (its
// diameter in mm and its first line of the table).
void CheckTablePockets(const MachineProfile& profile, size_t diameters, double diameterBeyond, size_t lineBeyond);

NcProgramsResult GenerateNcPrograms(const QString& folder, const qNcXYZ& blocks, const NcTemplateSet& templates,
                                    const QString& mainONumberText, const QString& subONumberText,
                                    UserInteraction& ui, const MachineProfile* profile = nullptr);
