// Where borvane-batch takes its templates from, and --init-templates.

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kBatchExe = QStringLiteral(BORVANE_BATCH);
const QString kBin = QStringLiteral(BORVANE_BIN_DIR);
const QString kDrawings = QStringLiteral(BORVANE_HAND_FIXTURES);
const QStringList kTemplates = {QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/Header.txt"),
                                QStringLiteral("TempFile/ToolBegin.txt"), QStringLiteral("TempFile/ToolEnd.txt"),
                                QStringLiteral("TempFile/Footer.txt")};

struct BatchRun {
    int status = -1;
    QString out, err;
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Templates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    QString Config() const { return work.filePath(QStringLiteral("config")); }
    QString UserDir() const { return Config() + QStringLiteral("/borvane/"); }

    // Runs a borvane-batch with its own $XDG_CONFIG_HOME.
    BatchRun Batch(const QStringList& args, const QString& program = kBatchExe) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
        process.setProcessEnvironment(env);
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(60000));
        BatchRun r;
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The program laid out as the package installs it: prefix/bin and prefix/share/borvane.
    QString InstalledProgram()
    {
        const QString prefix = work.filePath(QStringLiteral("usr"));
        EXPECT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        const QString exe = prefix + QStringLiteral("/bin/borvane-batch");
        EXPECT_TRUE(QFile::copy(kBatchExe, exe));
        for (const QString& file : kTemplates + QStringList{QStringLiteral("tools.csv")}) {
            const QString to = prefix + QStringLiteral("/share/borvane/") + file;
            EXPECT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
            EXPECT_TRUE(QFile::copy(kBin + u'/' + file, to));
        }
        return exe;
    }

    QTemporaryDir work;
};

TEST_F(Templates, VersionSaysWhichPlaceIsInUse)
{
    // The build folder holds the defaults beside the program: they win over the user's.
    BatchRun r = Batch({QStringLiteral("--version")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("borvane-batch 1.1\ntemplates: beside the program (%1/)\n").arg(kBin));

    r = Batch({QStringLiteral("--version"), QStringLiteral("--templates"), work.path()});
    EXPECT_EQ(r.out.section(u'\n', 1, 1), QStringLiteral("templates: %1 (given with --templates)").arg(work.path()));

    const QString installed = InstalledProgram();
    const QString share = work.filePath(QStringLiteral("usr/share/borvane/"));
    r = Batch({QStringLiteral("--version")}, installed);
    EXPECT_EQ(r.out.section(u'\n', 1, 1), QStringLiteral("templates: the installed defaults (%1)").arg(share));

    // A complete set of the user's own comes before the installed one; an incomplete one does not.
    ASSERT_EQ(Batch({QStringLiteral("--init-templates")}, installed).status, 0);
    r = Batch({QStringLiteral("--version")}, installed);
    EXPECT_EQ(r.out.section(u'\n', 1, 1), QStringLiteral("templates: the user's folder (%1)").arg(UserDir()));
    EXPECT_EQ(r.err, QString());
    ASSERT_TRUE(QFile::remove(UserDir() + QStringLiteral("TempFile/ToolEnd.txt")));
    r = Batch({QStringLiteral("--version")}, installed);
    EXPECT_EQ(r.out.section(u'\n', 1, 1), QStringLiteral("templates: the installed defaults (%1)").arg(share));
    // The user's edited templates are not read, and the version says so.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, QStringLiteral("borvane-batch: warning: the templates in the user's folder (%1) are not used: the set "
                                    "is incomplete (missing TempFile/ToolEnd.txt)\n")
                         .arg(UserDir()));

    // The build folder's complete set shadows the user's.
    r = Batch({QStringLiteral("--version")});
    EXPECT_EQ(r.err, QStringLiteral("borvane-batch: warning: the templates in the user's folder (%1) are not used: an "
                                    "earlier place holds a complete set and is used instead\n")
                         .arg(UserDir()));
    // Named with --templates, no place is searched.
    r = Batch({QStringLiteral("--version"), QStringLiteral("--templates"), work.path()});
    EXPECT_EQ(r.err, QString());
}

