#include "writers/NcPrograms.h"

#include "nc/Ncxyz.h"
#include "platform/BorvaneError.h"
#include "platform/UserInteraction.h"
#include "util/HoleTable.h"
#include "util/MachineProfile.h"
#include "util/ONumber.h"
#include "util/Parallel.h"
#include "util/Utility.h"
#include "writers/NcProof.h"
#include "writers/NcSet.h"


#include <cmath>
#include <vector>

namespace {

// One sub program per run of table entries with the same radius.
struct ToolGroup {
    size_t first = 0; // index of its first table entry
    size_t end = 0;   // one past its last entry
    double radius = 0;
};

std::vector<ToolGroup> ToolGroups(const qNcWord& radii, size_t count)
{
    std::vector<ToolGroup> groups;
    // Exact comparison: equal table texts read equal.
    for (const HoleRun& run : RunsOfEqual(count, [&radii](size_t k) { return radii.Item(static_cast<int>(k)); }))
        groups.push_back({run.first, run.end, radii.Item(static_cast<int>(run.first))});
    return groups;
}

} // namespace

bool IsNcProgramFileName(const QString& name)
{
    if (name == QLatin1String("MainPro.nc"))
        return true;
    if (name.size() < 2 || name[0] != u'O')
        return false;
    for (qsizetype i = 1; i < name.size(); ++i)
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    return true;
}

namespace {

// Coordinates and radii go into the programs as they are: a value that is not a finite number
// within reach of any machine, or a radius that is not positive, would drill a made-up place.
void CheckHole(const qNcXYZ& blocks, int k)
{
    static constexpr double kReach = 1e9;
    const auto within = [](double v) { return std::isfinite(v) && std::fabs(v) <= kReach; };
    const double x = blocks.XWord->Item(k);
    const double y = blocks.YWord->Item(k);
    const double r = blocks.ZWord->Item(k);
    if (within(x) && within(y) && within(r) && r > 0)
        return;
    throw BorvaneError(QStringLiteral("The hole %1 of the circle table (R%2 X%3 Y%4) cannot be drilled: a coordinate "
                                      "or the radius is not a number within \u00b11e9, or the radius is not positive.")
                           .arg(k + 1)
                           .arg(blocks.ZWord->Text(k).mid(1), blocks.XWord->Text(k).mid(1), blocks.YWord->Text(k).mid(1)),
                       ErrorKind::BadValue, QString(), k + 1);
}

// A point's block, "X10.000Y-5.250", appended in one go: a sub program holds a million.
void AppendPoint(std::string& out, double x, double y)
{
    char text[2 * (kFixedDecimalsRoom + 1)];
    char* const end = text + sizeof text;
    char* p = PutFixedDecimals(end, y, 3);
    if (p) {
        *--p = 'Y';
        p = PutFixedDecimals(p, x, 3);
    }
    if (p) {
        *--p = 'X';
        out.append(p, static_cast<size_t>(end - p));
        return;
    }
    out.push_back('X');
    AppendFixedDecimals(out, x, 3);
    out.push_back('Y');
    AppendFixedDecimals(out, y, 3);
}

} // namespace

void CheckTablePockets(const MachineProfile& profile, size_t diameters, double diameterBeyond, size_t lineBeyond)
{
    if (diameters <= size_t(profile.pockets))
        return;
    throw BorvaneError(QStringLiteral("The circle table has %1 hole diameters, but the machine profile \u201c%2\u201d "
                                      "has %3 pockets: the diameter D=%4 (line %5 of the table) would be T%6. Edit "
                                      "the profile's pockets or machine the drawing in parts.")
                           .arg(diameters)
                           .arg(profile.name)
                           .arg(profile.pockets)
                           .arg(FixedDecimals(diameterBeyond, 3))
                           .arg(lineBeyond)
                           .arg(profile.pockets + 1),
                       ErrorKind::BadValue, profile.path);
}

