// borvane-batch --check-nc: Borvane's own NC sets pass their drawings, hand-edited copies are
// caught with the kind, file, line and place of each edit, and programs of other writers (one
// file with the places inline, G99, K0, microns, sub programs under names of their own) are read.

#include "tests/nc/CannedCycle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString kBatch = QStringLiteral(BORVANE_BATCH);
const QString kExamples = QStringLiteral(BORVANE_EXAMPLES);
const QString kNcFixtures = QStringLiteral(BORVANE_NC_FIXTURES);
const QString kTools = QStringLiteral(BORVANE_TOOLS_CSV);

struct BatchRun {
    int status = -1;
    QString out, err;
};

BatchRun RunBatch(const QStringList& args)
{
    QProcess process;
    process.start(kBatch, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << "borvane-batch did not finish";
    BatchRun r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// The file's lines edited in place: f gets them without their line ends.
void EditLines(const QString& path, const std::function<void(QStringList&)>& f)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    f(lines);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(u'\n').toUtf8());
}

enum class Mode { Default, Feature };

// One hand edit of Borvane's own set: in the default mode of plate.dxf (O1001 holds the D5 row
// X35 X50 X65 X80 at Y40), in the feature mode of bracket.dxf with the shop's table and a 12 mm
// plate (O1005 holds T04's D3.4 places X40 X55 X85 X100 at Y20; MainPro.nc line 82 is the
// counterbore's cycle).
struct EditCase {
    const char* name;
    Mode mode;
    const char* file; // nullptr: the set as written
    std::function<void(QStringList&)> edit;
    int status;
    const char* says; // a line of standard output (or error, for status 2) beginning so
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

const auto kDeleteLine4 = [](QStringList& l) { l.removeAt(3); };
const auto kDuplicateLine4 = [](QStringList& l) { l.insert(3, l[3]); };
// An edit whose text the set no longer holds would test nothing: it fails instead.
const auto Replace = [](const char* from, const char* to) {
    return [from, to](QStringList& l) {
        const QStringList before = l;
        l.replaceInStrings(QLatin1String(from), QLatin1String(to));
        if (l == before)
            ADD_FAILURE() << "the set holds no \"" << from << "\" to edit";
    };
};

class CheckOwnSet : public ::testing::TestWithParam<EditCase> {};

TEST_P(CheckOwnSet, ReportsEachEditWithItsKindFileAndLine)
{
    const EditCase& c = GetParam();
    QTemporaryDir work;
    const QString drawing = work.filePath(c.mode == Mode::Feature ? QStringLiteral("bracket.dxf") : QStringLiteral("plate.dxf"));
    ASSERT_TRUE(QFile::copy(kExamples + u'/' + QFileInfo(drawing).fileName(), drawing));
    QStringList table;
    if (c.mode == Mode::Feature)
        table << QStringLiteral("--tools") << kTools << QStringLiteral("--thickness") << QStringLiteral("12");
    const BatchRun written = RunBatch(QStringList{QStringLiteral("--nc"), QStringLiteral("--no-text"), QStringLiteral("--no-excel")} + table +
                                 QStringList{drawing});
    ASSERT_EQ(written.status, 0) << written.err.toStdString();
    if (c.file)
        EditLines(work.filePath(QStringLiteral("NcData/") + QLatin1String(c.file)), c.edit);

    const BatchRun r = RunBatch(QStringList{QStringLiteral("--check-nc"), work.filePath(QStringLiteral("NcData"))} + table + QStringList{drawing});
    EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
    const QString& text = c.status == 2 ? r.err : r.out;
    bool found = false;
    for (const QString& line : text.split(u'\n'))
        found = found || line.startsWith(QString::fromUtf8(c.says));
    EXPECT_TRUE(found) << "no line beginning \"" << c.says << "\" in:\n" << r.out.toStdString() << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CheckOwnSet,
    ::testing::Values(
        EditCase{"DefaultSetAsWritten", Mode::Default, nullptr, {}, 0, "9 of the drawing's 9 hole places machined"},
        EditCase{"FeatureSetAsWritten", Mode::Feature, nullptr, {}, 0, "13 of the drawing's 13 hole places machined"},
        EditCase{"DefaultHoleDeleted", Mode::Default, "O1001", kDeleteLine4, 5, "O1001:4: not-machined X35.000 Y40.000"},
        EditCase{"FeatureHoleDeleted", Mode::Feature, "O1005", kDeleteLine4, 5, "O1005:4: not-machined X40.000 Y20.000: the plan's T04"},
        EditCase{"DefaultBlockDuplicated", Mode::Default, "O1001", kDuplicateLine4, 5, "O1001:5: twice X35.000 Y40.000"},
        EditCase{"FeatureBlockDuplicated", Mode::Feature, "O1005", kDuplicateLine4, 5, "O1005:5: twice X40.000 Y20.000: T04"},
        EditCase{"ToolSwapped", Mode::Feature, "MainPro.nc", [](QStringList& l) { Replace("T04M06", "T08M06")(l), Replace("G43H04", "G43H08")(l); },
                 5, "O1005:4: wrong-tool X40.000 Y20.000: T08 (drill D5.000) machines the hole where the plan has T04 (drill D3.400)"},
        EditCase{"DepthBelowThePlate", Mode::Feature, "MainPro.nc", Replace("Z-14.020", "Z-19.000"), 5,
                 "O1005:4: below-plate X40.000 Y20.000: T04 (drill D3.400) goes to Z-19.000"},
        EditCase{"CounterboreDeeperThanPlanned", Mode::Feature, "MainPro.nc", Replace("Z-6.500", "Z-7.000"), 5,
                 "O1010:4: wrong-depth X12.000 Y12.000: T14 (counterbore D11.000) goes to Z-7.000, the plan to Z-6.500"},
        EditCase{"DefaultStrayHole", Mode::Default, "O1001", [](QStringList& l) { l.insert(4, QStringLiteral("X1.000Y1.000")); }, 5,
                 "O1001:5: no-hole X1.000 Y1.000"},
        EditCase{"FeatureStrayHole", Mode::Feature, "O1005", [](QStringList& l) { l.insert(4, QStringLiteral("X1.000Y1.000")); }, 5,
                 "O1005:5: no-hole X1.000 Y1.000: T04"},
        // Places match within 0.005 mm in X and in Y.
        EditCase{"WithinTheTolerance", Mode::Default, "O1001", Replace("X35.000Y40.000", "X35.005Y39.995"), 0, "9 of the drawing's 9"},
        EditCase{"BeyondTheTolerance", Mode::Default, "O1001", Replace("X35.000Y40.000", "X35.006Y40.000"), 5,
                 "O1001:4: no-hole X35.006 Y40.000"},
        // Without K0 the cycle line drills where the tool stands (X0 Y0) before the sub program.
        EditCase{"CycleAtTheStandingPlace", Mode::Feature, "MainPro.nc", Replace("G98G82Z-6.500R3.000P300F70.000K0", "G98G82Z-6.500R3.000P300F70.000"),
                 5, "MainPro.nc:96: control (cycle-at-tool-position)"},
        EditCase{"UnreadableBlock", Mode::Feature, "O1005", [](QStringList& l) { l[4] = QStringLiteral("X55.000Y2#0.000"); }, 2,
                 "borvane-batch: The NC program "}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

TEST(CheckNc, AnUnreadableDrawingIsNamedByFileAndLine)
{
    const QString drawing = QStringLiteral(BORVANE_HAND_FIXTURES "/cut-off.dxf");
    const BatchRun r = RunBatch({QStringLiteral("--check-nc"), kNcFixtures + QStringLiteral("/inline.nc"), drawing});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(drawing + QStringLiteral(" cannot be read: line 21"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

TEST(CheckNc, AnUnreadableBlockIsNamedByFileAndLine)
{
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("part.nc"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%\nO0100\nG21G17G90\nG00X1.0Y?\nM30\n%\n");
    file.close();
    const BatchRun r = RunBatch({QStringLiteral("--check-nc"), program, kExamples + QStringLiteral("/plate.dxf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(program + QStringLiteral(" cannot be read at line 4 (G00X1.0Y?)"))) << r.err.toStdString();
}

struct OtherWriterCase {
    const char* name;
    const char* program; // under tests/fixtures/nc
    QStringList options;
    int status;
    const char* says;
};

void PrintTo(const OtherWriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckOtherWriter : public ::testing::TestWithParam<OtherWriterCase> {};

TEST_P(CheckOtherWriter, IsReadAsTheControlReadsIt)
{
    const OtherWriterCase& c = GetParam();
    const BatchRun r = RunBatch(QStringList{QStringLiteral("--check-nc"), kNcFixtures + u'/' + QLatin1String(c.program)} + c.options +
                           QStringList{kExamples + QStringLiteral("/plate.dxf")});
    EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.says))) << r.out.toStdString() << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CheckOtherWriter,
    ::testing::Values(
        OtherWriterCase{"OneFileG99K0", "inline.nc", {}, 0, "9 of the drawing's 9 hole places machined, 9 hole events; no differences"},
        OtherWriterCase{"Microns", "microns.nc", {}, 0, "9 of the drawing's 9 hole places machined, 9 hole events; no differences"},
        // The folder's main program is the one file that ends with M30; O2002 stands in DRILL-D5.NC.
        OtherWriterCase{"FolderWithSubProgramsOfOtherNames", "foreign", {}, 0, "checking " BORVANE_NC_FIXTURES "/foreign/PLATE.NC"},
        // The D6.5 corners go to Z-14.5: through 12 mm with room to spare, 1.55 mm too deep in 10 mm.
        OtherWriterCase{"DeepEnoughFor12mm", "inline.nc", {QStringLiteral("--thickness"), QStringLiteral("12")}, 0, "no differences"},
        OtherWriterCase{"TooDeepFor10mm", "inline.nc", {QStringLiteral("--thickness"), QStringLiteral("10")}, 5,
                        "inline.nc:9: below-plate X10.000 Y10.000: T01 goes to Z-14.500: 1.550 mm deeper"}),
    [](const ::testing::TestParamInfo<OtherWriterCase>& p) { return std::string(p.param.name); });

// The hand-written programs mean what the cases above take them to: canned_cycle.py, the
// interpreter of the tests, drills the plate's nine holes with them, and finds no fault.
TEST(CheckNc, HandWrittenProgramsDrillThePlateOnThePythonPeer)
{
    const QStringList plate = {"10,10,1", "110,10,1", "110,70,1", "10,70,1", "35,40,2", "50,40,2", "65,40,2", "80,40,2", "60,62.5,3"};
    for (const QStringList& options : {QStringList{QStringLiteral("--main"), QStringLiteral("inline.nc")},
                                       QStringList{QStringLiteral("--main"), QStringLiteral("microns.nc"), QStringLiteral("--microns")}}) {
        const CannedCycleRun run = RunCannedCycle(kNcFixtures, options);
        EXPECT_EQ(run.exitCode, 0) << run.faultText();
        QStringList holes;
        for (const auto& hole : run.holes) {
            const QJsonObject h = hole.toObject();
            holes << QStringLiteral("%1,%2,%3").arg(h["x"].toDouble()).arg(h["y"].toDouble()).arg(h["T"].toInt());
        }
        EXPECT_EQ(holes, plate) << options.join(u' ').toStdString();
    }
}

TEST(CheckNc, OptionsThatWriteDoNotGoWithIt)
{
    const QString drawing = kExamples + QStringLiteral("/plate.dxf");
    for (const QStringList& args : {QStringList{QStringLiteral("--check-nc"), QStringLiteral("x"), drawing, drawing},
                                    QStringList{QStringLiteral("--check-nc"), QStringLiteral("x"), QStringLiteral("--nc"), drawing}}) {
        const BatchRun r = RunBatch(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("the option --check-nc"))) << r.err.toStdString();
    }
}

} // namespace
