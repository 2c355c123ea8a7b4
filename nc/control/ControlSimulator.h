#pragma once

// What a Fanuc 0i-MF-type machining centre does with an NC program: every hole it machines,
// the faults a machinist would stop for, and an estimate of the cycle time. Programs are read
// as bytes (comments may hold any code page; everything outside them is ASCII), so a program
// of a million blocks costs no string per block.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nccontrol {

enum class NumberStyle {
    // A length with a decimal point is in millimetres; one without is in thousandths (the
    // control's pocket-calculator input off: X10 is 0.010 mm), which is a fault of its own.
    DecimalPoint,
    // Every length is a whole number of microns; a decimal point is the fault.
    Microns,
};

struct Options {
    NumberStyle numbers = NumberStyle::DecimalPoint;
    // Keep every move (Result::moves). Off, only counts and lengths are kept.
    bool recordMoves = false;
    // Keep the place in X and Y each move block outside a cycle ends at (Result::positions):
    // where a program of bare places leaves the tool when no cycle is modal.
    bool recordPositions = false;
    double rapidRate = 30000.0;     // mm/min, each axis
    double toolChangeSeconds = 3.0; // each M06
    double pecking73Retract = 0.1;  // mm: G73's retract, and G83's stop above the last depth
    double workTopZ = 0.0;          // a move outside a cycle must not end below it
    // M codes that turn the coolant on or off besides M08 and M09 (M07, a through-spindle code).
    std::vector<int> coolantOn;
    std::vector<int> coolantOff;
    // The H of a length offset must equal the tool number in the spindle.
    bool checkH = false;
    // The addresses this control reads a cycle's repeat count from ("K", "L", both, or none:
    // every cycle block machines once); a repeat word it does not take is a fault.
    std::string repeatAddresses = "KL";
    // M29 only with the spindle stopped (M05 before it).
    bool rigidTapNeedsStop = false;
    // Comments of ASCII only: a byte above 0x7E in one is a fault.
    bool asciiComments = false;
    // A tool left at R (G99) travels only to the next hole of the same cycle, tool and depth:
    // a rapid at R into another group is a fault (BelowTop).
    bool travelAtROnlyWithinGroup = false;
    // M98 P takes an eight-digit program number (repeats only by L); otherwise more than four
    // digits are the repeat count and then the number (P30010: three times O0010).
    bool eightDigitPrograms = false;
    // Takes each hole (and position, when kept) as it is made, in the order of the run, in
    // place of Result::holes and Result::positions: a caller that only compares them keeps none.
    class HoleSink* sink = nullptr;
    // Takes each move that changes X or Y as it is made (Z moves never): a plan view of a long
    // program keeps what it draws without Result::moves. Works with or without recordMoves.
    class MoveSink* moveSink = nullptr;
    int maxCallDepth = 10;
    uint64_t maxBlocks = 50'000'000;
};

enum class Rule : uint8_t {
    Unreadable,          // a word the control cannot read, a template placeholder left
    Comment,             // a comment not closed, ')' outside one, one inside another
    WordTwice,           // the same address twice in one block
    DecimalPoint,        // a length without a point (or with one, in microns); a whole word with one
    UnknownCode,         // a G or M code of no drilling program
    Unsupported,         // G02/G03, G18/G19: refused
    Inches,              // G20
    TwoMotionCodes,      // two codes of the motion group in one block
    NoUnits,             // a hole before G21
    NoWorkOffset,        // a hole before G54-G59
    NoTool,              // a hole without T M06, M06 without T
    NoLengthOffset,      // a hole without G43 H, G43 without H, H of another tool
    NegativeLengthOffset, // G44
    NoG43BeforeZ,        // the first Z move of a tool without G43 since its change
    SpindleStopped,      // a cut with the spindle stopped, M03/M04/M29 without S
    WrongDirection,      // G84 with M04, G74 with M03, a drilling cycle with M04
    RigidTap,            // G84/G74 without M29 right before it, M29 not followed by the tap
    CycleAtToolPosition, // a cycle block without X/Y and without K0/L0
    CycleAcrossToolChange, // M06 with a cycle still modal
    CycleAtEnd,          // M30/M02 with a cycle still modal
    NoFeed,              // a hole without F
    CycleData,           // no Z or R, bottom not below R, R above the initial level, no Q
    UnknownPosition,     // a move or hole from or at a position not known
    MoveWithoutMotion,   // an axis move with no G00/G01 modal
    BelowTop,            // a move outside a cycle ending below the work's top or a rapid below R
    MissingProgram,      // M98 P of no program, M98 without P
    CallDepth,           // sub programs nested too deep
    BlockLimit,          // more blocks than Options::maxBlocks: an endless loop?
    ProgramEnd,          // M99 in the main program, no M30, a sub program without M99
    // Notes
    BlockSkip,           // '/': executed, the switch being off
    FeedPerRevolution,   // G95
};
// A short stable name of the rule ("rigid-tap"), for reports and tests.
const char* RuleName(Rule rule);

enum class Spindle : uint8_t { Stopped, Clockwise, CounterClockwise };

