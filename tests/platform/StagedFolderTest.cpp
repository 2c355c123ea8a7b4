#include "platform/StagedFolder.h"

#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/FolderSnapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Tree = FolderSnapshot;

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool IsSetFile(const QString& name)
{
    return name == QLatin1String("MainPro.nc") || (name.startsWith(u'O') && name.size() > 1);
}

class StagedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("work")));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // An NC folder of six sub programs, its main program, and things of the user's own.
    void MakeOldSet()
    {
        ASSERT_TRUE(QDir().mkpath(path("work/NcData/notes")));
        for (int o = 1001; o <= 1006; ++o)
            WriteBytes(path("work/NcData/O") + QString::number(o), "old " + QByteArray::number(o));
        WriteBytes(path("work/NcData/MainPro.nc"), "old main");
        WriteBytes(path("work/NcData/readme.txt"), "keep me");
        WriteBytes(path("work/NcData/notes/jig.txt"), "jig notes");
        ASSERT_TRUE(QFile::link(QStringLiteral("readme.txt"), path("work/NcData/latest")));
    }

    QTemporaryDir dir;
};

TEST_F(StagedFolderTest, ANewFolderAppearsWholeAndNothingElseRemains)
{
    {
        StagedFolder set(path("work/NcData"));
        EXPECT_FALSE(QFileInfo::exists(path("work/NcData")));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "new 1001");
        WriteBytes(set.stagingDir() + QStringLiteral("MainPro.nc"), "new main");
        EXPECT_FALSE(QFileInfo::exists(path("work/NcData")));
        EXPECT_EQ(set.commit(IsSetFile), QString()); // no old folder
    }
    EXPECT_EQ(SnapshotOf(path("work")),
              (Tree{{"NcData", "<folder>"}, {"NcData/O1001", "new 1001"}, {"NcData/MainPro.nc", "new main"}}));
}

// The whole old folder, old sub programs included, is handed back under its own name, for the
// caller to send to the trash; the user's own files are in the new folder too.
TEST_F(StagedFolderTest, TheOldSetIsHandedBackWholeAndTheUsersFilesStay)
{
    MakeOldSet();
    const Tree old = SnapshotOf(path("work/NcData"));
    {
        StagedFolder set(path("work/NcData"));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "new 1001");
        WriteBytes(set.stagingDir() + QStringLiteral("MainPro.nc"), "new main");
        const QString previous = set.commit(IsSetFile);
        EXPECT_EQ(QFileInfo(previous).fileName(), QStringLiteral("NcData"));
        EXPECT_EQ(QFileInfo(QFileInfo(previous).absolutePath()).absolutePath(), path("work"));
        const Tree handedBack = SnapshotOf(previous);
        EXPECT_EQ(handedBack.size(), old.size());
        EXPECT_EQ(handedBack.at("O1006"), "old 1006");
        EXPECT_EQ(handedBack.at("MainPro.nc"), "old main");
        EXPECT_EQ(handedBack.at("notes/jig.txt"), "jig notes");
    }
    EXPECT_EQ(SnapshotOf(path("work")), (Tree{{"NcData", "<folder>"},
                                            {"NcData/O1001", "new 1001"},
                                            {"NcData/MainPro.nc", "new main"},
                                            {"NcData/readme.txt", "keep me"},
                                            {"NcData/latest", "-> " + path("work/NcData/readme.txt").toStdString()},
                                            {"NcData/notes", "<folder>"},
                                            {"NcData/notes/jig.txt", "jig notes"}}));
}

TEST_F(StagedFolderTest, WithoutCommitTheOldFolderStaysExactlyAsItWas)
{
    MakeOldSet();
    const Tree before = SnapshotOf(path("work"));
    {
        StagedFolder set(path("work/NcData"));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "half a set");
    } // a write failed: the set is given up
    EXPECT_EQ(SnapshotOf(path("work")), before);
    // A folder that was not there is not made either.
    {
        StagedFolder set(path("work/NC2"));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "half a set");
    }
    EXPECT_EQ(SnapshotOf(path("work")), before);
}

TEST_F(StagedFolderTest, ALinkToTheFolderStaysALink)
{
    MakeOldSet();
    ASSERT_TRUE(QFile::rename(path("work/NcData"), path("shared")));
    ASSERT_TRUE(QFile::link(path("shared"), path("work/NcData")));
    {
        StagedFolder set(path("work/NcData"));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "new 1001");
        EXPECT_EQ(SnapshotOf(set.commit(IsSetFile)).at("O1002"), "old 1002");
    }
    EXPECT_TRUE(QFileInfo(path("work/NcData")).isSymLink());
    EXPECT_EQ(SnapshotOf(path("shared")).at("O1001"), "new 1001");
    EXPECT_EQ(SnapshotOf(path("shared")).count("O1002"), 0u);
    EXPECT_EQ(SnapshotOf(path("work")).size(), 1u); // the link alone: nothing staged remains
}

// An old set that the caller did not take away (where there is no trash) is removed with the
// StagedFolder.
TEST_F(StagedFolderTest, AnOldSetLeftInItsKeepingIsRemovedWithIt)
{
    MakeOldSet();
    {
        StagedFolder set(path("work/NcData"));
        WriteBytes(set.stagingDir() + QStringLiteral("O1001"), "new 1001");
        const QString previous = set.commit(IsSetFile);
        EXPECT_TRUE(QFileInfo(previous).isDir());
    }
    const Tree now = SnapshotOf(path("work"));
    EXPECT_EQ(now.at("NcData/O1001"), "new 1001");
    EXPECT_EQ(now.at("NcData/readme.txt"), "keep me");
    EXPECT_EQ(now.count("NcData/O1002"), 0u);
    EXPECT_EQ(now.size(), 6u) << "left behind beside the folder";
}

TEST_F(StagedFolderTest, AFileInThePlaceOfTheFolderIsRefusedUntouched)
{
    WriteBytes(path("work/NcData"), "not a folder");
    try {
        StagedFolder set(path("work/NcData"));
        ADD_FAILURE() << "staged over a file";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CannotWrite);
        EXPECT_NE(error.message().indexOf(path("work/NcData")), -1) << error.what();
    }
    EXPECT_EQ(SnapshotOf(path("work")), (Tree{{"NcData", "not a folder"}}));
    EXPECT_THROW(StagedFolder(path("missing/NcData")), BorvaneError);
}

} // namespace
