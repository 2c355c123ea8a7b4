// The feature mode's NC set, run on the canned-cycle interpreter: every planned position gets
// exactly its tool's T, H, cycle, Z, R, Q, P, S and F, and nothing else is machined.

#include "WritersFixture.h"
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

const QString kFeatureTemplates = QStringLiteral(BORVANE_FEATURE_TEMPLATES);

ToolRow Row(ToolKind kind, double dia, int t, CannedCycle cycle, std::optional<double> depth, double r, double s,
            std::optional<double> f, const char* name)
{
    ToolRow row;
    row.kind = kind;
    row.dia = dia;
    row.diaMilli = std::llround(dia * 1000);
    row.T = row.H = t;
    row.cycle = cycle;
    row.through = !depth;
    row.depth = depth.value_or(0);
    row.R = r;
    row.S = s;
    row.F = f;
    row.name = QString::fromUtf8(name);
    return row;
}

// A shop's table: spot, three drills (two of them through the plate, pecking), a reamer, a
// counterbore with a dwell and an M6 tap without F.
ToolTable ShopTable()
{
    ToolTable table;
    table.path = QStringLiteral("/shop/tools.csv");
    table.rows.push_back(Row(ToolKind::Spot, 10, 3, CannedCycle::G81, -2, 3, 1000, 100, "センタードリル φ10"));
    table.rows.push_back(Row(ToolKind::Drill, 5, 8, CannedCycle::G83, std::nullopt, 3, 1800, 180, "ドリル φ5"));
    table.rows.back().Q = 1.5;
    table.rows.push_back(Row(ToolKind::Drill, 6.6, 9, CannedCycle::G83, std::nullopt, 3, 1500, 150, "ドリル φ6.6"));
    table.rows.back().Q = 2;
    table.rows.push_back(Row(ToolKind::Drill, 7.8, 10, CannedCycle::G73, -16, 3, 1200, 120, "ドリル φ7.8"));
    table.rows.back().Q = 1;
    table.rows.push_back(Row(ToolKind::Reamer, 8, 12, CannedCycle::G85, -15, 3, 300, 60, "リーマ φ8"));
    table.rows.back().predrill = 7.8;
    table.rows.push_back(Row(ToolKind::Counterbore, 11, 14, CannedCycle::G82, -6.5, 3, 700, 70, "ザグリ φ11"));
    table.rows.back().predrill = 6.6;
    table.rows.back().P = 300;
    table.rows.push_back(Row(ToolKind::Tap, 6, 20, CannedCycle::G84, -12, 5, 500, std::nullopt, "タップ M6"));
    table.rows.back().pitch = 1.0;
    table.rows.back().predrill = 5;
    for (size_t i = 0; i < table.rows.size(); ++i)
        table.rows[i].line = static_cast<int>(i) + 2;
    return table;
}

// Two M6 tapped holes, two counterbored bolt holes, a plain φ6.6 hole and a reamed φ8 hole on
// a 12 mm plate, in the order spot, drills small to large, reamer, counterbore, tap.
MachiningPlan ShopPlan()
{
    const PlanPoint tap1{10000, 10000}, tap2{30000, 10000}, cb1{50000, 20000}, cb2{70000, 20500},
        plain{50000, -40125}, reamed{-15500, 40000};
    MachiningPlan plan;
    plan.thickness = 12;
    plan.tools = {{0, {tap1, tap2, cb1, cb2, plain, reamed}, {}}, {1, {tap1, tap2}, {}}, {2, {cb1, cb2, plain}, {}},
                  {3, {reamed}, {}}, {4, {reamed}, {}}, {5, {cb1, cb2}, {}}, {6, {tap1, tap2}, {}}};
    return plan;
}

class FeatureNcProgramTest : public WritersTest {
protected:
    void SetUp() override
    {
        WritersTest::SetUp();
        ncDir = InDrawingDir("NcData");
    }

    NcProgramsResult Generate(const MachiningPlan& plan, const ToolTable& table)
    {
        return GenerateFeatureNcPrograms(ncDir, AtRowDepths(plan, table), table, Templates(), QStringLiteral("1000"),
                                         QStringLiteral("1001"), ui);
    }

