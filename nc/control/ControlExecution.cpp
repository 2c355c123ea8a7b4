// Executing a block: its codes, the tool, the spindle and the moves.

#include "nc/control/Control.h"

namespace nccontrol::detail {

bool Control::Execute(const Block& w, int depth)
{
    const std::string_view pText = m_pText; // of this block, if it has P
    // Rigid tapping: M29 S must stand in the block right before the tap.
    if (m_m29Pending) {
        if (!w.HasG(84) && !w.HasG(74)) {
            Fault(Rule::RigidTap, "M29 is not followed right away by G84 or G74 (at " + m_result.Where(m_m29Place) + ")");
            m_rigidS = kUnknown;
        }
        m_m29Pending = false;
    }

    int motionCodes = 0;
    std::string motionText;
    for (int k = 0; k < w.gCount; ++k) {
        const int g = w.g[static_cast<size_t>(k)];
        if (g <= 3 || g == 80 || IsCycle(g)) {
            ++motionCodes;
            motionText += (motionText.empty() ? "G" : " G") + Two(g);
        }
    }
    if (motionCodes > 1)
        Fault(Rule::TwoMotionCodes, "two motion or cycle codes in one block: " + motionText);

    int newCycle = 0;
    bool reference = false;
    double dwell = 0;
    for (int k = 0; k < w.gCount; ++k) {
        const int g = w.g[static_cast<size_t>(k)];
        switch (g) {
        case 20:
            Fault(Rule::Inches, "G20: inches; the programs are in millimetres");
            m_units = 2;
            break;
        case 21: m_units = 1; break;
        case 90: m_absolute = true; break;
        case 91: m_absolute = false; break;
        case 54: case 55: case 56: case 57: case 58: case 59: m_work = g; break;
        case 43:
        case 44:
            if (!w.Has('H'))
                Fault(Rule::NoLengthOffset, "G" + std::to_string(g) + " without H");
            if (g == 44)
                Fault(Rule::NegativeLengthOffset, "G44 (negative length offset) drives the tool the wrong way in a drilling program");
            m_offset = w.Has('H') ? static_cast<int>(w['H']) : -1;
            m_offsetForTool = true;
            break;
        case 49:
            m_offset = -1;
            m_offsetForTool = false;
            break;
        case 0:
        case 1:
            CancelCycle();
            m_motion = g;
            break;
        case 2:
        case 3: Halt(Rule::Unsupported, "G0" + std::to_string(g) + ": circular moves are not simulated");
        case 80: CancelCycle(); break;
        case 98:
        case 99: m_returnMode = g; break;
        case 28: reference = true; break;
        case 4: dwell = w.Has('P') ? w['P'] / 1000.0 : (w.Has('X') ? w['X'] : 0); break;
        case 94: m_perRevolution = false; break;
        case 95:
            m_perRevolution = true;
            Note(Rule::FeedPerRevolution, "G95: feed per revolution, F times S a minute");
            break;
        case 18:
        case 19: Fault(Rule::Unsupported, "G" + std::to_string(g) + ": a drilling program works in G17"); break;
        case 15: case 17: case 40: case 50: case 64: case 69: break;
        default:
            if (IsCycle(g))
                newCycle = g;
            else
                Fault(Rule::UnknownCode, "G" + Two(g) + " is not a code of a drilling program");
        }
    }

    if (w.Has('F'))
        m_feed = w['F'];
    if (w.Has('S'))
        m_speed = w['S'];
    if (w.Has('T'))
        m_pendingTool = static_cast<int>(w['T']);

    bool call = false, ret = false, end = false;
    for (int k = 0; k < w.mCount; ++k) {
        const int m = w.m[static_cast<size_t>(k)];
        switch (m) {
        case 0: case 1: break;
        case 6: ToolChange(); break;
        case 3:
        case 4:
            if (m_speed == 0)
                Fault(Rule::SpindleStopped, "M0" + std::to_string(m) + " without a spindle speed");
            m_spindle = m == 3 ? Spindle::Clockwise : Spindle::CounterClockwise;
            break;
        case 5: m_spindle = Spindle::Stopped; break;
        case 29:
            if (m_speed == 0)
                Fault(Rule::SpindleStopped, "M29 without a spindle speed");
            if (m_options.rigidTapNeedsStop && m_spindle != Spindle::Stopped)
                Fault(Rule::RigidTap, "M29 with the spindle turning: this control wants M05 before it");
            m_rigidS = m_speed;
            m_m29Pending = true;
            m_m29Place = m_place;
            break;
        case 98: call = true; break;
        case 99: ret = true; break;
        case 2: case 30: end = true; break;
        default:
            if (std::find(m_coolantOn.begin(), m_coolantOn.end(), m) != m_coolantOn.end())
                m_coolant = true;
            else if (std::find(m_coolantOff.begin(), m_coolantOff.end(), m) != m_coolantOff.end())
                m_coolant = false;
            else
                Fault(Rule::UnknownCode, "M" + Two(m) + " is not a code of a drilling program");
        }
    }

    const bool axes = w.Has('X') || w.Has('Y') || w.Has('Z');
    if (reference)
        Reference(w);
    else if (newCycle)
        StartCycle(newCycle, w);
    else if (m_cycle && (axes || w.Has('R')))
        ModalHole(w);
    else if (axes && !w.HasG(4))
        MoveBlock(w);
    if (dwell > 0)
        Spend(dwell);

    if (call)
        Call(w, pText, depth);
    if (ret)
        return true;
    if (end) {
        if (m_cycle)
            Fault(Rule::CycleAtEnd, "the program ends with G" + Two(m_cycle) + " still modal");
        throw Ended{};
    }
    return false;
}

void Control::ToolChange()
{
    if (m_cycle)
        Fault(Rule::CycleAcrossToolChange, "tool change while G" + Two(m_cycle) + " is still modal (no G80 before it)");
    if (m_pendingTool < 0)
        Fault(Rule::NoTool, "M06 without a tool number");
    m_tool = m_pendingTool;
    ++m_result.toolChanges;
    m_toolIndex = ToolIndex(m_tool);
    Spend(m_options.toolChangeSeconds);
    m_spindle = Spindle::Stopped; // the spindle stops for the change
    m_offsetForTool = false;
    m_g43Faulted = false;
}

size_t Control::ToolIndex(int tool)
{
    for (size_t k = 0; k < m_result.tools.size(); ++k)
        if (m_result.tools[k].tool == tool)
            return k;
    m_result.tools.push_back(ToolTime{tool, 0, 0});
    return m_result.tools.size() - 1;
}

void Control::Spend(double seconds)
{
    m_result.seconds += seconds;
    m_result.tools[m_toolIndex].seconds += seconds;
}

void Control::Travel(const double (&to)[3], bool rapid)
{
    double sum = 0, longest = 0;
    for (int a = 0; a < 3; ++a) {
        const auto k = static_cast<size_t>(a);
        if (Known(m_pos[k]) && Known(to[a])) {
            const double d = std::fabs(to[a] - m_pos[k]);
            sum += d * d;
            longest = std::max(longest, d);
        }
    }
    const double length = std::sqrt(sum);
    if (rapid) {
        ++m_result.rapidMoves;
        m_result.rapidLength += length;
        if (m_options.rapidRate > 0)
            Spend(longest / m_options.rapidRate * 60.0);
    } else {
        ++m_result.feedMoves;
        m_result.feedLength += length;
        const double rate = FeedPerMinute();
        if (rate > 0)
            Spend(length / rate * 60.0);
    }
    if (m_options.recordMoves)
        m_result.moves.push_back(Move{{m_pos[0], m_pos[1], m_pos[2]}, {to[0], to[1], to[2]}, rapid, m_tool});
    if (m_options.moveSink && !(to[0] == m_pos[0] && to[1] == m_pos[1]))
        m_options.moveSink->TakeMove(Move{{m_pos[0], m_pos[1], m_pos[2]}, {to[0], to[1], to[2]}, rapid, m_tool});
}

void Control::TravelZ(double z, bool rapid)
{
    const double to[3] = {m_pos[0], m_pos[1], z};
    Travel(to, rapid);
    m_pos[2] = z;
}

double Control::Target(int axis, const Block& w)
{
    const char letter = static_cast<char>('X' + axis);
    const auto k = static_cast<size_t>(axis);
    if (!w.Has(letter))
        return m_pos[k];
    if (m_absolute)
        return w[letter];
    if (!Known(m_pos[k])) {
        Fault(Rule::UnknownPosition, std::string("an incremental ") + letter + " move from an unknown position");
        return kUnknown;
    }
    return m_pos[k] + w[letter];
}

void Control::CheckZMove()
{
    if (!m_offsetForTool && !m_g43Faulted) {
        m_g43Faulted = true;
        Fault(Rule::NoG43BeforeZ, m_tool >= 0 ? "a Z move of T" + Two(m_tool) + " without G43 H since its change"
                                              : "a Z move without G43 H");
    }
}

void Control::MoveBlock(const Block& w)
{
    if (m_motion < 0)
        Fault(Rule::MoveWithoutMotion, "a move without G00 or G01");
    const double to[3] = {Target(0, w), Target(1, w), Target(2, w)};
    const bool rapid = m_motion != 1;
    if (w.Has('Z')) {
        CheckZMove();
        if (Known(to[2])) {
            if (to[2] < m_options.workTopZ)
                Fault(Rule::BelowTop, "a " + std::string(rapid ? "rapid" : "feed") + " move to Z" + Fixed3(to[2]) +
                                          " below the work's top outside a cycle");
            else if (rapid && Known(m_lastR) && to[2] < m_lastR)
                Fault(Rule::BelowTop, "a rapid move to Z" + Fixed3(to[2]) + " below the R point Z" + Fixed3(m_lastR) +
                                          " outside a cycle");
        }
    }
    Travel(to, rapid);
    for (size_t a = 0; a < 3; ++a)
        m_pos[a] = to[a];
    if (m_options.recordPositions && (w.Has('X') || w.Has('Y')))
        KeepPosition(Position{to[0], to[1], m_place});
}

void Control::Reference(const Block& w)
{
    // G28: through the intermediate point of the block's axes to the reference point.
    double mid[3] = {m_pos[0], m_pos[1], m_pos[2]};
    for (int a = 0; a < 3; ++a) {
        const char letter = static_cast<char>('X' + a);
        const auto k = static_cast<size_t>(a);
        if (w.Has(letter))
            mid[a] = m_absolute ? w[letter] : (Known(m_pos[k]) ? m_pos[k] + w[letter] : kUnknown);
    }
    Travel(mid, true);
    for (int a = 0; a < 3; ++a)
        if (w.Has(static_cast<char>('X' + a)))
            m_pos[static_cast<size_t>(a)] = a == 2 ? kReference : kUnknown;
}

} // namespace nccontrol::detail
