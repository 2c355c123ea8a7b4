// The NC layer's plot: what a program does seen from above (moves that change X or Y, rapid or
// feed, and every hole by tool), its faults with file and line, and which files are NC at all.
#include "writers/NcPlot.h"

#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kTwoTools = R"(%
O1000(MAIN)
G21G17G40G49G80G90
T01M06
G00G90G54X0Y0S1000M03
G43H01Z50.000
G98G81X10.000Y10.000Z-5.000R3.000F100
X20.000Y10.000
G80
G01X30.000Y40.000F500
G00Z50.000
M05
T02M06
G00G90G54X-5.000Y0S800M03
G43H02Z50.000
G98G81X20.000Y30.000Z-5.000R3.000F100
G80
M05
M30
%
)";

void Write(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(NcPlot, MovesInThePlanAndHolesByTool)
{
    const NcPlot plot = NcPlotOfText(kTwoTools);
    EXPECT_TRUE(plot.faults.empty()) << plot.faults.front().message;
    EXPECT_EQ(plot.tools, (std::vector<int>{1, 2}));
    EXPECT_EQ(plot.toolHoles, (std::vector<uint64_t>{2, 1}));
    ASSERT_EQ(plot.events.size(), 3u);
    EXPECT_EQ(plot.events[0].x, 10.0);
    EXPECT_EQ(plot.events[1].x, 20.0);
    EXPECT_EQ(plot.events[2].tool, 1u);
    EXPECT_EQ(plot.Where(plot.events[1]), "MainPro.nc:8");
    // Z moves are not in the plan: the cycles' rapids to X Y, the feed move and the rapid to the
    // second tool's start. Unknown places (before the first X Y) draw nothing.
    struct Want {
        float x0, y0, x1, y1;
        bool rapid;
        uint16_t tool;
    };
    const std::vector<Want> want = {{0, 0, 10, 10, true, 0}, {10, 10, 20, 10, true, 0}, {20, 10, 30, 40, false, 0},
                                    {30, 40, -5, 0, true, 1}, {-5, 0, 20, 30, true, 1}};
    ASSERT_EQ(plot.moves.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        const NcPlotMove& m = plot.moves[k];
        EXPECT_EQ((std::vector<float>{m.x0, m.y0, m.x1, m.y1}), (std::vector<float>{want[k].x0, want[k].y0, want[k].x1, want[k].y1}))
            << "move " << k;
        EXPECT_EQ(m.rapid, want[k].rapid) << "move " << k;
        EXPECT_EQ(m.tool, want[k].tool) << "move " << k;
    }
    // The box holds every move and the work origin.
    EXPECT_EQ(plot.x0, -5.0);
    EXPECT_EQ(plot.y0, 0.0);
    EXPECT_EQ(plot.x1, 30.0);
    EXPECT_EQ(plot.y1, 40.0);
}

TEST(NcPlot, AFaultyProgramIsStillShownWithItsFaultsFileAndLine)
{
    std::string text = kTwoTools;
    // A second tool's cycle without a place: it drills where the tool stands.
    text.replace(text.find("G98G81X20.000Y30.000"), 20, "G98G81");
    const NcPlot plot = NcPlotOfText(text);
    ASSERT_FALSE(plot.faults.empty());
    EXPECT_EQ(plot.faults[0].rule, "cycle-at-tool-position");
    EXPECT_EQ(plot.faults[0].file, "MainPro.nc");
    EXPECT_EQ(plot.faults[0].line, 16u);
    EXPECT_EQ(plot.events.size(), 3u); // the hole at X-5 Y0 is shown where the control makes it
    EXPECT_EQ(plot.events[2].x, -5.0);
}

TEST(NcPlot, WhatReadsAsAnNcProgram)
{
    const struct {
        const char* what;
        std::string text;
        bool nc;
    } cases[] = {
        {"a program", kTwoTools, true},
        {"a tape's marks and an O number only", "%\nO1000\n%\n", true},
        {"blocks with comments, skips and ';'", "(CUT)\n/N10 G90 G54;\nN20 X1. Y2. (HOLE)\n", true},
        {"the text report of a drawing", "0001:   X35.000   Y40.000  D=5.000\n0002:   X50.000   Y40.000  D=5.000\n", false},
        {"a CSV", "T,D,NAME\n1,5.0,DRILL\n", false},
        {"prose", "Machine the plate from the G54 origin.\n", false},
        {"places without any code", "X1.0Y2.0\nX3.0Y4.0\n", false},
        {"empty", "", false},
        {"mostly not blocks", "G90\nhello\nworld\nagain\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeNcProgram(c.text), c.nc) << c.what;
}

TEST(NcPlot, FilesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder as Borvane writes it: the main program calls its sub program O1001 from the folder.
    const QString set = dir.filePath("NcData");
    ASSERT_TRUE(QDir().mkpath(set));
    std::string main = kTwoTools;
    main.replace(main.find("X20.000Y10.000\n"), 15, "M98P1001\n");
    Write(set + "/MainPro.nc", main);
    Write(set + "/O1001", "%\nO1001\nX20.000Y10.000\nX25.000Y10.000\nM99\n%\n");
    const NcPlot plot = ReadNcPlot(set);
    EXPECT_TRUE(plot.faults.empty()) << plot.faults.front().message;
    ASSERT_EQ(plot.events.size(), 4u);
    EXPECT_EQ(plot.Where(plot.events[2]), "O1001:4");
    EXPECT_TRUE(IsNcFolder(set));

    // Without MainPro.nc each .nc file is a program of its own, in name order.
    const QString loose = dir.filePath("loose");
    ASSERT_TRUE(QDir().mkpath(loose));
    Write(loose + "/b.NC", kTwoTools);
    Write(loose + "/a.nc", kTwoTools);
    Write(loose + "/notes.txt", "not a program\n");
    Write(loose + "/c.nc", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"); // a drawing so named
    const NcPlot both = ReadNcPlot(loose);
    EXPECT_EQ(both.events.size(), 6u);
    EXPECT_EQ(both.files, (std::vector<std::string>{"a.nc", "b.NC"}));
    EXPECT_EQ(both.Where(both.events[3]), "b.NC:7");
    // A folder whose only .NC is a drawing (a dropped folder stands for the drawing NcFile.NC).
    const QString job = dir.filePath("job");
    ASSERT_TRUE(QDir().mkpath(job));
    Write(job + "/NcFile.NC", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
    EXPECT_FALSE(IsNcFolder(job));

    // What cannot be opened is named, with why.
    Write(dir.filePath("plate.TXT"), "0001:   X35.000   Y40.000  D=5.000\n");
    for (const QString& path : {dir.filePath("plate.TXT"), dir.filePath("missing.nc"), dir.path()}) {
        try {
            ReadNcPlot(path);
            ADD_FAILURE() << path.toStdString() << " was read";
        } catch (const BorvaneError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::CannotRead) << path.toStdString();
            EXPECT_FALSE(e.path().isEmpty()) << path.toStdString();
            EXPECT_FALSE(e.systemReason().isEmpty()) << path.toStdString();
        }
    }
    EXPECT_FALSE(IsNcFolder(dir.path()));
}

} // namespace
