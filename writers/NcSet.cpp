#include "writers/NcSet.h"

#include "platform/TextFile.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"
#include "writers/NcPrograms.h"

#include <QFileInfo>

QString SubProgramName(int oNumber)
{
    return QStringLiteral("O") + ZeroPadded(oNumber, 4);
}

bool NcFolderReady(const QString& folder, UserInteraction& ui)
{
    const QFileInfo folderInfo(folder);
    if (folderInfo.isDir())
        return ui.Ask(Question::WriteIntoNcFolder, folder) == MessageAnswer::Ok;
    // A file of that name, or no parent folder: one level is made, no more.
    return !folderInfo.exists() && !folderInfo.isSymLink() && QFileInfo(folderInfo.absolutePath()).isDir();
}

NcSetWriter::NcSetWriter(const QString& folder) : m_folder(folder), m_set(folder) {}

void NcSetWriter::writeMainProgram(const QStringList& lines, const QString& codePage)
{
    if (codePage.isEmpty()) {
        SaveTextFile(m_set.stagingDir() + QStringLiteral("MainPro.nc"), lines);
        return;
    }
    QByteArray bytes;
    for (const QString& line : lines)
        bytes.append(EncodeCodePage(line, codePage)).append("\r\n");
    WriteFileAtomically(m_set.stagingDir() + QStringLiteral("MainPro.nc"), bytes);
}

void NcSetWriter::commit(const QStringList& subProgramNames,
                         const std::function<void(const QString& stagingDir, const QString& folder)>& prove)
{
    m_commits.finish(); // every sub program on the disk, or the first error
    // The set as the machine would read it: nothing goes into place that the control would
    // not machine as planned.
    prove(m_set.stagingDir(), m_folder);
    // A report replaced in the NC folder itself leaves a hidden second link there for a moment:
    // gone before the folder's other files are carried over into the new set.
    WaitForOldFileRemovals();
    const QString oldSet =
        m_set.commit([&](const QString& name) { return IsNcProgramFileName(name) || subProgramNames.contains(name); });
    // The old set goes to the trash as one folder; where there is no trash, it is removed with
    // the staged folder (the user agreed to replace it).
    MoveToTrash(oldSet);
}
