#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The operating system's words for an errno value.
QString SystemErrorText(int error);

// Writes a file beside its destination and moves it into place only when every byte was
// written, so a failure never leaves a half-written file behind and keeps what stood there.
// Every output of the program is written through it. Errors are BorvaneError of kind
// CannotWrite, naming the destination and carrying the system's reason and its errno value.
class AtomicFileWriter {
public:
    // What a link standing at the path means.
    enum class Link {
        Follow,  // the file it leads to is replaced and the link stays
        Replace, // the link itself gives way to the new file (the workbook, whose old file goes
                 // to the trash as it stands)
    };
    explicit AtomicFileWriter(const QString& path, Link link = Link::Follow); // throws BorvaneError
    ~AtomicFileWriter();                            // discards the file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes); // throws BorvaneError
    // For writers that assemble their output in a buffer: writes and empties it once it holds
    // kFlushAt bytes, so a large output never sits in memory whole.
    static constexpr size_t kFlushAt = size_t(1) << 16;
    void flushIfFull(std::string& buffer)
    {
        if (buffer.size() >= kFlushAt) {
            write(buffer);
            buffer.clear();
        }
    }
    // Where the next write goes, and a move back to bytes already written (an archive completes
    // an entry's header once the entry is written). Throw BorvaneError.
    uint64_t position() const;
    void seek(uint64_t offset);
    // Puts the file in its place once every byte is on the disk. beforeReplace (when given)
    // runs between the two: the moment to move an old file away. Throws BorvaneError.
    void commit(const std::function<void()>& beforeReplace = {});
    const QString& path() const { return m_path; }

private:
    class SyncAhead;

    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const QString& reason, int error) const;

    QString m_path;
    QString m_targetPath; // m_path, or the file a link there leads to
    QString m_tempPath;
    std::FILE* m_file = nullptr;
    size_t m_unsynced = 0; // bytes written since the disk was last asked to take them
    std::unique_ptr<SyncAhead> m_syncAhead; // made once a file grows large
};

// A large file replaced by a commit is let go of on a thread of its own, through a second,
// hidden link beside it (".borvane-XXXXXX.old"); this waits until every such link is gone.
void WaitForOldFileRemovals();

// Writes the whole of bytes to path through an AtomicFileWriter. Throws BorvaneError.
void WriteFileAtomically(const QString& path, QByteArrayView bytes);
