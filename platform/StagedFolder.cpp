#include "platform/StagedFolder.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& folder, const QString& reason)
{
    throw BorvaneError(QStringLiteral("Cannot replace the folder %1: %2").arg(folder, reason), ErrorKind::CannotWrite,
                       folder, 0, reason);
}

// Gives `to` (an existing folder) every entry of `from` that keep() accepts, without changing
// `from`: files as second names of the same file (a copy where the file system has none),
// links as links, folders entry by entry.
void CarryOver(const QString& from, const QString& to, const std::function<bool(const QString&)>& keep,
               const QString& shown)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!keep(name))
            continue;
        const QString source = from + u'/' + name;
        const QString target = to + u'/' + name;
        const QByteArray sourceBytes = QFile::encodeName(source);
        const QByteArray targetBytes = QFile::encodeName(target);
        struct stat info {};
        if (::lstat(sourceBytes.constData(), &info) != 0)
            Fail(shown, QStringLiteral("%1: %2").arg(source, SystemErrorText(errno)));
        if (S_ISLNK(info.st_mode)) {
            std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
            const ssize_t length = ::readlink(sourceBytes.constData(), link.data(), link.size());
            if (length >= 0)
                link.resize(static_cast<size_t>(length));
            if (length < 0 || ::symlink(link.c_str(), targetBytes.constData()) != 0)
                Fail(shown, QStringLiteral("%1: %2").arg(source, SystemErrorText(errno)));
        } else if (S_ISDIR(info.st_mode)) {
            if (::mkdir(targetBytes.constData(), info.st_mode & 07777) != 0)
                Fail(shown, QStringLiteral("%1: %2").arg(target, SystemErrorText(errno)));
            CarryOver(source, target, [](const QString&) { return true; }, shown);
        } else if (S_ISREG(info.st_mode)) {
            if (::link(sourceBytes.constData(), targetBytes.constData()) != 0 && !QFile::copy(source, target))
                Fail(shown, QStringLiteral("cannot keep %1 in the new folder").arg(source));
        } else if (S_ISFIFO(info.st_mode)) {
            if (::mkfifo(targetBytes.constData(), info.st_mode & 07777) != 0)
                Fail(shown, QStringLiteral("%1: %2").arg(target, SystemErrorText(errno)));
        }
        // Sockets and devices have no meaning in a folder of programs and are not carried over;
        // they go to the trash with the old folder.
    }
}

// The rename that puts the new folder in place is on the disk before the old one is trashed.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

StagedFolder::StagedFolder(const QString& folder) : m_shown(folder)
{
    QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(clean);
    // A link to a folder stays a link: the folder it leads to is the one replaced.
    if (info.isSymLink() && info.isDir())
        clean = info.canonicalFilePath();
    m_folder = clean;
    const QFileInfo target(m_folder);
    if (target.exists() && !target.isDir())
        Fail(m_shown, QStringLiteral("a file of that name exists"));
    const QString parent = target.absolutePath();
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/.") + target.fileName()
                                           + QStringLiteral(".borvane-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        Fail(m_shown, SystemErrorText(errno));
    m_workDir = QFile::decodeName(pattern);
    m_staged = m_workDir + u'/' + target.fileName();
    // The new folder gets the mode any new folder of the user gets (or the old one's, at commit).
    if (::mkdir(QFile::encodeName(m_staged).constData(), 0777) != 0) {
        const int error = errno;
        QDir(m_workDir).removeRecursively();
        Fail(m_shown, SystemErrorText(error));
    }
}

StagedFolder::~StagedFolder()
{
    if (!m_keepWorkDir && !m_workDir.isEmpty())
        QDir(m_workDir).removeRecursively();
}

QString StagedFolder::commit(const std::function<bool(const QString& name)>& belongsToSet)
{
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray staged = QFile::encodeName(m_staged);
    const QString parent = QFileInfo(m_folder).absolutePath();
    struct stat old {};
    if (::lstat(folder.constData(), &old) != 0) {
        if (errno != ENOENT)
            Fail(m_shown, SystemErrorText(errno));
        // A new folder. It must still be new: a folder made meanwhile was never agreed to.
        if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, folder.constData(), RENAME_NOREPLACE) != 0) {
            int error = errno;
            if ((error == EINVAL || error == ENOSYS) && !QFileInfo::exists(m_folder))
                error = std::rename(staged.constData(), folder.constData()) == 0 ? 0 : errno;
            if (error == EEXIST || error == ENOTEMPTY)
                Fail(m_shown, QStringLiteral("another program made a folder of that name meanwhile"));
            if (error)
                Fail(m_shown, SystemErrorText(error));
        }
        SyncFolder(parent);
        return {}; // the destructor removes the empty work folder
    }
    if (!S_ISDIR(old.st_mode))
        Fail(m_shown, QStringLiteral("a file of that name exists"));

    CarryOver(m_folder, m_staged, [&](const QString& name) { return !belongsToSet(name); }, m_shown);
    ::chmod(staged.constData(), old.st_mode & 07777);

    // Both names are swapped in one step; where the file system cannot, the old folder is moved
    // aside first and moved back should the new one not go in.
    QString previous = m_staged;
    if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            Fail(m_shown, SystemErrorText(error));
        const QString aside = m_workDir + QStringLiteral("/previous");
        const QByteArray asideBytes = QFile::encodeName(aside);
        if (::mkdir(asideBytes.constData(), 0700) != 0)
            Fail(m_shown, SystemErrorText(errno));
        previous = aside + u'/' + QFileInfo(m_folder).fileName();
        const QByteArray previousBytes = QFile::encodeName(previous);
        if (std::rename(folder.constData(), previousBytes.constData()) != 0)
            Fail(m_shown, SystemErrorText(errno));
        if (std::rename(staged.constData(), folder.constData()) != 0) {
            const int renameError = errno;
            if (std::rename(previousBytes.constData(), folder.constData()) != 0) {
                m_keepWorkDir = true;
                Fail(m_shown, QStringLiteral("%1; the previous folder is kept as %2")
                                  .arg(SystemErrorText(renameError), previous));
            }
            Fail(m_shown, SystemErrorText(renameError));
        }
    }
    SyncFolder(parent);
    return previous;
}
