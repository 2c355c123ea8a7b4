// The comparison of an NC program with its drawing, on small hand-made drawings and plans: each
// difference with its kind, place, tool and the block it is named at, and the folder's main
// program found or refused.

#include "extract/NcCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct At {
    Milli x, y;
};

// A program in Borvane's feature-mode style, one file, places inline under each tool's cycle,
// with the line of each place noted ("T08 X20.000" -> 14).
struct Program {
    struct Tool {
        int t;
        std::string cycle; // "G81Z-2.000R3.000F100."
        std::vector<At> places;
    };
    std::string text;
    std::map<std::string, int> lineOf;

    explicit Program(const std::vector<Tool>& tools)
    {
        int line = 0;
        const auto add = [&](const std::string& block) {
            text += block + "\n";
            return ++line;
        };
        add("%");
        add("O0100");
        add("G21G17G40G49G80G90");
        char buffer[128];
        for (const Tool& tool : tools) {
            std::snprintf(buffer, sizeof buffer, "T%02dM06", tool.t);
            add(buffer);
            add("G00G90G54X0Y0S1000M03");
            std::snprintf(buffer, sizeof buffer, "G43H%02dZ50.000", tool.t);
            add(buffer);
            add("G98" + tool.cycle + "L0");
            for (const At& at : tool.places) {
                std::string block = "X";
                AppendMilli(block, at.x);
                block += "Y";
                AppendMilli(block, at.y);
                std::snprintf(buffer, sizeof buffer, "T%02d ", tool.t);
                lineOf[buffer + block.substr(0, block.find('Y'))] = add(block);
            }
            add("G80");
            add("G91G28Z0");
            add("G90");
        }
        add("M30");
        add("%");
    }
};

// The shop's tools: a spot drill, drills of 5 and 6.6 through a 12 mm plate.
ToolTable Tools()
{
    return ParseToolTable("kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\n"
                          "spot,10,,,3,3,G81,-2,3,,,1000,100,spot\n"
                          "drill,5,,,8,8,G81,through,3,,,1000,100,d5\n"
                          "drill,6.6,,,9,9,G81,through,3,,,1000,100,d66\n",
                          QStringLiteral("tools.csv"));
}

constexpr At kA{10000, 10000}, kB{20000, 10000}, kC{30000, 10000};
const std::string kSpot = "G81Z-2.000R3.000F100.", kD5 = "G81Z-14.500R3.000F100.", kD66 = "G81Z-14.980R3.000F100.";

// A, B: D5 holes; C: a D6.6 hole; all spotted first.
NcCheckDrawing FeatureDrawing()
{
    NcCheckDrawing d;
    d.featureMode = true;
    d.tools = Tools();
    d.thickness = 12;
    d.holes.holes = {{2500, kA.x, kA.y}, {2500, kB.x, kB.y}, {3300, kC.x, kC.y}};
    const auto planned = [](size_t row, std::vector<PlanPoint> points, double bottom) {
        PlannedTool tool{row, std::move(points), {}};
        tool.depths.push_back(PlanDepth{bottom, 0, tool.points.size()});
        return tool;
    };
    d.plan.thickness = 12;
    d.plan.tools = {planned(0, {{kA.x, kA.y}, {kB.x, kB.y}, {kC.x, kC.y}}, -2.0), planned(1, {{kA.x, kA.y}, {kB.x, kB.y}}, -14.5),
                    planned(2, {{kC.x, kC.y}}, -14.98)};
    return d;
}

// A with two concentric circles (a counterbore drawn), B: a D5 hole; places only.
NcCheckDrawing PlaceDrawing()
{
    NcCheckDrawing d;
    d.holes.holes = {{2500, kB.x, kB.y}, {2750, kA.x, kA.y}, {5500, kA.x, kA.y}};
    return d;
}

struct Expect {
    NcDifferenceKind kind;
    At at;
    int tool;
    std::string where; // "part.nc:12", or "part.nc" for the program as a whole; "T08 X10.000": that place's line
};

