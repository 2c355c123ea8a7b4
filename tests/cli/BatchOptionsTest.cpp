// borvane-batch's options over a whole drawing: the drilling order, arguments checked first, the
// messages' counts, the hole picture and the machine profile.

#include "tests/cli/BatchFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace batchtest;

// An R12 drawing of plain circles: (x, y, radius) each.
QByteArray CirclesDxf(const std::vector<std::array<double, 3>>& circles)
{
    QByteArray dxf = "  0\nSECTION\n  2\nENTITIES\n";
    for (const auto& [x, y, r] : circles)
        dxf += "  0\nCIRCLE\n  8\nHOLES\n 10\n" + QByteArray::number(x) + "\n 20\n" + QByteArray::number(y) +
               "\n 30\n0.0\n 40\n" + QByteArray::number(r) + "\n";
    return dxf + "  0\nENDSEC\n  0\nEOF\n";
}

std::vector<std::array<double, 3>> ZigZagPlate()
{
    std::vector<std::array<double, 3>> circles;
    for (int i = 0; i < 30; ++i)
        circles.push_back({double((i * 37) % 300), double((i * 53) % 200), 2.5});
    for (int i = 0; i < 5; ++i)
        circles.push_back({double(i * 60), 250.0, 4.0});
    return circles;
}

QStringList SplitCrLf(const std::string& bytes)
{
    QStringList lines = QString::fromStdString(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST_F(Batch, DrillingOrderRenumbersTheReportAndTheNcProgramsAlike)
{
    const QString templates = ExampleTemplates();
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    const QStringList common{QStringLiteral("--nc"), QStringLiteral("--no-excel"), QStringLiteral("--yes"),
                             QStringLiteral("--templates"), templates};

    // table is today's order, byte for byte, and says nothing more.
    Result r = RunBatch(common + QStringList{drawing});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::string report = ReadBytes(work.filePath(QStringLiteral("zig.TXT")));
    const std::string sub1 = ReadBytes(work.filePath(QStringLiteral("NcData/O1001")));
    r = RunBatch(common + QStringList{QStringLiteral("--order"), QStringLiteral("table"), QStringLiteral("--list"), drawing});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("zig.TXT"))), report);
    EXPECT_EQ(ReadBytes(work.filePath(QStringLiteral("NcData/O1001"))), sub1);
    EXPECT_FALSE(r.out.contains(QStringLiteral("travel")));

    for (const char* order : {"rows", "shortest"}) {
        SCOPED_TRACE(order);
        r = RunBatch(common + QStringList{QStringLiteral("--order"), QString::fromLatin1(order), QStringLiteral("--list"), drawing});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = SplitCrLf(ReadBytes(work.filePath(QStringLiteral("zig.TXT"))));
        const QStringList before = SplitCrLf(report);
        ASSERT_EQ(lines.size(), before.size());
        // The same holes, numbered 1.. in the new order; tool 1 first, tool 2 after.
        QStringList a, b;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("%1:").arg(i + 1, 4, 10, QLatin1Char('0'))));
            EXPECT_EQ(lines[i].endsWith(QStringLiteral("D=5.000")), i < 30);
            a << lines[i].mid(5);
            b << before[i].mid(5);
        }
        EXPECT_NE(a, b);
        a.sort();
        b.sort();
        EXPECT_EQ(a, b);
        // The sub program drills the holes in the report's order.
        const QStringList nc = SplitCrLf(ReadBytes(work.filePath(QStringLiteral("NcData/O1001"))));
        ASSERT_EQ(nc.size(), 30 + 5);
        for (int i = 0; i < 30; ++i) {
            const QStringList words = lines[i].mid(5).simplified().split(u' ');
            EXPECT_EQ(nc[3 + i], words[0] + words[1]);
        }
        EXPECT_TRUE(r.out.contains(QStringLiteral("travel T01 D=5.000 30 holes: ")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("travel total (%1): ").arg(QString::fromLatin1(order)))) << r.out.toStdString();
    }
}

