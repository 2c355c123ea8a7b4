#include "writers/FeatureNcPrograms.h"

#include "platform/BorvaneError.h"
#include "platform/TextFile.h"
#include "platform/UserInteraction.h"
#include "util/MachineProfile.h"
#include "util/ONumber.h"
#include "util/Utility.h"
#include "writers/NcProof.h"
#include "writers/NcSet.h"

#include <QDir>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Lengths farther than this from the origin reach no machine: a made-up value.
constexpr double kReach = 1e9;
constexpr Milli kReachMilli = 1000000000000LL;
// S and P are written as whole numbers of at most eight digits.
constexpr double kLargestWhole = 99999999;

bool Within(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kReach;
}

// What one planned tool writes, worked out (and checked) before anything is asked or written.
struct ToolProgram {
    const ToolRow* row = nullptr;
    const PlannedTool* planned = nullptr;
    QString name;   // the row's name as it may stand in a comment
    QString label;  // "T03 CENTER DRILL D10"
    QStringList cycles; // the whole cycle block of each depth, in the plan's order
    long long spindle = 0;
};

bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// "5.5", "10": a size as a name gives it.
QString Size(double value)
{
    QString text = FixedDecimals(value, 3);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

// A name in English from the row's kind and size, for a control that takes ASCII only.
QString EnglishName(const ToolRow& row)
{
    switch (row.kind) {
    case ToolKind::Spot: return QStringLiteral("CENTER DRILL D") + Size(row.dia);
    case ToolKind::Drill: return QStringLiteral("DRILL D") + Size(row.dia);
    case ToolKind::Reamer: return QStringLiteral("REAMER D") + Size(row.dia);
    case ToolKind::Counterbore: return QStringLiteral("COUNTERBORE D") + Size(row.dia);
    case ToolKind::Countersink: return QStringLiteral("COUNTERSINK D") + Size(row.dia);
    case ToolKind::Tap:
        return QStringLiteral("TAP M") + Size(row.dia) + (row.pitch ? QStringLiteral("X") + Size(*row.pitch) : QString());
    }
    return QString();
}

QString RepeatText(RepeatWord repeat)
{
    switch (repeat) {
    case RepeatWord::K0: return QStringLiteral("K0");
    case RepeatWord::L0: return QStringLiteral("L0");
    case RepeatWord::None: break;
    }
    return QString();
}

// A comment ends at its first ")", and "%" ends a program on many controls.
QString CommentText(const QString& text)
{
    QString name = text;
    for (QChar& c : name) {
        if (c == u'(')
            c = u'[';
        else if (c == u')')
            c = u']';
        else if (c == u'%')
            c = QChar(0xFF05); // ％
        else if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return name.trimmed();
}

QString Decimals(double value)
{
    return FixedDecimals(value, 3);
}

[[noreturn]] void Refuse(const ToolTable& table, const ToolRow& row, const QString& what)
{
    throw BorvaneError(QStringLiteral("The tool T%1 \u201c%2\u201d of the tool table cannot be machined: %3.")
                           .arg(ZeroPadded(row.T, 2), row.name, what),
                       ErrorKind::BadValue, table.path, row.line);
}

void RefuseAbovePockets(const ToolTable& table, const ToolRow& row, const MachineProfile& profile)
{
    if (row.T > profile.pockets)
        Refuse(table, row,
               QStringLiteral("T%1 lies above the %2 pockets of the machine profile \u201c%3\u201d; give the row (line %4 "
                              "of %5) a T of the magazine or edit the profile's pockets")
                   .arg(row.T)
                   .arg(profile.pockets)
                   .arg(profile.name)
                   .arg(row.line)
                   .arg(QDir::toNativeSeparators(table.path)));
}

ToolProgram Prepare(const ToolTable& table, const PlannedTool& tool, const MachineProfile& profile)
{
    if (tool.row >= table.rows.size())
        throw BorvaneError(QStringLiteral("The machining plan names the tool row %1, but the tool table has %2 rows.")
                               .arg(tool.row + 1)
                               .arg(table.rows.size()),
                           ErrorKind::BadValue, table.path, 0);
    const ToolRow& row = table.rows[tool.row];
    if (row.T < 1 || row.T > 9999 || row.H < 1 || row.H > 9999)
        Refuse(table, row, QStringLiteral("T and H must lie within 1 to 9999"));
    RefuseAbovePockets(table, row, profile);
    if (!Within(row.R))
        Refuse(table, row, QStringLiteral("its R point is not a number within \u00b11e9 mm"));
    for (const PlanDepth& depth : tool.depths) {
        if (!Within(depth.bottom))
            Refuse(table, row, QStringLiteral("its depth is not a number within \u00b11e9 mm"));
        if (!(depth.bottom < row.R))
            Refuse(table, row,
                   QStringLiteral("its bottom (Z%1) does not lie below its R point (R%2)").arg(Decimals(depth.bottom), Decimals(row.R)));
    }
    if (!std::isfinite(row.S) || std::round(row.S) < 1 || std::round(row.S) > kLargestWhole)
        Refuse(table, row, QStringLiteral("its spindle speed S is not a whole number from 1 to 99999999"));
    const long long spindle = std::llround(row.S);

    const bool peck = row.cycle == CannedCycle::G83 || row.cycle == CannedCycle::G73;
    if (peck && !(row.Q && Within(*row.Q) && *row.Q > 0))
        Refuse(table, row, QStringLiteral("%1 needs a peck depth Q above 0").arg(CycleName(row.cycle)));
    const bool dwell = row.cycle == CannedCycle::G82 || row.cycle == CannedCycle::G89 || row.cycle == CannedCycle::G84;
    const bool withDwell = dwell && row.P.has_value();
    if (withDwell && !(std::isfinite(*row.P) && std::round(*row.P) >= 0 && std::round(*row.P) <= kLargestWhole))
        Refuse(table, row, QStringLiteral("its dwell P is not a number of milliseconds from 0 to 99999999"));

    // A tap without F feeds one pitch per turn of the speed the program gives.
    double feed = 0;
    if (row.F)
        feed = *row.F;
    else if (row.pitch && Within(*row.pitch) && *row.pitch > 0)
        feed = static_cast<double>(spindle) * *row.pitch;
    if (!(Within(feed) && feed > 0))
        Refuse(table, row, QStringLiteral("it has no feed F above 0 (a tap without F needs its pitch)"));

    for (const PlanPoint& p : tool.points)
        if (p.x < -kReachMilli || p.x > kReachMilli || p.y < -kReachMilli || p.y > kReachMilli)
            Refuse(table, row, QStringLiteral("a position lies beyond \u00b11e9 mm"));

    ToolProgram program;
    program.row = &row;
    program.planned = &tool;
    program.name = CommentText(row.name);
    if (profile.comments == CommentStyle::Ascii && !IsAscii(program.name))
        program.name = EnglishName(row); // the name as written stays on the setup sheet
    program.label = QStringLiteral("T") + ZeroPadded(row.T, 2);
    if (!program.name.isEmpty())
        program.label += u' ' + program.name;
    program.spindle = spindle;
    for (const PlanDepth& depth : tool.depths) {
        if (depth.first == depth.end)
            continue;
        // G99 keeps the tool at R between the places of one group; its last place returns
        // to the initial level (written there), so nothing travels at R to another group.
        const bool many = depth.end - depth.first > 1;
        QString cycle = QString::fromLatin1(profile.returnLevel == ReturnLevel::R && many ? "G99" : "G98") +
                        CycleName(row.cycle);
        // Without a repeat word the cycle block machines the group's first place itself.
        if (profile.repeat == RepeatWord::None) {
            const PlanPoint& first = tool.points[depth.first];
            cycle += QStringLiteral("X") + Decimals(static_cast<double>(first.x) / 1000.0) + QStringLiteral("Y") +
                     Decimals(static_cast<double>(first.y) / 1000.0);
        }
        cycle += QStringLiteral("Z") + Decimals(depth.bottom) + QStringLiteral("R") + Decimals(row.R);
        if (peck)
            cycle += QStringLiteral("Q") + Decimals(*row.Q);
        if (withDwell)
            cycle += QStringLiteral("P") + QString::number(std::llround(*row.P));
        // K0 / L0: the block only sets the cycle up; the holes are the places that follow.
        cycle += QStringLiteral("F") + Decimals(feed) + RepeatText(profile.repeat);
        program.cycles.append(cycle);
    }
    return program;
}

void AppendThousandths(std::string& out, Milli value)
{
    AppendFixedDecimals(out, static_cast<double>(value) / 1000.0, 3);
}

} // namespace

namespace {

// A line without its comments; a line that was only comments goes.
void DropComments(QStringList& lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines) {
        QString text;
        int depth = 0;
        for (const QChar c : line) {
            if (c == u'(')
                ++depth;
            else if (c == u')' && depth > 0)
                --depth;
            else if (depth == 0)
                text.append(c);
        }
        if (text.trimmed().isEmpty() && !line.trimmed().isEmpty())
            continue;
        kept.append(text);
    }
    lines = kept;
}

std::string PointText(const PlanPoint& p)
{
    std::string out;
    out.push_back('X');
    AppendThousandths(out, p.x);
    out.push_back('Y');
    AppendThousandths(out, p.y);
    return out;
}

} // namespace

