#include "writers/NcProof.h"

#include "nc/Ncxyz.h"
#include "nc/control/ControlSimulator.h"
#include "util/HoleTable.h"
#include "util/Utility.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

NcProofError::NcProofError(QString path, qint64 line, QString rule, QString block, QString detail)
    : BorvaneError(QStringLiteral("The NC set was not written: run on the control, %1%2 breaks the rule %3: %4")
                       .arg(QDir::toNativeSeparators(path),
                            line > 0 ? QStringLiteral(" line %1 (%2)").arg(line).arg(block) : QString(), rule, detail),
                   ErrorKind::NcProofFailed, path, line),
      m_rule(std::move(rule)),
      m_block(std::move(block)),
      m_detail(std::move(detail))
{
}

namespace {

constexpr uint32_t kNoGroup = std::numeric_limits<uint32_t>::max();

// The set's programs read with its sub programs first, so that a sub program wins over a main
// program of the same O-number (two files of the set, not two programs of one memory).
struct LoadedSet {
    nccontrol::ProgramLibrary programs;
    uint32_t main = 0;
    std::vector<uint32_t> subs; // file index of subPrograms[k]
    bool eightDigits = false;
};

void Load(LoadedSet& set, const QString& folder, const QString& shownFolder, const QStringList& subPrograms)
{
    const auto read = [&](const QString& name) {
        try {
            return set.programs.AddFileFromDisk((folder + u'/' + name).toStdString());
        } catch (const std::exception& error) {
            throw NcProofError(shownFolder + u'/' + name, 0, QStringLiteral("missing-program"), QString(),
                               QString::fromStdString(error.what()));
        }
    };
    for (const QString& name : subPrograms) {
        set.subs.push_back(read(name));
        // O10000 and above: the control takes M98 P of eight digits.
        if (name.size() > 5)
            set.eightDigits = true;
    }
    set.main = read(QStringLiteral("MainPro.nc"));
}

[[noreturn]] void Fail(const QString& shownFolder, const nccontrol::Result& run, nccontrol::Place place,
                       const std::string& block, const QString& rule, const QString& detail)
{
    const QString file = place.file < run.files.size() ? QString::fromStdString(run.files[place.file]) : QString();
    // The block as it stands, its bytes read as Latin-1 where they are no UTF-8 (a Shift_JIS comment).
    QString text = QString::fromUtf8(block);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(block);
    throw NcProofError(shownFolder + u'/' + file, place.line, rule, text, detail);
}

[[noreturn]] void FailOn(const QString& shownFolder, const nccontrol::Result& run, const nccontrol::Finding& finding)
{
    Fail(shownFolder, run, finding.place, finding.block, QString::fromLatin1(nccontrol::RuleName(finding.rule)),
         QString::fromStdString(finding.message));
}

// Coordinates the control read from the set's three-decimal words, in thousandths.
Milli Thousandths(double value)
{
    return std::llround(value * 1000.0);
}

QString Place(Milli x, Milli y)
{
    std::string text = "X";
    AppendMilli(text, x);
    text += " Y";
    AppendMilli(text, y);
    return QString::fromLatin1(text);
}

// One place the set is for, or one the control reached: its group (sub program or tool), its
// place in its own sequence, and for one reached its setup and block.
struct Entry {
    uint32_t group = 0;
    Milli x = 0, y = 0;
    size_t at = 0;
    uint32_t setup = 0;
    nccontrol::Place place;
    bool SamePlace(const Entry& o) const { return group == o.group && x == o.x && y == o.y; }
    bool operator<(const Entry& o) const
    {
        return group != o.group ? group < o.group : x != o.x ? x < o.x : y != o.y ? y < o.y : at < o.at;
    }
};

// What a comparison found wrong: the reached entry (extra, twice, wrong data) or the expected
// one never reached.
struct Mismatch {
    enum class Kind { None, Missing, Extra, Twice, Data } kind = Kind::None;
    Entry entry;    // the reached one (the expected one for Missing)
    Entry expected; // for Data: the expected entry of the same place
};

// Follows the places the control reaches, as it reaches them, against the places expected. The
// set machines them in the order it is written, so the common case keeps nothing: each place is
// compared with the next one expected. From the first difference on the places reached are kept
// (those before it are the expected ones) and, at the end, both sorted to find the first place
// reached that is not expected (earliest in the run), or else the first one missed.
class Follow : public nccontrol::HoleSink {
public:
    using ExpectedAt = std::function<Entry(size_t)>;
    using GroupOfHole = std::function<uint32_t(const nccontrol::Result&, const nccontrol::Hole&)>;
    using GroupOfPosition = std::function<uint32_t(const nccontrol::Result&, const nccontrol::Position&)>;
    using SameData = std::function<bool(const Entry& expected, const Entry& reached)>;

