#pragma once

// The feature mode's pictures: the hole map coloured by the shop's tools and the rows of the
// setup sheet, from the recognised features and the machining plan.

#include "features/HoleFeatures.h"
#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "writers/HoleMapData.h"
#include "writers/NcProof.h"
#include "writers/SetupSheetData.h"

#include <vector>

// One map tool per planned tool, in the plan's order, with the shop's T number, name and the
// count of positions it machines. Each feature is drawn once, in the colour of the tool of its
// last operation and at that tool's size (a tap at its nominal diameter, a counterbore at its
// own); its number follows the drilling order of that tool. Unassigned holes are drawn at
// their largest circle. Travel is each tool's path over all its positions.
HoleMap HoleMapFromPlan(const Recognition& recognition, const MachiningPlan& plan, const ToolTable& table,
                        PartGeometry part = {});

// The setup sheet's tool list: one row per planned tool, in the plan's order, with its depths,
// S, F, H, count and the callouts of the features it machines; "through" depths computed for
// the plate's thickness (mm). With the NC set's cycle time (known), each row gets its tool's
// estimated time.
std::vector<SetupSheetRow> SetupSheetRows(const ToolTable& table, const Recognition& recognition, const MachiningPlan& plan,
                                          double thickness, const NcCycleTime& time = {});
// The whole sheet of a feature-mode run but for the drawing's name and the date, which each
// front end words: the map, the rows, the holes not machined, the thickness and the cycle time.
SetupSheet FeatureSetupSheet(HoleMap map, const ToolTable& table, const Recognition& recognition, const MachiningPlan& plan,
                             const NcCycleTime& time);

// Why a hole is not machined, in a few words for the window and the setup sheet:
// "底に残る肉が 1.0 mm 未満".
QString UnassignedReasonText(UnassignedReason reason);
// The setup sheet's lines of the holes not machined: "X10.000 Y20.000  理由「指示」", by centre.
std::vector<QString> SetupSheetUnassigned(const Recognition& recognition);
