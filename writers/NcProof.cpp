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

// One place the set is for, or one the control reached: its group (sub program or tool), and
// where it stands in its own sequence.
struct Entry {
    uint32_t group = 0;
    Milli x = 0, y = 0;
    size_t at = 0;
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

// Compares the places expected (expectedCount, in the order of expectedAt) with those reached.
// The set writes them in the same order, so the common case is a walk along both, with
// sameData(expected, reached) on each pair; only a difference sorts both to find the first
// place reached that is not expected (earliest in the run) or else the first one missed.
Mismatch Compare(size_t expectedCount, const std::function<Entry(size_t)>& expectedAt, size_t reachedCount,
                 const std::function<Entry(size_t)>& reachedAt, const std::function<bool(const Entry&, const Entry&)>& sameData)
{
    if (expectedCount == reachedCount) {
        size_t k = 0;
        for (; k < expectedCount; ++k) {
            const Entry e = expectedAt(k), r = reachedAt(k);
            if (!e.SamePlace(r))
                break;
            if (!sameData(e, r))
                return Mismatch{Mismatch::Kind::Data, r, e};
        }
        if (k == expectedCount)
            return {};
    }
    std::vector<Entry> expected(expectedCount), reached(reachedCount);
    for (size_t k = 0; k < expectedCount; ++k)
        expected[k] = expectedAt(k);
    for (size_t k = 0; k < reachedCount; ++k)
        reached[k] = reachedAt(k);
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
            if (!sameData(expected[i], reached[j]))
                note(firstReached, Mismatch::Kind::Data, reached[j], expected[i]);
            ++i, ++j;
        }
    }
    return firstReached.kind != Mismatch::Kind::None ? firstReached : firstMissed;
}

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
    LoadedSet set;
    Load(set, folder, shownFolder, subPrograms);
    nccontrol::Options options;
    options.recordPositions = true;
    options.eightDigitPrograms = set.eightDigits;
    options.expectedHoles = static_cast<size_t>(std::max(blocks.BlockCount, 0));
    const nccontrol::Result run = nccontrol::Simulate(set.programs, set.main, options);
    // The templates are the user's: only a fault the control stops at is one here.
    if (run.stopped && !run.faults.empty())
        FailOn(shownFolder, run, run.faults.back());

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
    std::vector<uint32_t> groupOfFile(run.files.size(), kNoGroup);
    for (size_t g = 0; g < set.subs.size(); ++g)
        groupOfFile[set.subs[g]] = static_cast<uint32_t>(g);

    // Expected: the table's entries group by group; reached: the holes of the sub programs,
    // then the places their moves end at.
    std::vector<uint32_t> groupOfEntry(count);
    for (size_t g = 0; g < groups.size(); ++g)
        std::fill(groupOfEntry.begin() + static_cast<std::ptrdiff_t>(groups[g].first),
                  groupOfEntry.begin() + static_cast<std::ptrdiff_t>(groups[g].end), static_cast<uint32_t>(g));
    const auto expectedAt = [&](size_t k) {
        const int i = static_cast<int>(k);
        return Entry{groupOfEntry[k], ThousandthsAsWritten(xs.Item(i)), ThousandthsAsWritten(ys.Item(i)), k};
    };
    // The indices of those in a sub program of the set; none kept where all are (the usual set).
    const auto inSubs = [&](const auto& list, std::vector<size_t>& kept) {
        size_t n = 0;
        for (const auto& item : list)
            n += groupOfFile[item.place.file] != kNoGroup;
        if (n < list.size())
            for (size_t k = 0; k < list.size(); ++k)
                if (groupOfFile[list[k].place.file] != kNoGroup)
                    kept.push_back(k);
        return n;
    };
    std::vector<size_t> holeIndex, positionIndex;
    const size_t holes = inSubs(run.holes, holeIndex);
    const size_t positions = inSubs(run.positions, positionIndex);
    const auto holeAt = [&](size_t k) -> const nccontrol::Hole& {
        return run.holes[holeIndex.empty() ? k : holeIndex[k]];
    };
    const auto positionAt = [&](size_t k) -> const nccontrol::Position& {
        return run.positions[positionIndex.empty() ? k : positionIndex[k]];
    };
    const auto reachedAt = [&](size_t k) {
        if (k < holes) {
            const nccontrol::Hole& hole = holeAt(k);
            return Entry{groupOfFile[hole.place.file], Thousandths(hole.x), Thousandths(hole.y), k};
        }
        const nccontrol::Position& p = positionAt(k - holes);
        return Entry{groupOfFile[p.place.file], Thousandths(p.x), Thousandths(p.y), k};
    };
    const auto placeOf = [&](size_t k) { return k < holes ? holeAt(k).place : positionAt(k - holes).place; };
    const Mismatch m = Compare(count, expectedAt, holes + positions, reachedAt, [](const Entry&, const Entry&) { return true; });
    switch (m.kind) {
    case Mismatch::Kind::None: break;
    case Mismatch::Kind::Missing:
        throw NcProofError(shownFolder + u'/' + subPrograms[static_cast<qsizetype>(m.entry.group)], 0,
                           QStringLiteral("hole-missing"), QString(),
                           QStringLiteral("the hole %1 of the table (line %2) is never reached by this sub program")
                               .arg(Place(m.entry.x, m.entry.y))
                               .arg(m.entry.at + 1));
    case Mismatch::Kind::Data: // every place of a group is alike
    case Mismatch::Kind::Extra:
    case Mismatch::Kind::Twice: {
        const nccontrol::Place place = placeOf(m.entry.at);
        Fail(shownFolder, run, place, BlockAt(set, place), m.kind == Mismatch::Kind::Twice ? QStringLiteral("hole-twice") : QStringLiteral("hole-extra"),
             m.kind == Mismatch::Kind::Twice
                 ? QStringLiteral("the place %1 is reached a second time").arg(Place(m.entry.x, m.entry.y))
                 : QStringLiteral("the place %1 is no hole of this sub program's diameter in the table").arg(Place(m.entry.x, m.entry.y)));
    }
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
    return QString();
}

} // namespace

