#pragma once

// The control the simulator runs: its state and the steps of a block, shared by the files
// that make it up (reading a block's words, executing it, the cycles and their holes).
// Only the simulator's own files include this.

#include "nc/control/ControlSimulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace nccontrol::detail {

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The line at begin (without its end), and where the next one starts.
inline std::string_view LineAt(std::string_view bytes, size_t begin, size_t end, size_t& next)
{
    const void* found = std::memchr(bytes.data() + begin, '\n', end - begin);
    const size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : end;
    next = found ? stop + 1 : end;
    return bytes.substr(begin, stop - begin);
}

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr double kReference = std::numeric_limits<double>::infinity(); // Z at the reference point

inline bool Known(double v)
{
    return std::isfinite(v);
}

inline int Letter(char c)
{
    return c - 'A';
}

struct Stop {};  // a fault the control stops at
struct Ended {}; // M30, M02

// The words of one block, read in place. Only what present, gCount and mCount say is set is
// read: the arrays are left unset, as clearing them for each of a million blocks costs more
// than reading the block.
struct Block {
    uint32_t present = 0; // bit per letter, G and M apart
    std::array<double, 26> value;
    std::array<int, 16> g;
    int gCount = 0;
    std::array<int, 8> m;
    int mCount = 0;
    bool skip = false; // '/' at its start

    bool Has(char c) const { return (present >> Letter(c)) & 1u; }
    double operator[](char c) const { return value[static_cast<size_t>(Letter(c))]; }
    bool HasG(int code) const { return std::find(g.begin(), g.begin() + gCount, code) != g.begin() + gCount; }
};

inline bool IsLength(char c)
{
    return c == 'X' || c == 'Y' || c == 'Z' || c == 'R' || c == 'Q' || c == 'I' || c == 'J';
}

inline bool IsWhole(char c)
{
    return std::strchr("NOTHDSMLKP", c) != nullptr;
}

