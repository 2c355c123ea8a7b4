// The control simulator against the canned-cycle interpreter (canned_cycle.py), hole for hole,
// on hand-written programs of every cycle and on the NC sets Borvane writes; its faults, each
// named with its rule and place; and its time estimate on a program worked out by hand.

#include "nc/control/ControlSimulator.h"
#include "tests/nc/CannedCycle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using nccontrol::Rule;

void Write(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::string Faults(const nccontrol::Result& result)
{
    std::string text;
    for (const auto& f : result.faults)
        text += result.Where(f.place) + " [" + nccontrol::RuleName(f.rule) + "] " + f.message + " | " + f.block + "\n";
    return text;
}

void ExpectNumber(const QJsonValue& python, double cpp, double none, const std::string& what)
{
    if (python.isNull())
        EXPECT_TRUE(cpp == none || (std::isnan(none) && std::isnan(cpp))) << what << ": canned_cycle.py has none, C++ " << cpp;
    else
        EXPECT_DOUBLE_EQ(python.toDouble(), cpp) << what;
}

// Every hole of the C++ run equals canned_cycle.py's, in the same order.
void ExpectSameHoles(const nccontrol::Result& cpp, const CannedCycleRun& python)
{
    ASSERT_EQ(cpp.holes.size(), static_cast<size_t>(python.holes.size()))
        << "C++ faults:\n" << Faults(cpp) << "canned_cycle.py faults:\n" << python.faultText();
    for (size_t k = 0; k < cpp.holes.size(); ++k) {
        const QJsonObject p = python.holes[static_cast<qsizetype>(k)].toObject();
        const nccontrol::Hole& hole = cpp.holes[k];
        const nccontrol::CycleSetup& s = cpp.SetupOf(hole);
        const std::string at = "hole " + std::to_string(k) + " at " + p["where"].toString().toStdString();
        EXPECT_EQ(p["where"].toString().toStdString(), cpp.Where(hole.place)) << at;
        ExpectNumber(p["x"], hole.x, std::nan(""), at + " x");
        ExpectNumber(p["y"], hole.y, std::nan(""), at + " y");
        ExpectNumber(p["T"], s.tool, -1, at + " T");
        ExpectNumber(p["H"], s.h, -1, at + " H");
        char cycle[8];
        std::snprintf(cycle, sizeof cycle, "G%02d", s.cycle);
        EXPECT_EQ(p["cycle"].toString().toStdString(), cycle) << at;
        EXPECT_EQ(!p["Z"].isNull() && !p["R"].isNull(), s.hasZR) << at;
        if (s.hasZR) {
            ExpectNumber(p["Z"], s.bottom, 0, at + " Z");
            ExpectNumber(p["R"], s.r, 0, at + " R");
        }
        ExpectNumber(p["Q"], s.q, 0, at + " Q");
        ExpectNumber(p["P"], s.p, -1, at + " P");
        ExpectNumber(p["S"], s.s, 0, at + " S");
        ExpectNumber(p["F"], s.f, 0, at + " F");
        EXPECT_EQ(p["return"].toString().toStdString(), "G" + std::to_string(s.returnLevel)) << at;
        EXPECT_EQ(p["rigid"].toBool(), s.rigid) << at;
        const QString spindle = p["spindle"].isNull() ? QString() : p["spindle"].toString();
        EXPECT_EQ(spindle.toStdString(), s.spindle == nccontrol::Spindle::Clockwise          ? "M03"
                                         : s.spindle == nccontrol::Spindle::CounterClockwise ? "M04"
                                                                                             : "")
            << at;
        EXPECT_EQ(p["coolant"].toBool(), s.coolant) << at;
    }
    ASSERT_EQ(cpp.toolChanges, python.toolChanges.size());
}

// A program: its main text and sub programs by file name.
struct Program {
    const char* name;
    std::string main;
    std::map<std::string, std::string> subs;
    bool microns = false;
};

void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.name;
}