void CheckFeatureToolPockets(const MachiningPlan& plan, const ToolTable& table, const MachineProfile& profile)
{
    for (const PlannedTool& tool : plan.tools)
        if (!tool.points.empty() && tool.row < table.rows.size())
            RefuseAbovePockets(table, table.rows[tool.row], profile);
}

NcProgramsResult GenerateFeatureNcPrograms(const QString& folder, const MachiningPlan& plan, const ToolTable& table,
                                           const NcTemplateSet& templates, const QString& mainONumberText,
                                           const QString& subONumberText, UserInteraction& ui, size_t notMachined,
                                           const MachineProfile& profile)
{
    NcProgramsResult result;
    std::vector<ToolProgram> tools;
    for (const PlannedTool& tool : plan.tools)
        if (!tool.points.empty()) // a tool with nothing to machine gets no tool change
            tools.push_back(Prepare(table, tool, profile));
    if (tools.empty())
        return result;

    // Each depth of each tool is a group: (tool, the places the sub program or the inline
    // blocks hold, its sub program's name if it has one). Without a repeat word the cycle
    // block holds the first place.
    struct Group {
        size_t tool = 0, first = 0, end = 0;
        QString sub;
    };
    std::vector<Group> groups;
    const bool firstInCycle = profile.repeat == RepeatWord::None;
    size_t subCount = 0;
    for (size_t g = 0; g < tools.size(); ++g)
        for (const PlanDepth& depth : tools[g].planned->depths) {
            if (depth.first == depth.end)
                continue;
            Group group{g, depth.first + (firstInCycle ? 1 : 0), depth.end, {}};
            if (profile.layout == ProgramLayout::SubPrograms && group.first < group.end)
                ++subCount;
            groups.push_back(group);
        }

    // Read before the folder is touched, so a number out of range changes nothing on disk.
    const int mainONumber = ONumberFromText(mainONumberText);
    int subONumber = ONumberFromText(subONumberText);
    CheckProfileONumbers(profile, mainONumber, subONumber, static_cast<int>(subCount));

    if (!NcFolderReady(folder, ui))
        return result;
    result.mainONumber = mainONumber;

    const bool g99 = profile.returnLevel == ReturnLevel::R;
    FeatureFrame frame;
    frame.safety = profile.safetyLine;
    frame.firstReturn = profile.firstToolReturn;
    if (profile.HasCoolant())
        frame.coolantOff = QStringLiteral("M") + ZeroPadded(profile.coolantOff, 2);
    frame.end = profile.end;

    // The main program is assembled first, so an unreadable template stops the call before
    // any file is written.
    QStringList toolList;
    for (const ToolProgram& tool : tools)
        toolList.append(tool.label + QStringLiteral(" x ") + QString::number(tool.planned->points.size()));
    QStringList mainProgram;
    ExpandFeatureHeader(templates, mainProgram, mainONumber, toolList, frame);
    // A program that leaves holes out never looks complete.
    if (notMachined > 0)
        mainProgram.append(QStringLiteral("(NOT MACHINED: %1 %2 - SEE SETUP SHEET)")
                               .arg(notMachined)
                               .arg(notMachined == 1 ? QStringLiteral("HOLE") : QStringLiteral("HOLES")));
    size_t next = 0;
    for (size_t g = 0; g < tools.size(); ++g) {
        const ToolProgram& tool = tools[g];
        const ToolRow& row = *tool.row;
        if (g > 0)
            ExpandFeatureFrame(templates.toolEndPath, templates, mainProgram, frame);
        FeatureToolSection section;
        section.n = static_cast<int>(g) + 1;
        section.t = row.T;
        section.h = row.H;
        section.boreDiameterText = QStringLiteral("D=") + Decimals(row.dia);
        section.toolName = tool.name;
        section.spindle = QStringLiteral("S%1M03").arg(tool.spindle);
        if (profile.HasCoolant())
            section.coolantOn = QStringLiteral("M") + ZeroPadded(profile.coolantOn, 2);
        if (row.cycle == CannedCycle::G84) { // rigid tapping
            if (profile.stopSpindleForRigidTap)
                section.rigidTap.append(QStringLiteral("M05"));
            section.rigidTap.append(QStringLiteral("M29S%1").arg(tool.spindle));
        }
        for (qsizetype cycle = 0; next < groups.size() && groups[next].tool == g; ++next, ++cycle) {
            Group& group = groups[next];
            FeatureCycleGroup out;
            out.cycle = tool.cycles[cycle];
            if (group.first == group.end) {
                // The cycle block's place is the group's only one.
            } else if (profile.layout == ProgramLayout::SubPrograms) {
                group.sub = SubProgramName(subONumber++);
                result.subProgramNames.append(group.sub);
                out.subProgramName = group.sub;
                out.call.append(QStringLiteral("M98") + ReplaceFirst(group.sub, QStringLiteral("O"), QStringLiteral("P")));
            } else {
                const PlanPoint* points = tool.planned->points.data();
                for (size_t k = group.first; k < group.end; ++k)
                    out.call.append(QString::fromLatin1((g99 && k + 1 == group.end ? "G98" : "") + PointText(points[k])));
            }
            section.groups.push_back(out);
        }
        ExpandFeatureToolBegin(templates, mainProgram, section);
    }
    ExpandFeatureFrame(templates.footerPath, templates, mainProgram, frame);
    result.nextSubONumber = subONumber;
    if (profile.comments == CommentStyle::None)
        DropComments(mainProgram);

    NcSetWriter set(folder);
    SubProgramForm form;
    form.comments = profile.comments != CommentStyle::None;
    form.nNumbers = profile.subProgramNNumbers;
    if (g99)
        form.lastPrefix = "G98";
    for (const Group& group : groups) {
        if (group.sub.isEmpty())
            continue;
        const QString& label = tools[group.tool].label;
        const QByteArray title = profile.comments == CommentStyle::ShiftJis ? EncodeCodePage(label, QStringLiteral("CP932"))
                                                                            : label.toLatin1();
        const PlanPoint* points = tools[group.tool].planned->points.data() + group.first;
        set.writeSubProgram(group.sub, title.toStdString(), group.end - group.first,
                            [points](size_t i, std::string& out) {
                                out.push_back('X');
                                AppendThousandths(out, points[i].x);
                                out.push_back('Y');
                                AppendThousandths(out, points[i].y);
                            },
                            form);
    }
    set.writeMainProgram(mainProgram, profile.comments == CommentStyle::ShiftJis ? QStringLiteral("CP932") : QString());
    set.commit(result.subProgramNames, [&](const QString& staged, const QString& shown) {
        result.cycleTime = ProveFeatureNcSet(staged, shown, plan, table, result.subProgramNames, profile);
    });
    result.written = true;
    return result;
}
