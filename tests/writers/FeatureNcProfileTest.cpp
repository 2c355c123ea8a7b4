// Machine profiles: the feature mode's NC set written for each option of the shop's control,
// run on the simulator told the profile.

#include "tests/writers/FeatureNcFixture.h"

#include "nc/control/ControlSimulator.h"
#include "util/MachineProfile.h"
#include "writers/NcProof.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