struct CheckCase {
    const char* name;
    std::function<NcCheckDrawing()> drawing;
    std::vector<Program::Tool> program;
    std::vector<Expect> differences;
    size_t machinedPlaces;
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class NcCheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(NcCheckCases, FindsEachDifferenceWhereItApplies)
{
    const CheckCase& c = GetParam();
    QTemporaryDir dir;
    const Program program(c.program);
    const QString path = dir.filePath(QStringLiteral("part.nc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program.text.data(), static_cast<qint64>(program.text.size()));
    file.close();

    const NcCheckResult result = CheckNcProgram(path, c.drawing());
    std::string got;
    for (const NcDifference& d : result.differences) {
        std::string x, y;
        AppendMilli(x, d.x);
        AppendMilli(y, d.y);
        got += std::string(NcDifferenceName(d.kind)) + " X" + x + " Y" + y + " T" + std::to_string(d.tool) + " at " +
               result.Where(d.where).toStdString() + ": " + d.detail.toStdString() + "\n";
    }
    std::string wanted;
    for (const Expect& e : c.differences) {
        std::string x, y;
        AppendMilli(x, e.at.x);
        AppendMilli(y, e.at.y);
        const auto line = program.lineOf.find(e.where);
        const std::string where = line != program.lineOf.end() ? "part.nc:" + std::to_string(line->second) : e.where;
        wanted += std::string(NcDifferenceName(e.kind)) + " X" + x + " Y" + y + " T" + std::to_string(e.tool) + " at " + where + "\n";
    }
    // The details are English for the reader; the rest must be exact.
    std::string gotShort;
    for (size_t at = 0; at < got.size();) {
        const size_t end = got.find('\n', at);
        gotShort += got.substr(at, got.find(": ", at) - at) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(gotShort, wanted) << got;
    EXPECT_EQ(result.machinedPlaces, c.machinedPlaces);
    // The event a difference is of stands where it is named.
    for (const NcDifference& d : result.differences) {
        if (d.hole >= 0) {
            EXPECT_EQ(result.run.holes[static_cast<size_t>(d.hole)].place.line, d.where.line);
        }
    }
}

using K = NcDifferenceKind;

INSTANTIATE_TEST_SUITE_P(
    Drawings, NcCheckCases,
    ::testing::Values(
        CheckCase{"AsPlanned", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {8, kD5, {kA, kB}}, {9, kD66, {kC}}}, {}, 3},
        // Named at the block of its neighbour: the next one when it was the first.
        CheckCase{"FirstPlaceOfAToolLeftOut", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {8, kD5, {kB}}, {9, kD66, {kC}}},
                  {{K::NotMachined, kA, 8, "T08 X20.000"}}, 3},
        // A tool never run: no block of it to name, the program as a whole.
        CheckCase{"ToolNeverRun", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {8, kD5, {kA, kB}}}, {{K::NotMachined, kC, 9, "part.nc"}}, 3},
        CheckCase{"ToolOfNoRow", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {77, kD5, {kA, kB}}, {9, kD66, {kC}}},
                  {{K::WrongTool, kA, 77, "T77 X10.000"}, {K::WrongTool, kB, 77, "T77 X20.000"}}, 3},
        // Every planned tool there, and one more.
        CheckCase{"ToolThePlanDoesNotGive", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {8, kD5, {kA, kB}}, {9, kD66, {kC, kA}}},
                  {{K::WrongTool, kA, 9, "T09 X10.000"}}, 3},
        // The plan's drill to the spot's depth: another depth, not below the plate.
        CheckCase{"DepthOfAnotherTool", FeatureDrawing, {{3, kSpot, {kA, kB, kC}}, {8, kSpot, {kA, kB}}, {9, kD66, {kC}}},
                  {{K::WrongDepth, kA, 8, "T08 X10.000"}, {K::WrongDepth, kB, 8, "T08 X20.000"}}, 3},
        CheckCase{"SpotTwiceAndAStray", FeatureDrawing, {{3, kSpot, {kA, kB, kC, kA, {40000, 10000}}}, {8, kD5, {kA, kB}}, {9, kD66, {kC}}},
                  {{K::Twice, kA, 3, "T03 X10.000"}, {K::NoHole, {40000, 10000}, 3, "T03 X40.000"}}, 3},
        // Concentric circles are one place, told once.
        CheckCase{"ConcentricCirclesLeftOut", PlaceDrawing, {{1, kSpot, {kB}}}, {{K::NotMachined, kA, -1, "part.nc"}}, 1},
        CheckCase{"PlacesOnlyAnyTool", PlaceDrawing, {{1, kSpot, {kB}}, {2, kD5, {kA}}}, {}, 2}),
    [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.name); });

