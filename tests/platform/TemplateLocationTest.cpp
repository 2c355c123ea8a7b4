#include "extract/BorvaneSession.h"
#include "platform/TemplateLocation.h"

#include "tests/support/EnvironmentVariable.h"
#include "tests/support/QtPrinting.h"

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

} // namespace