    Follow(size_t expectedCount, ExpectedAt expectedAt, GroupOfHole groupOfHole, GroupOfPosition groupOfPosition, SameData sameData)
        : m_count(expectedCount),
          m_expectedAt(std::move(expectedAt)),
          m_groupOfHole(std::move(groupOfHole)),
          m_groupOfPosition(std::move(groupOfPosition)),
          m_sameData(std::move(sameData))
    {
    }

    void TakeHole(const nccontrol::Result& run, const nccontrol::Hole& hole) override
    {
        const uint32_t group = m_groupOfHole(run, hole);
        if (group != kNoGroup || !m_leaveOutNoGroup)
            Take(Entry{group, Thousandths(hole.x), Thousandths(hole.y), m_reached, hole.setup, hole.place});
    }
    void TakePosition(const nccontrol::Result& run, const nccontrol::Position& position) override
    {
        const uint32_t group = m_groupOfPosition(run, position);
        if (group != kNoGroup)
            Take(Entry{group, Thousandths(position.x), Thousandths(position.y), m_reached, 0, position.place});
    }
    // Holes of no group are left out (the templates' own), as positions are.
    void LeaveOutHolesOfNoGroup() { m_leaveOutNoGroup = true; }

    Mismatch Finish()
    {
        if (m_data.kind != Mismatch::Kind::None)
            return m_data;
        if (!m_diverged && m_reached == m_count)
            return {};
        if (!m_diverged)
            m_matched = m_reached;
        std::vector<Entry> expected(m_count), reached;
        for (size_t k = 0; k < m_count; ++k)
            expected[k] = m_expectedAt(k);
        reached.reserve(m_matched + m_rest.size());
        reached.insert(reached.end(), expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(m_matched, m_count)));
        reached.insert(reached.end(), m_rest.begin(), m_rest.end());
        std::sort(expected.begin(), expected.end());
        std::sort(reached.begin(), reached.end());
        Mismatch firstReached, firstMissed;
        const auto note = [](Mismatch& slot, Mismatch::Kind kind, const Entry& entry, const Entry& same = {}) {
            if (slot.kind == Mismatch::Kind::None || entry.at < slot.entry.at)
                slot = Mismatch{kind, entry, same};
        };
        size_t i = 0, j = 0;
        while (i < expected.size() || j < reached.size()) {
            if (j == reached.size() || (i < expected.size() && expected[i] < reached[j] && !expected[i].SamePlace(reached[j]))) {
                note(firstMissed, Mismatch::Kind::Missing, expected[i++]);
            } else if (i == expected.size() || !expected[i].SamePlace(reached[j])) {
                const bool again = j > 0 && reached[j - 1].SamePlace(reached[j]);
                note(firstReached, again ? Mismatch::Kind::Twice : Mismatch::Kind::Extra, reached[j++]);
            } else {
                // Those before the first difference were compared as they came.
                if (reached[j].at >= m_matched && !m_sameData(expected[i], reached[j]))
                    note(firstReached, Mismatch::Kind::Data, reached[j], expected[i]);
                ++i, ++j;
            }
        }
        return firstReached.kind != Mismatch::Kind::None ? firstReached : firstMissed;
    }

private:
    void Take(const Entry& reached)
    {
        ++m_reached;
        if (m_data.kind != Mismatch::Kind::None)
            return;
        if (!m_diverged) {
            if (reached.at < m_count) {
                const Entry expected = m_expectedAt(reached.at);
                if (expected.SamePlace(reached)) {
                    if (!m_sameData(expected, reached))
                        m_data = Mismatch{Mismatch::Kind::Data, reached, expected};
                    return;
                }
            }
            m_diverged = true;
            m_matched = reached.at;
        }
        m_rest.push_back(reached);
    }