// The comparison put on the map's backplot of the same program: each hole event a difference
// names carries its status, a hole never machined has no event but its place, the rest stay plain.
TEST(NcCheckMarks, EachDifferenceOnItsEventOrPlace)
{
    QTemporaryDir dir;
    const At stray{40000, 10000};
    const Program program({{3, kSpot, {kA, kB, kC, stray}}, {8, kSpot, {kB}}, {9, kD66, {kC}}});
    const QString path = dir.filePath(QStringLiteral("part.nc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program.text.data(), static_cast<qint64>(program.text.size()));
    file.close();

    NcPlot plot = ReadNcPlot(path);
    MarkNcPlot(plot, CheckNcProgram(path, FeatureDrawing()), QStringLiteral("part.dxf"));
    ASSERT_TRUE(plot.checked);
    EXPECT_EQ(plot.drawing, "part.dxf");
    std::string got;
    for (const NcPlotDifference& d : plot.differences) {
        got += std::to_string(static_cast<int>(d.status)) + " X" + std::to_string(d.x) + " Y" + std::to_string(d.y) +
               " T" + std::to_string(d.tool) + " at " + d.where;
        if (d.event >= 0) {
            const NcPlotEvent& e = plot.events[static_cast<size_t>(d.event)];
            EXPECT_EQ(e.status, d.status) << d.where;
            EXPECT_EQ(e.x, d.x);
            EXPECT_EQ(e.line, d.line);
        }
        got += d.event >= 0 ? " event\n" : " no event\n";
    }
    const auto line = [&](const char* place) { return "part.nc:" + std::to_string(program.lineOf.at(place)); };
    const auto want = [](NcEventStatus s, double x, double y, int t, const std::string& where, bool event) {
        return std::to_string(static_cast<int>(s)) + " X" + std::to_string(x) + " Y" + std::to_string(y) + " T" +
               std::to_string(t) + " at " + where + (event ? " event\n" : " no event\n");
    };
    // In the program's order: the stray of the spot, then the drill's block with its wrong depth
    // and the hole the drill leaves out, named at that same block.
    EXPECT_EQ(got, want(NcEventStatus::NoHole, 40, 10, 3, line("T03 X40.000"), true) +
                       want(NcEventStatus::WrongDepth, 20, 10, 8, line("T08 X20.000"), true) +
                       want(NcEventStatus::NotMachined, 10, 10, 8, line("T08 X20.000"), false));
    size_t plain = 0;
    for (const NcPlotEvent& e : plot.events)
        plain += e.status == NcEventStatus::Plain;
    EXPECT_EQ(plain, plot.events.size() - 2);
}

struct FolderCase {
    const char* name;
    std::map<std::string, std::string> files;
    const char* main;  // the main program found, or nullptr
    const char* error; // part of the error's message when none is
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class NcCheckFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(NcCheckFolder, FindsItsMainProgramOrSaysWhyNot)
{
    const FolderCase& c = GetParam();
    QTemporaryDir dir;
    for (const auto& [name, text] : c.files) {
        QFile file(dir.filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    try {
        const NcCheckResult result = CheckNcProgram(dir.path(), PlaceDrawing());
        ASSERT_TRUE(c.main) << "checked " << result.program.toStdString();
        EXPECT_EQ(result.program, QDir::toNativeSeparators(dir.filePath(QLatin1String(c.main))));
    } catch (const NcProgramError& e) {
        ASSERT_FALSE(c.main) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String(c.error))) << e.message().toStdString();
        EXPECT_EQ(e.path(), dir.path());
    }
}

const std::string kMain = "%\nO0001\nG21G17G90\nM30\n%\n";

INSTANTIATE_TEST_SUITE_P(
    Folders, NcCheckFolder,
    ::testing::Values(FolderCase{"BorvaneNamesIt", {{"MainPro.nc", kMain}, {"OTHER.NC", kMain}}, "MainPro.nc", nullptr},
                      FolderCase{"TheOneEndingWithM30", {{"PART.NC", kMain}, {"O2001", "%\nO2001\nX1.Y1.\nM99\n%\n"}, {"notes.txt", "M30 notes"}}, "PART.NC", nullptr},
                      FolderCase{"M30InACommentOnly", {{"PART.NC", "%\nO0001\n(M30)\n%\n"}}, nullptr, "holds no main program"},
                      FolderCase{"TwoMainPrograms", {{"A.NC", kMain}, {"B.NC", kMain}}, nullptr, "several main programs (A.NC, B.NC)"}),
    [](const ::testing::TestParamInfo<FolderCase>& p) { return std::string(p.param.name); });

} // namespace