NcProgramsResult GenerateNcPrograms(const QString& folder, const qNcXYZ& blocks, const NcTemplateSet& templates,
                                    const QString& mainONumberText, const QString& subONumberText,
                                    UserInteraction& ui, const MachineProfile* profile)
{
    NcProgramsResult result;
    const size_t count = static_cast<size_t>(blocks.BlockCount);
    if (count == 0)
        return result;

    const qNcWord& xs = *blocks.XWord;
    const qNcWord& ys = *blocks.YWord;
    for (size_t k = 0; k < count; ++k)
        CheckHole(blocks, static_cast<int>(k));
    const std::vector<ToolGroup> groups = ToolGroups(*blocks.ZWord, count);

    // Counted before anything is asked or written: there are names for this many sub programs.
    if (groups.size() > size_t(kMaxNcTools)) {
        ui.TellTooManyTools(groups.size(), kMaxNcTools);
        return result;
    }

    // Read before the folder is touched, so a number out of range changes nothing on disk.
    const int mainONumber = ONumberFromText(mainONumberText);
    int subONumber = ONumberFromText(subONumberText);
    if (profile)
        CheckProfileONumbers(*profile, mainONumber, subONumber, static_cast<int>(groups.size()));
    if (profile && groups.size() > size_t(profile->pockets)) {
        const ToolGroup& beyond = groups[static_cast<size_t>(profile->pockets)];
        CheckTablePockets(*profile, groups.size(), 2 * beyond.radius, beyond.first + 1);
    }

    if (!NcFolderReady(folder, ui))
        return result;

    result.mainONumber = mainONumber;

    // The main program is assembled first, so an unreadable template stops the call before
    // any file is written.
    QStringList mainProgram;
    ExpandHeader(templates, mainProgram, mainONumber);
    std::vector<std::string> diameters;
    diameters.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const QString name = SubProgramName(subONumber);
        ++subONumber;
        result.subProgramNames.append(name);
        std::string diameter;
        AppendFixedDecimals(diameter, 2 * groups[g].radius, 3);
        if (g > 0)
            CopyTemplateVerbatim(templates.toolEndPath, mainProgram);
        const int number = static_cast<int>(g) + 1;
        ExpandToolBegin(templates, mainProgram, number, number, QStringLiteral("D=") + QString::fromLatin1(diameter),
                        name);
        diameters.push_back(std::move(diameter));
    }
    CopyTemplateVerbatim(templates.footerPath, mainProgram);
    result.nextSubONumber = subONumber;

    // The programs are one set: they are written into a folder beside the NC folder, and only
    // when every one is complete does that folder take the NC folder's place (the old set goes
    // to the trash as one folder). On any failure before, the NC folder stays as it was.
    // The sub programs are written two at a time (each tool's file is independent; their
    // waits for the disk overlap); on an error the set is dropped whole, as before.
    // The scanner's tables hold the coordinates' texts as the blocks write them: copied.
    const bool copyTexts = xs.TextsAreThreeDecimals() && ys.TextsAreThreeDecimals() && xs.Letter() == u"X" &&
                           ys.Letter() == u"Y";
    NcSetWriter set(folder);
    const QStringList& names = result.subProgramNames; // read only, from both threads
    ForEachTogether(groups.size(), [&](size_t g) {
        const ToolGroup& group = groups[g];
        set.writeSubProgram(names.at(static_cast<qsizetype>(g)), "D=" + diameters[g],
                            group.end - group.first, [&](size_t i, std::string& out) {
                                const int k = static_cast<int>(group.first + i);
                                if (copyTexts) {
                                    out.append(xs.TextBytes(k));
                                    out.append(ys.TextBytes(k));
                                } else {
                                    AppendPoint(out, xs.Item(k), ys.Item(k));
                                }
                            });
    });
    set.writeMainProgram(mainProgram);
    set.commit(result.subProgramNames, [&](const QString& staged, const QString& shown) {
        result.cycleTime = ProveTableNcSet(staged, shown, blocks, result.subProgramNames);
    });
    result.written = true;
    return result;
}
