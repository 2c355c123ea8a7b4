#include "platform/AtomicFile.h"

#include "platform/BorvaneError.h"
#include "platform/FileFault.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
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

// Has the disk take a large file's bytes on a thread of its own while the writer goes on, so
// that the sync at commit waits for the last of them only. Asking with sync_file_range alone
// does not do it: the disk's own cache still takes the whole file at the commit's sync. The
// first error is kept for the commit, since a failed sync tells its error once per open file.
class AtomicFileWriter::SyncAhead {
public:
    explicit SyncAhead(int fd) : m_fd(fd), m_thread([this] { run(); }) {} // throws std::system_error
    ~SyncAhead() { stop(); }
    SyncAhead(const SyncAhead&) = delete;
    SyncAhead& operator=(const SyncAhead&) = delete;

    // The bytes written so far are to go to the disk; while a sync is under way, the next one
    // takes them.
    void request()
    {
        {
            std::lock_guard lock(m_mutex);
            m_requested = true;
        }
        m_changed.notify_one();
    }
    // The errno value of the first sync that failed, or 0.
    int error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    // Waits for the sync under way and ends the thread; then as error().
    int stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || m_requested; });
            if (m_stopping)
                return;
            m_requested = false;
            lock.unlock();
            const int error = ::fdatasync(m_fd) == 0 ? 0 : errno;
            lock.lock();
            if (error && !m_error)
                m_error = error;
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread; // last, so that it starts once the rest is made
};

namespace {

// Old files that commits replaced, removed on a thread of their own: letting go of the last
// link of a large file takes the file system a while (16 ms for a report of 40 MB here), and
// the run need not wait for it. What is queued is removed before the program ends.
class OldFileRemovals {
public:
    ~OldFileRemovals()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join(); // after the last file queued is gone
    }
    // Removes path (a second link to a replaced file) soon; now where no thread can be had, or
    // once the program is ending. Never throws: the new file is in its place by then.
    void add(const std::string& path) noexcept
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable() && !m_stopping) {
                try {
                    m_thread = std::thread([this] { run(); });
                } catch (...) {
                }
            }
            if (m_thread.joinable() && !m_stopping) {
                try {
                    m_waiting.push_back(path);
                    m_changed.notify_all();
                    return;
                } catch (...) {
                }
            }
        }
        ::unlink(path.c_str());
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty())
                return; // stopping, and nothing left
            const std::string path = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_busy = true;
            lock.unlock();
            ::unlink(path.c_str());
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

OldFileRemovals& Removals()
{
    static OldFileRemovals removals;
    return removals;
}

// Old files from this size on are let go of apart from the commit.
constexpr off_t kRemoveApartFrom = off_t(4) << 20;

// A second, hidden name (tempPath + ".old") for a large old file at target, so that the rename
// over it does not wait for the file system to let go of it; empty where there is none to give
// (a small file, one with other names, a link, or a file system without hard links).
std::string LinkApart(const QByteArray& target, const QString& tempPath)
{
    struct stat old {};
    if (::lstat(target.constData(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink != 1 ||
        old.st_size < kRemoveApartFrom)
        return {};
    std::string link = QFile::encodeName(tempPath).toStdString() + ".old";
    return ::link(target.constData(), link.c_str()) == 0 ? link : std::string();
}

} // namespace

void WaitForOldFileRemovals()
{
    Removals().wait();
}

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
    m_syncAhead.reset(); // before the file closes under it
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
    // commit waits for its last part only. Where no thread can be had, the disk is only asked
    // to start; commit's fsync tells the errors either way.
    static constexpr size_t kSyncStep = size_t(8) << 20;
    m_unsynced += bytes.size();
    if (m_unsynced >= kSyncStep) {
        m_unsynced = 0;
        if (std::fflush(m_file) != 0)
            fail(errno);
        if (m_syncAhead) {
            if (const int error = m_syncAhead->error())
                fail(error);
        } else {
            try {
                m_syncAhead = std::make_unique<SyncAhead>(fileno(m_file));
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        if (m_syncAhead)
            m_syncAhead->request();
        else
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
    int error = m_syncAhead ? m_syncAhead->stop() : 0;
    m_syncAhead.reset();
    if (!error && (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0))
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
    // A large old file keeps a second name through the rename and is let go of apart.
    const QByteArray target = QFile::encodeName(m_targetPath);
    const std::string oldLink = error ? std::string() : LinkApart(target, m_tempPath);
    if (!error && std::rename(QFile::encodeName(m_tempPath).constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        if (!oldLink.empty())
            ::unlink(oldLink.c_str()); // the old file is still in its place
        QFile::remove(m_tempPath);
        fail(error);
    }
    if (!oldLink.empty())
        Removals().add(oldLink);
}

void WriteFileAtomically(const QString& path, QByteArrayView bytes)
{
    AtomicFileWriter file(path);
    file.write(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    file.commit();
}
