#include "util/Utility.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"
#include "platform/FileFault.h"
#include "platform/FileStatus.h"
#include "platform/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <string_view>

// Files: opening, copying and moving to the trash; failures reach the user through UserInteraction.

static bool OpenStream(std::FILE*& stream, const QString& path, bool writing, UserInteraction& ui)
{
    FileOpenFailure failure{writing, path, FileOpenFailure::Cause::System, QString()};
    stream = nullptr;
    if (path.isEmpty()) {
        failure.cause = FileOpenFailure::Cause::NoName;
    } else if (!(stream = std::fopen(QFile::encodeName(path).constData(), writing ? "wb" : "rb"))) {
        failure.systemReason = SystemErrorText(errno);
    } else if (const auto status = StatusOf(stream); status && status->directory) {
        // A folder opens for reading on Linux; it is no file to read or copy.
        std::fclose(stream);
        stream = nullptr;
        failure.cause = FileOpenFailure::Cause::IsFolder;
    }
    if (!stream) {
        ui.ShowFileOpenError(failure);
        return false;
    }
    return true;
}

bool OpenForRead(std::FILE*& stream, const QString& path, UserInteraction& ui)
{
    return OpenStream(stream, path, false, ui);
}

bool OpenForWrite(std::FILE*& stream, const QString& path, UserInteraction& ui)
{
    return OpenStream(stream, path, true, ui);
}

// Copies in blocks rather than byte by byte; the result is the same bytes. False when a read
// or a write fails.
bool CopyBytes(std::FILE* input, std::FILE* output)
{
    char buffer[1 << 16];
    while (true) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, input);
        if (got > 0 && std::fwrite(buffer, 1, got, output) != got)
            return false;
        if (got < sizeof buffer)
            return !std::ferror(input);
    }
}

bool CopyFileBytes(const QString& source, const QString& destination, UserInteraction& ui)
{
    std::FILE* in = nullptr;
    if (!OpenForRead(in, source, ui))
        return false;
    // Opening the source itself for writing would empty it before a byte is read; the
    // destination already holds every byte of the source.
    const auto sourceStatus = StatusOf(in);
    const auto destinationStatus = StatusOf(destination);
    if (sourceStatus && destinationStatus && sourceStatus->SameFileAs(*destinationStatus)) {
        std::fclose(in);
        return true;
    }
    // Written beside the destination and put in place whole: a failed copy leaves nothing that
    // would pass for the template, and never removes a device or a pipe named as destination.
    bool copied = false;
    FileOpenFailure failure{true, destination, FileOpenFailure::Cause::System, QString()};
    if (QFileInfo(destination).isDir()) {
        failure.cause = FileOpenFailure::Cause::IsFolder;
    } else {
        try {
            AtomicFileWriter out(destination);
            char buffer[1 << 16];
            while (true) {
                const size_t got = std::fread(buffer, 1, sizeof buffer, in);
                if (got > 0)
                    out.write(std::string_view(buffer, got));
                if (got < sizeof buffer)
                    break;
            }
            if (std::ferror(in)) {
                failure = FileOpenFailure{false, source, FileOpenFailure::Cause::System, SystemErrorText(errno)};
            } else {
                out.commit();
                copied = true;
            }
        } catch (const BorvaneError& e) {
            failure.cause = FileFaultError::CauseOf(e);
            failure.systemReason = e.systemReason();
        }
    }
    std::fclose(in);
    if (!copied)
        ui.ShowFileOpenError(failure);
    return copied;
}

// The trash of the desktop (freedesktop.org layout): a folder "Trash" in the user's data
// folder, or ".Trash-<uid>" / ".Trash/<uid>" at the top of another file system; trashed
// files stand in its "files" folder.
static bool IsInATrash(const QString& trashedPath)
{
    const QFileInfo trashed(trashedPath);
    if (trashedPath.isEmpty() || !trashed.isAbsolute() || !trashed.exists())
        return false;
    const QDir files = trashed.absoluteDir();
    QDir trash = files;
    if (files.dirName() != QLatin1String("files") || !trash.cdUp())
        return false;
    const QString name = trash.dirName();
    QDir parent = trash;
    const bool underDotTrash = parent.cdUp() && parent.dirName() == QLatin1String(".Trash");
    return name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")) || underDotTrash;
}

bool DeleteToRecycleBin(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return false;
    return MoveToTrash(path);
}

bool MoveToTrash(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Only the desktop's trash: where there is none, nothing is deleted. The trash in the
    // user's data folder must be there first: without it, the platform's move can put the
    // file into the current folder and still report success.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QFileInfo(dataHome).isAbsolute())
        return false;
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    const bool created = !QFileInfo::exists(homeTrash);
    if (!QDir().mkpath(homeTrash + QStringLiteral("/files")) || !QDir().mkpath(homeTrash + QStringLiteral("/info")))
        return false;
    if (created)
        QFile::setPermissions(homeTrash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(path);
    if (!file.moveToTrash())
        return false;
    const QString trashed = file.fileName(); // the path in the trash after the move
    if (IsInATrash(trashed))
        return true;
    // Moved somewhere that is no trash: put it back where it was.
    if (QFileInfo::exists(trashed) && !QFileInfo::exists(path))
        QFile::rename(trashed, path);
    return false;
}
