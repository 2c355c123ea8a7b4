// The feature mode's NC set, run on the canned-cycle interpreter: every planned position gets
// exactly its tool's T, H, cycle, Z, R, Q, P, S and F, and nothing else is machined.

#include "tests/writers/FeatureNcFixture.h"
#include "tests/nc/CannedCycle.h"
#include "writers/FeatureNcPrograms.h"
#include "nc/control/ControlSimulator.h"
#include "platform/TextFile.h"
#include "util/MachineProfile.h"
#include "writers/NcProof.h"
#include "tests/support/FolderSnapshot.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

double Thousandths(double v)
{
    return std::round(v * 1000) / 1000;
}

TEST_F(FeatureNcProgramTest, EveryPlannedPositionGetsExactlyItsToolsCycleOnTheControl)
{
    const ToolTable table = ShopTable();
    const MachiningPlan plan = ShopPlan();
    const NcProgramsResult result = Generate(plan, table);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.subProgramNames, (QStringList{"O1001", "O1002", "O1003", "O1004", "O1005", "O1006", "O1007"}));
    EXPECT_EQ(result.nextSubONumber, 1008);

    const CannedCycleRun run = RunCannedCycle(ncDir, {QStringLiteral("--check-h")});
    EXPECT_EQ(run.exitCode, 0);
    // No tool change inside a cycle, no cycle where the tool stands, M29 before every G84,
    // G21 before the first hole, a length offset and a turning spindle at every hole.
    EXPECT_TRUE(run.faults.isEmpty()) << run.faultText();

    // The holes in the order the control machines them: tool by tool in plan order, each
    // tool's positions in the plan's order, and nothing else.
    qsizetype k = 0;
    QList<int> tools;
    for (const PlannedTool& tool : plan.tools) {
        const ToolRow& row = table.rows[tool.row];
        tools.append(row.T);
        const bool tap = row.cycle == CannedCycle::G84;
        for (const PlanPoint& p : tool.points) {
            ASSERT_LT(k, run.holes.size()) << "missing holes of T" << row.T;
            const QJsonObject hole = run.holes[k++].toObject();
            SCOPED_TRACE(QString::fromUtf8(QJsonDocument(hole).toJson(QJsonDocument::Compact)).toStdString());
            EXPECT_DOUBLE_EQ(hole["x"].toDouble(), static_cast<double>(p.x) / 1000);
            EXPECT_DOUBLE_EQ(hole["y"].toDouble(), static_cast<double>(p.y) / 1000);
            EXPECT_EQ(hole["T"].toInt(), row.T);
            EXPECT_EQ(hole["H"].toInt(), row.H);
            EXPECT_EQ(hole["cycle"].toString(), CycleName(row.cycle));
            EXPECT_DOUBLE_EQ(hole["Z"].toDouble(), Thousandths(row.BottomZ(plan.thickness)));
            EXPECT_DOUBLE_EQ(hole["R"].toDouble(), row.R);
            EXPECT_EQ(hole["Q"].isNull(), !row.Q.has_value());
            EXPECT_DOUBLE_EQ(hole["Q"].toDouble(), row.Q.value_or(0));
            EXPECT_EQ(hole["P"].isNull(), !row.P.has_value());
            EXPECT_DOUBLE_EQ(hole["P"].toDouble(), row.P.value_or(0));
            EXPECT_DOUBLE_EQ(hole["S"].toDouble(), row.S);
            EXPECT_DOUBLE_EQ(hole["F"].toDouble(), row.Feed());
            EXPECT_EQ(hole["rigid"].toBool(), tap);
            EXPECT_EQ(hole["return"].toString(), "G98");
        }
    }
    EXPECT_EQ(k, run.holes.size()) << "holes the plan does not hold";
    QList<int> changes;
    for (const auto& change : run.toolChanges)
        changes.append(change.toObject()["T"].toInt());
    EXPECT_EQ(changes, tools);

    // The through depths: -(12 + 0.3 dia + 1).
    EXPECT_DOUBLE_EQ(run.holes[6].toObject()["Z"].toDouble(), -14.5);
    EXPECT_DOUBLE_EQ(run.holes[8].toObject()["Z"].toDouble(), -14.98);
    // The tap feeds S x pitch.
    EXPECT_DOUBLE_EQ(run.holes.last().toObject()["F"].toDouble(), 500);
    const std::string main = NcFile("MainPro.nc");
    EXPECT_NE(main.find("\r\nG90G80G40G49G17G94G21\r\n"), std::string::npos) << main;
}