inline std::string Fixed3(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

inline std::string Two(int v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

class Control {
public:
    Control(ProgramLibrary& programs, const Options& options) : m_programs(programs), m_options(options)
    {
        m_coolantOn = options.coolantOn;
        m_coolantOn.push_back(8);
        m_coolantOff = options.coolantOff;
        m_coolantOff.push_back(9);
        m_toolIndex = ToolIndex(-1);
    }

    Result Run(uint32_t mainFile);

private:
    // Findings -----------------------------------------------------------------------------
    void Add(std::vector<Finding>& to, Rule rule, std::string message);
    void Fault(Rule rule, std::string message) { Add(m_result.faults, rule, std::move(message)); }
    [[noreturn]] void Halt(Rule rule, std::string message);
    void Note(Rule rule, std::string message) { Add(m_result.notes, rule, std::move(message)); }

    // Programs -----------------------------------------------------------------------------
    void RunProgram(const ProgramLibrary::Program& program, int depth);

    // Reads the block's words; false for no block (empty, '%', the O line).
    bool Parse(Block& block);

    void Word(Block& block, char letter, std::string_view text, bool point);

    // A word's number as Parse found it (a sign, digits and at most one point) of at most 15
    // digits: the digits as a whole number over a power of ten are both exact in a double, so
    // their quotient is the correctly rounded value, the very one from_chars gives, at a
    // fraction of its cost. false for anything longer.
    static bool Decimal(std::string_view text, double& value);

    long long Whole(char letter, std::string_view text);

    // Blocks -------------------------------------------------------------------------------
    static bool IsCycle(int g) { return g == 73 || g == 74 || g == 76 || (g >= 81 && g <= 89); }
    static bool IsPeck(int g) { return g == 73 || g == 83; }
    static bool TakesQ(int g) { return g == 73 || g == 83 || g == 76 || g == 87; }
    static bool TakesP(int g) { return g == 74 || g == 82 || g == 84 || g == 88 || g == 89; }
    static bool IsTap(int g) { return g == 74 || g == 84; }

    // Executes a block; true for M99.
    bool Execute(const Block& w, int depth);

    void ToolChange();

    size_t ToolIndex(int tool);

    // Motion -------------------------------------------------------------------------------
    void Spend(double seconds);

    double FeedPerMinute() const { return m_perRevolution ? m_feed * m_speed : m_feed; }

    // The time and the record of a move from the current place to `to`; axes not known at
    // either end count nothing.
    void Travel(const double (&to)[3], bool rapid);

    void TravelZ(double z, bool rapid);

    double Target(int axis, const Block& w);

    void CheckZMove();

    void MoveBlock(const Block& w);

    void Reference(const Block& w);

    // Cycles -------------------------------------------------------------------------------
    void CancelCycle();

    void TakeCycleData(const Block& w);

    int Repeats(const Block& w);

    void StartCycle(int g, const Block& w);

    void ModalHole(const Block& w);

    void Drill(const Block& w, int repeats);

    // What makes holes one group: the tool, the cycle, its bottom and R.
    struct GroupKey {
        int tool, cycle;
        double bottom, r;
        bool operator==(const GroupKey&) const = default;
    };
    std::optional<GroupKey> m_lastGroup;

    // What a hole's checks, setup and Z moves depend on. A hole whose state equals the last
    // one's, which found no fault, repeats its setup and its Z moves: a million holes of one
    // tool are checked once. Doubles as bits, so that an unknown (NaN) equals itself.
    struct HoleState {
        int cycle, units, work, tool, offset, returnMode, dataP;
        Spindle spindle;
        bool offsetForTool, g43Faulted, absolute, rigid, coolant, hasZ, hasR, hasQ, hasP, perRevolution;
        uint64_t rigidS, speed, feed, dataZ, dataR, dataQ, initialZ, z;
        size_t toolIndex;
        bool operator==(const HoleState&) const = default;
    };
    HoleState StateOfHole() const;
    struct LastHole {
        bool valid = false;
        HoleState state{};
        uint32_t setup = 0;
        uint64_t rapidMoves = 0, feedMoves = 0;
        double rapidLength = 0, feedLength = 0, seconds = 0, z = 0, lastR = 0;
    };

    void KeepHole(const Hole& hole);
    void KeepPosition(const Position& position);

    void HoleHere();

    void CheckAndMachineHole();

    // The Z moves of one hole, for the time and the record.
    void CycleMoves(const CycleSetup& s, double initial);

    // Sub programs -------------------------------------------------------------------------
    void Call(const Block& w, std::string_view pText, int depth);

    ProgramLibrary& m_programs;
    const Options& m_options;
    Result m_result;
    std::vector<int> m_coolantOn, m_coolantOff;
    std::string_view m_line;
    Place m_place;
    std::string m_pText;

    int m_units = 0; // 1: mm, 2: inches
    bool m_unitsFaulted = false, m_workFaulted = false;
    bool m_absolute = true;
    int m_work = 0;
    double m_pos[3] = {kUnknown, kUnknown, kUnknown};
    int m_motion = -1;
    int m_cycle = 0;
    double m_dataZ = 0, m_dataR = 0, m_dataQ = 0;
    int m_dataP = 0;
    bool m_hasZ = false, m_hasR = false, m_hasQ = false, m_hasP = false;
    double m_initialZ = kUnknown;
    double m_lastR = kUnknown;
    int m_returnMode = 98;
    double m_feed = 0, m_speed = 0;
    bool m_perRevolution = false;
    int m_pendingTool = -1, m_tool = -1, m_offset = -1;
    bool m_offsetForTool = false, m_g43Faulted = false;
    Spindle m_spindle = Spindle::Stopped;
    bool m_coolant = false;
    double m_rigidS = kUnknown;
    bool m_m29Pending = false;
    Place m_m29Place;
    bool m_rigid = false;
    size_t m_toolIndex = 0;
    LastHole m_lastHole;
};
} // namespace nccontrol::detail
