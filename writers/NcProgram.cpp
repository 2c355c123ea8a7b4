#include "extract/BorvaneSession.h"
#include "platform/TextFile.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"
#include "util/StagedFolder.h"
#include "writers/NcTemplates.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

const QString kNcFolderExistsMessage =
    QStringLiteral("ＮＣデータ用フォルダが存在します。中のファイルは上書きされます。");

// One sub program per run of table entries with the same radius.
struct ToolGroup {
    size_t first = 0; // index of its first table entry
    size_t end = 0;   // one past its last entry
    double radius = 0;
};

std::vector<ToolGroup> ToolGroups(const qNcWord& radii, size_t count)
{
    std::vector<ToolGroup> groups;
    for (size_t k = 0; k < count; ++k) {
        const double r = radii.Item(static_cast<int>(k));
        if (groups.empty() || r != groups.back().radius) // exact: equal table texts read equal
            groups.push_back({k, k, r});
        groups.back().end = k + 1;
    }
    return groups;
}

// An O-number edit read as a number, truncated toward zero.
int ONumberFromText(const QString& text)
{
    const double value = std::trunc(ReadNumber(text, 1));
    // Room for the sub programs counted up from it.
    if (!(std::fabs(value) <= 99999999.0))
        throw BorvaneError(QStringLiteral("The O-number \"%1\" is out of range.").arg(text));
    return static_cast<int>(value);
}

// The files a set of NC programs consists of: the main program and sub programs named by an
// O-number. Anything else in an NC folder belongs to the user and outlives a new set.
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

// Coordinates and radii go into the programs as they are: a value that is not a finite number
// within reach of any machine, or a radius that is not positive, would drill a made-up place.
void CheckHole(double x, double y, double r, const CircleLines& table, size_t k)
{
    static constexpr double kReach = 1e9;
    const auto within = [](double v) { return std::isfinite(v) && std::fabs(v) <= kReach; };
    if (!within(x) || !within(y) || !within(r) || !(r > 0))
        throw BorvaneError(QStringLiteral("The hole \"%1\" (entry %2 of the circle table) cannot be drilled: "
                                          "a coordinate or the radius is not a number within \u00b11e9, or the "
                                          "radius is not positive.")
                               .arg(QString::fromLatin1(table.at(k)))
                               .arg(k + 1));
}

} // namespace

bool BorvaneSession::GenerateNcPrograms(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui)
{
    const QChar sep = PathSeparator();
    const QString folder = DxfDir + inputs.NcDirName;
    NcDataDir = folder + sep;
    MainProFilePath = NcDataDir + QStringLiteral("MainPro.nc");
    if (table.empty())
        return false;

    // The text report fills the reader earlier in the same run; a reader holding any other
    // count of blocks belongs to another table and is read afresh.
    if (!NcXYZ || NcXYZ->BlockCount != static_cast<int>(table.size())) {
        NcXYZ = std::make_unique<qNcXYZ>();
        ReadTableIntoBlockReader(*NcXYZ, table);
    }
    const qNcWord& xs = *NcXYZ->XWord;
    const qNcWord& ys = *NcXYZ->YWord;
    for (size_t k = 0; k < table.size(); ++k) {
        const int i = static_cast<int>(k);
        CheckHole(xs.Item(i), ys.Item(i), NcXYZ->ZWord->Item(i), table, k);
    }
    const std::vector<ToolGroup> groups = ToolGroups(*NcXYZ->ZWord, table.size());

    // Counted before anything is asked or written: there are names for this many sub programs.
    if (groups.size() > SubProgramNames.size()) {
        ui.ShowMessage(QStringLiteral("穴径が %1 種類あります。ＮＣデータは %2 種類（工具 %2 本）までしか作成できません。")
                           .arg(groups.size())
                           .arg(SubProgramNames.size()),
                       1);
        return false;
    }

    // Read before the folder is touched, so a number out of range changes nothing on disk.
    const int mainONumber = ONumberFromText(inputs.MainONumberText);
    const int subONumber = ONumberFromText(inputs.SubONumberText);

    const QFileInfo folderInfo(folder);
    if (folderInfo.isDir()) {
        if (ui.ShowMessage(kNcFolderExistsMessage, 2) != 1)
            return false;
    } else if (folderInfo.exists() || folderInfo.isSymLink() || !QFileInfo(folderInfo.absolutePath()).isDir()) {
        return false; // a file of that name, or no parent folder: one level is made, no more
    }

    MainONumber = mainONumber;
    SubONumber = subONumber;

    // The main program is assembled first, so an unreadable template stops the call before
    // any file is written.
    QStringList mainProgram;
    ExpandHeader(*this, mainProgram, MainONumber);
    std::vector<std::string> diameters;
    diameters.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const QString name = QStringLiteral("O") + ZeroPadded(SubONumber, 4);
        ++SubONumber;
        SubProgramNames[g] = name;
        std::string diameter;
        AppendFixedDecimals(diameter, 2 * groups[g].radius, 3);
        if (g > 0)
            CopyTemplateVerbatim(ToolEndFilePath, mainProgram);
        const int number = static_cast<int>(g) + 1;
        ExpandToolBegin(*this, mainProgram, number, number, QStringLiteral("D=") + QString::fromLatin1(diameter),
                        name);
        diameters.push_back(std::move(diameter));
    }
    CopyTemplateVerbatim(FooterFilePath, mainProgram);

    // The programs are one set: they are written into a folder beside the NC folder, and only
    // when every one is complete does that folder take the NC folder's place (the old set goes
    // to the trash as one folder). On any failure before, the NC folder stays as it was.
    StagedFolder set(folder);
    const QString stagingDir = set.stagingDir();
    static constexpr size_t kFlushAt = 1 << 16;
    std::string buffer;
    buffer.reserve(kFlushAt + 256);
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string name = SubProgramNames[g].toStdString();
        AtomicFileWriter file(stagingDir + SubProgramNames[g]);
        buffer.assign("%\r\n");
        buffer.append(name).append("(D=").append(diameters[g]).append(")\r\n");
        buffer.append("(------------------)\r\n");
        for (size_t k = groups[g].first; k < groups[g].end; ++k) {
            buffer.push_back('X');
            AppendFixedDecimals(buffer, xs.Item(static_cast<int>(k)), 3);
            buffer.push_back('Y');
            AppendFixedDecimals(buffer, ys.Item(static_cast<int>(k)), 3);
            buffer.append("\r\n");
            if (buffer.size() >= kFlushAt) {
                file.write(buffer);
                buffer.clear();
            }
        }
        buffer.append("M99\r\n%\r\n");
        file.write(buffer);
        file.commit();
    }
    SaveTextFile(stagingDir + QStringLiteral("MainPro.nc"), mainProgram);
    const QStringList written(SubProgramNames.begin(), SubProgramNames.begin() + static_cast<qsizetype>(groups.size()));
    set.commit([&](const QString& name) { return IsNcProgramFileName(name) || written.contains(name); });
    return true;
}