TEST_F(FeatureNcProgramTest, WritesTheProgramsByteForByte)
{
    ToolTable table = ShopTable();
    MachiningPlan plan;
    plan.thickness = 12;
    plan.tools = {{0, {{10000, 10000}, {-2500, 30125}}, {}}, {1, {{10000, 10000}}, {}}, {6, {{10000, 10000}}, {}}};
    ASSERT_TRUE(Generate(plan, table).written);
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002", "O1003"}));
    // The default machine profile: ASCII names, its safety line, the Z return before the first
    // tool change, the coolant, K0 and its end.
    EXPECT_EQ(NcFile("O1001"), CrLfLines({"%", "O1001(T03 CENTER DRILL D10)", "(------------------)",
                                          "X10.000Y10.000", "X-2.500Y30.125", "M99", "%"}));
    EXPECT_EQ(NcFile("O1003"),
              CrLfLines({"%", "O1003(T20 TAP M6X1)", "(------------------)", "X10.000Y10.000", "M99", "%"}));
    EXPECT_EQ(NcFile("MainPro.nc"),
              CrLfLines({"%",
                         "O1000(MainProgram)",
                         "(T03 CENTER DRILL D10 x 2)",
                         "(T08 DRILL D5 x 1)",
                         "(T20 TAP M6X1 x 1)",
                         "G90G80G40G49G17G94G21",
                         "G91G28Z0",
                         "N0001(T03 CENTER DRILL D10)",
                         "T03M06",
                         "G00G90G54X0Y0S1000M03",
                         "G43H03Z50.000",
                         "M08",
                         "G98G81Z-2.000R3.000F100.000K0",
                         "M98P1001",
                         "G80",
                         "M09",
                         "M05",
                         "G91G28Z0",
                         "G90",
                         "N0002(T08 DRILL D5)",
                         "T08M06",
                         "G00G90G54X0Y0S1800M03",
                         "G43H08Z50.000",
                         "M08",
                         "G98G83Z-14.500R3.000Q1.500F180.000K0",
                         "M98P1002",
                         "G80",
                         "M09",
                         "M05",
                         "G91G28Z0",
                         "G90",
                         "N0003(T20 TAP M6X1)",
                         "T20M06",
                         "G00G90G54X0Y0S500M03",
                         "G43H20Z50.000",
                         "M08",
                         "M29S500",
                         "G98G84Z-12.000R5.000F500.000K0",
                         "M98P1003",
                         "G80",
                         "M09",
                         "M05",
                         "G91G28Z0",
                         "G91G28Y0",
                         "M30",
                         "%"}));
}

// Names are free text; in a comment "(" and ")" would end it early and "%" would end the
// program, so they are written as "[", "]" and "％". A three-digit T stays three digits.
TEST_F(FeatureNcProgramTest, ToolNamesStayInsideTheirComments)
{
    ToolTable table = ShopTable();
    table.rows[0].name = QStringLiteral("spot (long) 100%");
    table.rows[0].T = 123;
    table.rows[0].H = 45;
    MachiningPlan plan;
    plan.tools = {{0, {{1000, 2000}}, {}}};
    // Names as written need a control that takes Shift_JIS, and T123 a magazine that holds it.
    MachineProfile profile = DefaultMachineProfile();
    profile.comments = CommentStyle::ShiftJis;
    profile.pockets = 200;
    ASSERT_TRUE(GenerateFeatureNcPrograms(ncDir, AtRowDepths(plan, table), table, Templates(), QStringLiteral("1000"),
                                          QStringLiteral("1001"), ui, 0, profile)
                    .written);
    const std::string name = EncodeCodePage(u"T123 spot [long] 100％", QStringLiteral("CP932")).toStdString();
    EXPECT_EQ(NcFile("O1001"),
              CrLfLines({"%", ("O1001(" + name + ")").c_str(), "(------------------)", "X1.000Y2.000", "M99", "%"}));
    const std::string main = NcFile("MainPro.nc");
    EXPECT_NE(main.find("\r\n(" + name + " x 1)\r\n"), std::string::npos) << main;
    EXPECT_NE(main.find("\r\nT123M06\r\n"), std::string::npos) << main;
    EXPECT_NE(main.find("\r\nG43H45Z50.000\r\n"), std::string::npos) << main;
    const CannedCycleRun run = RunCannedCycle(ncDir);
    EXPECT_TRUE(run.faults.isEmpty()) << run.faultText();
    EXPECT_EQ(run.holes.size(), 1);
}

