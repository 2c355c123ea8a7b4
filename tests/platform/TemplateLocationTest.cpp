#include "extract/BorvaneSession.h"
#include "platform/TemplateLocation.h"

#include "tests/support/EnvironmentVariable.h"
#include "tests/support/QtPrinting.h"

#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installed layout in a temporary folder: prefix/bin (the program), prefix/share/borvane
// (the defaults) and a home of its own for $XDG_CONFIG_HOME.
class TemplateSearch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString Bin() const { return QDir::toNativeSeparators(root.filePath(QStringLiteral("prefix/bin"))); }
    QString Installed() const { return QDir::toNativeSeparators(root.filePath(QStringLiteral("prefix/share/borvane"))) + QDir::separator(); }
    QString User() const { return QDir::toNativeSeparators(root.filePath(QStringLiteral("config/borvane"))) + QDir::separator(); }

    // Lays the template files into dir, less the names in `without`; `asFolder` makes those folders.
    static void Lay(const QString& dir, const QStringList& without = {}, bool asFolder = false)
    {
        for (const QString& file : TemplateFiles()) {
            const QString path = dir + QDir::separator() + file;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            if (without.contains(file)) {
                if (asFolder) {
                    ASSERT_TRUE(QDir().mkpath(path));
                }
                continue;
            }
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    QTemporaryDir root;
    EnvironmentVariable config{"XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config")))};
};

TEST_F(TemplateSearch, PlacesAreNamedAsAnInstalledProgramFindsThem)
{
    EXPECT_EQ(UserTemplateDir(), User());
    EXPECT_EQ(InstalledTemplateDir(Bin()), Installed());
    EXPECT_EQ(InstalledTemplateDir(Bin() + QDir::separator()), Installed());
    EXPECT_EQ(TemplateFiles().size(), 5);
    EXPECT_EQ(ToolTableFile(), QStringLiteral("tools.csv"));
    EXPECT_EQ(FeatureTemplateFiles().size(), 4);
}

TEST_F(TemplateSearch, FirstCompleteSetWins)
{
    struct Case {
        const char* name;
        bool beside, user, installed; // which places hold a complete set
        TemplatePlace expected;
    };
    const Case cases[] = {
        {"all three", true, true, true, TemplatePlace::BesideProgram},
        {"user and installed", false, true, true, TemplatePlace::UserFolder},
        {"installed only", false, false, true, TemplatePlace::InstalledDefaults},
        {"beside and installed", true, false, true, TemplatePlace::BesideProgram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(root.filePath(QStringLiteral("prefix"))).removeRecursively());
        ASSERT_TRUE(QDir(root.filePath(QStringLiteral("config"))).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(Bin()));
        // A place without a complete set still holds some of it: a partial set never wins.
        Lay(Bin(), c.beside ? QStringList{} : QStringList{QStringLiteral("TempFile/Footer.txt")});
        Lay(User(), c.user ? QStringList{} : QStringList{QStringLiteral("Excel/Circle.xlsx")});
        if (c.installed)
            Lay(Installed());
        const TemplateLocation found = FindTemplates(Bin());
        EXPECT_TRUE(found.complete);
        EXPECT_EQ(found.place, c.expected);
        const QString expectedDir = c.expected == TemplatePlace::BesideProgram ? Bin() + QDir::separator()
                                    : c.expected == TemplatePlace::UserFolder  ? User()
                                                                               : Installed();
        EXPECT_EQ(found.dir, expectedDir);
    }
}

TEST_F(TemplateSearch, NoCompleteSetLeavesTheProgramsFolderToBeChecked)
{
    ASSERT_TRUE(QDir().mkpath(Bin()));
    Lay(Bin(), {QStringLiteral("TempFile/Header.txt")});
    // A folder with a template's name is not the file.
    Lay(User(), {QStringLiteral("Excel/Circle.xlsx")}, true);
    Lay(Installed(), {QStringLiteral("TempFile/ToolEnd.txt")}, true);
    const TemplateLocation found = FindTemplates(Bin());
    EXPECT_FALSE(found.complete);
    EXPECT_EQ(found.place, TemplatePlace::BesideProgram);
    EXPECT_EQ(found.dir, Bin() + QDir::separator());

    // The session reports what is missing there, as at start-up.
    BorvaneSession session;
    EXPECT_EQ(session.FindAndLocateTemplates(Bin()), BorvaneSession::TemplateCheck::NcTemplateMissing);
}

