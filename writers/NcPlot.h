#pragma once

// The backplot of an NC program (NC の経路): what the control does with it seen from above, for
// the hole map's NC layer. Every move that changes X or Y and every hole the control machines,
// by tool, and the faults a machinist would stop for. Plain data in work coordinates
// (millimetres, Y up), free of Qt Gui; a million holes cost some 50 bytes each.

#include "nc/control/ControlSimulator.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A move in the plan: from (x0, y0) to (x1, y1). Floats: a move is only drawn.
struct NcPlotMove {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint16_t tool = 0; // index into NcPlot::tools
    bool rapid = true;
};

// What the map marks of a hole event beyond its tool; the comparison with the drawing sets it.
enum class NcEventStatus : uint8_t {
    Plain,       // drawn in its tool's colour
    NotMachined, // a drawing hole the program never machines (no event: a difference's place)
    NoHole,      // machined where the drawing has no hole
    WrongTool,   // a tool of another size than the hole's
    WrongDepth,  // the right tool to another depth
    BelowPlate,  // a bottom below the plate
    Twice,       // the same tool at the same place again
};

// A difference of the program from the drawing, as the comparison found it (extract/NcCheck.h),
// for the map's marks and its list. Control faults are not here: they stand in faults.
struct NcPlotDifference {
    NcEventStatus status = NcEventStatus::NotMachined;
    bool hasPlace = true;
    double x = 0, y = 0; // mm
    std::string where;   // "MainPro.nc:12"; for a hole never machined, the block of its neighbour
    uint32_t line = 0;   // 0: the program as a whole
    int tool = -1;       // the T machining it (NotMachined: the T expected), -1: none
    int64_t event = -1;  // index into NcPlot::events, -1: none
    std::string detail;  // English, what is wrong
};

// A hole the control machines: its place, its tool and the block that made it.
struct NcPlotEvent {
    double x = 0, y = 0;
    uint32_t file = 0; // index into NcPlot::files
    uint32_t line = 0;
    uint16_t tool = 0; // index into NcPlot::tools
    NcEventStatus status = NcEventStatus::Plain;
};

struct NcPlotFault {
    std::string file;  // the program's file name
    uint32_t line = 0; // 0: none (a program that cannot be read)
    std::string rule;  // nccontrol::RuleName
    std::string block; // as it stands in the file
    std::string message; // English
};

struct NcPlot {
    std::string source;             // what was opened (a file or a folder), for captions
    std::vector<std::string> files; // the programs run, main programs first
    std::vector<int> tools;         // T numbers in order of first use; -1: before any tool change
    std::vector<uint64_t> toolHoles; // holes of each tool
    std::vector<NcPlotMove> moves;
    std::vector<NcPlotEvent> events;
    std::vector<NcPlotFault> faults;
    // Compared with the drawing open in the window: its name and the differences found, in the
    // program's order. Unchecked: the program alone.
    bool checked = false;
    std::string drawing;
    std::vector<NcPlotDifference> differences;
    bool stopped = false; // the control stopped on a fault before M30
    double seconds = 0;   // the cycle time estimate
    // The box around moves, events and the work origin.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return moves.empty() && events.empty(); }
    // "MainPro.nc:12"
    std::string Where(const NcPlotEvent& event) const;
};

// Whether bytes read as an NC program: blocks of NC words (a letter and a number) with at least
// one G or M code or an O number, and most lines such blocks. A text report, a CSV or prose is
// not one, whatever its name.
bool LooksLikeNcProgram(std::string_view bytes);

// Whether a file's first bytes read as an NC program (false when it cannot be read).
bool FileLooksLikeNcProgram(const QString& path);

// Whether a folder holds an NC program: MainPro.nc or a .nc file (any case) that reads as one
// (a drawing may be named NcFile.NC).
bool IsNcFolder(const QString& folder);

// The main programs an opened path stands for: the file itself; in a folder MainPro.nc, else
// each .nc file that reads as NC, in name order. Empty when the folder holds none.
QStringList NcMainPrograms(const QString& path);

// Runs the program(s) a file or folder holds on the control simulator, sub programs called from
// the same file or folder. A fault of the program is part of the plot, never thrown. Throws
// BorvaneError (kind CannotRead) for a path that cannot be read or holds no NC program, and for a
// file whose bytes are not NC (LooksLikeNcProgram), naming it.
NcPlot ReadNcPlot(const QString& path);

// The plot of a program given as text (sub programs from its own O blocks only).
NcPlot NcPlotOfText(std::string_view text, const std::string& name = "MainPro.nc");
