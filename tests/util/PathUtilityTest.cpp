#include "util/Utility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// Each Windows example beside its translation into the native syntax: the drive becomes the
// root, a network path's two backslashes become two slashes.
struct PathCase {
    PathStyle style;
    const char* path;
    const char* expected;
};

std::string Describe(const PathCase& c)
{
    return (c.style == PathStyle::Windows ? "windows " : "native ") + std::string(c.path);
}

TEST(DirectoryPart, DropsTheLastSegmentInBothStyles)
{
    const PathCase cases[] = {
        {PathStyle::Windows, R"(C:\Data\Part1.dxf)", R"(C:\Data\)"},
        {PathStyle::Native, "/Data/Part1.dxf", "/Data/"},
        {PathStyle::Windows, R"(C:\Part1.dxf)", R"(C:\)"},
        {PathStyle::Native, "/Part1.dxf", "/"},
        {PathStyle::Windows, R"(\\Server\Share\Dir\Part1.dxf)", R"(\\Server\Share\Dir\)"},
        {PathStyle::Native, "//Server/Share/Dir/Part1.dxf", "//Server/Share/Dir/"},
        {PathStyle::Windows, R"(C:\Data\\Sub\Part1.dxf)", R"(C:\Data\Sub\)"},
        {PathStyle::Native, "/Data//Sub/Part1.dxf", "/Data/Sub/"},
        {PathStyle::Windows, R"(C:\Data\)", R"(C:\)"},
        {PathStyle::Native, "/Data/", "/"},
        {PathStyle::Windows, "Part1.dxf", R"(\\Part1.dxf\)"},
        {PathStyle::Native, "Part1.dxf", "//Part1.dxf/"},
        {PathStyle::Windows, R"(Data\Part1.dxf)", R"(\\Data\)"},
        {PathStyle::Native, "Data/Part1.dxf", "//Data/"},
        // A slash is no separator in the Windows function, a backslash none in the native one.
        {PathStyle::Windows, R"(C:\a/b\c.txt)", R"(C:\a/b\)"},
        {PathStyle::Native, R"(/work/a\b.txt)", "/work/"},
        {PathStyle::Native, "/", "/"},
        {PathStyle::Native, "/work/job.old/part", "/work/job.old/"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(DirectoryPart(QString::fromUtf8(c.path), c.style), QString::fromUtf8(c.expected)) << Describe(c);
    EXPECT_EQ(DirectoryPart(QStringLiteral("/work/plate.dxf")), QStringLiteral("/work/"));
}

TEST(FileNamePart, TakesTheTextAfterTheLastSeparator)
{
    const PathCase cases[] = {
        {PathStyle::Windows, R"(C:\work\plate.dxf)", "plate.dxf"},
        {PathStyle::Native, "/work/plate.dxf", "plate.dxf"},
        {PathStyle::Windows, R"(C:\a/b.txt)", "a/b.txt"},
        {PathStyle::Native, R"(/a\b.txt)", R"(a\b.txt)"},
        {PathStyle::Windows, "D:name.txt", "name.txt"},
        {PathStyle::Native, "D:name.txt", "D:name.txt"},
        {PathStyle::Windows, "plate.dxf", "plate.dxf"},
        {PathStyle::Native, "plate.dxf", "plate.dxf"},
        {PathStyle::Windows, R"(C:\work\)", ""},
        {PathStyle::Native, "/work/", ""},
        {PathStyle::Windows, "", ""},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(FileNamePart(QString::fromUtf8(c.path), c.style), QString::fromUtf8(c.expected)) << Describe(c);
}

TEST(PathWithoutExtension, RemovesTheExtensionOfTheLastPartOnly)
{
    const PathCase cases[] = {
        {PathStyle::Windows, R"(C:\work\plate.dxf)", R"(C:\work\plate)"},
        {PathStyle::Native, "/work/plate.dxf", "/work/plate"},
        {PathStyle::Windows, R"(C:\work\a.b.dxf)", R"(C:\work\a.b)"},
        {PathStyle::Native, "/work/a.b.dxf", "/work/a.b"},
        {PathStyle::Windows, R"(C:\job.old\part)", R"(C:\job.old\part)"},
        {PathStyle::Native, "/job.old/part", "/job.old/part"},
        {PathStyle::Windows, R"(C:\work\PLATE.DXF)", R"(C:\work\PLATE)"},
        {PathStyle::Native, "/work/PLATE.DXF", "/work/PLATE"},
        {PathStyle::Windows, R"(C:\work\job\NcFile.NC)", R"(C:\work\job\NcFile)"},
        {PathStyle::Native, "/work/job/NcFile.NC", "/work/job/NcFile"},
        {PathStyle::Windows, R"(C:\plate.dxf)", R"(C:\plate)"},
        {PathStyle::Native, "/plate.dxf", "/plate"},
        {PathStyle::Windows, R"(C:\work\..)", R"(C:\work\..)"},
        {PathStyle::Native, "/work/..", "/work/.."},
        {PathStyle::Windows, R"(C:\work\.)", R"(C:\work\.)"},
        {PathStyle::Windows, "C:/work.d/x", "C:/work.d/x"},
        {PathStyle::Native, R"(/work/a.b\c)", "/work/a"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(PathWithoutExtension(QString::fromUtf8(c.path), c.style), QString::fromUtf8(c.expected))
            << Describe(c);
    // The derived names of a dropped drawing.
    EXPECT_EQ(PathWithoutExtension(QStringLiteral("/work/plate.dxf")) + QStringLiteral(".TXT"),
              QStringLiteral("/work/plate.TXT"));
}

struct SplitCase {
    PathStyle style;
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* extension;
};

TEST(SplitPath, SplitsIntoDriveFolderNameAndExtension)
{
    const SplitCase cases[] = {
        {PathStyle::Windows, R"(C:\work\plate.dxf)", "C:", R"(\work\)", "plate", ".dxf"},
        {PathStyle::Native, "/work/plate.dxf", "", "/work/", "plate", ".dxf"},
        {PathStyle::Windows, R"(\\server\share\a.b.c)", "", R"(\\server\share\)", "a.b", ".c"},
        {PathStyle::Native, "//server/share/a.b.c", "", "//server/share/", "a.b", ".c"},
        {PathStyle::Windows, R"(C:\a\.)", "C:", R"(\a\.)", "", ""},
        {PathStyle::Windows, R"(C:\a\..)", "C:", R"(\a\..)", "", ""},
        {PathStyle::Native, "/a/..", "", "/a/..", "", ""},
        {PathStyle::Windows, "plate", "", "", "plate", ""},
        {PathStyle::Native, "plate", "", "", "plate", ""},
        {PathStyle::Windows, R"(C:\dir.x/)", "C:", R"(\dir.x/)", "", ""},
        {PathStyle::Native, "/dir.x/", "", "/dir.x/", "", ""},
        {PathStyle::Windows, "C:plate.dxf", "C:", "", "plate", ".dxf"},
        {PathStyle::Native, "C:plate.dxf", "", "", "C:plate", ".dxf"},
        {PathStyle::Windows, R"(C:\work\.profile)", "C:", R"(\work\)", "", ".profile"},
        {PathStyle::Windows, "", "", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        QString drive = QStringLiteral("old"), folder = drive, name = drive, extension = drive;
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(SplitPath(path, drive, folder, name, extension, c.style), path);
        EXPECT_EQ(drive, QString::fromUtf8(c.drive)) << c.path;
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << c.path;
    }
}

TEST(SplitPath, WindowsPathsAreCutToTheirLimits)
{
    QString drive, folder, name, extension;
    // Only the first 260 characters count; each part holds at most 255.
    const QString longName = QString(300, u'n');
    const QString path = QStringLiteral("C:\\d\\") + longName + QStringLiteral(".dxf");
    EXPECT_EQ(SplitPath(path, drive, folder, name, extension, PathStyle::Windows), path);
    EXPECT_EQ(folder, QStringLiteral("\\d\\"));
    EXPECT_EQ(name, QString(255, u'n'));
    EXPECT_TRUE(extension.isEmpty());

    const QString deep = QStringLiteral("C:") + QString(300, u'\\') + QStringLiteral("a.b");
    SplitPath(deep, drive, folder, name, extension, PathStyle::Windows);
    EXPECT_EQ(folder.size(), 255);
    EXPECT_TRUE(name.isEmpty());

    // The native style knows longer paths; a name is still at most 255.
    const QString nativePath = QStringLiteral("/d/") + longName + QStringLiteral(".dxf");
    SplitPath(nativePath, drive, folder, name, extension, PathStyle::Native);
    EXPECT_EQ(name, QString(255, u'n'));
    EXPECT_EQ(extension, QStringLiteral(".dxf"));
}

TEST(DirectoryName, GivesTheFolderWithoutItsSeparatorExceptForARoot)
{
    const PathCase cases[] = {
        {PathStyle::Windows, R"(C:\work\plate.dxf)", R"(C:\work)"},
        {PathStyle::Native, "/work/plate.dxf", "/work"},
        {PathStyle::Windows, R"(C:\plate.dxf)", R"(C:\)"},
        {PathStyle::Native, "/plate.dxf", "/"},
        {PathStyle::Windows, R"(\\server\share\plate.dxf)", R"(\\server\share)"},
        {PathStyle::Native, "/work//plate.dxf", "/work"},
        {PathStyle::Windows, "C:plate.dxf", "C:"},
        {PathStyle::Windows, "plate.dxf", ""},
        {PathStyle::Native, "plate.dxf", "."},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(DirectoryName(QString::fromUtf8(c.path), c.style), QString::fromUtf8(c.expected)) << Describe(c);
}

TEST(IsDirectory, IsTrueForAnExistingFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("plate.dxf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(IsDirectory(dir.path()));
    EXPECT_TRUE(IsDirectory(dir.path() + u'/'));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_FALSE(IsDirectory(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(IsDirectory(QString()));
}

} // namespace
