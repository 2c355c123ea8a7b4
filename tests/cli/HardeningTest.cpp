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
#include <sys/stat.h>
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

// One circle whose centre X is the given text, as it stands in the file.
QByteArray DrawingWithX(const QByteArray& x)
{
    return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nCIRCLE\r\n  8\r\nHOLES\r\n 10\r\n" + x
           + "\r\n 20\r\n5.0\r\n 30\r\n0.0\r\n 40\r\n2.5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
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

    // Another program holds the outputs' lock for longer than a run waits.
    void HoldTheOutputs()
    {
        holder.start(QStringLiteral("flock"), {path(QStringLiteral(".borvane-lock")), QStringLiteral("sleep"),
                                               QStringLiteral("60")});
        ASSERT_TRUE(holder.waitForStarted());
        for (int i = 0; i < 200 && !QFileInfo::exists(path(QStringLiteral(".borvane-lock"))); ++i)
            QThread::msleep(10);
        QThread::msleep(100);
    }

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

// The drawing is replaced by one whose circle's X (group code 10 on line 9, its value on line 10) is the
// given text.
std::function<void(Hardening&)> BadX(QByteArray x)
{
    return [x](Hardening& t) { WriteBytes(t.path(QStringLiteral("plate.dxf")), DrawingWithX(x)); };
}

// The workbook template rewritten by Python: `how` is "crc" (a stored part whose bytes no longer
// match its CRC) or "attribute" (a sheet whose root element holds an attribute twice).
std::function<void(Hardening&)> DamagedWorkbookTemplate(const char* how)
{
    return [how](Hardening& t) {
        static const char* const script = R"(
import sys, zipfile
path, how = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    parts = [(i, z.read(i.filename)) for i in z.infolist()]
with zipfile.ZipFile(path, 'w') as z:
    for info, data in parts:
        if how == 'attribute' and info.filename == 'xl/worksheets/sheet1.xml':
            data = data.replace(b'<worksheet ', b'<worksheet a="1" a="2" ', 1)
        z.writestr(info.filename, data, zipfile.ZIP_STORED if info.filename == 'docProps/app.xml' else zipfile.ZIP_DEFLATED)
if how == 'crc':
    with zipfile.ZipFile(path) as z:
        info = z.getinfo('docProps/app.xml')
    raw = bytearray(open(path, 'rb').read())
    at = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra) + 40
    raw[at] ^= 0x20
    open(path, 'wb').write(raw)
)";
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(script), t.templates + QStringLiteral("/Excel/Circle.xlsx"),
                      QString::fromUtf8(how)});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        WriteBytes(t.path(QStringLiteral("plate.dxf")), Drawing(3, 3));
    };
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
                     [](Hardening& test) {
                         QFile::remove(test.templates + QStringLiteral("/TempFile/ToolEnd.txt"));
                         QDir().mkpath(test.templates + QStringLiteral("/TempFile/ToolEnd.txt"));
                     },
                     nullptr, 2, "/TempFile/ToolEnd.txt"},
        BadInputCase{"OutputsHeldByAnotherRun", kEveryOutput,
                     [](Hardening& test) {
                         test.HoldTheOutputs();
                         WriteBytes(test.path(QStringLiteral("plate.dxf")), Drawing(3, 3));
                     },
                     nullptr, 1, "Another run is writing into the folder"},
        BadInputCase{"WorkbookTemplateWithABadCrc", kWorkbookOnly, DamagedWorkbookTemplate("crc"), nullptr, 1,
                     "Excel/Circle.xlsx is damaged: its part docProps/app.xml cannot be read (CRC error)"},
        BadInputCase{"WorkbookTemplateNotWellFormed", kWorkbookOnly, DamagedWorkbookTemplate("attribute"), nullptr, 1,
                     "Excel/Circle.xlsx is damaged: its part xl/worksheets/sheet1.xml is not well-formed XML"},
        BadInputCase{"DrawingIsAPipe", kEveryOutput,
                     [](Hardening& test) {
                         QFile::remove(test.path(QStringLiteral("plate.dxf")));
                         ASSERT_EQ(::mkfifo(QFile::encodeName(test.path(QStringLiteral("plate.dxf"))).constData(), 0644), 0);
                     },
                     nullptr, 2, "not a regular file"},
        BadInputCase{"NumberTooLarge", kEveryOutput, BadX("1e309"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberNotANumber", kEveryOutput, BadX("NaN"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberInfinite", kEveryOutput, BadX("inf"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberHexadecimal", kEveryOutput, BadX("0x10"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberWithComma", kEveryOutput, BadX("1,5"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberSignAlone", kEveryOutput, BadX("-"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberWords", kEveryOutput, BadX("abc"), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"NumberWithNul", kEveryOutput, BadX(QByteArray("1\0" "5", 3)), nullptr, 2, "line 9: the value of group code 10"},
        BadInputCase{"CoordinateBeyondReach", kEveryOutput, BadX("1e308"), nullptr, 2, "line 9: the value of group code 10"}),
    [](const ::testing::TestParamInfo<BadInputCase>& row) { return std::string(row.param.name); });

// The hole map's picture is one of the run's outputs: written whole under the outputs' lock,
// even when it is the only output, and not at all while another run holds them.
TEST_F(Hardening, ThePictureIsWrittenUnderTheOutputsLock)
{
    WriteBytes(path(QStringLiteral("plate.dxf")), Drawing(12, 6));
    const QStringList pictureOnly{QStringLiteral("--no-text"), QStringLiteral("--no-excel"), QStringLiteral("--picture"),
                                  path(QStringLiteral("map.png")), QStringLiteral("--picture-size"), QStringLiteral("200x150")};
    Result r = Run(pictureOnly);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("picture: ") + path(QStringLiteral("map.png")))) << r.out.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("map.png"), QStringLiteral("plate.dxf")})); // no lock file, no temporary file
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("map.png"))));

    for (const QStringList& options : {pictureOnly, QStringList{QStringLiteral("--no-excel")} + pictureOnly.mid(2)}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        HoldTheOutputs();
        const Tree before = SnapshotOf(folder);
        r = Run(options);
        EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Another run is writing into the folder"))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("picture: "))) << r.out.toStdString();
        const Tree after = SnapshotOf(folder);
        EXPECT_TRUE(before == after) << "the folder changed:\n" << SnapshotDifference(before, after);
        holder.kill();
        holder.waitForFinished();
    }
}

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

