#include "platform/OutputLock.h"

#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

class OutputLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Everything in the folder, hidden names too.
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(OutputLockTest, TheLockFileStandsInTheDrawingsFolderOnlyWhileHeld)
{
    // One lock file per folder: every drawing of it, whatever its name, and a folder dropped
    // as the drawing "NcFile.NC" inside it.
    EXPECT_EQ(OutputLock::LockFilePath(path("plate.dxf")), path(".borvane-lock"));
    EXPECT_EQ(OutputLock::LockFilePath(path("a.b.DXF")), path(".borvane-lock"));
    EXPECT_EQ(OutputLock::LockFilePath(path("NcFile.NC")), path(".borvane-lock"));
    EXPECT_EQ(OutputLock::LockFilePath(QStringLiteral("/plate.dxf")), QStringLiteral("/.borvane-lock"));
    {
        OutputLock lock(path("plate.dxf"));
        EXPECT_EQ(lock.path(), path(".borvane-lock"));
        EXPECT_TRUE(QFileInfo::exists(lock.path()));
    }
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

TEST_F(OutputLockTest, ASecondRunIntoTheSameFolderWaitsThenStops)
{
    OutputLock first(path("plate.dxf"));
    const auto start = std::chrono::steady_clock::now();
    // "plate.DXF" writes the same report and workbook as "plate.dxf".
    try {
        OutputLock(path("plate.DXF"), 300ms);
        ADD_FAILURE() << "a second lock was granted";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::OutputsBusy) << error.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    try {
        OutputLock second(path("plate.dxf"), 0ms);
        ADD_FAILURE() << "a second lock was granted";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::OutputsBusy) << error.what();
        EXPECT_EQ(error.path(), path(".borvane-lock"));
        EXPECT_NE(error.message().indexOf(path("plate.dxf")), -1) << error.what();
    }
    // Another drawing of the folder shares its NC folder (and perhaps a report name): it waits too.
    try {
        OutputLock bolt(path("bolt.dxf"), 0ms);
        ADD_FAILURE() << "a second lock on the folder was granted";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::OutputsBusy) << error.what();
        EXPECT_NE(error.message().indexOf(path("bolt.dxf")), -1) << error.what();
    }
    // A drawing in another folder, even one inside this one, does not wait.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const auto other = std::chrono::steady_clock::now();
    OutputLock elsewhere(path("other/plate.dxf"), 0ms);
    EXPECT_LT(std::chrono::steady_clock::now() - other, 200ms);
    EXPECT_EQ(elsewhere.path(), path("other/.borvane-lock"));
    EXPECT_TRUE(QFileInfo::exists(first.path()));
}

TEST_F(OutputLockTest, ACancelEndsTheWaitWithinAStep)
{
    OutputLock first(path("plate.dxf"));
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        OutputLock second(path("plate.dxf"), 30s, [&asked] { return ++asked == 3; });
        ADD_FAILURE() << "a second lock was granted";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Cancelled) << error.what();
        EXPECT_NE(error.message().indexOf(path("plate.dxf")), -1) << error.what();
    }
    EXPECT_EQ(asked, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s); // far below the wait it was given
    EXPECT_TRUE(QFileInfo::exists(first.path())); // the holder's lock file stays
    // A free lock is taken without asking.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    OutputLock bolt(path("other/bolt.dxf"), 0ms, [] { return true; });
    EXPECT_TRUE(QFileInfo::exists(bolt.path()));
}

TEST_F(OutputLockTest, AWaitingRunGoesOnOnceTheFirstHasFinished)
{
    std::atomic<bool> held{false};
    std::thread first([&] {
        OutputLock lock(path("plate.dxf"));
        held = true;
        std::this_thread::sleep_for(300ms);
    });
    while (!held)
        std::this_thread::yield();
    {
        OutputLock second(path("plate.dxf"), 5s);
        EXPECT_TRUE(QFileInfo::exists(second.path()));
    }
    first.join();
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

// Each thread opens the lock file itself, so the threads contend as separate runs would: at no
// time may two of them hold the lock, although each holder removes the file as it lets go.
TEST_F(OutputLockTest, NeverTwoHoldersWhileTheFileComesAndGoes)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> runs;
    for (int t = 0; t < 6; ++t) {
        runs.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                OutputLock lock(path(t % 2 == 0 ? "plate.dxf" : "bolt.dxf"), 30s); // two drawings of one folder
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                ++granted;
                std::this_thread::sleep_for(100us);
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& run : runs)
        run.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(granted.load(), 360);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

TEST_F(OutputLockTest, ALockFileThatCannotBeMadeIsAnErrorNamingIt)
{
    // No folder to put it in.
    try {
        OutputLock lock(path("gone/plate.dxf"), 0ms);
        ADD_FAILURE() << "locked in a missing folder";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CannotWrite) << error.what();
        EXPECT_NE(error.message().indexOf(path("gone/.borvane-lock")), -1) << error.what();
    }
    // A link planted at the lock file's name is never followed.
    ASSERT_TRUE(QFile::link(path("elsewhere"), path(".borvane-lock")));
    EXPECT_THROW(OutputLock(path("plate.dxf"), 0ms), BorvaneError);
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
}

} // namespace
