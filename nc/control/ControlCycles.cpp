// The drilling cycles and the holes they machine.

#include "nc/control/Control.h"

#include <bit>

namespace nccontrol::detail {

void Control::CancelCycle()
{
    m_cycle = 0;
    m_hasZ = m_hasR = m_hasQ = m_hasP = false;
    m_initialZ = kUnknown;
    m_rigid = false;
    m_rigidS = kUnknown;
}

void Control::TakeCycleData(const Block& w)
{
    if (w.Has('Z')) {
        m_dataZ = w['Z'];
        m_hasZ = true;
    }
    if (w.Has('R')) {
        m_dataR = w['R'];
        m_hasR = true;
    }
    if (w.Has('Q')) {
        m_dataQ = w['Q'];
        m_hasQ = true;
    }
    if (w.Has('P')) {
        m_dataP = static_cast<int>(w['P']);
        m_hasP = true;
    }
}

int Control::Repeats(const Block& w)
{
    if (w.Has('L') && w.Has('K'))
        Fault(Rule::WordTwice, "both L and K");
    for (const char letter : {'K', 'L'})
        if (w.Has(letter) && m_options.repeatAddresses.find(letter) == std::string::npos)
            Halt(Rule::Unreadable, std::string(1, letter) + " is no repeat count of this control's cycles" +
                                       (m_options.repeatAddresses.empty() ? std::string()
                                                                          : " (it takes " + m_options.repeatAddresses + ")"));
    return static_cast<int>(w.Has('K') ? w['K'] : (w.Has('L') ? w['L'] : 1));
}

void Control::StartCycle(int g, const Block& w)
{
    if (!m_cycle) {
        m_initialZ = m_pos[2];
        if (std::isnan(m_initialZ))
            Fault(Rule::UnknownPosition, "a canned cycle from an unknown Z");
    }
    m_cycle = g;
    m_motion = -1;
    if (IsTap(g)) {
        m_rigid = !std::isnan(m_rigidS);
        if (!m_rigid)
            Fault(Rule::RigidTap, "G" + Two(g) + " without M29 S right before it: not rigid tapping");
    }
    TakeCycleData(w);
    const int repeats = Repeats(w);
    if (repeats == 0)
        return; // K0 / L0: set up only, nothing moves
    if (!w.Has('X') && !w.Has('Y'))
        Fault(Rule::CycleAtToolPosition,
              "cycle executed where the tool stands: G" + Two(g) + " without L0/K0 and without a position");
    Drill(w, repeats);
}

void Control::ModalHole(const Block& w)
{
    TakeCycleData(w);
    const int repeats = Repeats(w);
    if (repeats == 0)
        return;
    if (!w.Has('X') && !w.Has('Y'))
        Fault(Rule::CycleAtToolPosition,
              "cycle executed where the tool stands: a block of G" + Two(m_cycle) + " without a position");
    Drill(w, repeats);
}

void Control::Drill(const Block& w, int repeats)
{
    for (int k = 0; k < repeats; ++k) {
        const double to[3] = {Target(0, w), Target(1, w), m_pos[2]};
        const GroupKey group{m_tool, m_cycle, m_dataZ, m_dataR};
        if (m_options.travelAtROnlyWithinGroup && m_lastGroup && !(*m_lastGroup == group) && Known(m_pos[2]) &&
            Known(m_initialZ) && m_pos[2] < m_initialZ && (to[0] != m_pos[0] || to[1] != m_pos[1]))
            Fault(Rule::BelowTop, "a rapid at Z" + Fixed3(m_pos[2]) + " (R, after G99) to a hole of another depth or "
                                  "cycle: the last hole before it wants G98");
        Travel(to, true);
        m_pos[0] = to[0];
        m_pos[1] = to[1];
        HoleHere();
        m_lastGroup = group;
    }
}

Control::HoleState Control::StateOfHole() const
{
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return HoleState{m_cycle, m_units, m_work, m_tool, m_offset, m_returnMode, m_dataP, m_spindle,
                     m_offsetForTool, m_g43Faulted, m_absolute, m_rigid, m_coolant, m_hasZ, m_hasR, m_hasQ, m_hasP,
                     m_perRevolution, bits(m_rigidS), bits(m_speed), bits(m_feed), bits(m_dataZ), bits(m_dataR),
                     bits(m_dataQ), bits(m_initialZ), bits(m_pos[2]), m_toolIndex};
}

void Control::KeepHole(const Hole& hole)
{
    if (m_options.sink)
        m_options.sink->TakeHole(m_result, hole);
    else
        m_result.holes.push_back(hole);
}

void Control::KeepPosition(const Position& position)
{
    if (m_options.sink)
        m_options.sink->TakePosition(m_result, position);
    else
        m_result.positions.push_back(position);
}

void Control::HoleHere()
{
    const double x = m_pos[0], y = m_pos[1];
    if (!Known(x) || !Known(y))
        Fault(Rule::UnknownPosition, "a hole at an unknown position");
    if (m_options.recordMoves) {
        CheckAndMachineHole();
        return;
    }
    const HoleState state = StateOfHole();
    if (m_lastHole.valid && m_lastHole.state == state) {
        KeepHole(Hole{x, y, m_lastHole.setup, m_place});
        ++m_result.tools[m_toolIndex].holes;
        m_result.rapidMoves += m_lastHole.rapidMoves;
        m_result.feedMoves += m_lastHole.feedMoves;
        m_result.rapidLength += m_lastHole.rapidLength;
        m_result.feedLength += m_lastHole.feedLength;
        Spend(m_lastHole.seconds);
        m_pos[2] = m_lastHole.z;
        m_lastR = m_lastHole.lastR;
        return;
    }
    const size_t faults = m_result.faults.size();
    const uint64_t rapidMoves = m_result.rapidMoves, feedMoves = m_result.feedMoves;
    const double rapidLength = m_result.rapidLength, feedLength = m_result.feedLength, seconds = m_result.seconds;
    CheckAndMachineHole();
    m_lastHole.valid = m_result.faults.size() == faults;
    m_lastHole.state = state;
    m_lastHole.setup = static_cast<uint32_t>(m_result.setups.size() - 1);
    m_lastHole.rapidMoves = m_result.rapidMoves - rapidMoves;
    m_lastHole.feedMoves = m_result.feedMoves - feedMoves;
    m_lastHole.rapidLength = m_result.rapidLength - rapidLength;
    m_lastHole.feedLength = m_result.feedLength - feedLength;
    m_lastHole.seconds = m_result.seconds - seconds;
    m_lastHole.z = m_pos[2];
    m_lastHole.lastR = m_lastR;
}

void Control::CheckAndMachineHole()
{
    const int g = m_cycle;
    const double x = m_pos[0], y = m_pos[1];
    if (m_units != 1 && !m_unitsFaulted) {
        m_unitsFaulted = true;
        Fault(Rule::NoUnits, "a hole before G21 (millimetres)");
    }
    if (m_work == 0 && !m_workFaulted) {
        m_workFaulted = true;
        Fault(Rule::NoWorkOffset, "a hole without a work coordinate system (G54)");
    }
    if (m_tool < 0)
        Fault(Rule::NoTool, "a hole without a tool in the spindle (T M06)");
    if (m_offset < 0)
        Fault(Rule::NoLengthOffset, "a hole without a length offset (G43 H)");
    else if (m_options.checkH && m_offset != m_tool)
        Fault(Rule::NoLengthOffset, "H" + Two(m_offset) + " with T" + Two(std::max(m_tool, 0)) + " in the spindle");
    CheckZMove();

    CycleSetup setup;
    setup.tool = m_tool;
    setup.h = m_offset;
    setup.cycle = g;
    const bool rigid = IsTap(g) && m_rigid;
    setup.rigid = rigid;
    if (rigid) {
        setup.s = m_rigidS;
        setup.spindle = g == 84 ? Spindle::Clockwise : Spindle::CounterClockwise;
    } else {
        setup.s = m_speed;
        setup.spindle = m_spindle;
        if (m_spindle == Spindle::Stopped)
            Fault(Rule::SpindleStopped, "a hole with the spindle stopped");
    }
    if (m_spindle != Spindle::Stopped) {
        const Spindle wanted = g == 74 ? Spindle::CounterClockwise : Spindle::Clockwise;
        if (m_spindle != wanted)
            Fault(Rule::WrongDirection, "G" + Two(g) + " with the spindle turning " +
                                            (m_spindle == Spindle::Clockwise ? "M03" : "M04"));
    }
    if (m_feed == 0)
        Fault(Rule::NoFeed, "a hole without a feed");
    setup.f = m_feed;
    setup.coolant = m_coolant;
    setup.returnLevel = m_returnMode;

    double z = m_dataZ, r = m_dataR;
    const double initial = m_initialZ;
    const bool zr = m_hasZ && m_hasR;
    setup.hasZR = zr;
    if (!zr) {
        Fault(Rule::CycleData, "G" + Two(g) + " without Z or R");
    } else {
        if (!m_absolute) { // G91: R from the initial level, Z from the R point
            r = (std::isnan(initial) ? 0 : initial) + r;
            z = r + z;
        }
        if (g == 87 ? !(z > r) : !(z < r))
            Fault(Rule::CycleData, "the bottom Z" + Fixed3(z) + (g == 87 ? " does not lie above R" : " does not lie below R") +
                                       Fixed3(r));
        if (!std::isnan(initial) && initial < r)
            Fault(Rule::CycleData, "the R point R" + Fixed3(r) + " lies above the initial level Z" + Fixed3(initial));
        setup.bottom = z;
        setup.r = r;
        m_lastR = g == 87 ? z : r;
    }
    if (IsPeck(g) && !(m_hasQ && m_dataQ != 0))
        Fault(Rule::CycleData, "G" + Two(g) + " without a peck depth Q");
    setup.q = TakesQ(g) && m_hasQ ? m_dataQ : 0;
    setup.p = TakesP(g) && m_hasP ? m_dataP : -1;

    if (m_result.setups.empty() || !(m_result.setups.back() == setup))
        m_result.setups.push_back(setup);
    KeepHole(Hole{x, y, static_cast<uint32_t>(m_result.setups.size() - 1), m_place});
    ++m_result.tools[m_toolIndex].holes;
    if (zr)
        CycleMoves(setup, initial);
}

void Control::CycleMoves(const CycleSetup& s, double initial)
{
    const int g = s.cycle;
    const double z = s.bottom, r = s.r;
    const double back = (s.returnLevel == 98 || g == 87) && !std::isnan(initial) ? initial : r;
    TravelZ(r, true);
    const double dwell = s.p > 0 ? s.p / 1000.0 : 0;
    if (IsPeck(g) && s.q > 0 && z < r) {
        const double d = m_options.pecking73Retract;
        double reached = r;
        for (bool first = true; reached > z; first = false) {
            const double next = std::max(reached - s.q, z);
            if (!first) {
                if (g == 83)
                    TravelZ(r, true);
                TravelZ(std::min(reached + d, r), true);
            }
            TravelZ(next, false);
            reached = next;
        }
        TravelZ(back, true);
        return;
    }
    TravelZ(z, false);
    Spend(dwell);
    if (IsTap(g) || g == 85 || g == 89) { // out at the feed, then up to the initial level
        TravelZ(r, false);
        TravelZ(back, true);
    } else {
        TravelZ(back, true);
    }
}

} // namespace nccontrol::detail