    // A tool planned without depths machines all its positions at its row's own depth.
    static MachiningPlan AtRowDepths(MachiningPlan plan, const ToolTable& table)
    {
        for (PlannedTool& tool : plan.tools)
            if (tool.depths.empty() && tool.row < table.rows.size())
                tool.depths.push_back({table.rows[tool.row].BottomZ(plan.thickness), 0, tool.points.size()});
        return plan;
    }

    // The shipped set, with the default placeholder list: the feature mode's own come after it.
    static NcTemplateSet Templates()
    {
        return NcTemplateSet{kFeatureTemplates + "/Header.txt", kFeatureTemplates + "/ToolBegin.txt",
                             kFeatureTemplates + "/ToolEnd.txt", kFeatureTemplates + "/Footer.txt",
                             DefaultPlaceholders()};
    }

    std::string NcFile(const QString& name) const { return ReadBytes(ncDir + "/" + name); }

    QString ncDir;
};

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

namespace {

// Machine profiles: every option writes a set the control, told the profile, runs without a
// fault, machining the plan's holes and nothing else.
struct ProfileCase {
    const char* name;
    void (*edit)(MachineProfile&);
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Groups of several places and of one: the spot drill at four places, the φ5 drill at two
// depths (two places, then one), the counterbore with its dwell and the tap at two.
MachiningPlan ProfilePlan()
{
    const PlanPoint a{10000, 10000}, b{30000, 10000}, c{50000, 20000}, d{70000, 20500};
    MachiningPlan plan;
    plan.thickness = 12;
    plan.tools = {{0, {a, b, c, d}, {}}, {1, {a, b, c}, {{-10.0, 0, 2}, {-14.5, 2, 3}}}, {5, {c, d}, {}}, {6, {a, b}, {}}};
    return plan;
}

struct MachinedHole {
    double x, y, bottom;
    int tool;
    bool operator==(const MachinedHole&) const = default;
};

class MachineProfileNcTest : public FeatureNcProgramTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    NcProgramsResult Write(const MachiningPlan& plan, const MachineProfile& profile)
    {
        return GenerateFeatureNcPrograms(ncDir, AtRowDepths(plan, ShopTable()), ShopTable(), Templates(),
                                         QStringLiteral("1000"), QStringLiteral("1001"), ui, 0, profile);
    }

    nccontrol::Result Run(const MachineProfile& profile) const
    {
        nccontrol::Options options;
        ApplyMachineProfile(profile, options);
        options.recordMoves = true;
        options.checkH = true;
        return nccontrol::SimulateFolder(ncDir.toStdString(), "MainPro.nc", options);
    }

    static std::vector<MachinedHole> Holes(const nccontrol::Result& run)
    {
        std::vector<MachinedHole> holes;
        for (const nccontrol::Hole& hole : run.holes)
            holes.push_back({hole.x, hole.y, run.SetupOf(hole).bottom, run.SetupOf(hole).tool});
        return holes;
    }