struct BadToolCase {
    const char* name;
    void (*spoil)(ToolTable&, MachiningPlan&);
    const char* message;
    int line; // of the table file; 0: none
};

void PrintTo(const BadToolCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeatureNcRefusalTest : public FeatureNcProgramTest, public ::testing::WithParamInterface<BadToolCase> {};

// A value no machine should be sent is refused before anything is asked or written; the old
// set stays.
TEST_P(FeatureNcRefusalTest, RefusesBeforeAnythingChanges)
{
    const BadToolCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1001", "old\r\n");
    ToolTable table = ShopTable();
    MachiningPlan plan = ShopPlan();
    c.spoil(table, plan);
    try {
        Generate(plan, table);
        FAIL() << "no error";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadValue);
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.what();
        EXPECT_EQ(error.path(), table.path);
        EXPECT_EQ(error.line(), c.line);
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"NcData"});
    EXPECT_EQ(FolderEntries(ncDir), QStringList{"O1001"});
    EXPECT_EQ(NcFile("O1001"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Values, FeatureNcRefusalTest,
    ::testing::Values(
        BadToolCase{"PeckWithoutQ", [](ToolTable& table, MachiningPlan&) { table.rows[1].Q.reset(); }, "G83 needs a peck depth Q", 3},
        BadToolCase{"BottomAboveR", [](ToolTable& table, MachiningPlan&) { table.rows[0].depth = 4; }, "does not lie below its R point", 2},
        BadToolCase{"TapWithoutFeedOrPitch", [](ToolTable& table, MachiningPlan&) { table.rows[6].pitch.reset(); }, "no feed F", 8},
        BadToolCase{"NoSpindleSpeed", [](ToolTable& table, MachiningPlan&) { table.rows[2].S = 0.4; }, "spindle speed", 4},
        BadToolCase{"FeedNotANumber", [](ToolTable& table, MachiningPlan&) { table.rows[3].F = std::nan(""); }, "no feed F", 5},
        BadToolCase{"TOutOfRange", [](ToolTable& table, MachiningPlan&) { table.rows[5].T = 10000; }, "1 to 9999", 7},
        BadToolCase{"PositionBeyondReach",
                    [](ToolTable&, MachiningPlan& plan) { plan.tools[2].points[0].x = 1000000000001LL; }, "beyond", 4},
        BadToolCase{"RowNotInTheTable", [](ToolTable&, MachiningPlan& plan) { plan.tools[3].row = 7; }, "tool row 8", 0}));

// A tool that machines features of several depths gets one cycle and one sub program per depth,
// and each place goes to its own depth on the control; a set that leaves holes out says so.
TEST_F(FeatureNcProgramTest, EachDepthItsCycleAndSubProgram)
{
    const ToolTable table = ShopTable();
    MachiningPlan plan;
    plan.thickness = 20;
    const PlanPoint a{0, 0}, b{20000, 0}, c{40000, 0};
    plan.tools = {{1, {a, b, c}, {{-10.0, 0, 2}, {-22.5, 2, 3}}}, {6, {a, b}, {{-6.5, 0, 1}, {-24.5, 1, 2}}}};
    const NcProgramsResult result =
        GenerateFeatureNcPrograms(ncDir, plan, table, Templates(), QStringLiteral("1000"), QStringLiteral("1001"), ui, 3);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.subProgramNames, (QStringList{"O1001", "O1002", "O1003", "O1004"}));
    const std::string main = NcFile("MainPro.nc");
    EXPECT_NE(main.find("(NOT MACHINED: 3 HOLES - SEE SETUP SHEET)"), std::string::npos) << main;

    const CannedCycleRun run = RunCannedCycle(ncDir);
    EXPECT_TRUE(run.faults.isEmpty()) << run.faultText();
    EXPECT_EQ(run.toolChanges.size(), 2);
    struct Expected {
        double x, z;
        int t;
    };
    const std::vector<Expected> expected = {{0, -10, 8}, {20, -10, 8}, {40, -22.5, 8}, {0, -6.5, 20}, {20, -24.5, 20}};
    ASSERT_EQ(run.holes.size(), static_cast<qsizetype>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        const QJsonObject hole = run.holes[static_cast<qsizetype>(k)].toObject();
        EXPECT_DOUBLE_EQ(hole["x"].toDouble(), expected[k].x) << k;
        EXPECT_DOUBLE_EQ(hole["Z"].toDouble(), expected[k].z) << k;
        EXPECT_EQ(hole["T"].toInt(), expected[k].t) << k;
    }
}

