#pragma once

// The NC set of the feature mode: one sub program per tool of the machining plan and a main
// program from the feature mode's templates with the table's T, H, spindle and cycle per tool.

#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "util/MachineProfile.h"
#include "writers/NcPrograms.h"
#include "writers/NcTemplates.h"

#include <QString>

class UserInteraction;

// Writes the NC set of a machining plan into folder, with the same safety as
// GenerateNcPrograms (the O-number texts read first, the folder question through ui, the set
// staged and switched in as one, the old set to the trash). Sub programs are named from the
// sub O-number up, one per depth of each planned tool, in plan order: "O1001(T03 name)", the
// rule comment, an "X..Y.." block per point (three decimals) and "M99". The main program comes
// from templates (the feature mode's set: TempFile/Tools): per tool the spindle start, and per
// depth the cycle block "G98G83Z-9.800R3.000Q1.500F180.000K0" (Z, R, Q, F with three decimals,
// P in whole milliseconds, K0 so the block machines nothing where the tool stands), "M29S.."
// right before a G84, and the sub program's call. S is written whole (rounded); a tap without
// F feeds that S times its pitch. With notMachined above 0 the header says how many holes the
// set leaves out.
// The machine profile decides the blocks: the repeat word (K0, L0, or none: the cycle block
// then holds the group's first place and the sub program the rest; a group of one place has no
// sub program), G98 or G99 (G98 on a group's last place), the coolant, the comments (ASCII:
// a name outside ASCII becomes its kind and size in English; Shift_JIS; none), sub programs or
// the places inline, N numbers in sub programs, the safety line, the first tool's Z return,
// the end, and M05 before M29.
// A tool the plan names outside the table or a value no machine can be sent to (a coordinate
// beyond 1e9 mm, a number that is not finite, a bottom not below the R point, a peck cycle
// without a peck, no spindle speed or no feed, T or H outside 1..9999, T above the profile's
// pockets) throws BorvaneError (BadValue, naming the table file and line), and an O-number
// outside the profile's range BorvaneError (BadValue), before anything is asked or written.
// The plan's tools against the profile's pockets: a tool to machine with a T above them throws
// BorvaneError (BadValue) naming the tool table's file and row.
void CheckFeatureToolPockets(const MachiningPlan& plan, const ToolTable& table, const MachineProfile& profile);

NcProgramsResult GenerateFeatureNcPrograms(const QString& folder, const MachiningPlan& plan, const ToolTable& table,
                                           const NcTemplateSet& templates, const QString& mainONumberText,
                                           const QString& subONumberText, UserInteraction& ui, size_t notMachined = 0,
                                           const MachineProfile& profile = DefaultMachineProfile());
