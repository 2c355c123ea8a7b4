#include "extract/BorvaneSession.h"
#include "platform/TextFile.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"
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

    if (QFileInfo(folder).isDir()) {
        if (ui.ShowMessage(kNcFolderExistsMessage, 2) != 1)
            return false;
    } else if (!QDir().mkdir(folder)) { // one level: its parent must exist
        return false;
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

    // Written by full path into the NC folder; each file is written beside and then put in
    // place, the main program last.
    static constexpr size_t kFlushAt = 1 << 16;
    std::string buffer;
    buffer.reserve(kFlushAt + 256);
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string name = SubProgramNames[g].toStdString();
        AtomicFileWriter file(NcDataDir + SubProgramNames[g]);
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
    SaveTextFile(MainProFilePath, mainProgram);
    return true;
}