// The frame of Borvane's default programs around one tool's blocks.
std::string Main(const std::string& toolBlocks)
{
    return "%\nO1000(MAIN)\nG21G17G40G49G80G90\n" + toolBlocks + "G80\nM05\nG91G28Z0\nG90\nM30\n%\n";
}

std::string Tool(int t, const std::string& spindle, const std::string& cycleBlocks)
{
    const std::string n = (t < 10 ? "0" : "") + std::to_string(t);
    return "T" + n + "M06\nG00G90G54X0Y0" + spindle + "\nG43H" + n + "Z50.000\n" + cycleBlocks;
}

const std::map<std::string, std::string> kSubs = {
    {"O1001", "%\nO1001(HOLES)\nX10.000Y20.000\nX30.000Y20.000\nM99\n%\n"},
    {"O0010", "%\nO0010\nG91X5.000Z-8.000R-47.000\nG90\nM99\n%\n"},
};

class SameHolesAsCannedCycle : public ::testing::TestWithParam<Program> {};

TEST_P(SameHolesAsCannedCycle, HoleForHole)
{
    const Program& program = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("MainPro.nc"), program.main);
    for (const auto& [name, text] : program.subs)
        Write(dir.filePath(QString::fromStdString(name)), text);
    nccontrol::Options options;
    if (program.microns)
        options.numbers = nccontrol::NumberStyle::Microns;
    const nccontrol::Result cpp = nccontrol::SimulateFolder(dir.path().toStdString(), "MainPro.nc", options);
    const CannedCycleRun python =
        RunCannedCycle(dir.path(), program.microns ? QStringList{QStringLiteral("--microns")} : QStringList{});
    ExpectSameHoles(cpp, python);
    EXPECT_FALSE(cpp.holes.empty());
    // A program canned_cycle.py finds clean is clean here too.
    if (python.faults.isEmpty())
        EXPECT_TRUE(cpp.faults.empty()) << Faults(cpp);
    else
        EXPECT_FALSE(cpp.faults.empty()) << python.faultText();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SameHolesAsCannedCycle,
    ::testing::Values(
        Program{"G81SubProgram", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\nM98P1001\n")), kSubs},
        Program{"G82DwellG99", Main(Tool(2, "S800M03M08", "G99G82X5.000Y5.000Z-3.000R2.000P300F80.000\nX15.000\nY25.000P500\nM09\nX35.000\n")), {}},
        Program{"G83PecksG98", Main(Tool(3, "S1800M03", "G98G83X1.000Y2.000Z-14.500R3.000Q1.500F180.000\nX11.000\nG99X21.000\n")), {}},
        Program{"G73PecksG99", Main(Tool(4, "S1500M03", "G99G73X1.000Y1.000Z-10.000R2.000Q2.000F150.000\nX2.000Y2.000Z-12.000\n")), {}},
        Program{"G84Rigid", Main(Tool(5, "S500M03", "M29S500\nG98G84Z-12.000R5.000P100F500.000L0\nM98P1001\n")), kSubs},
        Program{"G74RigidLeftHand", Main(Tool(6, "S400M04", "M29S400\nG99G74X3.000Y4.000Z-10.000R5.000F400.000\nX6.000\n")), {}},
        Program{"G76FineBoring", Main(Tool(7, "S900M03", "G98G76X10.000Y10.000Z-8.000R2.000Q0.200F60.000\nX20.000\n")), {}},
        Program{"G85G86G89", Main(Tool(8, "S700M03",
                                       "G99G85X1.000Y1.000Z-6.000R2.000F50.000\nG80\nG98G86X2.000Y2.000Z-6.000R2.000F50.000\n"
                                       "G80\nG99G89X3.000Y3.000Z-6.000R2.000P250F50.000\n")), {}},
        // Back boring: R below the work, Z above it; the return is always the initial level.
        Program{"G87BackBoring", Main(Tool(9, "S600M03", "G98G87X5.000Y5.000Z-2.000R-20.000Q0.300F40.000\nX15.000\n")), {}},
        Program{"G88Dwell", Main(Tool(10, "S600M03", "G98G88X5.000Y5.000Z-4.000R2.000P1000F40.000\n")), {}},
        // After G99 and G80 the tool stands at R: the next cycle's initial level is there.
        Program{"G99ThenNewCycleFromR", Main(Tool(1, "S1000M03",
                                                  "G99G81X0Y0Z-5.000R10.000F100.000\nG80\nG91G98G81X5.000Z-3.000R-2.000F100.000K2\nG90\n")), {}},
        Program{"IncrementalKRepeats", Main(Tool(1, "S1000M03", "G91G99G81X10.000Y5.000Z-8.000R-47.000F100.000K3\nX-2.500L2\nG90\n")), {}},
        Program{"LRepeatsAbsolute", Main(Tool(1, "S1000M03", "G98G81X7.000Y7.000Z-5.000R3.000F100.000L2\n")), {}},
        Program{"K0SetsUpOnly", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100.000K0\nX1.000Y1.000K0\nX2.000Y2.000\n")), {}},
        // Lengths without a point are thousandths: both fault the words and read them alike.
        Program{"ThousandthsWithoutPoint", Main(Tool(1, "S1000M03", "G98G81X10Y-2500Z-5000R3000F100\nX12345\n")), {}},
        Program{"MicronsStyle",
                Main("T01M06\nG00G90G54X0Y0S1000M03\nG43H01Z50000\nG98G81X10000Y20000Z-5000R3000F100\nX-1500Y-1\n"), {},
                true},
        Program{"M98WithL", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\nM98P1001L3\n")), kSubs},
        // P30010: three times O0010, each moving 5 mm further in X.
        Program{"M98RepeatsInP", Main(Tool(1, "S1000M03", "G98G81X0Y0Z-5.000R3.000F100L0\nM98P30010\n")), kSubs},
        Program{"InlineSubPrograms",
                "%\nO1000(MAIN)\nG21G17G40G49G80G90\n" + Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\nM98P2001\nM98P2002\n") +
                    "G80\nM05\nG91G28Z0\nG90\nM30\nO2001(ONE)\nX1.000Y1.000\nM99\nO2002(TWO)\nX2.000Y2.000\nX3.000Y3.000\nM99\n%\n",
                {}},
        Program{"BlockSkipIsExecuted", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\n/X1.000Y1.000\nX2.000Y2.000\n")), {}},
        Program{"TwoToolsWithTInAnEarlierBlock",
                "%\nO1000\nG21G17G40G49G80G90\nT01\nM06\nG00G90G54X0Y0S1000M03\nG43H01Z50.000\n"
                "G98G81X1.000Y1.000Z-5.000R3.000F100.000\nG80\nM05\nG91G28Z0\nG90\nT02M06\n"
                "G00G90G54X0Y0S2000M03\nG43H02Z30.000\nG98G81X2.000Y2.000Z-3.000R1.000F200.000\nG80\nM05\nG91G28Z0\nM30\n%\n",
                {}}));

// Borvane's own NC sets of examples/plate.dxf, default and feature mode.
struct BatchRun {
    const char* name;
    QStringList options;
    int exitCode; // the feature mode leaves the plate's holes no tool fits out: 4
};

void PrintTo(const BatchRun& r, std::ostream* os)
{
    *os << r.name;
}

class BorvaneSets : public ::testing::TestWithParam<BatchRun> {};

TEST_P(BorvaneSets, SameHolesAsCannedCycle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString drawing = dir.filePath("plate.dxf");
    ASSERT_TRUE(QFile::copy(QStringLiteral(BORVANE_PLATE_DXF), drawing));
    QProcess batch;
    batch.start(QStringLiteral(BORVANE_BATCH),
                QStringList{QStringLiteral("--nc"), QStringLiteral("--no-excel"), QStringLiteral("--yes")} + GetParam().options +
                    QStringList{drawing});
    ASSERT_TRUE(batch.waitForFinished(120000));
    ASSERT_EQ(batch.exitCode(), GetParam().exitCode) << batch.readAllStandardError().toStdString();
    const QString folder = dir.filePath("NcData");
    const nccontrol::Result cpp = nccontrol::SimulateFolder(folder.toStdString());
    const CannedCycleRun python = RunCannedCycle(folder, {QStringLiteral("--check-h")});
    EXPECT_TRUE(python.faults.isEmpty()) << python.faultText();
    EXPECT_TRUE(cpp.faults.empty()) << Faults(cpp);
    EXPECT_FALSE(cpp.holes.empty());
    ExpectSameHoles(cpp, python);
}

INSTANTIATE_TEST_SUITE_P(Plate, BorvaneSets,
                         ::testing::Values(BatchRun{"DefaultMode", {}, 0},
                                           BatchRun{"FeatureMode",
                                                    {QStringLiteral("--tools"), QStringLiteral(BORVANE_TOOLS_CSV),
                                                     QStringLiteral("--thickness"), QStringLiteral("12")},
                                                    4}),
                         [](const ::testing::TestParamInfo<BatchRun>& run) { return std::string(run.param.name); });

// Programs that each break one rule: the rule, named at its file and line.
struct FaultCase {
    const char* name;
    std::string main;
    Rule rule;
    std::string where;
    std::map<std::string, std::string> subs = {};
    uint64_t maxBlocks = 50'000'000;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ControlFaults, NamesTheRuleAndPlace)
{
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("MainPro.nc"), c.main);
    for (const auto& [name, text] : c.subs)
        Write(dir.filePath(QString::fromStdString(name)), text);
    nccontrol::Options options;
    options.maxBlocks = c.maxBlocks;
    const nccontrol::Result result = nccontrol::SimulateFolder(dir.path().toStdString(), "MainPro.nc", options);
    bool found = false;
    for (const auto& f : result.faults)
        found = found || (f.rule == c.rule && result.Where(f.place) == c.where && !f.block.empty());
    EXPECT_TRUE(found) << "expected [" << nccontrol::RuleName(c.rule) << "] at " << c.where << ", got:\n" << Faults(result);
}

// Lines: 1 %, 2 O1000, 3 G21..., 4 T M06, 5 G00 ... S M03, 6 G43 H Z50., then the tool's blocks from 7.
const std::string kDrill = Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\nM98P1001\n");

INSTANTIATE_TEST_SUITE_P(
    Programs, ControlFaults,
    ::testing::Values(
        FaultCase{"DropM29", Main(Tool(2, "S500M03", "G98G84Z-12.000R5.000F500.000L0\nM98P1001\n")), Rule::RigidTap, "MainPro.nc:7", kSubs},
        FaultCase{"M29NotRightBeforeTheTap", Main(Tool(2, "S500M03", "M29S500\nG04P10\nG98G84Z-12.000R5.000F500.000L0\n")),
                  Rule::RigidTap, "MainPro.nc:8"},
        FaultCase{"CycleWithoutPositionOrK0", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100\nM98P1001\n")),
                  Rule::CycleAtToolPosition, "MainPro.nc:7", kSubs},
        FaultCase{"ModalBlockWithoutPosition", Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z-5.000R3.000F100\nZ-6.000\n")),
                  Rule::CycleAtToolPosition, "MainPro.nc:8"},
        FaultCase{"G84WithM04", Main(Tool(2, "S500M04", "M29S500\nG98G84X1.000Y1.000Z-12.000R5.000F500.000\n")),
                  Rule::WrongDirection, "MainPro.nc:8"},
        FaultCase{"G74WithM03", Main(Tool(2, "S500M03", "M29S500\nG98G74X1.000Y1.000Z-12.000R5.000F500.000\n")),
                  Rule::WrongDirection, "MainPro.nc:8"},
        FaultCase{"NoG43BeforeZ", "%\nO1000\nG21G17G40G49G80G90\nT01M06\nG00G90G54X0Y0S1000M03\nG00Z50.000\nM05\nM30\n%\n",
                  Rule::NoG43BeforeZ, "MainPro.nc:6"},
        FaultCase{"G43OfThePreviousTool",
                  Main(kDrill + "G80\nT02M06\nG00G90G54X0Y0S1000M03\nZ50.000\n"), Rule::NoG43BeforeZ, "MainPro.nc:12", kSubs},
        FaultCase{"MissingSubProgram", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\nM98P1002\n")),
                  Rule::MissingProgram, "MainPro.nc:8", kSubs},
        FaultCase{"ToolChangeInsideACycle", Main(kDrill + "T02M06\n"), Rule::CycleAcrossToolChange, "MainPro.nc:9", kSubs},
        FaultCase{"SpindleStopped", Main(Tool(1, "S1000", "G98G81Z-5.000R3.000F100L0\nM98P1001\n")), Rule::SpindleStopped,
                  "O1001:3", kSubs},
        FaultCase{"NoFeed", Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000L0\nM98P1001\n")), Rule::NoFeed, "O1001:3", kSubs},
        FaultCase{"FeedBelowTheTopOutsideACycle", Main(Tool(1, "S1000M03", "G01Z-2.000F100.000\n")), Rule::BelowTop, "MainPro.nc:7"},
        FaultCase{"RapidBelowR", Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z-5.000R3.000F100\nG00Z1.000\n")), Rule::BelowTop,
                  "MainPro.nc:8"},
        FaultCase{"BottomAboveR", Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z5.000R3.000F100\n")), Rule::CycleData, "MainPro.nc:7"},
        FaultCase{"PeckWithoutQ", Main(Tool(1, "S1000M03", "G98G83X1.000Y1.000Z-5.000R3.000F100\n")), Rule::CycleData, "MainPro.nc:7"},
        FaultCase{"SubProgramCallsItself", Main(kDrill), Rule::CallDepth, "O1001:3",
                  {{"O1001", "%\nO1001\nM98P1001\nM99\n%\n"}}},
        FaultCase{"BlockLimit", Main(kDrill), Rule::BlockLimit, "O1001:3", kSubs, 10},
        FaultCase{"CircularMove", Main(Tool(1, "S1000M03", "G02X10.000Y0I5.000\n")), Rule::Unsupported, "MainPro.nc:7"},
        FaultCase{"Inches", "%\nO1000\nG20G17G40G49G80G90\nM30\n%\n", Rule::Inches, "MainPro.nc:3"},
        FaultCase{"TemplatePlaceholderLeft", Main(Tool(1, "S1000M03", "#Cycle#\n")), Rule::Unreadable, "MainPro.nc:7"},
        FaultCase{"LengthWithoutPoint", Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z-5R3.000F100\n")), Rule::DecimalPoint,
                  "MainPro.nc:7"},
        FaultCase{"NoM30", "%\nO1000\nG21G17G40G49G80G90\n%\n", Rule::ProgramEnd, "MainPro.nc:4"},
        FaultCase{"SubWithoutM99", Main(kDrill), Rule::ProgramEnd, "O1001:3", {{"O1001", "%\nO1001\nX1.000Y1.000\n"}}},
        FaultCase{"EndWithACycleModal", Main(kDrill + "M30\n"), Rule::CycleAtEnd, "MainPro.nc:9", kSubs}));

TEST(ControlSimulator, CleanProgramHasNoFault)
{
    const nccontrol::Result result = nccontrol::SimulateText(Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z-5.000R3.000F100\n")));
    EXPECT_TRUE(result.faults.empty()) << Faults(result);
    EXPECT_EQ(result.holes.size(), 1u);
}

// The estimate, worked out by hand (rapids at 30 m/min on each axis, 3 s a tool change).
TEST(ControlSimulator, TimeEstimate)
{
    const std::string program = "%\nO1000\nG21G17G40G49G80G90\n"
                                "T01M06\n"                             // 3 s
                                "G00G90G54X0Y0S1000M03\n"              // from nowhere known: 0
                                "G43H01Z50.000\n"                      // 0
                                "X30.000Y40.000\n"                     // 40 mm rapid: 0.08 s
                                "G98G81X30.000Y40.000Z-5.000R5.000F100.000\n"        // 45 + 55 mm rapid 0.2 s, 10 mm feed 6 s
                                "G80\nG04P500\nM05\nG91G28Z0\nG90\n"  // 0.5 s dwell
                                "T02M06\n"                             // 3 s
                                "G00G90G54X30.000Y40.000S1000M03\n"    // 0
                                "G43H02Z50.000\n"                      // from the reference point: 0
                                // pecks of 4 from R5, 0.1 mm above the last depth after each full retract:
                                // feed 5>1, 1.1>-3, -2.9>-5: 10.2 mm, 6.12 s; rapids 45, 4 + 3.9, 8 + 7.9, 55:
                                // 123.8 mm, 0.2476 s
                                "G98G83X30.000Y40.000Z-5.000R5.000Q4.000F100.000\n"
                                "G80\nM05\nG91G28Z0\nM30\n%\n";
    const nccontrol::Result result = nccontrol::SimulateText(program);
    EXPECT_TRUE(result.faults.empty()) << Faults(result);
    ASSERT_EQ(result.tools.size(), 2u);
    EXPECT_EQ(result.toolChanges, 2);
    EXPECT_NEAR(result.tools[0].seconds, 3 + 0.08 + 0.2 + 6 + 0.5, 1e-9);
    EXPECT_NEAR(result.tools[1].seconds, 3 + 6.12 + 0.2476, 1e-9);
    EXPECT_NEAR(result.seconds, 9.78 + 9.3676, 1e-9);
    EXPECT_NEAR(result.feedLength, 20.2, 1e-9);
}

TEST(ControlSimulator, MovesAreKeptOnlyWhenAsked)
{
    const std::string program = Main(Tool(1, "S1000M03", "G98G81X1.000Y1.000Z-5.000R3.000F100\n"));
    const nccontrol::Result counted = nccontrol::SimulateText(program);
    EXPECT_TRUE(counted.moves.empty());
    nccontrol::Options options;
    options.recordMoves = true;
    const nccontrol::Result kept = nccontrol::SimulateText(program, "MainPro.nc", options);
    ASSERT_EQ(kept.moves.size(), kept.rapidMoves + kept.feedMoves);
    // The feed of the hole: from R down to the bottom, with the tool in the spindle.
    const auto feed = std::find_if(kept.moves.begin(), kept.moves.end(), [](const nccontrol::Move& m) { return !m.rapid; });
    ASSERT_NE(feed, kept.moves.end());
    EXPECT_EQ(feed->from[2], 3.0);
    EXPECT_EQ(feed->to[2], -5.0);
    EXPECT_EQ(feed->tool, 1);
}

TEST(ControlSimulator, HolesShareTheirSetup)
{
    std::string places;
    for (int k = 0; k < 100; ++k)
        places += "X" + std::to_string(k) + ".000Y1.000\n";
    const nccontrol::Result result =
        nccontrol::SimulateText(Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\n" + places)));
    EXPECT_EQ(result.holes.size(), 100u);
    EXPECT_EQ(result.setups.size(), 1u);
}

// The control reads each length to the double nearest its decimal text, however it gets
// there: the numbers of a set, signs, long fractions, the longest whole numbers, and texts too
// long for a shortcut.
TEST(ControlSimulator, ReadsLengthsToTheNearestDouble)
{
    const std::vector<std::string> texts = {"0.1",          "-0.000",          "+1.5",           "123456.789",
                                            "-9999.999",    "0.3",             "2.675",          "1.",
                                            ".5",           "999999999.999999", "0.000000000000001",
                                            ".123456789012345", "1234567890123456.7", "-0.12345678901234567890"};
    std::string places;
    for (const std::string& x : texts)
        places += "X" + x + "Y1.000\n";
    const nccontrol::Result result =
        nccontrol::SimulateText(Main(Tool(1, "S1000M03", "G98G81Z-5.000R3.000F100L0\n" + places)));
    ASSERT_EQ(result.holes.size(), texts.size()) << Faults(result);
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[k];
        double expected = 0;
        const char* b = text.data() + (text[0] == '+' ? 1 : 0);
        std::from_chars(b, text.data() + text.size(), expected);
        EXPECT_EQ(std::bit_cast<uint64_t>(result.holes[k].x), std::bit_cast<uint64_t>(expected)) << "X" << text;
    }
}

} // namespace