TEST_F(FeatureNcProgramTest, AskedBeforeReplacingAndTheOldSetGoesToTheTrash)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/O1009", "older set\r\n");
    WriteBytes(ncDir + "/notes.txt", "mine\r\n");
    ui.answers = {2}; // cancel
    EXPECT_FALSE(Generate(ShopPlan(), ShopTable()).written);
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"O1009", "notes.txt"}));
    ui.answers = {1}; // OK
    ASSERT_TRUE(Generate(ShopPlan(), ShopTable()).written);
    EXPECT_EQ(ui.questions, (QList<Question>{Question::WriteIntoNcFolder, Question::WriteIntoNcFolder}));
    EXPECT_EQ(FolderEntries(ncDir), (QStringList{"MainPro.nc", "O1001", "O1002", "O1003", "O1004", "O1005", "O1006",
                                                 "O1007", "notes.txt"}));
    EXPECT_EQ(FolderEntries(drawingDir), QStringList{"NcData"});
    EXPECT_EQ(FolderEntries(root.filePath(QStringLiteral("data/Trash/files/NcData"))),
              (QStringList{"O1009", "notes.txt"}));
}

TEST_F(FeatureNcProgramTest, NothingToMachineOrABadONumberWritesNothing)
{
    MachiningPlan plan = ShopPlan();
    for (PlannedTool& tool : plan.tools)
        tool.points.clear();
    EXPECT_FALSE(Generate(plan, ShopTable()).written);
    EXPECT_FALSE(Generate(MachiningPlan(), ShopTable()).written);
    EXPECT_THROW(GenerateFeatureNcPrograms(ncDir, ShopPlan(), ShopTable(), Templates(), QStringLiteral("1000"),
                                           QStringLiteral("1e12"), ui),
                 BorvaneError);
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
    EXPECT_TRUE(ui.messages.isEmpty());

    // A tool with nothing to machine gets no section and no sub program.
    plan = ShopPlan();
    plan.tools[1].points.clear();
    const NcProgramsResult result = Generate(plan, ShopTable());
    EXPECT_EQ(result.subProgramNames.size(), 6);
    const CannedCycleRun run = RunCannedCycle(ncDir);
    EXPECT_TRUE(run.faults.isEmpty()) << run.faultText();
    EXPECT_EQ(run.toolChanges.size(), 6);
}

