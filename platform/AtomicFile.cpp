#include "platform/AtomicFile.h"

#include "platform/BorvaneError.h"
#include "platform/FileFault.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// The process's file mode mask. umask() reads it only by setting it, which would let a file
// made meanwhile on another thread (writers run on more than one) get the wrong mode, so it is
// read from the kernel's status of the process; where that is not available, the mask is
// read once, under a lock, and kept.
mode_t FileModeMask()
{
    if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
        char text[4096];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got > 0) {
            text[got] = '\0';
            if (const char* line = std::strstr(text, "\nUmask:")) {
                char* end = nullptr;
                const unsigned long mask = std::strtoul(line + 7, &end, 8);
                if (end != line + 7)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    static std::mutex lock;
    static std::optional<mode_t> kept;
    const std::lock_guard guard(lock);
    if (!kept) {
        kept = umask(0);
        umask(*kept);
    }
    return *kept;
}

} // namespace

void AtomicFileWriter::fail(int error) const
{
    fail(SystemErrorText(error), error);
}

void AtomicFileWriter::fail(const QString& reason, int error) const
{
    throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(m_path, reason), ErrorKind::CannotWrite,
                       m_path, 0, reason, error);
}

AtomicFileWriter::AtomicFileWriter(const QString& path, Link link) : m_path(path)
{
    if (path.isEmpty())
        throw FileFaultError(FileOpenFailure::Cause::NoName, QStringLiteral("Cannot write a file without a name."),
                             ErrorKind::CannotWrite, path);
    const QFileInfo atPath(path);
    if (atPath.isDir())
        throw FileFaultError(FileOpenFailure::Cause::IsFolder,
                             QStringLiteral("Cannot write the file %1: a folder of that name exists.").arg(path),
                             ErrorKind::CannotWrite, path);
    m_targetPath = link == Link::Follow && atPath.isSymLink() ? atPath.symLinkTarget() : path;
    const QFileInfo target(m_targetPath);
    if (target.exists() && !target.isFile())
        throw FileFaultError(FileOpenFailure::Cause::NotRegularFile,
                             QStringLiteral("Cannot write the file %1: it is not a regular file.").arg(path),
                             ErrorKind::CannotWrite, path);
    if (target.exists() && !target.isWritable())
        throw BorvaneError(QStringLiteral("Cannot write the file %1: it is read-only.").arg(path),
                           ErrorKind::CannotWrite, path, 0, SystemErrorText(EACCES), EACCES);
    // A short hidden name beside the destination, on the same file system, so the final
    // rename is atomic and a long file name does not grow past the system's limit.
    QByteArray pattern = QFile::encodeName(target.absolutePath()) + "/.borvane-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        fail(errno);
    // mkstemp makes the file private; give it the mode of the file it replaces, or the mode
    // any new file of the user gets.
    struct stat existing {};
    if (::stat(QFile::encodeName(m_targetPath).constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        fchmod(fd, existing.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~FileModeMask());
    }
    m_tempPath = QFile::decodeName(pattern);
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        const int error = errno;
        ::close(fd);
        QFile::remove(m_tempPath);
        fail(error);
    }
    static constexpr size_t kBuffer = 1 << 20;
    std::setvbuf(m_file, nullptr, _IOFBF, kBuffer);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_file) {
        std::fclose(m_file);
        QFile::remove(m_tempPath);
    }
}

void AtomicFileWriter::write(std::string_view bytes)
{
    if (!m_file)
        throw BorvaneError(QStringLiteral("The file %1 is already closed.").arg(m_path));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        fail(errno);
    // A large file goes to the disk while the rest is still being made, so that the sync at
    // commit waits for its last part only. Only a request: commit's fsync still tells errors.
    static constexpr size_t kSyncStep = size_t(8) << 20;
    m_unsynced += bytes.size();
    if (m_unsynced >= kSyncStep) {
        m_unsynced = 0;
        if (std::fflush(m_file) != 0)
            fail(errno);
        ::sync_file_range(fileno(m_file), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

uint64_t AtomicFileWriter::position() const
{
    if (!m_file)
        throw BorvaneError(QStringLiteral("The file %1 is already closed.").arg(m_path));
    const off_t at = ftello(m_file);
    if (at < 0)
        fail(errno);
    return static_cast<uint64_t>(at);
}

void AtomicFileWriter::seek(uint64_t offset)
{
    if (!m_file)
        throw BorvaneError(QStringLiteral("The file %1 is already closed.").arg(m_path));
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail(errno);
}

void AtomicFileWriter::commit(const std::function<void()>& beforeReplace)
{
    if (!m_file)
        throw BorvaneError(QStringLiteral("The file %1 is already closed.").arg(m_path));
    int error = 0;
    if (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0)
        error = errno;
    if (std::fclose(m_file) != 0 && !error)
        error = errno;
    m_file = nullptr;
    if (!error && beforeReplace) {
        try {
            beforeReplace();
        } catch (...) {
            QFile::remove(m_tempPath);
            throw;
        }
    }
    if (!error && std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0)
        error = errno;
    if (error) {
        QFile::remove(m_tempPath);
        fail(error);
    }
}

void WriteFileAtomically(const QString& path, QByteArrayView bytes)
{
    AtomicFileWriter file(path);
    file.write(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    file.commit();
}
