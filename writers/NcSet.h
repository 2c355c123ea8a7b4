#pragma once

// What every NC writer shares: the folder question, the sub programs' form and the one-set
// switch of the programs into the NC folder. The default writer (NcPrograms.h) and the feature
// mode's (FeatureNcPrograms.h) differ only in what they put into the programs.

#include "platform/AtomicFile.h"
#include "platform/BackgroundCommits.h"
#include "platform/StagedFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class UserInteraction;

// How a sub program is written beside its places.
struct SubProgramForm {
    bool comments = true;      // its title and the rule comment
    bool nNumbers = false;     // "N1X..Y..": the places numbered from 1 (after N99999, from 1 again)
    std::string_view lastPrefix; // written before the last place ("G98": back to the initial level)
};

// The sub program named by an O-number: "O" and four digits at least ("O1001").
QString SubProgramName(int oNumber);

// Whether the NC set may go into folder: an existing folder only when the user agrees (asked
// through ui); a missing one when its parent folder exists (one level is made, no more). A
// file of that name, or a missing parent, is no place for it.
bool NcFolderReady(const QString& folder, UserInteraction& ui);

// A new NC set, written beside the NC folder and switched in as one (see StagedFolder): the
// sub programs, then the main program, then commit(). On any failure before commit() the NC
// folder stays exactly as it was.
class NcSetWriter {
public:
    explicit NcSetWriter(const QString& folder); // throws BorvaneError

    // One sub program: "%", its name with the title in parentheses, a rule comment, an
    // "X..Y.." block of every point (pointAt(k, out) appends the k-th block's X and Y words),
    // "M99" and "%". The title is the bytes as they go into the file. Sub programs may be
    // written from several threads at once (each file has its own writer and buffer).
    template <class PointAt>
    void writeSubProgram(const QString& name, std::string_view title, size_t count, PointAt pointAt,
                         const SubProgramForm& form = {})
    {
        auto writer = std::make_unique<AtomicFileWriter>(m_set.stagingDir() + name);
        AtomicFileWriter& file = *writer;
        std::string buffer;
        buffer.reserve(AtomicFileWriter::kFlushAt + 256);
        buffer.assign("%\r\n");
        buffer.append(name.toStdString());
        if (form.comments)
            buffer.append("(").append(title).append(")\r\n(------------------)\r\n");
        else
            buffer.append("\r\n");
        for (size_t k = 0; k < count; ++k) {
            if (form.nNumbers)
                buffer.append("N").append(std::to_string(k % 99999 + 1));
            if (k + 1 == count)
                buffer.append(form.lastPrefix);
            pointAt(k, buffer);
            buffer.append("\r\n");
            file.flushIfFull(buffer);
        }
        buffer.append("M99\r\n%\r\n");
        file.write(buffer);
        m_commits.add(std::move(writer)); // its fsync waits on another thread
    }

    // "MainPro.nc", in the program's code page, or in codePage (an iconv name) when given.
    void writeMainProgram(const QStringList& lines, const QString& codePage = QString());

    // Switches the new set in: every program of the old folder (IsNcProgramFileName, or one of
    // the names the new set holds) goes to the trash with it as one folder, every other file
    // is carried over. prove(stagingDir, folder) runs first, on the complete staged set: when
    // it throws, the staged set is dropped and the NC folder stays as it was.
    void commit(const QStringList& subProgramNames,
                const std::function<void(const QString& stagingDir, const QString& folder)>& prove);

private:
    QString m_folder;
    StagedFolder m_set;
    BackgroundCommits m_commits; // after m_set: its files go before the staged folder does
};
