#pragma once

// Hole features read from the circles and arcs of a drawing, as a machinist reads a drawing
// drawn after JIS: a tapped hole is a full circle with a concentric three-quarter arc at the
// thread's nominal size, a counterbore or countersink two concentric full circles, a drilled
// or reamed hole one full circle. Each feature is matched against the shop's tool table;
// what no row can machine is left unassigned and is never machined.

#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "util/HoleTable.h"

#include <QString>

#include <utility>
#include <vector>

// A circle or arc of the model space in world coordinates, as the report rounds them.
struct DrawnCircle {
    Milli x = 0, y = 0, r = 0;
    bool arc = false;    // not a whole turn
    double sweep = 360;  // degrees
};

enum class FeatureKind { Drilled, Reamed, Counterbore, Countersink, Tapped };

struct HoleFeature {
    FeatureKind kind = FeatureKind::Drilled;
    Milli x = 0, y = 0;
    size_t row = 0;              // the table row of the feature's last operation (the drill, reamer, counterbore...)
    std::vector<size_t> chain;   // every operation in machining order: rows of the table (spot first)
};

// A centre that no row of the table machines, with what was seen there.
struct UnassignedHole {
    Milli x = 0, y = 0;
    std::vector<Milli> diameters;   // the full circles, small to large
    std::vector<Milli> threadArcs;  // diameters of three-quarter arcs (a thread no tap row has)
    bool ambiguous = false;         // more than one row would fit: not machined rather than guessed
};

struct Recognition {
    std::vector<HoleFeature> features;     // sorted by centre (x, then y)
    std::vector<UnassignedHole> unassigned; // sorted by centre
};

// Sweeps of an arc drawn for a thread: about three quarters of a circle.
inline constexpr double kThreadArcMin = 240.0, kThreadArcMax = 300.0;

// Groups the circles and arcs by centre (equal to the thousandth) and reads a feature at
// every centre holding at least one full circle.
Recognition RecogniseFeatures(std::vector<DrawnCircle> circles, const ToolTable& table);

// Features of one kind and size, counted for the summaries: "M6 タップ 12 か所".
struct FeatureCount {
    FeatureKind kind = FeatureKind::Drilled;
    size_t row = 0;     // the row of its last operation
    size_t count = 0;
};
// One per row of a last operation, in the order of the table's rows.
std::vector<FeatureCount> CountFeatures(const Recognition& recognition);

// Unassigned holes that look alike (the same circles and thread arcs), counted, with where
// each stands.
struct UnassignedGroup {
    std::vector<Milli> diameters;
    std::vector<Milli> threadArcs;
    bool ambiguous = false;
    std::vector<std::pair<Milli, Milli>> centres;
};
std::vector<UnassignedGroup> GroupUnassigned(const Recognition& recognition);
