#include "platform/AtomicFile.h"
#include "platform/BackgroundCommits.h"
#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    WriteFileAtomically(path, "old");
    WriteFileAtomically(path, "new bytes");
    EXPECT_EQ(Read(path), QByteArray("new bytes"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("out.txt")});
}

TEST(AtomicFile, AnUncommittedWriterKeepsTheOldFileAndRemovesItsTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    WriteFileAtomically(path, "old");
    {
        AtomicFileWriter writer(path);
        std::string buffer(AtomicFileWriter::kFlushAt - 1, 'x');
        writer.flushIfFull(buffer);
        EXPECT_EQ(buffer.size(), AtomicFileWriter::kFlushAt - 1); // not full: kept
        buffer.push_back('x');
        writer.flushIfFull(buffer);
        EXPECT_TRUE(buffer.empty());
    } // an error between here and commit() ends the same way
    EXPECT_EQ(Read(path), QByteArray("old"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("out.txt")});
}

// A large file goes to the disk in steps while it is written; an archive moves back to complete
// a header meanwhile. The file comes out whole, byte for byte, and an uncommitted one leaves
// the old file as it was.
TEST(AtomicFile, ALargeFileWrittenInPiecesAndPatchedComesOutWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    std::string expected;
    {
        AtomicFileWriter writer(path);
        for (int piece = 0; expected.size() < (size_t(20) << 20); ++piece) {
            std::string bytes(size_t(1000 + piece * 7919 % 300000), static_cast<char>('a' + piece % 26));
            bytes += std::to_string(piece);
            writer.write(bytes);
            expected += bytes;
            if (piece == 40) { // past the first step: a header near the beginning is completed
                const uint64_t end = writer.position();
                writer.seek(100);
                writer.write("HEADER");
                expected.replace(100, 6, "HEADER");
                writer.seek(end);
            }
        }
        EXPECT_EQ(writer.position(), expected.size());
        writer.commit();
    }
    const QByteArray written = Read(path);
    ASSERT_EQ(static_cast<size_t>(written.size()), expected.size());
    EXPECT_TRUE(std::string_view(written.constData(), static_cast<size_t>(written.size())) == expected);
    {
        AtomicFileWriter writer(path);
        writer.write(std::string(size_t(9) << 20, 'z'));
    }
    EXPECT_EQ(Read(path), written);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("big.bin")});
}

// A large file replaced lets go of its old bytes apart from the commit: the new bytes stand in
// its place at once, one that still had the old file open reads the old bytes, and once the
// removals are done nothing is left beside it. An old file with a second name is left to it.
TEST(AtomicFile, ALargeOldFileGoesApartAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    const std::string oldBytes(size_t(6) << 20, 'o');
    WriteFileAtomically(path, QByteArrayView(oldBytes.data(), static_cast<qsizetype>(oldBytes.size())));
    QFile stillOpen(path);
    ASSERT_TRUE(stillOpen.open(QIODevice::ReadOnly));
    for (int run = 0; run < 3; ++run) {
        const std::string bytes(size_t(5 + run) << 20, static_cast<char>('a' + run));
        AtomicFileWriter writer(path);
        writer.write(bytes);
        writer.commit();
        EXPECT_EQ(Read(path), QByteArray::fromStdString(bytes)) << run;
    }
    EXPECT_EQ(stillOpen.readAll(), QByteArray::fromStdString(oldBytes));
    WaitForOldFileRemovals();
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("report.txt")});

    const QString other = dir.filePath(QStringLiteral("other name.txt"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0); // a hard link
    WriteFileAtomically(path, "new");
    WaitForOldFileRemovals();
    EXPECT_EQ(Read(path), QByteArray("new"));
    EXPECT_EQ(Read(other).size(), qsizetype(7) << 20);
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("other name.txt"), QStringLiteral("report.txt")}));

    // A rename that fails (its file gone from under it) leaves the large old file in its place,
    // with no second link beside it.
    ASSERT_TRUE(QFile::remove(other));
    WriteFileAtomically(path, QByteArrayView(oldBytes.data(), static_cast<qsizetype>(oldBytes.size())));
    AtomicFileWriter failing(path);
    failing.write("never in place");
    EXPECT_THROW(failing.commit([&] {
        for (const QString& name : Entries(dir.path()))
            if (name.startsWith(QStringLiteral(".borvane-")))
                QFile::remove(dir.filePath(name));
    }),
                 BorvaneError);
    WaitForOldFileRemovals();
    EXPECT_EQ(Read(path), QByteArray::fromStdString(oldBytes));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("report.txt")});
}