NcCycleTime ProveFeatureNcSet(const QString& folder, const QString& shownFolder, const MachiningPlan& plan,
                              const ToolTable& table, const QStringList& subPrograms)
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
            e.firstEntry = count;
            e.points = planned.points.data() + depth.first;
            e.tool = static_cast<uint32_t>(tools.size());
            e.subProgram = sub < subPrograms.size() ? subPrograms[sub] : QString();
            ++sub;
            setups.push_back(e);
            count += depth.end - depth.first;
        }
        tools.push_back(&planned);
    }

    LoadedSet set;
    Load(set, folder, shownFolder, subPrograms);
    nccontrol::Options options;
    options.eightDigitPrograms = set.eightDigits;
    options.expectedHoles = count;
    const nccontrol::Result run = nccontrol::Simulate(set.programs, set.main, options);
    // Borvane's own blocks: every fault counts, the first one named.
    if (!run.faults.empty())
        FailOn(shownFolder, run, run.faults.front());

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
    const auto expectedAt = [&](size_t k) {
        const ExpectedSetup& e = setupOf(k);
        const PlanPoint& p = e.points[k - e.firstEntry];
        return Entry{e.tool, p.x, p.y, k};
    };
    const auto reachedAt = [&](size_t k) {
        const nccontrol::Hole& hole = run.holes[k];
        const auto tool = toolOfT.find(run.SetupOf(hole).tool);
        return Entry{tool == toolOfT.end() ? kNoGroup : tool->second, Thousandths(hole.x), Thousandths(hole.y), k};
    };
    // Holes share their setups: each pair of a setup of the run and one of the plan is checked once.
    std::vector<std::pair<uint32_t, const ExpectedSetup*>> checked;
    const auto sameData = [&](const Entry& expected, const Entry& reached) {
        const std::pair<uint32_t, const ExpectedSetup*> pair{run.holes[reached.at].setup, &setupOf(expected.at)};
        if (std::find(checked.rbegin(), checked.rend(), pair) != checked.rend())
            return true;
        if (!Differs(run.setups[pair.first], *pair.second).isEmpty())
            return false;
        checked.push_back(pair);
        return true;
    };
    const Mismatch m = Compare(count, expectedAt, run.holes.size(), reachedAt, sameData);
    if (m.kind == Mismatch::Kind::None)
        return CycleTimeOf(run);
    if (m.kind == Mismatch::Kind::Missing) {
        const ExpectedSetup& e = setupOf(m.entry.at);
        throw NcProofError(shownFolder + u'/' + e.subProgram, 0, QStringLiteral("hole-missing"), QString(),
                           QStringLiteral("the hole %1 of T%2 in the plan is never machined").arg(Place(m.entry.x, m.entry.y), ZeroPadded(e.t, 2)));
    }
    const nccontrol::Hole& hole = run.holes[m.entry.at];
    const QString tool = QStringLiteral("T") + ZeroPadded(run.SetupOf(hole).tool, 2);
    const QString at = Place(m.entry.x, m.entry.y);
    QString rule = QStringLiteral("hole-extra"), detail;
    switch (m.kind) {
    case Mismatch::Kind::Data:
        rule = QStringLiteral("hole-data");
        detail = tool + QStringLiteral(" at ") + at + QStringLiteral(": ") + Differs(run.SetupOf(hole), setupOf(m.expected.at));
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
    Fail(shownFolder, run, hole.place, BlockAt(set, hole.place), rule, detail);
}
