#include "platform/OutputLock.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The name still leads to the very file that fd holds: the lock file was not removed (and
// perhaps made anew by a third run) while this run waited for it.
bool StillNamed(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

} // namespace

QString OutputLock::LockFilePath(const QString& drawingPath)
{
    const QString folder = QFileInfo(drawingPath).absolutePath();
    return folder.endsWith(u'/') ? folder + QStringLiteral(".borvane-lock") : folder + QStringLiteral("/.borvane-lock");
}

OutputLock::OutputLock(const QString& drawingPath, std::chrono::milliseconds wait, const std::function<bool()>& cancelled)
    : m_path(LockFilePath(drawingPath))
{
    const QByteArray path = QFile::encodeName(m_path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Read-only is enough for flock, and lets runs of other users share a lock file.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const QString reason = SystemErrorText(errno);
            throw BorvaneError(QStringLiteral("Cannot make the lock file %1 in the drawing's folder: %2").arg(m_path, reason),
                               ErrorKind::CannotWrite, m_path, 0, reason);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(fd, path)) {
                m_fd = fd;
                return;
            }
            ::close(fd); // removed by its last holder: take the lock on a file of that name anew
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR)
            throw BorvaneError(QStringLiteral("Cannot lock the file %1: %2").arg(m_path, SystemErrorText(error)),
                               ErrorKind::CannotWrite, m_path, 0, SystemErrorText(error));
        // The run's cancel (the window's 中止 or its closing) is answered within a step.
        if (cancelled && cancelled())
            throw BorvaneError(QStringLiteral("The run was cancelled while it waited for the folder of the drawing %1.")
                                   .arg(drawingPath),
                               ErrorKind::Cancelled, m_path);
        if (std::chrono::steady_clock::now() >= deadline)
            throw BorvaneError(QStringLiteral("Another run is writing into the folder of the drawing %1 (lock file %2). "
                                              "Try again when it has finished.")
                                   .arg(drawingPath, m_path),
                               ErrorKind::OutputsBusy, m_path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

OutputLock::~OutputLock()
{
    // Removed while still held, so no run can lock this file after it is gone from the folder
    // and believe it holds the lock.
    const QByteArray path = QFile::encodeName(m_path);
    if (StillNamed(m_fd, path))
        ::unlink(path.constData());
    ::close(m_fd);
}