TEST_F(TemplateSearch, SessionTakesItsPathsFromTheChosenPlace)
{
    ASSERT_TRUE(QDir().mkpath(Bin()));
    Lay(User());
    BorvaneSession session;
    ASSERT_EQ(session.FindAndLocateTemplates(Bin()), BorvaneSession::TemplateCheck::Ok);
    EXPECT_EQ(session.Templates.place, TemplatePlace::UserFolder);
    const QChar sep = QDir::separator();
    EXPECT_EQ(session.ExcelTempFilePath, User() + QStringLiteral("Excel") + sep + QStringLiteral("Circle.xlsx"));
    EXPECT_EQ(session.FooterFilePath, User() + QStringLiteral("TempFile") + sep + QStringLiteral("Footer.txt"));
    EXPECT_EQ(session.MainONumber, 1000);
    EXPECT_EQ(session.SubONumber, 1001);
}

// A macro-enabled Circle.xlsm stands in for Circle.xlsx where that is absent, in the search
// and in the session; where both are there, Circle.xlsx is used, as before.
TEST_F(TemplateSearch, ACircleXlsmIsTheWorkbookTemplateOnlyWithoutACircleXlsx)
{
    const QChar sep = QDir::separator();
    const auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    ASSERT_TRUE(QDir().mkpath(Bin()));
    Lay(Bin(), {QStringLiteral("Excel/Circle.xlsx")});
    Lay(User(), {QStringLiteral("Excel/Circle.xlsx")});
    EXPECT_EQ(WorkbookTemplateFile(User()), QStringLiteral("Excel/Circle.xlsx")); // neither: the name to report
    BorvaneSession session;
    EXPECT_EQ(session.FindAndLocateTemplates(Bin()), BorvaneSession::TemplateCheck::ExcelTemplateMissing);
    EXPECT_EQ(session.MissingTemplatePath, Bin() + sep + QStringLiteral("Excel") + sep + QStringLiteral("Circle.xlsx"));

    // A folder of the name is no template.
    ASSERT_TRUE(QDir().mkpath(Bin() + QStringLiteral("/Excel/Circle.xlsm")));
    EXPECT_FALSE(HoldsAllTemplates(Bin()));

    touch(User() + QStringLiteral("Excel/Circle.xlsm"));
    EXPECT_EQ(WorkbookTemplateFile(User()), QStringLiteral("Excel/Circle.xlsm"));
    EXPECT_TRUE(HoldsAllTemplates(User()));
    ASSERT_EQ(session.FindAndLocateTemplates(Bin()), BorvaneSession::TemplateCheck::Ok);
    EXPECT_EQ(session.Templates.place, TemplatePlace::UserFolder);
    EXPECT_EQ(session.ExcelTempFilePath, User() + QStringLiteral("Excel") + sep + QStringLiteral("Circle.xlsm"));

    touch(User() + QStringLiteral("Excel/Circle.xlsx"));
    EXPECT_EQ(WorkbookTemplateFile(User()), QStringLiteral("Excel/Circle.xlsx"));
    ASSERT_EQ(session.FindAndLocateTemplates(Bin()), BorvaneSession::TemplateCheck::Ok);
    EXPECT_EQ(session.ExcelTempFilePath, User() + QStringLiteral("Excel") + sep + QStringLiteral("Circle.xlsx"));
}