// Every argument is checked before any drawing is read: a bad one exits 2 and writes nothing,
// not even the outputs that come before the one it concerns.
TEST_F(Batch, BadArgumentsAreFoundBeforeAnythingIsWritten)
{
    const QString templates = ExampleTemplates();
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("folder.png"))));
    const QStringList everyOutput{QStringLiteral("--templates"), templates, QStringLiteral("--nc"), QStringLiteral("--yes")};
    const struct {
        const char* name;
        QStringList args;
        const char* says;
    } cases[] = {
        {"a .jpg picture", {QStringLiteral("--picture"), work.filePath(QStringLiteral("map.jpg"))}, "--picture needs a file name ending"},
        {"a picture that is a folder", {QStringLiteral("--picture"), work.filePath(QStringLiteral("folder.png"))},
         "the option --picture names the folder"},
        {"an empty workbook name", {QStringLiteral("--excel-name"), QString()}, "--excel-name needs a name"},
        {"an empty NC folder name", {QStringLiteral("--nc-dir"), QString()}, "--nc-dir needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunBatch(everyOutput + c.args + QStringList{drawing});
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(drawing)) << r.out.toStdString(); // not even begun
        EXPECT_EQ(Entries(QString()), (QStringList{QStringLiteral("folder.png"), QStringLiteral("templates"),
                                                   QStringLiteral("zig.dxf")}));
    }
}

// Counts in the messages agree with their nouns: "1 hole", "2 holes".
TEST_F(Batch, CountsInTheMessagesHaveTheirPlurals)
{
    const QString drawing = work.filePath(QStringLiteral("few.dxf"));
    WriteText(drawing, CirclesDxf({{0, 0, 2}, {50, 0, 3}, {0, 40, 3}}));
    const Result r = RunBatch({QStringLiteral("--no-excel"), QStringLiteral("--no-text"), QStringLiteral("--list"),
                               QStringLiteral("--order"), QStringLiteral("rows"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("travel T01 D=4.000 1 hole: "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("travel T02 D=6.000 2 holes: "))) << r.out.toStdString();
}

TEST_F(Batch, PictureInEachFormatWithoutADisplay)
{
    const QString drawing = work.filePath(QStringLiteral("zig.dxf"));
    WriteText(drawing, CirclesDxf(ZigZagPlate()));
    for (const char* name : {"map.png", "map.svg", "map.pdf"}) {
        SCOPED_TRACE(name);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // must not matter
        process.setProcessEnvironment(env);
        process.start(kBatch, {QStringLiteral("--no-text"), QStringLiteral("--no-excel"), QStringLiteral("--order"),
                               QStringLiteral("shortest"), QStringLiteral("--picture"), work.filePath(QString::fromLatin1(name)),
                               QStringLiteral("--picture-size"), QStringLiteral("800x600"), drawing});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const std::string bytes = ReadBytes(work.filePath(QString::fromLatin1(name)));
        if (QByteArray(name).endsWith("png")) {
            EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(QImage(work.filePath(QString::fromLatin1(name))).size(), QSize(800, 600));
        } else if (QByteArray(name).endsWith("svg")) {
            EXPECT_EQ(QString::fromStdString(bytes).count(QRegularExpression(QStringLiteral("<(ellipse|circle)\\b"))), 35);
        } else {
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        }
    }
}

// --machine: a profile that cannot be used stops the batch before anything is written; a
// chosen one keeps the default mode's O-numbers within its range, the rest of its bytes as
// the templates say.
TEST_F(Batch, AMachineProfileIsCheckedBeforeAnythingIsWritten)
{
    const QString templates = ExampleTemplates();
    const QString drawing = Drawing(QStringLiteral("nc-example-r2000.dxf"));
    const QStringList nc{QStringLiteral("--nc"), QStringLiteral("--no-text"), QStringLiteral("--no-excel"),
                         QStringLiteral("--templates"), templates};

    Result r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("haas"), drawing});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("fanuc, brother, mitsubishi")), -1) << r.err.toStdString();

    const QString file = work.filePath(QStringLiteral("vmc.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# our machine\nrepeat = J0\n");
    }
    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), file, drawing});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("vmc.txt, line 2, key \u201crepeat\u201d")), -1) << r.err.toStdString();

    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("fanuc"), QStringLiteral("--sub-o"),
                                  QStringLiteral("9001"), drawing});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("O9001")), -1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(QStringLiteral("sub O-number")), -1) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("NcData"))));

    r = RunBatch(nc + QStringList{QStringLiteral("--machine"), QStringLiteral("fanuc"), drawing});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("NcData/O1002"))));
    EXPECT_NE(RunBatch({QStringLiteral("--help")}).out.indexOf(QStringLiteral("--machine NAME|FILE")), -1);
}