TEST_F(FeatureNcProgramTest, AnUnreadableTemplateIsAnErrorAndWritesNothing)
{
    NcTemplateSet templates = Templates();
    templates.toolEndPath = kFeatureTemplates + "/Gone.txt";
    try {
        GenerateFeatureNcPrograms(ncDir, ShopPlan(), ShopTable(), templates, QStringLiteral("1000"),
                                  QStringLiteral("1001"), ui);
        FAIL() << "no error";
    } catch (const BorvaneError& error) {
        EXPECT_TRUE(error.message().contains("Gone.txt")) << error.what();
    }
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

// The set broken on purpose after it was written, then proven again: each break is caught,
// named by its rule, its program and (where a block holds it) the block.
struct ProofBreak {
    const char* name;
    const char* file; // the program broken
    std::string from, to; // its first occurrence of from becomes to
    const char* rule;
    const char* namedFile;
    const char* block; // empty: a hole never machined, no block to name
};

void PrintTo(const ProofBreak& c, std::ostream* os)
{
    *os << c.name;
}

class FeatureNcProofTest : public FeatureNcProgramTest, public ::testing::WithParamInterface<ProofBreak> {};

TEST_P(FeatureNcProofTest, EachBreakIsCaughtAndNamed)
{
    const ProofBreak& c = GetParam();
    const ToolTable table = ShopTable();
    const MachiningPlan plan = AtRowDepths(ShopPlan(), table);
    const NcProgramsResult result = Generate(plan, table); // the set as written passes
    ASSERT_TRUE(result.written);
    EXPECT_TRUE(result.cycleTime.known);

    std::string bytes = NcFile(QString::fromLatin1(c.file));
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from << " in\n" << bytes;
    bytes.replace(at, c.from.size(), c.to);
    WriteBytes(ncDir + "/" + c.file, bytes);
    try {
        ProveFeatureNcSet(ncDir, QStringLiteral("/shop/NcData"), plan, table, result.subProgramNames);
        FAIL() << "not caught";
    } catch (const NcProofError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NcProofFailed);
        EXPECT_EQ(error.rule().toStdString(), c.rule) << error.what();
        EXPECT_EQ(error.path(), QStringLiteral("/shop/NcData/") + c.namedFile) << error.what();
        EXPECT_EQ(error.block().toStdString(), c.block) << error.what();
        EXPECT_EQ(error.line() > 0, *c.block != 0) << error.what();
        EXPECT_TRUE(error.message().contains(error.rule())) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShopSet, FeatureNcProofTest,
    ::testing::Values(
        ProofBreak{"DropAHole", "O1002", "X30.000Y10.000\r\n", "", "hole-missing", "O1002", ""},
        ProofBreak{"SwapATool", "MainPro.nc", "T08M06", "T09M06", "hole-extra", "O1002", "X10.000Y10.000"},
        ProofBreak{"DeepenATap", "MainPro.nc", "G84Z-12.000", "G84Z-13.000", "hole-data", "O1007", "X10.000Y10.000"},
        ProofBreak{"DropM29", "MainPro.nc", "M29S500\r\n", "", "rigid-tap", "MainPro.nc",
                   "G98G84Z-12.000R5.000F500.000K0"},
        ProofBreak{"AHoleTwice", "O1006", "X50.000Y20.000\r\n", "X50.000Y20.000\r\nX50.000Y20.000\r\n", "hole-twice",
                   "O1006", "X50.000Y20.000"},
        ProofBreak{"AnotherPlace", "O1005", "X-15.500Y40.000", "X-15.500Y40.010", "hole-extra", "O1005", "X-15.500Y40.010"},
        ProofBreak{"SlowerFeed", "MainPro.nc", "F150.000", "F15.000", "hole-data", "O1003", "X50.000Y20.000"},
        ProofBreak{"NoG80BeforeAToolChange", "MainPro.nc", "G80\r\n", "", "cycle-across-tool-change", "MainPro.nc", "T08M06"},
        ProofBreak{"ACallOfNoProgram", "MainPro.nc", "M98P1004", "M98P1104", "missing-program", "MainPro.nc", "M98P1104"}),
    [](const ::testing::TestParamInfo<ProofBreak>& run) { return std::string(run.param.name); });

// A template that loses the rigid tap's M29 (the shop's own edit) writes nothing: the old set
// stays as it was.
TEST_F(FeatureNcProgramTest, ASetFailingItsProofLeavesTheOldSetAlone)
{
    ASSERT_TRUE(QDir().mkpath(ncDir));
    WriteBytes(ncDir + "/MainPro.nc", "old main");
    WriteBytes(ncDir + "/O1001", "old sub");
    const FolderSnapshot before = SnapshotOf(drawingDir);
    const QString tools = root.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const char* name : {"Header.txt", "ToolEnd.txt", "Footer.txt"})
        ASSERT_TRUE(QFile::copy(kFeatureTemplates + "/" + name, tools + "/" + name));
    // The cycle's line without its placeholder: the tap block written by hand, no M29.
    std::string begin = ReadBytes(kFeatureTemplates + "/ToolBegin.txt");
    const size_t cycle = begin.find("#Cycle#");
    ASSERT_NE(cycle, std::string::npos);
    begin.replace(cycle, 7, "G98G84Z-12.000R5.000F500.000L0");
    WriteBytes(tools + "/ToolBegin.txt", begin);
    const NcTemplateSet templates{tools + "/Header.txt", tools + "/ToolBegin.txt", tools + "/ToolEnd.txt",
                                  tools + "/Footer.txt", DefaultPlaceholders()};
    const ToolTable table = ShopTable();
    MachiningPlan plan;
    plan.tools = {{6, {{10000, 10000}}, {}}};
    try {
        GenerateFeatureNcPrograms(ncDir, AtRowDepths(plan, table), table, templates, QStringLiteral("1000"),
                                  QStringLiteral("1001"), ui);
        FAIL() << "written";
    } catch (const NcProofError& error) {
        EXPECT_EQ(error.rule(), QStringLiteral("rigid-tap")) << error.what();
        EXPECT_TRUE(error.path().endsWith(QStringLiteral("NcData/MainPro.nc"))) << error.what();
    }
    EXPECT_EQ(SnapshotOf(drawingDir), before);
}

} // namespace