// Where a block stands: its file (an index into Result::files) and line (from 1).
struct Place {
    uint32_t file = 0;
    uint32_t line = 0;
};

struct Finding {
    Rule rule;
    Place place;
    std::string block;   // the block's text as it stands in the file
    std::string message; // English, naming what is wrong
};

// What a cycle machines each hole with. Holes share a setup while nothing of it changes, so
// a million holes of one tool cost one setup.
struct CycleSetup {
    int tool = -1;   // T in the spindle, -1: none
    int h = -1;      // H of the length offset, -1: none (G49)
    int cycle = 81;  // 73, 74, 76, 81-89
    double bottom = 0; // Z of the hole's bottom, work coordinates
    double r = 0;      // Z of the R point
    double q = 0;      // peck depth (G73, G83) or shift (G76, G87); 0: none
    int p = -1;        // dwell in ms (G74, G82, G84, G88, G89), -1: none
    double s = 0;      // spindle speed (the M29 S of a rigid tap)
    double f = 0;      // feed, mm/min (mm/rev under G95)
    Spindle spindle = Spindle::Stopped;
    bool coolant = false;
    bool rigid = false;
    int returnLevel = 98; // G98: initial level, G99: R level
    bool hasZR = true;    // false: Z or R was never given
    bool operator==(const CycleSetup&) const = default;
};

struct Hole {
    double x = 0, y = 0; // work coordinates
    uint32_t setup = 0;  // index into Result::setups
    Place place;
};

struct Move {
    double from[3];
    double to[3];
    bool rapid;
    int tool;
};

// Where a move block outside a cycle left the tool in X and Y.
struct Position {
    double x = 0, y = 0; // work coordinates
    Place place;
};

struct ToolTime {
    int tool = -1; // -1: before the first tool change
    double seconds = 0;
    uint64_t holes = 0;
};

struct Result {
    std::vector<std::string> files; // the names of Place::file
    std::vector<CycleSetup> setups;
    std::vector<Hole> holes;
    std::vector<Finding> faults;
    // What the control does differently from what one might read, not a fault: a skipped
    // block '/' executed, G95.
    std::vector<Finding> notes;
    std::vector<Move> moves; // only with Options::recordMoves
    std::vector<Position> positions; // only with Options::recordPositions
    uint64_t blocks = 0, rapidMoves = 0, feedMoves = 0;
    double rapidLength = 0, feedLength = 0; // mm
    double seconds = 0;                     // estimated cycle time, tool changes included
    std::vector<ToolTime> tools;            // in order of first use
    int toolChanges = 0;
    bool stopped = false; // ended on a fault the control stops at, not at M30/M02

    const CycleSetup& SetupOf(const Hole& hole) const { return setups[hole.setup]; }
    // "MainPro.nc:12"
    std::string Where(Place place) const;
    bool HasFault(Rule rule) const;
};

// The programs a run can call: the files given, each cut at its O blocks (a file may hold
// several programs), and files named O<number> from a folder looked up on first call.
class ProgramLibrary {
public:
    ProgramLibrary();
    ~ProgramLibrary();
    ProgramLibrary(const ProgramLibrary&) = delete;
    ProgramLibrary& operator=(const ProgramLibrary&) = delete;

    // Sub programs are looked for in this folder too (files O1001, O0010, O10, as Borvane
    // writes them).
    void SetFolder(std::filesystem::path folder);
    // A file's bytes; its programs become callable by their O numbers. Returns the file index.
    uint32_t AddFile(std::string name, std::string bytes);
    // Reads a file from the disk (throws std::runtime_error naming it when it cannot).
    uint32_t AddFileFromDisk(const std::filesystem::path& path);

    struct Program {
        uint32_t file = 0;
        size_t begin = 0, end = 0; // bytes of the file
        uint32_t firstLine = 1;
        int number = -1; // -1: no O block
    };
    // The first program of a file.
    const Program& FirstOf(uint32_t file) const;
    // Program O<number>, loaded from the folder when needed; nullptr when there is none (why:
    // the reason a file could not be read, else empty).
    const Program* Find(int number, std::string& why);

    const std::string& Name(uint32_t file) const;
    std::string_view Bytes(uint32_t file) const;
    size_t FileCount() const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

class HoleSink {
public:
    virtual ~HoleSink() = default;
    // run: the result so far (its setups and files).
    virtual void TakeHole(const Result& run, const Hole& hole) = 0;
    virtual void TakePosition(const Result& run, const Position& position) = 0;
};

class MoveSink {
public:
    virtual ~MoveSink() = default;
    // from and to: X and Y may be NaN where the control does not know them (after G28).
    virtual void TakeMove(const Move& move) = 0;
};

// Runs the first program of the file given as the main program.
Result Simulate(ProgramLibrary& programs, uint32_t mainFile, const Options& options = {});
// Runs folder/main, calling sub programs from the same file or the folder.
Result SimulateFolder(const std::filesystem::path& folder, const std::string& main = "MainPro.nc",
                      const Options& options = {});
// Runs a program given as text (named name in findings), sub programs only from its own O blocks.
Result SimulateText(std::string_view text, const std::string& name = "MainPro.nc", const Options& options = {});

} // namespace nccontrol
