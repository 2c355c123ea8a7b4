// borvane-batch against bad input and a hostile environment: each case first writes a set of
// outputs from a good drawing, then breaks something and runs again. The run must stop with its
// status and a message naming the fault, and leave the folder exactly as it was: every earlier
// output byte for byte, no temporary file, no staging folder, no lock file.

#include "tests/support/FolderSnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kBatch = QStringLiteral(BORVANE_BATCH);
const QString kBinDir = QStringLiteral(BORVANE_BIN_DIR);

using Tree = FolderSnapshot;

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A drawing of `count` circles on a 5 mm grid, radii cycling through `radii` sizes from 1.5.
QByteArray Drawing(int count, int radii)
{
    QByteArray dxf = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (int k = 0; k < count; ++k) {
        dxf += "  0\r\nCIRCLE\r\n  8\r\nHOLES\r\n 10\r\n" + QByteArray::number(10 + (k % 100) * 5) + ".0\r\n 20\r\n"
               + QByteArray::number(10 + (k / 100) * 5) + ".0\r\n 30\r\n0.0\r\n 40\r\n"
               + QByteArray::number(1.5 + (k % radii), 'f', 1) + "\r\n";
    }
    return dxf + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

struct Result {
    int status = -1;
    QString out, err;
};

class Hardening : public ::testing::Test {
public: // the harm of a table row reaches in
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid() && home.isValid() && templateRoot.isValid());
        folder = work.path();
        templates = templateRoot.path();
        ASSERT_TRUE(QDir().mkpath(templates + QStringLiteral("/Excel")));
        ASSERT_TRUE(QFile::copy(kBinDir + QStringLiteral("/Excel/Circle.xlsx"), templates + QStringLiteral("/Excel/Circle.xlsx")));
        ASSERT_TRUE(QDir().mkpath(templates + QStringLiteral("/TempFile")));
        for (const char* name : {"Header.txt", "ToolBegin.txt", "ToolEnd.txt", "Footer.txt"})
            ASSERT_TRUE(QFile::copy(kBinDir + QStringLiteral("/TempFile/") + QLatin1String(name),
                                    templates + QStringLiteral("/TempFile/") + QLatin1String(name)));
    }
    void TearDown() override
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        if (mounted)
            ::umount(QFile::encodeName(folder).constData());
    }

    // The folder becomes a small file system of its own; false where that cannot be done.
    bool MountSmallDisk(const char* size)
    {
        if (::geteuid() != 0)
            return false;
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                          (QByteArray("size=") + size).constData())
                  == 0;
        return mounted;
    }

    // Fills the disk the folder is on, leaving about `spare` bytes.
    void FillDisk(qint64 spare)
    {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(64 * 1024, 'f');
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - spare)));
    }

    QString path(const QString& name) const { return folder + u'/' + name; }

    // Runs borvane-batch on the folder's plate.dxf; shellPrefix runs first in a shell that then
    // becomes the program (for ulimit).
    Result Run(const QStringList& options, const QString& shellPrefix = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // the system's reasons in English
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        env.remove(QStringLiteral("BORVANE_CODEPAGE"));
        process.setProcessEnvironment(env);
        const QStringList args = QStringList{QStringLiteral("--templates"), templates} + options
                                 + QStringList{path(QStringLiteral("plate.dxf"))};
        if (shellPrefix.isEmpty())
            process.start(kBatch, args);
        else
            process.start(QStringLiteral("bash"),
                          QStringList{QStringLiteral("-c"), shellPrefix + QStringLiteral("; exec \"$0\" \"$@\""), kBatch}
                              + args);
        EXPECT_TRUE(process.waitForFinished(120000)) << "borvane-batch did not finish";
        Result r;
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    QTemporaryDir work, home, templateRoot;
    QString folder, templates;
    bool mounted = false;
    QProcess holder; // a process holding the outputs' lock
};

const QStringList kEveryOutput{QStringLiteral("--nc"), QStringLiteral("--yes")};

struct BadInputCase {
    const char* name;
    QStringList options;                  // which outputs the second run writes
    std::function<void(Hardening&)> harm; // what goes wrong before the second run
    const char* shellPrefix;              // or nullptr
    int status;
    const char* says; // on standard error
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public Hardening, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, StopsWithAMessageAndLosesNothing)
{
    const BadInputCase& c = GetParam();
    if (std::string(c.name).find("FullDisk") != std::string::npos && !MountSmallDisk("4m"))
        GTEST_SKIP() << "a full disk is made as a small tmpfs, which needs root";

    // The outputs of a good drawing: six tools, so six sub programs and their main program.
    WriteBytes(path(QStringLiteral("plate.dxf")), Drawing(12, 6));
    const Result first = Run(kEveryOutput);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("NcData/O1006"))));

    c.harm(*this);
    const Tree before = SnapshotOf(folder);
    const Result r = Run(c.options, QString::fromUtf8(c.shellPrefix ? c.shellPrefix : ""));
    EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    const Tree after = SnapshotOf(folder);
    EXPECT_TRUE(before == after) << "the folder changed:\n" << SnapshotDifference(before, after);
}

