#pragma once

#include <QString>

#include <functional>

// A set of files that must be replaced as one unit (the NC programs: a main program and the
// sub programs it calls). Every file is written into a staging folder beside the destination;
// only commit() puts the new set in place, in one step, and hands back the old folder whole,
// for the caller to send to the trash. Until then the destination stays exactly as it was, and
// a StagedFolder that goes removes everything it staged, and the old folder if it is still
// in its keeping.
//
// Entries of an old folder that do not belong to the set (the user's own notes, other
// programs) are carried over into the new folder, so they stay where they were.
class StagedFolder {
public:
    // folder: the destination (an existing folder, a link to one, or a name not yet taken in an
    // existing parent folder). Throws BorvaneError when nothing can be staged beside it.
    explicit StagedFolder(const QString& folder);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // The folder to write the new set into, ending in a separator.
    QString stagingDir() const { return m_staged + u'/'; }

    // Puts the staged set in place. belongsToSet(name) says which entries of the old folder are
    // files of the set being replaced; every other entry is carried over. Returns where the old
    // folder now is, under its own name, beside the destination (empty when there was none);
    // it stays there until the StagedFolder goes. Throws BorvaneError, with the destination
    // exactly as it was, when the switch cannot be made.
    [[nodiscard]] QString commit(const std::function<bool(const QString& name)>& belongsToSet);

private:
    QString m_folder;    // the destination, a link resolved to the folder it leads to
    QString m_shown;     // the destination as the caller named it, for messages
    QString m_workDir;   // the private folder beside the destination
    QString m_staged;    // m_workDir + the destination's name
    bool m_keepWorkDir = false; // it holds the old set after a failed switch back
};
