#include "util/Utility.h"

#include "tests/support/ScriptedInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/QtPrinting.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray EveryByte(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

class FileUtilities : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    ScriptedInteraction ui;
};

// What reaches the interface is the failure's parts, worded by no one yet: reading or
// writing, the path as given (no formatting of it), the cause and the system's reason.
FileOpenFailure Failure(bool writing, const QString& path, FileOpenFailure::Cause cause, int error = 0)
{
    return FileOpenFailure{writing, path, cause, error ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
}

using Cause = FileOpenFailure::Cause;

TEST_F(FileUtilities, OpenShowsTheFileOpenErrorNamingThePathAndTheReason)
{
    std::FILE* stream = reinterpret_cast<std::FILE*>(1);
    const QString missing = path("no such folder/plate.dxf");
    EXPECT_FALSE(OpenForRead(stream, missing, ui));
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(OpenForWrite(stream, missing, ui));
    EXPECT_FALSE(OpenForRead(stream, dir.path(), ui)); // a folder is no file
    EXPECT_FALSE(OpenForRead(stream, QString(), ui));
    EXPECT_EQ(ui.fileErrors, (QList<FileOpenFailure>{Failure(false, missing, Cause::System, ENOENT),
                                                     Failure(true, missing, Cause::System, ENOENT),
                                                     Failure(false, dir.path(), Cause::IsFolder),
                                                     Failure(false, QString(), Cause::NoName)}));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString file = path("50% 100%1.txt"); // no formatting of the path
    ASSERT_TRUE(OpenForWrite(stream, file, ui));
    std::fclose(stream);
    ASSERT_TRUE(OpenForRead(stream, file, ui));
    std::fclose(stream);
    EXPECT_EQ(ui.fileErrors.size(), 4);
    EXPECT_FALSE(OpenForRead(stream, file + QStringLiteral("x"), ui));
    EXPECT_EQ(ui.fileErrors.last(), Failure(false, file + QStringLiteral("x"), Cause::System, ENOENT));

    // Permission bits do not stop root: that case runs only where they bite.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    if (::access(QFile::encodeName(file).constData(), W_OK) != 0) {
        EXPECT_FALSE(OpenForWrite(stream, file, ui));
        EXPECT_EQ(ui.fileErrors.last(), Failure(true, file, Cause::System, EACCES));
    }
}

TEST_F(FileUtilities, CopyFileBytesCopiesEveryByteExactly)
{
    for (const int size : {0, 1, 65535, 65536, 65537, 300000}) {
        const QByteArray bytes = EveryByte(size);
        WriteBytes(path("source.bin"), bytes);
        WriteBytes(path("copy.bin"), QByteArray(400000, 'x')); // an older, longer file is emptied
        EXPECT_TRUE(CopyFileBytes(path("source.bin"), path("copy.bin"), ui)) << size;
        EXPECT_EQ(ReadBytes(path("copy.bin")), bytes) << size;
    }
    EXPECT_TRUE(CopyFileBytes(path("source.bin"), path("new.bin"), ui));
    EXPECT_EQ(ReadBytes(path("new.bin")), EveryByte(300000));
    EXPECT_TRUE(ui.fileErrors.isEmpty());
}

TEST_F(FileUtilities, CopyFileBytesOfAFileOntoItselfKeepsIt)
{
    WriteBytes(path("Circle.xlsx"), "PK template");
    EXPECT_TRUE(CopyFileBytes(path("Circle.xlsx"), path("Circle.xlsx"), ui));
    EXPECT_TRUE(CopyFileBytes(path("Circle.xlsx"), dir.path() + QStringLiteral("/./Circle.xlsx"), ui));
    EXPECT_EQ(ReadBytes(path("Circle.xlsx")), QByteArray("PK template"));
    EXPECT_TRUE(ui.fileErrors.isEmpty());
}

TEST_F(FileUtilities, CopyFileBytesFailuresShowTheBoxAndCreateNothing)
{
    WriteBytes(path("source.bin"), "abc");
    // A missing source: the box names the source, no destination appears.
    EXPECT_FALSE(CopyFileBytes(path("missing.bin"), path("out.bin"), ui));
    EXPECT_FALSE(QFileInfo::exists(path("out.bin")));
    // A destination that cannot be opened: the box names it, the source is untouched.
    EXPECT_FALSE(CopyFileBytes(path("source.bin"), path("no folder/out.bin"), ui));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    EXPECT_FALSE(CopyFileBytes(path("source.bin"), path("folder"), ui));
    EXPECT_EQ(ui.fileErrors, (QList<FileOpenFailure>{Failure(false, path("missing.bin"), Cause::System, ENOENT),
                                                     Failure(true, path("no folder/out.bin"), Cause::System, ENOENT),
                                                     Failure(true, path("folder"), Cause::IsFolder)}));
    EXPECT_EQ(ReadBytes(path("source.bin")), QByteArray("abc"));
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
}

