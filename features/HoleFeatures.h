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

#include <optional>
#include <utility>
#include <vector>

// A circle or arc of the model space in world coordinates, as the report rounds them.
struct DrawnCircle {
    Milli x = 0, y = 0, r = 0;
    bool arc = false;    // not a whole turn
    double sweep = 360;  // degrees
};

enum class FeatureKind { Drilled, Reamed, Counterbore, Countersink, Tapped };

// One operation of a feature: the tool's row and the Z its bottom (the point of a drill, the
// end of a tap) reaches at this feature.
struct FeatureStep {
    size_t row = 0;
    double bottom = 0;
};

struct HoleFeature {
    FeatureKind kind = FeatureKind::Drilled;
    Milli x = 0, y = 0;
    size_t row = 0;                 // the table row of the feature's last operation (the drill, reamer, counterbore...)
    std::vector<FeatureStep> chain; // every operation in machining order (spot first), each at its own depth
    QString callout;                // the drawing's words the depths were read from; empty: the drawing says nothing
    bool blind = false;             // a blind hole or thread (a depth the drawing gives), not through
};

// Why a centre is not machined. Each front end words it.
enum class UnassignedReason {
    NoTool,           // no row of the table machines what is drawn there
    Ambiguous,        // more than one row would fit: not machined rather than guessed
    NoTapForPitch,    // a thread no tap row has at its pitch (a fine or inch thread, or a bare size's coarse pitch)
    TapFeed,          // the tap row's F is not S x pitch: the tap would strip its thread
    NoThickness,      // it goes through and no plate thickness was given
    BreaksThrough,    // a blind feature that would come out under the plate
    ThinFloor,        // a counterbore or countersink leaving less than 1 mm of the plate under it
    TapBelowPredrill, // the tap would end less than one pitch above its blind drill's full diameter
    CalloutNotUnderstood, // the callout tied to it has words that are not read: never partly applied
    CalloutDisagrees,     // the callout's kind, size, pitch or count disagrees with the circles
    CalloutAmbiguous,     // two callouts claim it, or a count cannot tell which holes it covers
    BackSide,             // machined from the back: another setup
    OtherView,            // a view of the part that no callout points into, while others have callouts
};

// A centre that is not machined, with what was seen there and why.
struct UnassignedHole {
    Milli x = 0, y = 0;
    std::vector<Milli> diameters;   // the full circles, small to large
    std::vector<Milli> threadArcs;  // diameters of three-quarter arcs
    UnassignedReason reason = UnassignedReason::NoTool;
    QString callout;                // the callout's text, when one is tied to it
    size_t row = 0;                 // the row the reason names (TapFeed), else 0
    double depth = 0;               // the depth concerned (mm, positive): the bottom, the floor left...
};

// A callout of the drawing tied to no feature: listed, never applied.
struct LooseCallout {
    QString text;
    double x = 0, y = 0;
    QString problem; // why it is not read, when it is not understood; else empty
};

struct Recognition {
    std::vector<HoleFeature> features;     // sorted by centre (x, then y)
    std::vector<UnassignedHole> unassigned; // sorted by centre
    std::vector<LooseCallout> loose;        // the drawing's callouts that point at no feature
};

// What the drawing says of the feature at one centre, once a callout is tied to it: the
// depths that decide its operations. Nothing said: through, and the rows' own depths for
// counterbores and countersinks.
struct FeatureWords {
    Milli x = 0, y = 0;
    QString text;                            // the callout as drawn
    std::optional<double> depth;             // blind: full-diameter depth of the hole, or complete thread of a tap
    std::optional<double> pitch;             // a thread's pitch as the callout gives it (or the coarse pitch of a bare size)
    std::optional<double> counterboreDepth;
    std::optional<double> countersinkDia;
    double countersinkAngle = 90;
    std::optional<double> tapDrillDepth;     // 下穴深さ: the full-diameter depth of a blind thread's drill
    std::optional<FeatureKind> kind;         // what the callout names: a fit means a reamer, a thread a tap
    double threadNominal = 0;                // a thread's size (mm), for one drawn only at its drill
    // A centre whose callout cannot be applied: not machined, for this reason.
    std::optional<UnassignedReason> refused;
};

// The circles and arcs of one centre, as the recognition reads them.
struct DrawnCentre {
    Milli x = 0, y = 0;
    std::vector<Milli> full;  // radii of full circles, distinct, ascending
    std::vector<Milli> arcs;  // radii of three-quarter arcs, distinct, ascending
};
// Every centre holding circles or thread-like arcs, sorted by centre (x, then y).
std::vector<DrawnCentre> GroupByCentre(std::vector<DrawnCircle> circles);

struct RecognitionInputs {
    double thickness = 0;                 // plate thickness in mm; 0 when none was given
    std::vector<FeatureWords> words;      // by centre, any order; at most one per centre
};

// Sweeps of an arc drawn for a thread: about three quarters of a circle.
inline constexpr double kThreadArcMin = 240.0, kThreadArcMax = 300.0;

// Groups the circles and arcs by centre (equal to the thousandth) and reads a feature at
// every centre holding at least one full circle, each operation at the depth the drawing's
// words and the plate decide (docs/guide chapter 9). A feature whose program would be
// physically unsound is unassigned with its reason.
Recognition RecogniseFeatures(std::vector<DrawnCircle> circles, const ToolTable& table,
                              const RecognitionInputs& inputs = {});
// The same from the circles grouped by centre (GroupByCentre).
Recognition RecogniseCentres(const std::vector<DrawnCentre>& centres, const ToolTable& table,
                             const RecognitionInputs& inputs = {});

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
    UnassignedReason reason = UnassignedReason::NoTool;
    QString callout;
    std::vector<std::pair<Milli, Milli>> centres;
};
std::vector<UnassignedGroup> GroupUnassigned(const Recognition& recognition);
