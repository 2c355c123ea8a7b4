// The canned-cycle interpreter the NC tests run programs on, shown to catch what a control
// would do wrong with a faulty program: each case edits one good program.

#include "tests/nc/CannedCycle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kGoodMain = "%\n"
                              "O1000(MainProgram)\n"
                              "G21G17G40G49G80G90\n"
                              "N0001(T01 DRILL)\n"
                              "T01M06\n"
                              "G00G90G54X0Y0S1000M03\n"
                              "G43H01Z50.000\n"
                              "G98G81Z-5.000R3.000F100.000L0\n"
                              "M98P1001\n"
                              "G80\n"
                              "M05\n"
                              "G91G28Z0\n"
                              "G90\n"
                              "N0002(T02 TAP)\n"
                              "T02M06\n"
                              "G00G90G54X0Y0S500M03\n"
                              "G43H02Z50.000\n"
                              "M29S500\n"
                              "G98G84Z-12.000R5.000F500.000L0\n"
                              "M98P1001\n"
                              "G80\n"
                              "M05\n"
                              "G91G28Z0\n"
                              "M30\n"
                              "%\n";
const char* const kSub = "%\nO1001(HOLES)\n(------------------)\nX10.000Y20.000\nX30.000Y20.000\nM99\n%\n";

struct FaultCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits; // each: the first occurrence replaced
    QStringList options;
    const char* fault; // a text of the one fault expected; empty: none
    int holes;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

void Write(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

class CannedCycleTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CannedCycleTest, FindsTheFault)
{
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string main = kGoodMain;
    for (const auto& [from, to] : c.edits) {
        const size_t at = main.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        main.replace(at, from.size(), to);
    }
    Write(dir.filePath("MainPro.nc"), main);
    Write(dir.filePath("O1001"), kSub);
    const CannedCycleRun run = RunCannedCycle(dir.path(), c.options);
    EXPECT_EQ(run.holes.size(), c.holes) << run.faultText();
    if (*c.fault == '\0') {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.faults.isEmpty()) << run.faultText();
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.faultText().find(c.fault), std::string::npos) << "expected \"" << c.fault << "\", got:\n"
                                                                    << run.faultText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CannedCycleTest,
    ::testing::Values(
        FaultCase{"Good", {}, {"--check-h"}, "", 4},
        // Without L0 the cycle block drills at X0 Y0, where the tool stands.
        FaultCase{"CycleWithoutL0", {{"F100.000L0", "F100.000"}}, {}, "cycle executed where the tool stands", 5},
        FaultCase{"CycleWithK0IsQuiet", {{"F100.000L0", "F100.000K0"}}, {}, "", 4},
        FaultCase{"ToolChangeBeforeG80", {{"M98P1001\nG80\n", "M98P1001\n"}}, {}, "tool change while G81 is still modal", 4},
        FaultCase{"G84WithoutM29", {{"M29S500\n", ""}}, {}, "G84 without M29", 4},
        FaultCase{"M29NotRightBeforeG84", {{"M29S500\n", "M29S500\nG04P10\n"}}, {}, "M29 is not followed right away by G84", 4},
        FaultCase{"Inches", {{"G21G17", "G20G17"}}, {}, "G20: inches", 4},
        FaultCase{"NoG21", {{"G21G17", "G17"}}, {}, "a hole before G21", 4},
        FaultCase{"LengthWithoutDecimalPoint", {{"Z-5.000R3.000", "Z-5R3.000"}}, {}, "Z-5 has no decimal point", 4},
        FaultCase{"HOfAnotherTool", {{"G43H02", "G43H01"}}, {"--check-h"}, "H01 with T02", 4},
        FaultCase{"NoLengthOffset", {{"G43H01Z50.000", "G00Z50.000"}}, {}, "without a length offset", 4},
        FaultCase{"SpindleStopped", {{"G00G90G54X0Y0S1000M03", "G00G90G54X0Y0S1000"}}, {}, "spindle stopped", 4},
        FaultCase{"TemplatePlaceholderLeft", {{"G98G81Z-5.000R3.000F100.000L0", "#Cycle#"}}, {}, "cannot read", 0},
        FaultCase{"ParenthesisInAComment", {{"(T01 DRILL)", "(T01 DRILL (LONG))"}}, {}, "')' outside a comment", 4},
        FaultCase{"MissingSubProgram", {{"M98P1001", "M98P1002"}}, {}, "no program O1002", 0},
        FaultCase{"NoM30", {{"M30\n", ""}}, {}, "without M30", 4},
        FaultCase{"BottomAboveR", {{"Z-5.000R3.000", "Z5.000R3.000"}}, {}, "does not lie below", 4},
        // G91: R from the initial level, Z from R; L3 repeats the move: X10, X20, X30.
        FaultCase{"IncrementalRepeats", {{"G98G81Z-5.000R3.000F100.000L0\nM98P1001\n", "G91G98G81X10.000Z-8.000R-47.000F100.000L3\nG90\n"}}, {}, "", 5}));

TEST(CannedCycle, HolesCarryTheirToolAndCycleData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string main = kGoodMain;
    Write(dir.filePath("MainPro.nc"), main);
    Write(dir.filePath("O1001"), kSub);
    const CannedCycleRun run = RunCannedCycle(dir.path());
    ASSERT_EQ(run.holes.size(), 4) << run.faultText();
    const QJsonObject drill = run.holes[1].toObject();
    EXPECT_EQ(drill["x"].toDouble(), 30.0);
    EXPECT_EQ(drill["y"].toDouble(), 20.0);
    EXPECT_EQ(drill["T"].toInt(), 1);
    EXPECT_EQ(drill["H"].toInt(), 1);
    EXPECT_EQ(drill["cycle"].toString(), "G81");
    EXPECT_EQ(drill["Z"].toDouble(), -5.0);
    EXPECT_EQ(drill["R"].toDouble(), 3.0);
    EXPECT_EQ(drill["S"].toInt(), 1000);
    EXPECT_EQ(drill["F"].toDouble(), 100.0);
    const QJsonObject tap = run.holes[2].toObject();
    EXPECT_EQ(tap["cycle"].toString(), "G84");
    EXPECT_TRUE(tap["rigid"].toBool());
    EXPECT_EQ(tap["S"].toInt(), 500);
    EXPECT_EQ(tap["Z"].toDouble(), -12.0);
    ASSERT_EQ(run.toolChanges.size(), 2);
    EXPECT_EQ(run.toolChanges[1].toObject()["T"].toInt(), 2);
}

} // namespace