TEST_F(FileUtilities, CopyFileBytesOntoAFullDeviceFailsAndKeepsTheDevice)
{
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "/dev/full is not available here";
    const QString full = QStringLiteral("/dev/full");
    for (const int size : {10, 200000}) { // one that fails only when flushed, one while written
        WriteBytes(path("source.bin"), EveryByte(size));
        ui.fileErrors.clear();
        EXPECT_FALSE(CopyFileBytes(path("source.bin"), full, ui)) << size;
        ASSERT_EQ(ui.fileErrors.size(), 1) << size;
        EXPECT_TRUE(ui.fileErrors[0].writing);
        EXPECT_EQ(ui.fileErrors[0].path, full);
        struct stat after {};
        ASSERT_EQ(::stat("/dev/full", &after), 0) << "the device was removed";
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(ReadBytes(path("source.bin")), EveryByte(size));
    }
}

TEST_F(FileUtilities, CopyFileBytesRemovesAPartialCopy)
{
    WriteBytes(path("source.bin"), EveryByte(300000));
    bool copied = true;
    {
        FileSizeLimit limit(100000);
        copied = CopyFileBytes(path("source.bin"), path("Circle copy.xlsx"), ui);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(QFileInfo::exists(path("Circle copy.xlsx")));
    EXPECT_EQ(ui.fileErrors, QList<FileOpenFailure>{Failure(true, path("Circle copy.xlsx"), Cause::System, EFBIG)});
    EXPECT_EQ(ReadBytes(path("source.bin")), EveryByte(300000));
}

TEST_F(FileUtilities, CopyBytesReportsAFailedWrite)
{
    WriteBytes(path("source.bin"), EveryByte(200000));
    std::FILE* in = std::fopen(QFile::encodeName(path("source.bin")).constData(), "rb");
    std::FILE* out = std::fopen(QFile::encodeName(path("out.bin")).constData(), "wb");
    ASSERT_TRUE(in && out);
    bool copied = true;
    {
        FileSizeLimit limit(50000);
        copied = CopyBytes(in, out);
    }
    std::fclose(in);
    std::fclose(out);
    EXPECT_FALSE(copied);
}

TEST_F(FileUtilities, DeleteToRecycleBinMovesTheFileToTheTrash)
{
    const QByteArray home = QFile::encodeName(path("home"));
    ASSERT_TRUE(QDir().mkpath(path("home/.local/share")));
    EnvironmentVariable homeVariable("HOME", home);
    EnvironmentVariable dataVariable("XDG_DATA_HOME", home + "/.local/share");

    WriteBytes(path("plate.xlsx"), "old workbook");
    EXPECT_TRUE(DeleteToRecycleBin(path("plate.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(path("plate.xlsx")));
    EXPECT_EQ(ReadBytes(path("home/.local/share/Trash/files/plate.xlsx")), QByteArray("old workbook"));
    // Nothing, a folder, or an empty path: false, and nothing moves.
    EXPECT_FALSE(DeleteToRecycleBin(path("plate.xlsx")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("NcData")));
    EXPECT_FALSE(DeleteToRecycleBin(path("NcData")));
    EXPECT_TRUE(QFileInfo(path("NcData")).isDir());
    EXPECT_FALSE(DeleteToRecycleBin(QString()));
}

TEST_F(FileUtilities, DeleteToRecycleBinWithoutATrashDeletesNothing)
{
    // The trash cannot be made: a file stands where its folder would have to be.
    ASSERT_TRUE(QDir().mkpath(path("home")));
    WriteBytes(path("blocker"), "a file, not a folder");
    EnvironmentVariable homeVariable("HOME", QFile::encodeName(path("home")));
    EnvironmentVariable dataVariable("XDG_DATA_HOME", QFile::encodeName(path("blocker/share")));

    WriteBytes(path("plate.xlsx"), "old workbook");
    EXPECT_FALSE(DeleteToRecycleBin(path("plate.xlsx")));
    EXPECT_EQ(ReadBytes(path("plate.xlsx")), QByteArray("old workbook"));
}

} // namespace
