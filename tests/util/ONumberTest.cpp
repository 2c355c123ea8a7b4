#include "platform/BorvaneError.h"
#include "util/ONumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ONumber, PanelRuleReplacesZeroAndASubEqualToTheMain)
{
    struct Case {
        int main, sub, wantMain, wantSub;
    };
    for (const Case c : {Case{0, 0, 1000, 1001}, Case{2000, 0, 2000, 2001}, Case{2000, 2000, 2000, 2001},
                         Case{0, 1000, 1000, 1001}, Case{5, 7, 5, 7}, Case{99999999, 0, 99999999, 100000000}}) {
        const ONumbers n = PanelONumbers(c.main, c.sub);
        EXPECT_EQ(n.main, c.wantMain) << c.main << " " << c.sub;
        EXPECT_EQ(n.sub, c.wantSub) << c.main << " " << c.sub;
    }
    EXPECT_EQ(ONumbers{}.main, kDefaultMainONumber);
    EXPECT_EQ(ONumbers{}.sub, kDefaultSubONumber);
}

TEST(ONumber, DigitsOptionTakesOneToEightDigitsOnly)
{
    EXPECT_EQ(ParseONumberDigits(QStringLiteral("0")), std::optional<int>(0));
    EXPECT_EQ(ParseONumberDigits(QStringLiteral("00001234")), std::optional<int>(1234));
    EXPECT_EQ(ParseONumberDigits(QStringLiteral("99999999")), std::optional<int>(99999999));
    for (const char* bad : {"", "123456789", "-5", "+5", "12a", " 12", "1.5", "１２"})
        EXPECT_EQ(ParseONumberDigits(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(ONumber, GeneratorReadsTheLeadingNumberTruncatedAndStopsPastEightDigits)
{
    EXPECT_EQ(ONumberFromText(QStringLiteral("1000")), 1000);
    EXPECT_EQ(ONumberFromText(QStringLiteral("12.9")), 12);
    EXPECT_EQ(ONumberFromText(QStringLiteral("-3.7")), -3);
    EXPECT_EQ(ONumberFromText(QStringLiteral("")), 0);
    EXPECT_EQ(ONumberFromText(QStringLiteral("99999999")), 99999999);
    try {
        ONumberFromText(QStringLiteral("100000000"));
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::BadValue);
        EXPECT_TRUE(e.message().contains(QStringLiteral("100000000"))) << e.what();
    }
}

} // namespace