    static std::string Faults(const nccontrol::Result& run)
    {
        std::string text;
        for (const nccontrol::Finding& f : run.faults)
            text += run.Where(f.place) + " " + f.block + ": " + f.message + "\n";
        return text;
    }
};

TEST_P(MachineProfileNcTest, TheControlMachinesThePlanAndNothingElse)
{
    MachineProfile profile = DefaultMachineProfile();
    GetParam().edit(profile);
    const ToolTable table = ShopTable();
    const MachiningPlan plan = AtRowDepths(ProfilePlan(), table);
    ASSERT_TRUE(Write(plan, profile).written);

    const nccontrol::Result run = Run(profile);
    EXPECT_TRUE(run.faults.empty()) << Faults(run);
    // Hole for hole the plan's, in its order: so nothing is drilled where the tool stands
    // (X0 Y0 after its G00) or twice, whatever the repeat word.
    std::vector<MachinedHole> expected;
    for (const PlannedTool& tool : plan.tools)
        for (const PlanDepth& depth : tool.depths)
            for (size_t k = depth.first; k < depth.end; ++k)
                expected.push_back({static_cast<double>(tool.points[k].x) / 1000, static_cast<double>(tool.points[k].y) / 1000,
                                    std::round(depth.bottom * 1000) / 1000, table.rows[tool.row].T});
    EXPECT_EQ(Holes(run), expected);

    for (const nccontrol::Hole& hole : run.holes)
        EXPECT_EQ(run.SetupOf(hole).coolant, profile.HasCoolant()) << "coolant at " << hole.x << " " << hole.y;

    // Rapids below the initial level (Z50) go only from a hole to the next of its own group:
    // G99 keeps the tool at R there and nowhere else.
    int atR = 0;
    for (const nccontrol::Move& move : run.moves) {
        const bool sideways = move.from[0] != move.to[0] || move.from[1] != move.to[1];
        if (!move.rapid || !sideways || !(move.from[2] < 49.999))
            continue;
        ++atR;
        const auto holeAt = [&](const double* at) {
            return std::find_if(run.holes.begin(), run.holes.end(), [&](const nccontrol::Hole& h) {
                return h.x == at[0] && h.y == at[1] && run.SetupOf(h).tool == move.tool;
            });
        };
        const auto from = holeAt(move.from), to = holeAt(move.to);
        ASSERT_TRUE(from != run.holes.end() && to != run.holes.end())
            << "a rapid at Z" << move.from[2] << " from X" << move.from[0] << " Y" << move.from[1] << " to X" << move.to[0]
            << " Y" << move.to[1] << " that is not between two holes of T" << move.tool;
        EXPECT_EQ(run.SetupOf(*from).bottom, run.SetupOf(*to).bottom) << "a rapid at R into another group";
    }
    EXPECT_EQ(atR > 0, profile.returnLevel == ReturnLevel::R);

    // The files: sub programs or none, comments as the profile says.
    const QStringList files = FolderEntries(ncDir);
    if (profile.layout == ProgramLayout::Inline) {
        EXPECT_EQ(files, QStringList{"MainPro.nc"});
    } else {
        EXPECT_GT(files.size(), 1);
    }
    for (const QString& file : files) {
        const std::string bytes = NcFile(file);
        if (profile.comments != CommentStyle::ShiftJis) {
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                << file.toStdString() << ":\n" << bytes;
        }
        if (profile.comments == CommentStyle::None) {
            EXPECT_EQ(bytes.find('('), std::string::npos) << file.toStdString() << ":\n" << bytes;
        }
        if (file != u"MainPro.nc" && profile.subProgramNNumbers) {
            EXPECT_NE(bytes.find("\r\nN1X"), std::string::npos) << bytes;
        }
    }
    const std::string main = NcFile("MainPro.nc");
    EXPECT_EQ(main.find("M05\r\nM29S500\r\n") != std::string::npos, profile.stopSpindleForRigidTap) << main;
    EXPECT_EQ(main.find("K0\r\n") != std::string::npos, profile.repeat == RepeatWord::K0) << main;
    EXPECT_EQ(main.find("L0\r\n") != std::string::npos, profile.repeat == RepeatWord::L0) << main;
    if (!profile.firstToolReturn.isEmpty()) {
        EXPECT_LT(main.find(profile.firstToolReturn.toStdString() + "\r\n"), main.find("M06")) << main;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, MachineProfileNcTest,
    ::testing::Values(ProfileCase{"DefaultK0", [](MachineProfile&) {}},
                      ProfileCase{"L0", [](MachineProfile& p) { p.repeat = RepeatWord::L0; }},
                      ProfileCase{"NoRepeatWord", [](MachineProfile& p) { p.repeat = RepeatWord::None; }},
                      ProfileCase{"G99", [](MachineProfile& p) { p.returnLevel = ReturnLevel::R; }},
                      ProfileCase{"G99NoRepeatWord",
                                  [](MachineProfile& p) {
                                      p.returnLevel = ReturnLevel::R;
                                      p.repeat = RepeatWord::None;
                                  }},
                      ProfileCase{"NoCoolant", [](MachineProfile& p) { p.coolantOn = p.coolantOff = 0; }},
                      ProfileCase{"CoolantM07", [](MachineProfile& p) { p.coolantOn = 7; }},
                      ProfileCase{"ShiftJis", [](MachineProfile& p) { p.comments = CommentStyle::ShiftJis; }},
                      ProfileCase{"NoComments", [](MachineProfile& p) { p.comments = CommentStyle::None; }},
                      ProfileCase{"Inline", [](MachineProfile& p) { p.layout = ProgramLayout::Inline; }},
                      ProfileCase{"InlineG99NoRepeatWord",
                                  [](MachineProfile& p) {
                                      p.layout = ProgramLayout::Inline;
                                      p.returnLevel = ReturnLevel::R;
                                      p.repeat = RepeatWord::None;
                                  }},
                      ProfileCase{"SubNNumbers", [](MachineProfile& p) { p.subProgramNNumbers = true; }},
                      ProfileCase{"StopForRigidTap", [](MachineProfile& p) { p.stopSpindleForRigidTap = true; }},
                      ProfileCase{"OwnSafetyAndEnd",
                                  [](MachineProfile& p) {
                                      p.safetyLine = QStringLiteral("G17G21G40G49G80G90");
                                      p.firstToolReturn.clear();
                                      p.end = QStringList{QStringLiteral("G91G28Z0"), QStringLiteral("M02")};
                                  }},
                      ProfileCase{"Brother", [](MachineProfile& p) { p = MachineProfilePresets()[1]; }},
                      ProfileCase{"Mitsubishi", [](MachineProfile& p) { p = MachineProfilePresets()[2]; }}),
    [](const ::testing::TestParamInfo<ProfileCase>& run) { return std::string(run.param.name); });

// A control that takes K refuses a cycle block with L, and one with neither machines where
// the tool stands: the simulator told the profile says so.
TEST_F(MachineProfileNcTest, TheControlRefusesAnotherRepeatWord)
{
    MachineProfile profile = DefaultMachineProfile();
    ASSERT_TRUE(Write(ProfilePlan(), profile).written);
    std::string main = NcFile("MainPro.nc");
    const size_t k0 = main.find("K0\r\n");
    ASSERT_NE(k0, std::string::npos);
    main.replace(k0, 2, "L0");
    WriteBytes(ncDir + "/MainPro.nc", main);
    EXPECT_TRUE(Run(profile).HasFault(nccontrol::Rule::Unreadable));
    main.replace(k0, 2, "");
    WriteBytes(ncDir + "/MainPro.nc", main);
    EXPECT_TRUE(Run(profile).HasFault(nccontrol::Rule::CycleAtToolPosition));
}

// The places inline are the sub programs' places, hole for hole, with every repeat word.
TEST_F(MachineProfileNcTest, InlineEqualsSubPrograms)
{
    for (const RepeatWord repeat : {RepeatWord::K0, RepeatWord::L0, RepeatWord::None}) {
        MachineProfile profile = DefaultMachineProfile();
        profile.repeat = repeat;
        profile.returnLevel = ReturnLevel::R;
        ASSERT_TRUE(Write(ProfilePlan(), profile).written);
        const nccontrol::Result subs = Run(profile);
        profile.layout = ProgramLayout::Inline;
        ui.answers = {1};
        ASSERT_TRUE(Write(ProfilePlan(), profile).written);
        const nccontrol::Result inlined = Run(profile);
        EXPECT_TRUE(subs.faults.empty() && inlined.faults.empty()) << Faults(subs) << Faults(inlined);
        ASSERT_EQ(subs.holes.size(), inlined.holes.size());
        for (size_t k = 0; k < subs.holes.size(); ++k) {
            EXPECT_EQ(subs.holes[k].x, inlined.holes[k].x) << k;
            EXPECT_EQ(subs.holes[k].y, inlined.holes[k].y) << k;
            EXPECT_EQ(subs.SetupOf(subs.holes[k]), inlined.SetupOf(inlined.holes[k])) << k;
        }
    }
}

// An O-number the profile keeps for the control, or a tool above the magazine, is refused
// before anything is asked or written, naming what to change.
struct ProfileRefusal {
    const char* name;
    const char* mainO;
    const char* subO;
    int pockets;
    const char* message;
    int line; // of the tool table; 0: none
};

void PrintTo(const ProfileRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class MachineProfileRefusalTest : public FeatureNcProgramTest, public ::testing::WithParamInterface<ProfileRefusal> {};

TEST_P(MachineProfileRefusalTest, NothingIsWritten)
{
    const ProfileRefusal& c = GetParam();
    MachineProfile profile = DefaultMachineProfile();
    profile.pockets = c.pockets;
    const ToolTable table = ShopTable();
    try {
        GenerateFeatureNcPrograms(ncDir, AtRowDepths(ShopPlan(), table), table, Templates(), QString::fromLatin1(c.mainO),
                                  QString::fromLatin1(c.subO), ui, 0, profile);
        FAIL() << "written";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadValue);
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.what();
        EXPECT_EQ(error.line(), c.line) << error.what();
    }
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Values, MachineProfileRefusalTest,
    ::testing::Values(ProfileRefusal{"MainO8000", "8000", "1001", 40, "main O-number", 0},
                      ProfileRefusal{"SubsInto9000s", "1000", "7995", 40, "O7995 to O8001", 0},
                      ProfileRefusal{"SubO9001", "1000", "9001", 40, "sub O-number", 0},
                      ProfileRefusal{"TAbovePockets", "1000", "1001", 12, "T14 lies above the 12 pockets", 7}),
    [](const ::testing::TestParamInfo<ProfileRefusal>& run) { return std::string(run.param.name); });

// The default mode keeps its templates' bytes; a chosen profile's O-numbers and pockets apply.
TEST_F(FeatureNcProgramTest, TheDefaultModeTakesAChosenProfilesRangeAndPockets)
{
    const CircleLines table = CircleLines::fromStringList({"R3.000 X15.000 Y40.000", "R5.000 X10.000 Y20.000"});
    MachineProfile profile = DefaultMachineProfile();
    inputs.Machine = profile;
    inputs.SubONumberText = QStringLiteral("9001");
    EXPECT_THROW(session.GenerateNcPrograms(table, inputs, ui), BorvaneError);
    inputs.SubONumberText = QStringLiteral("1001");
    inputs.Machine->pockets = 1;
    try {
        session.GenerateNcPrograms(table, inputs, ui);
        FAIL() << "written";
    } catch (const BorvaneError& error) {
        EXPECT_TRUE(error.message().contains("D=10.000 (line 2 of the table) would be T2")) << error.what();
    }
    EXPECT_EQ(FolderEntries(drawingDir), QStringList());
    inputs.Machine.reset(); // none chosen: as before
    inputs.SubONumberText = QStringLiteral("9001");
    EXPECT_TRUE(session.GenerateNcPrograms(table, inputs, ui));
}

} // namespace

namespace {

// The proof runs the control the profile describes: a G99 group whose last place lost its
// G98 would rapid at R into the next group, and the set is not written.
TEST_F(MachineProfileNcTest, TheProofCatchesATravelAtRIntoAnotherGroup)
{
    MachineProfile profile = DefaultMachineProfile();
    profile.returnLevel = ReturnLevel::R;
    const ToolTable table = ShopTable();
    const MachiningPlan plan = AtRowDepths(ProfilePlan(), table);
    const NcProgramsResult result = Write(ProfilePlan(), profile);
    ASSERT_TRUE(result.written);
    // O1002: the φ5 drill's first depth, two places; its second depth follows at another Z.
    std::string sub = NcFile("O1002");
    const size_t g98 = sub.find("G98X");
    ASSERT_NE(g98, std::string::npos) << sub;
    sub.erase(g98, 3);
    WriteBytes(ncDir + "/O1002", sub);
    try {
        ProveFeatureNcSet(ncDir, QStringLiteral("/shop/NcData"), plan, table, result.subProgramNames, profile);
        FAIL() << "not caught";
    } catch (const NcProofError& error) {
        EXPECT_EQ(error.rule(), QStringLiteral("below-top")) << error.what();
    }
}

} // namespace
