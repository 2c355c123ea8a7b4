#include "nc/Ncxyz.h"
#include "platform/TextFile.h"
#include "util/Utility.h"

#include <QTemporaryDir>

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Numbers are read and written with a point whatever the locale of the process: an NC
// program with a decimal comma would be refused by the machine.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        ASSERT_STREQ(buffer, "1,5") << "the locale did not take effect";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_old.c_str()); }

private:
    std::string m_old;
};

TEST_F(CommaDecimalLocale, NumbersAreStillReadAndWrittenWithAPoint)
{
    EXPECT_EQ(FixedDecimals(2.0625, 3), QStringLiteral("2.063"));
    EXPECT_EQ(FixedDecimals(-0.0005, 3), QStringLiteral("-0.001"));
    EXPECT_EQ(FixedDecimals(123456.7, 3), QStringLiteral("123456.700"));
    EXPECT_EQ(FixedDecimalsAscii(-3.25, 3), "-3.250");
    EXPECT_EQ(ZeroPadded(1001, 4), QStringLiteral("1001"));
    EXPECT_EQ(ReadNumber(QStringLiteral("R2.500"), 2), 2.5);
    EXPECT_EQ(ReadNumber(QStringLiteral("1.5E+2"), 1), 150.0);
    EXPECT_EQ(ReadNumber(QStringLiteral("2,5"), 1), 2.0); // a comma is no decimal separator
    EXPECT_EQ(NumberAfter(QStringLiteral("X10.5Y3.25"), QStringLiteral("Y")), 3.25);
    EXPECT_EQ(ParseLeadingNumber("-.5mm"), -0.5);

    qNcXYZ reader;
    reader.ReadBlock(u"Z2.500 X10.250 Y-20.125");
    EXPECT_EQ(reader.ZWord->Item(0), 2.5);
    EXPECT_EQ(reader.XWord->Item(0), 10.25);
    EXPECT_EQ(reader.YWord->Item(0), -20.125);
}

TEST_F(CommaDecimalLocale, TextFilesStillUseTheirCodePage)
{
    // The locale's character set is UTF-8 here as well; the round trip keeps points and text.
    qunsetenv("BORVANE_CODEPAGE");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.TXT"));
    const QStringList lines{QStringLiteral("R2.500 X10.000 Y20.000"), QString::fromUtf16(u"穴径 Ø5.000")};
    SaveTextFile(file, lines);
    EXPECT_EQ(LoadTextFile(file), lines);
}

} // namespace
