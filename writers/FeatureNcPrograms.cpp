#include "writers/FeatureNcPrograms.h"

#include "platform/BorvaneError.h"
#include "platform/TextFile.h"
#include "platform/UserInteraction.h"
#include "util/ONumber.h"
#include "util/Utility.h"
#include "writers/NcProof.h"
#include "writers/NcSet.h"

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
    QString label;  // "T03 センタードリル φ10"
    QStringList cycles; // the whole cycle block of each depth, in the plan's order
    long long spindle = 0;
};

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

ToolProgram Prepare(const ToolTable& table, const PlannedTool& tool)
{
    if (tool.row >= table.rows.size())
        throw BorvaneError(QStringLiteral("The machining plan names the tool row %1, but the tool table has %2 rows.")
                               .arg(tool.row + 1)
                               .arg(table.rows.size()),
                           ErrorKind::BadValue, table.path, 0);
    const ToolRow& row = table.rows[tool.row];
    if (row.T < 1 || row.T > 9999 || row.H < 1 || row.H > 9999)
        Refuse(table, row, QStringLiteral("T and H must lie within 1 to 9999"));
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
    program.label = QStringLiteral("T") + ZeroPadded(row.T, 2);
    if (!program.name.isEmpty())
        program.label += u' ' + program.name;
    program.spindle = spindle;
    for (const PlanDepth& depth : tool.depths) {
        if (depth.first == depth.end)
            continue;
        QString cycle = QStringLiteral("G98") + CycleName(row.cycle) + QStringLiteral("Z") + Decimals(depth.bottom) +
                        QStringLiteral("R") + Decimals(row.R);
        if (peck)
            cycle += QStringLiteral("Q") + Decimals(*row.Q);
        if (withDwell)
            cycle += QStringLiteral("P") + QString::number(std::llround(*row.P));
        // L0: the block only sets the cycle up; the holes are the sub program's positions.
        cycle += QStringLiteral("F") + Decimals(feed) + QStringLiteral("L0");
        program.cycles.append(cycle);
    }
    return program;
}

void AppendThousandths(std::string& out, Milli value)
{
    AppendFixedDecimals(out, static_cast<double>(value) / 1000.0, 3);
}

} // namespace

NcProgramsResult GenerateFeatureNcPrograms(const QString& folder, const MachiningPlan& plan, const ToolTable& table,
                                           const NcTemplateSet& templates, const QString& mainONumberText,
                                           const QString& subONumberText, UserInteraction& ui, size_t notMachined)
{
    NcProgramsResult result;
    std::vector<ToolProgram> tools;
    for (const PlannedTool& tool : plan.tools)
        if (!tool.points.empty()) // a tool with nothing to machine gets no tool change
            tools.push_back(Prepare(table, tool));
    if (tools.empty())
        return result;

    // Read before the folder is touched, so a number out of range changes nothing on disk.
    const int mainONumber = ONumberFromText(mainONumberText);
    int subONumber = ONumberFromText(subONumberText);

    if (!NcFolderReady(folder, ui))
        return result;
    result.mainONumber = mainONumber;

    // The main program is assembled first, so an unreadable template stops the call before
    // any file is written.
    QStringList toolList;
    for (const ToolProgram& tool : tools)
        toolList.append(tool.label + QStringLiteral(" x ") + QString::number(tool.planned->points.size()));
    QStringList mainProgram;
    ExpandFeatureHeader(templates, mainProgram, mainONumber, toolList);
    // A program that leaves holes out never looks complete.
    if (notMachined > 0)
        mainProgram.append(QStringLiteral("(NOT MACHINED: %1 %2 - SEE SETUP SHEET)")
                               .arg(notMachined)
                               .arg(notMachined == 1 ? QStringLiteral("HOLE") : QStringLiteral("HOLES")));
    // One sub program per depth of each tool, in plan order: (tool, first point, end).
    struct SubProgram {
        size_t tool = 0, first = 0, end = 0;
    };
    std::vector<SubProgram> subs;
    for (size_t g = 0; g < tools.size(); ++g) {
        const ToolProgram& tool = tools[g];
        const ToolRow& row = *tool.row;
        if (g > 0)
            CopyTemplateVerbatim(templates.toolEndPath, mainProgram);
        FeatureToolSection section;
        section.n = static_cast<int>(g) + 1;
        section.t = row.T;
        section.h = row.H;
        section.boreDiameterText = QStringLiteral("D=") + Decimals(row.dia);
        section.toolName = tool.name;
        section.spindle = QStringLiteral("S%1M03").arg(tool.spindle);
        if (row.cycle == CannedCycle::G84) // rigid tapping
            section.rigidTap = QStringLiteral("M29S%1").arg(tool.spindle);
        qsizetype cycle = 0;
        for (const PlanDepth& depth : tool.planned->depths) {
            if (depth.first == depth.end)
                continue;
            const QString name = SubProgramName(subONumber);
            ++subONumber;
            result.subProgramNames.append(name);
            subs.push_back({g, depth.first, depth.end});
            section.groups.push_back({tool.cycles[cycle++], name});
        }
        ExpandFeatureToolBegin(templates, mainProgram, section);
    }
    CopyTemplateVerbatim(templates.footerPath, mainProgram);
    result.nextSubONumber = subONumber;

    NcSetWriter set(folder);
    for (size_t k = 0; k < subs.size(); ++k) {
        const SubProgram& sub = subs[k];
        const PlanPoint* points = tools[sub.tool].planned->points.data() + sub.first;
        set.writeSubProgram(result.subProgramNames[static_cast<qsizetype>(k)], EncodeAnsi(tools[sub.tool].label).toStdString(),
                            sub.end - sub.first, [points](size_t i, std::string& out) {
                                out.push_back('X');
                                AppendThousandths(out, points[i].x);
                                out.push_back('Y');
                                AppendThousandths(out, points[i].y);
                            });
    }
    set.writeMainProgram(mainProgram);
    set.commit(result.subProgramNames, [&](const QString& staged, const QString& shown) {
        result.cycleTime = ProveFeatureNcSet(staged, shown, plan, table, result.subProgramNames);
    });
    result.written = true;
    return result;
}
