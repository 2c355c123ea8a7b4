#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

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

} // namespace
