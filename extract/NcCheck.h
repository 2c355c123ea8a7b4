#pragma once

// Any NC program checked against its drawing: the program is run on the control simulator
// (nc/control) as it stands, whoever wrote it, and the holes it machines are compared with the
// drawing's, read as a run reads them. With a tool table the comparison knows each T's size and
// what the feature mode's plan gives each place (tools and depths); without one, places only.
// Nothing is written.

#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "nc/control/ControlSimulator.h"
#include "extract/NcProgramFiles.h"
#include "util/HoleTable.h"
#include "writers/NcPlot.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A program place and a drawing place are the same hole when they differ by at most this much
// in X and in Y (thousandths of a mm): Borvane writes three decimals, another writer rounding to
// two stays within it, and no drawing puts two holes this close.
inline constexpr Milli kNcCheckTolerance = 5;

enum class NcDifferenceKind : uint8_t {
    NotMachined,  // a drawing hole (in the feature mode: a planned tool at it) the program never machines
    NoHole,       // the program machines a place where the drawing has no hole
    WrongTool,    // a tool of another size than the hole's (the plan's tools for it): needs the tool table
    WrongDepth,   // the plan's tool at its place, to another depth than the plan's
    BelowPlate,   // a bottom deeper than the plate and what a through hole needs below it: needs the thickness
    Twice,        // one tool machines one place a second time
    ControlFault, // what the control would stop for or do wrong (the simulator's rule)
};
inline constexpr size_t kNcDifferenceKinds = 7;
// A short stable name: "not-machined", "no-hole", "wrong-tool", "wrong-depth", "below-plate",
// "twice", "control".
const char* NcDifferenceName(NcDifferenceKind kind);

struct NcDifference {
    NcDifferenceKind kind = NcDifferenceKind::NotMachined;
    // The place, in thousandths (a control fault has none).
    bool hasPlace = true;
    Milli x = 0, y = 0;
    // Where it applies: the block of the hole event, the fault, or for a hole never machined the
    // block that machines its neighbour (where it would be added). Line 0: the program as a whole.
    nccontrol::Place where;
    int tool = -1;             // the T machining it (NotMachined: the T the plan expects), -1: none
    int64_t hole = -1;         // its hole event in run.holes, -1: none
    nccontrol::Rule rule = nccontrol::Rule::Unreadable; // ControlFault only
    QString detail;            // English, what is wrong
};

// The drawing as a run reads it, or as a window holds it.
struct NcCheckDrawing {
    HoleTable holes;                    // every hole (radius, place)
    bool featureMode = false;
    ToolTable tools;                    // with featureMode
    MachiningPlan plan;                 // with featureMode: what each tool machines
    std::vector<PlanPoint> unassigned;  // with featureMode: centres no row machines
    std::optional<double> thickness;    // plate thickness (mm), for depths below the plate
};

struct NcCheckOptions {
    bool keepMoves = false; // keep every move of the run (run.moves), for drawing the backplot
};

struct NcCheckResult {
    QString program;         // the main program run (native path)
    nccontrol::Result run;   // the simulator's files, setups, hole events, faults, notes, moves
    std::vector<NcDifference> differences; // control faults first (in run order), then by file and line
    std::array<size_t, kNcDifferenceKinds> counts{};
    size_t drawingPlaces = 0;  // distinct hole places of the drawing
    size_t machinedPlaces = 0; // of those, the places the program machines at least once
    bool featureMode = false;

    size_t Count(NcDifferenceKind kind) const { return counts[static_cast<size_t>(kind)]; }
    // All holes machined, nothing extra, nothing wrong.
    bool Clean() const { return differences.empty(); }
    // "O1001:12", "MainPro.nc" (line 0).
    QString Where(nccontrol::Place place) const;
};

// The program given as a folder or a file, run as RunNcProgram runs it (extract/NcProgramFiles.h),
// compared with the drawing. Throws NcProgramError.
NcCheckResult CheckNcProgram(const QString& program, const NcCheckDrawing& drawing, const NcCheckOptions& options = {});

// The drawing read as a run reads it (the tool table first, when one is given; the thickness
// for its "through" rows), writing nothing. Throws as the run's reading does (ScanError,
// ToolTableError).
struct NcCheckDrawingInputs {
    QString drawing;
    QString toolTable; // empty: places only
    std::optional<double> thickness;
    bool arcs = false;
};
NcCheckDrawing ReadDrawingForCheck(const NcCheckDrawingInputs& inputs);

// The comparison put on the program's backplot (the same program, run for the map): each
// difference but the control's faults (the plot has those) in plot.differences, each hole
// event it names marked with its status. `drawing` names the drawing for captions.
void MarkNcPlot(NcPlot& plot, const NcCheckResult& result, const QString& drawing);