// A drawing whose every output is far larger than the first run's.
void LargeDrawing(Hardening& t)
{
    WriteBytes(t.path(QStringLiteral("plate.dxf")), Drawing(20000, 1));
}

void LargeDrawingOnAFullDisk(Hardening& t)
{
    LargeDrawing(t);
    t.FillDisk(16 * 1024);
}

const QStringList kTextOnly{QStringLiteral("--no-excel")};
const QStringList kWorkbookOnly{QStringLiteral("--no-text"), QStringLiteral("--yes")};
const QStringList kNcOnly{QStringLiteral("--no-text"), QStringLiteral("--no-excel"), QStringLiteral("--nc"),
                          QStringLiteral("--yes")};

INSTANTIATE_TEST_SUITE_P(
    Batch, BadInput,
    ::testing::Values(
        BadInputCase{"TextReportPastTheFileSizeLimit", kTextOnly, LargeDrawing, "ulimit -f 64", 1, "File too large"},
        BadInputCase{"WorkbookPastTheFileSizeLimit", kWorkbookOnly, LargeDrawing, "ulimit -f 64", 1, "File too large"},
        BadInputCase{"NcProgramsPastTheFileSizeLimit", kNcOnly, LargeDrawing, "ulimit -f 64", 1, "File too large"},
        BadInputCase{"TextReportOnAFullDisk", kTextOnly, LargeDrawingOnAFullDisk, nullptr, 1, "No space left on device"},
        BadInputCase{"WorkbookOnAFullDisk", kWorkbookOnly, LargeDrawingOnAFullDisk, nullptr, 1, "No space left on device"},
        BadInputCase{"NcProgramsOnAFullDisk", kNcOnly, LargeDrawingOnAFullDisk, nullptr, 1, "No space left on device"},
        BadInputCase{"NcTemplateUnreadable", kNcOnly,
                     [](Hardening& t) {
                         QFile::remove(t.templates + QStringLiteral("/TempFile/ToolEnd.txt"));
                         QDir().mkpath(t.templates + QStringLiteral("/TempFile/ToolEnd.txt"));
                     },
                     nullptr, 2, "Template file does not exist."},
        BadInputCase{"OutputsHeldByAnotherRun", kEveryOutput,
                     [](Hardening& t) {
                         // Another program holds the lock for longer than a run waits.
                         t.holder.start(QStringLiteral("flock"),
                                        {t.path(QStringLiteral(".plate.borvane-lock")), QStringLiteral("sleep"),
                                         QStringLiteral("60")});
                         ASSERT_TRUE(t.holder.waitForStarted());
                         for (int i = 0; i < 200 && !QFileInfo::exists(t.path(QStringLiteral(".plate.borvane-lock"))); ++i)
                             QThread::msleep(10);
                         QThread::msleep(100);
                         WriteBytes(t.path(QStringLiteral("plate.dxf")), Drawing(3, 3));
                     },
                     nullptr, 1, "Another run is writing the outputs"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// Two drawings that write the same outputs ("plate.dxf" and "plate.DXF" both write plate.TXT,
// plate.xlsx and NcData), run at the same moment again and again: every time, all the outputs
// come from one of them.
TEST_F(Hardening, TwoRunsOnTheSameOutputsNeverMix)
{
    WriteBytes(path(QStringLiteral("plate.dxf")), Drawing(40, 4));
    WriteBytes(path(QStringLiteral("plate.DXF")), Drawing(300, 7));
    const QString lower = path(QStringLiteral("plate.dxf"));
    const QString upper = path(QStringLiteral("plate.DXF"));
    const auto outputs = [&] {
        Tree tree = SnapshotOf(folder);
        tree.erase("plate.dxf");
        tree.erase("plate.DXF");
        tree.erase("plate.xlsx"); // its bytes are compared through its sheet below
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path(QStringLiteral("plate.xlsx")),
                                              QStringLiteral("xl/worksheets/sheet1.xml")});
        unzip.waitForFinished();
        tree["plate.xlsx sheet"] = unzip.readAllStandardOutput().toStdString();
        return tree;
    };
    // What each drawing alone gives.
    const auto start = [&](QProcess& process, const QString& drawing) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        process.setProcessEnvironment(env);
        process.start(kBatch, {QStringLiteral("--templates"), templates, QStringLiteral("--nc"), QStringLiteral("--yes"),
                               drawing});
    };
    std::map<std::string, Tree> alone;
    for (const QString& drawing : {lower, upper}) {
        QProcess process;
        start(process, drawing);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        alone[drawing.toStdString()] = outputs();
    }
    ASSERT_NE(alone[lower.toStdString()], alone[upper.toStdString()]);

    for (int round = 0; round < 12; ++round) {
        QProcess a, b;
        start(a, round % 2 ? lower : upper);
        start(b, round % 2 ? upper : lower);
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        const Tree now = outputs();
        EXPECT_TRUE(now == alone[lower.toStdString()] || now == alone[upper.toStdString()])
            << "round " << round << ": outputs of both drawings:\n"
            << SnapshotDifference(alone[lower.toStdString()], now);
    }
}

} // namespace