// Files written on two threads and committed on a third all come out whole; once a commit
// fails, finish() and the next add() tell that error, and no temporary file is left behind.
TEST(AtomicFile, BackgroundCommitsCommitEveryFileOrTellTheFirstError)
{
    QTemporaryDir dir;
    const auto writer = [&](const QString& name, const std::string& bytes) {
        auto file = std::make_unique<AtomicFileWriter>(dir.filePath(name));
        file->write(bytes);
        return file;
    };
    {
        BackgroundCommits commits;
        std::thread other([&] {
            for (int i = 0; i < 20; i += 2)
                commits.add(writer(QStringLiteral("f%1").arg(i), std::string(size_t(1000 * i + 1), 'a')));
        });
        for (int i = 1; i < 20; i += 2)
            commits.add(writer(QStringLiteral("f%1").arg(i), std::string(size_t(1000 * i + 1), 'b')));
        other.join();
        commits.finish();
        commits.finish(); // nothing left: returns at once
    }
    EXPECT_EQ(Entries(dir.path()).size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Read(dir.filePath(QStringLiteral("f%1").arg(i))),
                  QByteArray(1000 * i + 1, i % 2 == 0 ? 'a' : 'b')) << i;

    QTemporaryDir failing;
    BackgroundCommits commits;
    auto blocked = std::make_unique<AtomicFileWriter>(failing.filePath(QStringLiteral("blocked")));
    blocked->write("bytes");
    ASSERT_TRUE(QDir(failing.path()).mkdir(QStringLiteral("blocked"))); // the rename into place fails
    commits.add(std::move(blocked));
    try {
        commits.finish();
        ADD_FAILURE() << "a failed commit must be told";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CannotWrite);
        EXPECT_TRUE(error.message().contains(QStringLiteral("blocked"))) << error.message().toStdString();
    }
    auto later = std::make_unique<AtomicFileWriter>(failing.filePath(QStringLiteral("later")));
    later->write("more");
    EXPECT_THROW(commits.add(std::move(later)), BorvaneError);
    EXPECT_EQ(Entries(failing.path()), QStringList{QStringLiteral("blocked")}); // the folder alone
}

TEST(AtomicFile, ErrorsCarryKindPathAndReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no folder/out.txt"));
    try {
        WriteFileAtomically(missing, "x");
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e.path(), missing);
        EXPECT_FALSE(e.systemReason().isEmpty());
        EXPECT_EQ(e.systemError(), ENOENT);
        EXPECT_TRUE(e.message().contains(missing)) << e.what();
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    try {
        WriteFileAtomically(dir.filePath(QStringLiteral("folder")), "x");
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e.path(), dir.filePath(QStringLiteral("folder")));
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("folder")});
}

// beforeReplace runs when the new file is complete beside the old one and before it takes the
// place; should it fail, nothing is replaced and no temporary file stays.
TEST(AtomicFile, BeforeReplaceRunsOnceTheNewFileIsCompleteAndCanStopTheReplace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    WriteFileAtomically(path, "old");
    {
        AtomicFileWriter writer(path);
        writer.write("new bytes");
        QStringList seen;
        writer.commit([&] {
            seen = Entries(dir.path());
            // The old file and the complete new one beside it (a hidden name sorts first).
            ASSERT_EQ(seen.size(), 2);
            EXPECT_EQ(Read(dir.filePath(seen[0])), QByteArray("new bytes"));
            EXPECT_EQ(Read(path), QByteArray("old"));
            ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("moved away"))));
        });
        EXPECT_EQ(seen.size(), 2);
    }
    EXPECT_EQ(Read(path), QByteArray("new bytes"));
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("moved away"))), QByteArray("old"));

    {
        AtomicFileWriter writer(path);
        writer.write("newer");
        EXPECT_THROW(writer.commit([] { throw std::runtime_error("stop"); }), std::runtime_error);
    }
    EXPECT_EQ(Read(path), QByteArray("new bytes"));
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("moved away"), QStringLiteral("out.txt")}));
}

// Follow (the default) replaces the file a link leads to and keeps the link; Replace puts the
// new file in the link's place and leaves the file it led to alone.
TEST(AtomicFile, ALinkIsFollowedOrReplaced)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    WriteFileAtomically(real, "real");
    ASSERT_TRUE(QFile::link(real, link));
    WriteFileAtomically(link, "through the link");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(real), QByteArray("through the link"));

    AtomicFileWriter writer(link, AtomicFileWriter::Link::Replace);
    writer.write("in its place");
    writer.commit();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(link), QByteArray("in its place"));
    EXPECT_EQ(Read(real), QByteArray("through the link"));
}

// A read-only file is refused, with the errno a caller can sort the failure by.
TEST(AtomicFile, AReadOnlyFileIsRefused)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.txt"));
    WriteFileAtomically(real, "real");
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner));
    if (QFileInfo(real).isWritable())
        GTEST_SKIP() << "permission bits do not stop this user (root)";
    try {
        WriteFileAtomically(real, "x");
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e.systemError(), EACCES);
    }
    EXPECT_EQ(Read(real), QByteArray("real"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("real.txt")});
}

} // namespace