TEST_F(Templates, InstalledProgramRunsWithTheUsersTemplates)
{
    const QString installed = InstalledProgram();
    ASSERT_EQ(Batch({QStringLiteral("--init-templates")}, installed).status, 0);
    // The user's header names the shop's machine; the NC main program starts with it.
    QFile header(UserDir() + QStringLiteral("TempFile/Header.txt"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly | QIODevice::Truncate));
    header.write("%\r\n(SHOP MACHINE 7)\r\n#ONumber#\r\n");
    header.close();
    const QString drawing = work.filePath(QStringLiteral("drawings/plate.dxf"));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("drawings"))));
    ASSERT_TRUE(QFile::copy(kDrawings + QStringLiteral("/nc-example-r2000.dxf"), drawing));
    const BatchRun r = Batch({QStringLiteral("--nc"), QStringLiteral("--no-excel"), drawing}, installed);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(Bytes(work.filePath(QStringLiteral("drawings/NcData/MainPro.nc"))).startsWith("%\r\n(SHOP MACHINE 7)\r\n"));
}

TEST_F(Templates, InitFillsInWhatIsMissingAndNeverReplaces)
{
    // From the build folder, the defaults beside the program are copied, the tool table too.
    const QStringList defaults = kTemplates + QStringList{QStringLiteral("tools.csv")};
    BatchRun r = Batch({QStringLiteral("--init-templates")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Copied the templates missing from %1 (from %2/):\n").arg(UserDir(), kBin)))
        << r.out.toStdString();
    for (const QString& file : defaults) {
        EXPECT_EQ(Bytes(UserDir() + file), Bytes(kBin + u'/' + file)) << file.toStdString();
        EXPECT_TRUE(QFileInfo(UserDir() + file).isWritable()) << file.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\n  ") + file)) << file.toStdString();
    }
    EXPECT_FALSE(r.out.contains(QStringLiteral("Kept")));

    // The user edits the footer and loses the header: the header comes back, the edit stays.
    const QString footer = UserDir() + QStringLiteral("TempFile/Footer.txt");
    {
        QFile f(footer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("M30\r\n%\r\n");
    }
    ASSERT_TRUE(QFile::remove(UserDir() + QStringLiteral("TempFile/Header.txt")));
    r = Batch({QStringLiteral("--init-templates")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Bytes(footer), QByteArray("M30\r\n%\r\n"));
    EXPECT_EQ(Bytes(UserDir() + QStringLiteral("TempFile/Header.txt")), Bytes(kBin + QStringLiteral("/TempFile/Header.txt")));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Copied the templates missing from %1 (from %2/):\n  TempFile/Header.txt\n"
                                                "Kept as they are (there already, not replaced):\n  Excel/Circle.xlsx\n")
                                     .arg(UserDir(), kBin)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  TempFile/Footer.txt\n"))) << r.out.toStdString();

    // Nothing missing: nothing copied, and that is no error.
    r = Batch({QStringLiteral("--init-templates")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Nothing to copy: %1 holds every template already.\nKept").arg(UserDir())))
        << r.out.toStdString();
    EXPECT_EQ(Bytes(footer), QByteArray("M30\r\n%\r\n"));

    // A copy that fails leaves nothing behind and says why.
    ASSERT_TRUE(QDir(UserDir()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(UserDir()));
    {
        QFile blocker(UserDir() + QStringLiteral("TempFile"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    r = Batch({QStringLiteral("--init-templates")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nothing was copied"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(UserDir() + QStringLiteral("Excel/Circle.xlsx")));
}

TEST_F(Templates, InitWithoutDefaultsIsAnError)
{
    // A lone program with no templates beside it and none installed.
    const QString exe = work.filePath(QStringLiteral("lone/borvane-batch"));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("lone"))));
    ASSERT_TRUE(QFile::copy(kBatchExe, exe));
    const BatchRun r = Batch({QStringLiteral("--init-templates")}, exe);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no complete set of default templates"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(UserDir()));
}

} // namespace