// Two different drawings of one folder share its NC folder, and here a report name given with
// --text-name too. Run at the same moment again and again, every time the report and the NC set
// that stand afterwards come from the same drawing, and no lock file stays behind.
TEST_F(Hardening, TwoDrawingsOfOneFolderTakeTurns)
{
    const QString a = path(QStringLiteral("a.dxf"));
    const QString b = path(QStringLiteral("b.dxf"));
    WriteBytes(a, Drawing(40, 4));
    WriteBytes(b, Drawing(300, 7));
    const auto outputs = [&] {
        Tree tree = SnapshotOf(folder);
        tree.erase("a.dxf");
        tree.erase("b.dxf");
        return tree;
    };
    const auto start = [&](QProcess& process, const QString& drawing) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        process.setProcessEnvironment(env);
        process.start(kBatch, {QStringLiteral("--templates"), templates, QStringLiteral("--nc"), QStringLiteral("--yes"),
                               QStringLiteral("--no-excel"), QStringLiteral("--text-name"), QStringLiteral("holes.TXT"),
                               drawing});
    };
    std::map<QString, Tree> alone;
    for (const QString& drawing : {a, b}) {
        QProcess process;
        start(process, drawing);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        alone[drawing] = outputs();
        ASSERT_TRUE(alone[drawing].count("holes.TXT") && alone[drawing].count("NcData/MainPro.nc"));
    }
    ASSERT_NE(alone[a], alone[b]);
    ASSERT_NE(alone[a]["holes.TXT"], alone[b]["holes.TXT"]);

    for (int round = 0; round < 20; ++round) {
        QProcess first, second;
        start(first, round % 2 ? a : b);
        start(second, round % 2 ? b : a);
        ASSERT_TRUE(first.waitForFinished(60000) && second.waitForFinished(60000));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        const Tree now = outputs(); // a lock file or a staging folder left would be in it
        EXPECT_TRUE(now == alone[a] || now == alone[b])
            << "round " << round << ": beside a's outputs:\n"
            << SnapshotDifference(alone[a], now) << "beside b's outputs:\n"
            << SnapshotDifference(alone[b], now);
    }
}

// Circles of radius 0 or less, and those whose radius the outputs would write as 0.000, are no
// holes: they are left out and counted, and every output holds the others only.
TEST_F(Hardening, CirclesWithoutARadiusAreLeftOutAndCounted)
{
    QByteArray dxf = DrawingWithX("10.0");
    dxf.replace("  0\r\nENDSEC", "  0\r\nCIRCLE\r\n  8\r\nHOLES\r\n 10\r\n20.0\r\n 20\r\n5.0\r\n 30\r\n0.0\r\n 40\r\n0.0\r\n"
                                  "  0\r\nCIRCLE\r\n  8\r\nHOLES\r\n 10\r\n30.0\r\n 20\r\n5.0\r\n 30\r\n0.0\r\n 40\r\n-1.0\r\n"
                                  "  0\r\nCIRCLE\r\n  8\r\nHOLES\r\n 10\r\n40.0\r\n 20\r\n5.0\r\n 30\r\n0.0\r\n 40\r\n0.0004\r\n"
                                  "  0\r\nENDSEC");
    WriteBytes(path(QStringLiteral("plate.dxf")), dxf);
    const Result r = Run(kEveryOutput);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("3 circles with a radius of 0 or less"))) << r.err.toStdString();
    const Tree report = SnapshotOf(folder);
    EXPECT_EQ(report.at("plate.TXT").find("D=0.000"), std::string::npos);
    const Tree written = SnapshotOf(folder);
    EXPECT_EQ(written.count("NcData/O1002"), 0u);
    EXPECT_EQ(written.at("NcData/O1001"), "%\r\nO1001(D=5.000)\r\n(------------------)\r\nX10.000Y5.000\r\nM99\r\n%\r\n");
}

// A UTF-16 drawing without a byte-order mark gives the same outputs as the same drawing in ASCII.
TEST_F(Hardening, Utf16WithoutAByteOrderMarkIsRead)
{
    const QByteArray ascii = Drawing(12, 6);
    WriteBytes(path(QStringLiteral("plate.dxf")), ascii);
    Result r = Run(kEveryOutput);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    Tree expected = SnapshotOf(folder);
    for (const bool little : {true, false}) {
        QByteArray wide;
        for (const char c : ascii) {
            wide.append(little ? c : '\0');
            wide.append(little ? '\0' : c);
        }
        WriteBytes(path(QStringLiteral("plate.dxf")), wide);
        r = Run(kEveryOutput);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        Tree now = SnapshotOf(folder);
        expected["plate.dxf"] = now["plate.dxf"];
        expected.erase("plate.xlsx"); // its package carries the time it was written
        now.erase("plate.xlsx");
        EXPECT_TRUE(now == expected) << (little ? "little" : "big") << "-endian:\n" << SnapshotDifference(expected, now);
    }
}

} // namespace
