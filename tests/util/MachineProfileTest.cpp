// The machine profile files: the shipped ones are the presets, every key is read, and a bad
// line is named by its file, its line and its key.

#include "platform/BorvaneError.h"
#include "util/MachineProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kShipped = QStringLiteral(BORVANE_MACHINE_PROFILES);

TEST(MachineProfileTest, TheShippedFilesAreThePresets)
{
    for (const MachineProfile& preset : MachineProfilePresets()) {
        SCOPED_TRACE(preset.key.toStdString());
        MachineProfile file = LoadMachineProfile(kShipped + u'/' + preset.key + QStringLiteral(".txt"));
        EXPECT_FALSE(file.path.isEmpty());
        file.path.clear();
        EXPECT_EQ(file, preset);
    }
    EXPECT_EQ(DefaultMachineProfile(), MachineProfilePresets().front());
}

TEST(MachineProfileTest, EveryKeyIsRead)
{
    const MachineProfile p = ParseMachineProfile(
        {QStringLiteral("\uFEFF# a comment"), QStringLiteral("name = 立形 1 号機  # after a value"),
         QStringLiteral("repeat = none"), QStringLiteral("return = g99"), QStringLiteral("coolant = M07/M09"),
         QStringLiteral("comments = shift_jis"), QStringLiteral("onumbers = 100-899"), QStringLiteral("pockets = 20"),
         QStringLiteral("layout = inline"), QStringLiteral("sub_n_numbers = yes"), QStringLiteral("safety = g17 g21 g90"),
         QStringLiteral("first_return ="), QStringLiteral("end = G91G28Z0; M02"), QStringLiteral("rigid_tap_stop = yes"),
         QString()},
        QStringLiteral("/shop/Machines/vmc1.txt"));
    EXPECT_EQ(p.key, QStringLiteral("vmc1"));
    EXPECT_EQ(p.name, QStringLiteral("立形 1 号機"));
    EXPECT_EQ(p.repeat, RepeatWord::None);
    EXPECT_EQ(p.returnLevel, ReturnLevel::R);
    EXPECT_EQ(p.coolantOn, 7);
    EXPECT_EQ(p.coolantOff, 9);
    EXPECT_EQ(p.comments, CommentStyle::ShiftJis);
    EXPECT_EQ(p.oNumberFirst, 100);
    EXPECT_EQ(p.oNumberLast, 899);
    EXPECT_EQ(p.pockets, 20);
    EXPECT_EQ(p.layout, ProgramLayout::Inline);
    EXPECT_TRUE(p.subProgramNNumbers);
    EXPECT_EQ(p.safetyLine, QStringLiteral("G17G21G90"));
    EXPECT_TRUE(p.firstToolReturn.isEmpty());
    EXPECT_EQ(p.end, (QStringList{"G91G28Z0", "M02"}));
    EXPECT_TRUE(p.stopSpindleForRigidTap);
    EXPECT_FALSE(ParseMachineProfile({QStringLiteral("coolant = off")}, QStringLiteral("x.txt")).HasCoolant());
}

struct BadLine {
    const char* line;
    const char* key;
    const char* message;
};

class MachineProfileBadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(MachineProfileBadLineTest, NamesTheFileTheLineAndTheKey)
{
    const BadLine& c = GetParam();
    try {
        ParseMachineProfile({QStringLiteral("# profile"), QStringLiteral("pockets = 24"), QString::fromUtf8(c.line)},
                            QStringLiteral("/shop/Machines/vmc.txt"));
        FAIL() << "read";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadValue);
        EXPECT_EQ(error.path(), QStringLiteral("/shop/Machines/vmc.txt"));
        EXPECT_EQ(error.line(), 3);
        EXPECT_TRUE(error.message().contains(QStringLiteral("line 3, key \u201c%1\u201d").arg(QLatin1String(c.key))))
            << error.what();
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MachineProfileBadLineTest,
    ::testing::Values(BadLine{"repeat = P0", "repeat", "none of K0, L0, none"},
                      BadLine{"return = G97", "return", "neither G98 nor G99"},
                      BadLine{"coolant = M08", "coolant", "two M codes"},
                      BadLine{"coolant = M30/M09", "coolant", "two M codes"},
                      BadLine{"comments = utf8", "comments", "ascii, shift_jis, none"},
                      BadLine{"onumbers = 8000-100", "onumbers", "no range of O-numbers"},
                      BadLine{"pockets = 24", "pockets", "given twice"},
                      BadLine{"pocket = 20", "pocket", "no such key"},
                      BadLine{"layout = flat", "layout", "neither sub nor inline"},
                      BadLine{"sub_n_numbers = maybe", "sub_n_numbers", "neither yes nor no"},
                      BadLine{"safety = G90(SAFE)", "safety", "no block"},
                      BadLine{"end = G91G28Z0", "end", "M30 or M02"},
                      BadLine{"repeat K0", "repeat K0", "key = value"}));

TEST(MachineProfileTest, ANameOrAFileIsResolved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile own(dir.filePath(QStringLiteral("brother.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("name = our Brother\npockets = 14\n");
    own.close();
    EXPECT_EQ(ResolveMachineProfile(QStringLiteral("mitsubishi"), dir.path()).repeat, RepeatWord::L0);
    // The folder's file wins over the preset of its key.
    EXPECT_EQ(ResolveMachineProfile(QStringLiteral("brother"), dir.path()).pockets, 14);
    EXPECT_EQ(ResolveMachineProfile(own.fileName(), QString()).name, QStringLiteral("our Brother"));
    try {
        ResolveMachineProfile(QStringLiteral("haas"), dir.path());
        FAIL() << "resolved";
    } catch (const BorvaneError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("fanuc, brother, mitsubishi"))) << error.what();
    }
    EXPECT_THROW(ResolveMachineProfile(dir.filePath(QStringLiteral("gone.txt")), QString()), BorvaneError);
}

TEST(MachineProfileTest, AnONumberOutsideTheRangeIsRefusedNamingTheEdit)
{
    const MachineProfile p = DefaultMachineProfile();
    EXPECT_NO_THROW(CheckProfileONumbers(p, 1, 7990, 10));
    EXPECT_NO_THROW(CheckProfileONumbers(p, 1000, 9001, 0)); // no sub programs: no sub number
    for (const auto& [main, sub, count, what] :
         {std::tuple{8000, 1001, 3, "main O-number"}, std::tuple{0, 1001, 3, "main O-number"},
          std::tuple{1000, 7998, 3, "O7998 to O8000"}, std::tuple{1000, 9001, 9, "sub O-number"}}) {
        try {
            CheckProfileONumbers(p, main, sub, count);
            ADD_FAILURE() << main << " " << sub;
        } catch (const BorvaneError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(what))) << error.what();
        }
    }
}

} // namespace