    size_t m_count;
    ExpectedAt m_expectedAt;
    GroupOfHole m_groupOfHole;
    GroupOfPosition m_groupOfPosition;
    SameData m_sameData;
    bool m_leaveOutNoGroup = false;
    size_t m_reached = 0, m_matched = 0;
    bool m_diverged = false;
    std::vector<Entry> m_rest;
    Mismatch m_data;
};

// The text of the block at place, read again from its file.
std::string BlockAt(const LoadedSet& set, nccontrol::Place place)
{
    const std::string_view bytes = set.programs.Bytes(place.file);
    size_t at = 0;
    for (uint32_t line = 1; line < place.line && at < bytes.size(); ++line) {
        const size_t end = bytes.find('\n', at);
        at = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    std::string_view text = bytes.substr(at, std::min(bytes.find('\n', at), bytes.size()) - at);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

NcCycleTime CycleTimeOf(const nccontrol::Result& run)
{
    NcCycleTime time;
    time.known = true;
    time.seconds = run.seconds;
    time.toolChanges = run.toolChanges;
    for (const nccontrol::ToolTime& tool : run.tools)
        time.tools.push_back({tool.tool, tool.seconds, tool.holes});
    return time;
}

} // namespace

NcCycleTime ProveTableNcSet(const QString& folder, const QString& shownFolder, const qNcXYZ& blocks,
                            const QStringList& subPrograms)
{
    const size_t count = static_cast<size_t>(std::max(blocks.BlockCount, 0));
    const qNcWord& xs = *blocks.XWord;
    const qNcWord& ys = *blocks.YWord;
    const qNcWord& radii = *blocks.ZWord;
    const std::vector<HoleRun> groups = RunsOfEqual(count, [&radii](size_t k) { return radii.Item(static_cast<int>(k)); });
    if (groups.size() != static_cast<size_t>(subPrograms.size()))
        throw NcProofError(shownFolder, 0, QStringLiteral("sub-programs"), QString(),
                           QStringLiteral("the set holds %1 sub programs for %2 hole diameters")
                               .arg(subPrograms.size())
                               .arg(groups.size()));
    LoadedSet set;
    Load(set, folder, shownFolder, subPrograms);
    std::vector<uint32_t> groupOfFile(set.programs.FileCount(), kNoGroup);
    for (size_t g = 0; g < set.subs.size(); ++g)
        groupOfFile[set.subs[g]] = static_cast<uint32_t>(g);

    // Expected: the table's entries group by group; reached: the holes and the ends of moves of
    // the sub programs, in the order of the run.
    std::vector<uint32_t> groupOfEntry(count);
    for (size_t g = 0; g < groups.size(); ++g)
        std::fill(groupOfEntry.begin() + static_cast<std::ptrdiff_t>(groups[g].first),
                  groupOfEntry.begin() + static_cast<std::ptrdiff_t>(groups[g].end), static_cast<uint32_t>(g));
    Follow follow(
        count,
        [&](size_t k) {
            const int i = static_cast<int>(k);
            return Entry{groupOfEntry[k], ThousandthsAsWritten(xs.Item(i)), ThousandthsAsWritten(ys.Item(i)), k, 0, {}};
        },
        [&](const nccontrol::Result&, const nccontrol::Hole& hole) { return groupOfFile[hole.place.file]; },
        [&](const nccontrol::Result&, const nccontrol::Position& p) { return groupOfFile[p.place.file]; },
        [](const Entry&, const Entry&) { return true; });
    follow.LeaveOutHolesOfNoGroup();

    nccontrol::Options options;
    options.recordPositions = true;
    options.eightDigitPrograms = set.eightDigits;
    options.sink = &follow;
    const nccontrol::Result run = nccontrol::Simulate(set.programs, set.main, options);
    // The templates are the user's: only a fault the control stops at is one here.
    if (run.stopped && !run.faults.empty())
        FailOn(shownFolder, run, run.faults.back());

    const Mismatch m = follow.Finish();
    switch (m.kind) {
    case Mismatch::Kind::None:
    case Mismatch::Kind::Data: break; // the places are all the table fixes
    case Mismatch::Kind::Missing:
        throw NcProofError(shownFolder + u'/' + subPrograms[static_cast<qsizetype>(m.entry.group)], 0,
                           QStringLiteral("hole-missing"), QString(),
                           QStringLiteral("the hole %1 of the table (line %2) is never reached by this sub program")
                               .arg(Place(m.entry.x, m.entry.y))
                               .arg(m.entry.at + 1));
    case Mismatch::Kind::Extra:
    case Mismatch::Kind::Twice:
        Fail(shownFolder, run, m.entry.place, BlockAt(set, m.entry.place),
             m.kind == Mismatch::Kind::Twice ? QStringLiteral("hole-twice") : QStringLiteral("hole-extra"),
             m.kind == Mismatch::Kind::Twice
                 ? QStringLiteral("the place %1 is reached a second time").arg(Place(m.entry.x, m.entry.y))
                 : QStringLiteral("the place %1 is no hole of this sub program's diameter in the table").arg(Place(m.entry.x, m.entry.y)));
    }
    return CycleTimeOf(run);
}

namespace {

// What every hole of one depth of one planned tool must be machined with.
struct ExpectedSetup {
    int t = 0, h = 0, cycle = 81;
    Milli bottom = 0, r = 0, q = 0, f = 0; // q 0: none
    long long p = -1, s = 0;               // p -1: none
    bool rigid = false;
    bool coolant = false;
    size_t firstEntry = 0;                 // its first entry in the expected sequence
    const PlanPoint* points = nullptr;     // the depth's points: entry firstEntry + i is points[i]
    uint32_t tool = 0;                     // index among the tools the set machines
    QString subProgram;
};

int CycleNumber(CannedCycle cycle)
{
    return CycleName(cycle).mid(1).toInt();
}

QString Fixed(Milli value)
{
    std::string text;
    AppendMilli(text, value);
    return QString::fromLatin1(text);
}

// The first word of the hole's setup that differs from the plan's, or empty.
QString Differs(const nccontrol::CycleSetup& s, const ExpectedSetup& e)
{
    const auto word = [](const char* letter, const QString& control, const QString& plan) {
        return QStringLiteral("%1 is %2 on the control, %3 in the plan").arg(QLatin1String(letter), control, plan);
    };
    if (s.h != e.h)
        return word("H", QString::number(s.h), QString::number(e.h));
    if (s.cycle != e.cycle)
        return word("the cycle", QStringLiteral("G%1").arg(s.cycle), QStringLiteral("G%1").arg(e.cycle));
    if (!s.hasZR)
        return QStringLiteral("the cycle has no Z or R");
    if (Thousandths(s.bottom) != e.bottom)
        return word("the bottom Z", Fixed(Thousandths(s.bottom)), Fixed(e.bottom));
    if (Thousandths(s.r) != e.r)
        return word("R", Fixed(Thousandths(s.r)), Fixed(e.r));
    if (Thousandths(s.q) != e.q)
        return word("Q", Fixed(Thousandths(s.q)), Fixed(e.q));
    if (s.p != e.p)
        return word("P", QString::number(s.p), QString::number(e.p));
    if (std::llround(s.s) != e.s)
        return word("S", QString::number(std::llround(s.s)), QString::number(e.s));
    if (Thousandths(s.f) != e.f)
        return word("F", Fixed(Thousandths(s.f)), Fixed(e.f));
    if (s.rigid != e.rigid)
        return e.rigid ? QStringLiteral("the tap is not rigid (no M29 S right before it)") : QStringLiteral("M29 before a cycle that is no tap");
    if (s.spindle != nccontrol::Spindle::Clockwise)
        return QStringLiteral("the spindle does not turn clockwise (M03)");
    if (s.coolant != e.coolant)
        return e.coolant ? QStringLiteral("the coolant is off, the machine profile has one")
                         : QStringLiteral("the coolant is on, the machine profile has none");
    return QString();
}

} // namespace

void ApplyMachineProfile(const MachineProfile& profile, nccontrol::Options& options)
{
    switch (profile.repeat) {
    case RepeatWord::K0: options.repeatAddresses = "K"; break;
    case RepeatWord::L0: options.repeatAddresses = "L"; break;
    case RepeatWord::None: options.repeatAddresses.clear(); break;
    }
    if (profile.HasCoolant()) {
        options.coolantOn.push_back(profile.coolantOn);
        options.coolantOff.push_back(profile.coolantOff);
    }
    options.rigidTapNeedsStop = profile.stopSpindleForRigidTap;
    options.asciiComments = profile.comments != CommentStyle::ShiftJis;
    options.travelAtROnlyWithinGroup = true;
}

NcCycleTime ProveFeatureNcSet(const QString& folder, const QString& shownFolder, const MachiningPlan& plan,
                              const ToolTable& table, const QStringList& subPrograms, const MachineProfile& profile)
{
    // The plan's holes, tool by tool and depth by depth, as the set is to machine them.
    std::vector<ExpectedSetup> setups;
    std::vector<const PlannedTool*> tools;
    std::unordered_map<int, uint32_t> toolOfT;
    qsizetype sub = 0;
    size_t count = 0;
    for (const PlannedTool& planned : plan.tools) {
        if (planned.points.empty() || planned.row >= table.rows.size())
            continue;
        const ToolRow& row = table.rows[planned.row];
        toolOfT.emplace(row.T, static_cast<uint32_t>(tools.size()));
        const bool peck = row.cycle == CannedCycle::G83 || row.cycle == CannedCycle::G73;
        const bool dwell = row.cycle == CannedCycle::G82 || row.cycle == CannedCycle::G89 || row.cycle == CannedCycle::G84;
        const long long s = std::llround(row.S);
        const double feed = row.F ? *row.F : static_cast<double>(s) * row.pitch.value_or(0.0);
        for (const PlanDepth& depth : planned.depths) {
            if (depth.first == depth.end)
                continue;
            ExpectedSetup e;
            e.t = row.T;
            e.h = row.H;
            e.cycle = CycleNumber(row.cycle);
            e.bottom = ThousandthsAsWritten(depth.bottom);
            e.r = ThousandthsAsWritten(row.R);
            e.q = peck && row.Q ? ThousandthsAsWritten(*row.Q) : 0;
            e.p = dwell && row.P ? std::llround(*row.P) : -1;
            e.s = s;
            e.f = ThousandthsAsWritten(feed);
            e.rigid = row.cycle == CannedCycle::G84;
            e.coolant = profile.HasCoolant();
            e.firstEntry = count;
            e.points = planned.points.data() + depth.first;
            e.tool = static_cast<uint32_t>(tools.size());
            // The program that holds the group's places (for the message of one never machined).
            const bool hasSub = profile.layout == ProgramLayout::SubPrograms &&
                                (profile.repeat != RepeatWord::None || depth.end - depth.first > 1);
            e.subProgram = hasSub && sub < subPrograms.size() ? subPrograms[sub] : QStringLiteral("MainPro.nc");
            if (hasSub)
                ++sub;
            setups.push_back(e);
            count += depth.end - depth.first;
        }
        tools.push_back(&planned);
    }

    // The expected entry k: its setup, found by a search of the setups' first entries unless
    // it is the last one's or the next (the walk along the set).
    size_t setupAt = 0;
    const auto setupOf = [&](size_t k) -> const ExpectedSetup& {
        const auto holds = [&](size_t n) {
            return n < setups.size() && k >= setups[n].firstEntry && (n + 1 == setups.size() || k < setups[n + 1].firstEntry);
        };
        if (!holds(setupAt)) {
            if (holds(setupAt + 1))
                ++setupAt;
            else
                setupAt = static_cast<size_t>(std::upper_bound(setups.begin(), setups.end(), k,
                                                               [](size_t at, const ExpectedSetup& e) { return at < e.firstEntry; }) -
                                              setups.begin()) - 1;
        }
        return setups[setupAt];
    };
    // Holes share their setups: each pair of a setup of the run and one of the plan is checked
    // once, and a setup's tool is looked up once.
    const nccontrol::Result* running = nullptr;
    std::vector<std::pair<uint32_t, const ExpectedSetup*>> checked;
    const auto sameData = [&](const Entry& expected, const Entry& reached) {
        const std::pair<uint32_t, const ExpectedSetup*> pair{reached.setup, &setupOf(expected.at)};
        if (!checked.empty() && checked.back() == pair)
            return true;
        if (std::find(checked.rbegin(), checked.rend(), pair) != checked.rend())
            return true;
        if (!Differs(running->setups[pair.first], *pair.second).isEmpty())
            return false;
        checked.push_back(pair);
        return true;
    };
    uint32_t lastSetup = kNoGroup, lastGroup = kNoGroup;
    Follow follow(
        count,
        [&](size_t k) {
            const ExpectedSetup& e = setupOf(k);
            const PlanPoint& p = e.points[k - e.firstEntry];
            return Entry{e.tool, p.x, p.y, k, 0, {}};
        },
        [&](const nccontrol::Result& run, const nccontrol::Hole& hole) {
            running = &run;
            if (hole.setup != lastSetup) {
                const auto tool = toolOfT.find(run.setups[hole.setup].tool);
                lastSetup = hole.setup;
                lastGroup = tool == toolOfT.end() ? kNoGroup : tool->second;
            }
            return lastGroup;
        },
        [](const nccontrol::Result&, const nccontrol::Position&) { return kNoGroup; }, sameData);

    LoadedSet set;
    Load(set, folder, shownFolder, subPrograms);
    nccontrol::Options options;
    ApplyMachineProfile(profile, options);
    options.eightDigitPrograms = set.eightDigits;
    options.sink = &follow;
    const nccontrol::Result run = nccontrol::Simulate(set.programs, set.main, options);
    running = &run;
    // Borvane's own blocks: every fault counts, the first one named.
    if (!run.faults.empty())
        FailOn(shownFolder, run, run.faults.front());

    const Mismatch m = follow.Finish();
    if (m.kind == Mismatch::Kind::None)
        return CycleTimeOf(run);
    if (m.kind == Mismatch::Kind::Missing) {
        const ExpectedSetup& e = setupOf(m.entry.at);
        throw NcProofError(shownFolder + u'/' + e.subProgram, 0, QStringLiteral("hole-missing"), QString(),
                           QStringLiteral("the hole %1 of T%2 in the plan is never machined").arg(Place(m.entry.x, m.entry.y), ZeroPadded(e.t, 2)));
    }
    const nccontrol::CycleSetup& setup = run.setups[m.entry.setup];
    const QString tool = QStringLiteral("T") + ZeroPadded(setup.tool, 2);
    const QString at = Place(m.entry.x, m.entry.y);
    QString rule = QStringLiteral("hole-extra"), detail;
    switch (m.kind) {
    case Mismatch::Kind::Data:
        rule = QStringLiteral("hole-data");
        detail = tool + QStringLiteral(" at ") + at + QStringLiteral(": ") + Differs(setup, setupOf(m.expected.at));
        break;
    case Mismatch::Kind::Twice:
        rule = QStringLiteral("hole-twice");
        detail = QStringLiteral("%1 machines the place %2 a second time").arg(tool, at);
        break;
    default:
        detail = m.entry.group == kNoGroup ? QStringLiteral("%1 machines %2, but %1 is no tool of the plan").arg(tool, at)
                                           : QStringLiteral("%1 machines %2, which the plan does not give it").arg(tool, at);
        break;
    }
    Fail(shownFolder, run, m.entry.place, BlockAt(set, m.entry.place), rule, detail);
}