// The user's own table (the editor's) first, then the template folder in use, then the
// installed defaults; a folder of the name is no table.
TEST_F(TemplateSearch, TheToolTableIsTheUsersOwnFirst)
{
    const auto write = [](const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    ASSERT_TRUE(QDir().mkpath(Bin()));
    Lay(Bin());
    const TemplateLocation inUse = FindTemplates(Bin());
    ASSERT_EQ(inUse.place, TemplatePlace::BesideProgram);
    EXPECT_EQ(FindToolTable(inUse, Bin()), QString());

    write(Installed() + QStringLiteral("tools.csv"));
    EXPECT_EQ(FindToolTable(inUse, Bin()), Installed() + QStringLiteral("tools.csv"));
    write(Bin() + QStringLiteral("/tools.csv"));
    EXPECT_EQ(FindToolTable(inUse, Bin()), Bin() + QDir::separator() + QStringLiteral("tools.csv"));
    ASSERT_TRUE(QDir().mkpath(User() + QStringLiteral("tools.csv")));
    EXPECT_EQ(FindToolTable(inUse, Bin()), Bin() + QDir::separator() + QStringLiteral("tools.csv"));
    ASSERT_TRUE(QDir().rmdir(User() + QStringLiteral("tools.csv")));
    write(User() + QStringLiteral("tools.csv"));
    EXPECT_EQ(FindToolTable(inUse, Bin()), User() + QStringLiteral("tools.csv"));
}

TEST_F(TemplateSearch, PlacesWithFilesThatAreNotReadAreNamed)
{
    ASSERT_TRUE(QDir().mkpath(Bin()));
    Lay(Installed());
    EXPECT_TRUE(UnusedTemplatePlaces(Bin()).empty()); // the installed defaults are meant to be shadowed

    // The user edited one template of an incomplete set: the installed defaults are read.
    Lay(User(), {QStringLiteral("TempFile/ToolEnd.txt"), QStringLiteral("Excel/Circle.xlsx")});
    std::vector<UnusedTemplatePlace> unused = UnusedTemplatePlaces(Bin());
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused[0].place, TemplatePlace::UserFolder);
    EXPECT_EQ(unused[0].dir, User());
    EXPECT_EQ(unused[0].missing, (QStringList{QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/ToolEnd.txt")}));
    EXPECT_FALSE(unused[0].shadowed);

    // A complete set beside the program shadows the user's complete one.
    Lay(User());
    Lay(Bin());
    unused = UnusedTemplatePlaces(Bin());
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused[0].place, TemplatePlace::UserFolder);
    EXPECT_TRUE(unused[0].missing.isEmpty());
    EXPECT_TRUE(unused[0].shadowed);

    // The feature mode's templates alone count as files put there; a tool table alone does
    // not (it is read from the user's folder whichever place holds the templates).
    ASSERT_TRUE(QDir(User()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(User()));
    QFile(User() + QStringLiteral("tools.csv")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(UnusedTemplatePlaces(Bin()).empty());
    ASSERT_TRUE(QDir().mkpath(User() + QStringLiteral("TempFile/Tools")));
    QFile(User() + QStringLiteral("TempFile/Tools/Header.txt")).open(QIODevice::WriteOnly);
    unused = UnusedTemplatePlaces(Bin());
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_TRUE(unused[0].shadowed);
    EXPECT_EQ(unused[0].missing.size(), 5);

    // The program's own folder, incomplete, before the user's complete set in use.
    ASSERT_TRUE(QFile::remove(Bin() + QStringLiteral("/TempFile/Header.txt")));
    Lay(User());
    unused = UnusedTemplatePlaces(Bin());
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused[0].place, TemplatePlace::BesideProgram);
    EXPECT_EQ(unused[0].missing, QStringList{QStringLiteral("TempFile/Header.txt")});
    EXPECT_FALSE(unused[0].shadowed);
}

// Fills in what is missing and never replaces: a lost template can be put back beside the
// edited ones.
class TemplateCopying : public TemplateSearch {
protected:
    static void Write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A source set whose every file says its name.
    void LaySource(bool featureFiles)
    {
        QStringList files = TemplateFiles() + QStringList{ToolTableFile()};
        if (featureFiles)
            files += FeatureTemplateFiles();
        for (const QString& file : files)
            Write(Installed() + file, "default " + file.toUtf8());
    }
};

TEST_F(TemplateCopying, FillsInWhatIsMissingAndKeepsTheRest)
{
    LaySource(false);
    TemplateCopy done = CopyMissingTemplates(Installed(), User());
    EXPECT_EQ(done.copied, TemplateFiles() + QStringList{ToolTableFile()}); // no feature templates in the source
    EXPECT_TRUE(done.kept.isEmpty());
    for (const QString& file : done.copied) {
        EXPECT_EQ(Read(User() + file), "default " + file.toUtf8());
        EXPECT_TRUE(QFileInfo(User() + file).isWritable());
    }
    EXPECT_FALSE(QFileInfo::exists(User() + QStringLiteral("TempFile/Tools")));

    // The user edits the footer and the table, loses the header; the defaults gain the
    // feature mode's templates.
    Write(User() + QStringLiteral("TempFile/Footer.txt"), "M30\r\n%\r\n");
    Write(User() + QStringLiteral("tools.csv"), "the shop's own");
    ASSERT_TRUE(QFile::remove(User() + QStringLiteral("TempFile/Header.txt")));
    LaySource(true);
    done = CopyMissingTemplates(Installed(), User());
    EXPECT_EQ(done.copied, QStringList{QStringLiteral("TempFile/Header.txt")} + FeatureTemplateFiles());
    EXPECT_EQ(done.kept, (QStringList{QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/ToolBegin.txt"),
                                      QStringLiteral("TempFile/ToolEnd.txt"), QStringLiteral("TempFile/Footer.txt"),
                                      ToolTableFile()}));
    EXPECT_EQ(Read(User() + QStringLiteral("TempFile/Footer.txt")), "M30\r\n%\r\n");
    EXPECT_EQ(Read(User() + QStringLiteral("tools.csv")), "the shop's own");
    EXPECT_EQ(Read(User() + QStringLiteral("TempFile/Header.txt")), "default TempFile/Header.txt");

    done = CopyMissingTemplates(Installed(), User());
    EXPECT_TRUE(done.copied.isEmpty());
    EXPECT_EQ(done.kept.size(), 10);
}

TEST_F(TemplateCopying, ReplacesNoLinkAndNoMacroWorkbook)
{
    LaySource(false);
    // The user's macro-enabled workbook is the workbook: a Circle.xlsx beside it would win.
    Write(User() + QStringLiteral("Excel/Circle.xlsm"), "macros");
    // A link to the shop's shared header, dangling while the share is away.
    ASSERT_TRUE(QDir().mkpath(User() + QStringLiteral("TempFile")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("share/Header.txt")), User() + QStringLiteral("TempFile/Header.txt")));
    const TemplateCopy done = CopyMissingTemplates(Installed(), User());
    EXPECT_EQ(done.kept, (QStringList{QStringLiteral("Excel/Circle.xlsm"), QStringLiteral("TempFile/Header.txt")}));
    EXPECT_FALSE(QFileInfo::exists(User() + QStringLiteral("Excel/Circle.xlsx")));
    EXPECT_TRUE(QFileInfo(User() + QStringLiteral("TempFile/Header.txt")).isSymLink());
    EXPECT_EQ(done.copied.size(), 4);

    // A source whose workbook is the macro-enabled one gives that one.
    ASSERT_TRUE(QDir(User()).removeRecursively());
    ASSERT_TRUE(QFile::rename(Installed() + QStringLiteral("Excel/Circle.xlsx"), Installed() + QStringLiteral("Excel/Circle.xlsm")));
    EXPECT_EQ(CopyMissingTemplates(Installed(), User()).copied.first(), QStringLiteral("Excel/Circle.xlsm"));
    EXPECT_EQ(Read(User() + QStringLiteral("Excel/Circle.xlsm")), "default Excel/Circle.xlsx");
}

TEST_F(TemplateCopying, AFailedCopyTakesBackWhatItCopied)
{
    LaySource(true);
    // A file where the folder TempFile must be: the workbook is copied, then the header fails.
    Write(User() + QStringLiteral("TempFile"), "in the way");
    try {
        CopyMissingTemplates(Installed(), User());
        FAIL() << "copied";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e.path(), User() + QStringLiteral("TempFile") + QDir::separator() + QStringLiteral("Header.txt"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("nothing was copied"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(User() + QStringLiteral("Excel/Circle.xlsx")));
    EXPECT_EQ(Read(User() + QStringLiteral("TempFile")), "in the way");
}

} // namespace
