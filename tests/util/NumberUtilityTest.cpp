#include "util/Utility.h"

#include "platform/FileStatus.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

struct ReadCase {
    const char16_t* text;
    int start;
    double expected;
};

TEST(ReadNumber, ReadsTheNumberAtTheStartPosition)
{
    const ReadCase cases[] = {
        {u"10.5", 1, 10.5},
        {u"R2.500", 2, 2.5},
        {u"R2.500", 1, 0},
        {u"-.5", 1, -0.5},
        {u"1.5E+2", 1, 150},
        {u"12abc", 1, 12},
        {u"", 1, 0},
        {u"+", 1, 0},
        {u".", 1, 0},
        {u"-", 1, 0},
        {u".x", 1, 0},
        {u"1e", 1, 1},
        {u"1e+", 1, 1},
        {u"2.5e-1x", 1, 0.25},
        {u"1.2.3", 1, 1.2},
        {u"--5", 1, 0},
        {u"0x10", 1, 0},      // no hexadecimal
        {u"+inf", 1, 0},      // no infinity
        {u"nan", 1, 0},
        {u"1 2 .5", 1, 12.5}, // blanks inside the number are removed first
        {u"\t 7", 1, 7},
        {u"  7", 3, 7},
        {u"R2.5", 9, 0},      // start beyond the end
        {u"R2.5", 0, 0},      // start 0 is the first character
        {u"R2.5", -3, 0},
        {u"\uff11\uff12", 1, 0},        // fullwidth digits pass the first test, but hold no ASCII number
        {u"\uff11x2.5", 1, 2.5},        // ... and the number is read from the first ASCII one
        {u"\u0661-3", 1, -3},           // an Arabic-Indic digit is a digit too
        {u"\u00b25", 1, 0},             // a superscript two is no digit
        {u"\u30015", 1, 0},             // an ideographic comma is no digit
        {u"5\uff10", 1, 5},
    };
    for (const ReadCase& c : cases) {
        const QString text = Q(c.text);
        EXPECT_DOUBLE_EQ(ReadNumber(text, c.start), c.expected) << text.toStdString() << " from " << c.start;
        // The reader for ASCII texts (the circle-table words) gives the same answers.
        bool ascii = true;
        for (const QChar ch : text)
            ascii = ascii && ch.unicode() < 0x80;
        if (ascii) {
            EXPECT_DOUBLE_EQ(ReadNumberAscii(text.toStdString(), c.start), c.expected)
                << text.toStdString() << " from " << c.start << " (ASCII reader)";
        }
    }
}

struct AfterCase {
    const char16_t* text;
    const char16_t* key;
    double expected;
};

TEST(NumberAfter, ReadsTheFirstNumberAfterTheKey)
{
    const AfterCase cases[] = {
        {u"X10.5Y3", u"Y", 3},
        {u"X10.5Y3", u"X", 10.5},
        {u"X10.5Y3", u"", 10.5},
        {u"X10.5Y3", u"Z", 10.5},   // an absent key of one character: from the start
        {u"12345", u"abc", 345},    // an absent key of three: from the third character
        {u"X10Y", u"Y", 0},
        {u"", u"X", 0},
        {u"R 1 2 . 5", u"R", 12.5},
        {u"abc", u"", 0},
        {u"Tool T-05 D", u"T", -5},  // the first T is the key; the walk skips "ool"
        {u"X\uff15Y.25", u"X", 0.25},
        {u"X1e400", u"X", std::numeric_limits<double>::infinity()},
    };
    for (const AfterCase& c : cases)
        EXPECT_DOUBLE_EQ(NumberAfter(Q(c.text), Q(c.key)), c.expected) << QString(Q(c.text)).toStdString();
}

// Short decimal texts are read by exact integer arithmetic, the rest by the C library: both
// must give the C library's value to the last bit, on either side of where one hands over.
TEST(ParseLeadingNumber, GivesTheCLibraryValueToTheLastBit)
{
    std::vector<std::string> texts = {
        "0", "-0", "-0.000", ".5", "5.", "-.5", "+7.25", "0.1", "0.3", "-1335.581", "2.675", "1e5", "1.5E-3",
        "123456789012345", "1234567890123456", "999999999999999", "9007199254740993", "0.000000000000000000001",
        "0.0000000000000000000001", "0.00000000000000000000001", "1.2345678901234567890123", "4.35", "8.875e",
        "1e-400", "1e400", "000000000000000000000000001.5", "0.30000000000000004", "179769313486231570000000000",
    };
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // Coordinates as the circle lines hold them, and texts of 1 to 20 digits anywhere around the point.
        texts.push_back(FixedDecimalsAscii(std::uniform_real_distribution<double>(-5000, 5000)(rng), 3));
        std::string digits = std::to_string(rng());
        digits.resize(1 + rng() % digits.size());
        digits.insert(rng() % (digits.size() + 1), ".");
        texts.push_back(digits);
    }
    for (const std::string& text : texts) {
        const bool negative = text[0] == '-';
        const std::string unsigned_ = text.substr(text[0] == '-' || text[0] == '+' ? 1 : 0);
        const double magnitude = CLocaleStringToDouble(unsigned_);
        const double expected = negative ? -magnitude : magnitude;
        EXPECT_EQ(std::bit_cast<uint64_t>(ParseLeadingNumber(text)), std::bit_cast<uint64_t>(expected)) << text;
    }
}

TEST(ReadNumber, AHugeTextIsReadWithoutTrouble)
{
    const QString digits = QString(200000, u'1');
    EXPECT_TRUE(std::isinf(ReadNumber(digits, 1)));
    EXPECT_DOUBLE_EQ(ReadNumber(QString(300000, u' ') + QStringLiteral("4.5"), 1), 4.5);
    EXPECT_DOUBLE_EQ(ReadNumber(QStringLiteral("0.") + QString(5000, u'0') + u'1', 1), 0.0);
}

struct PadCase {
    int value;
    int width;
    const char* expected;
};

TEST(ZeroPadded, FillsZerosUpToTheWidthBetweenOneAndNine)
{
    const PadCase cases[] = {
        {7, 4, "0007"},     {1001, 4, "1001"},      {12345, 4, "12345"},   {-5, 4, "-005"},
        {7, 0, "000000007"}, {7, 12, "000000007"},  {7, -3, "000000007"},  {7, 9, "000000007"},
        {0, 1, "0"},         {7, 1, "7"},           {-7, 1, "-7"},         {42, 8, "00000042"},
        {2147483647, 4, "2147483647"}, {-2147483647 - 1, 9, "-2147483648"},
    };
    for (const PadCase& c : cases)
        EXPECT_EQ(ZeroPadded(c.value, c.width), QString::fromLatin1(c.expected)) << c.value << " " << c.width;
}

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

TEST(FixedDecimals, RoundsHalvesAwayFromZeroOnEighteenSignificantDigits)
{
    const FixedCase cases[] = {
        {10, 3, "10.000"},
        {-3.25, 3, "-3.250"},
        {0.5, 3, "0.500"},
        {123456.7, 3, "123456.700"},
        {2.0625, 3, "2.063"},
        {-2.0625, 3, "-2.063"},
        {-0.0004, 3, "0.000"},
        {-0.0005, 3, "-0.001"},
        {0.0005, 3, "0.001"},
        {0.0, 3, "0.000"},
        {-0.0, 3, "0.000"},
        {1e-10, 3, "0.000"},
        {-1e-10, 3, "0.000"},
        {9.9996, 3, "10.000"},
        {99999.9996, 3, "100000.000"},
        {-999.9999, 3, "-1000.000"},
        {1.0005, 3, "1.000"},  // held as 1.000499999..., below the half
        {2.675, 2, "2.67"},
        {0.5, 0, "1"},
        {-2.5, 0, "-3"},
        {1.23456789, 5, "1.23457"},
        {1234567890123.456, 3, "1234567890123.456"},
        {1e20, 3, "100000000000000000000.000"},
        {0.30000000000000004, 3, "0.300"},
        // 0.175087669419387914615...: eighteen digits end in ...915, so the 17th decimal
        // goes up, where rounding the exact binary value would keep it.
        {0.17508766941938791, 17, "0.17508766941938792"},
        {7, -2, "7"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FixedDecimals(c.value, c.decimals), QString::fromLatin1(c.expected))
            << c.value << " with " << c.decimals;
}

TEST(FixedDecimals, AbsurdArgumentsGiveAText)
{
    EXPECT_FALSE(FixedDecimals(1.5, 2147483647).isEmpty());
    EXPECT_EQ(FixedDecimals(1.5, -2147483647 - 1), QStringLiteral("2"));
    EXPECT_FALSE(FixedDecimals(std::numeric_limits<double>::quiet_NaN(), 3).isEmpty());
    EXPECT_FALSE(FixedDecimals(-std::numeric_limits<double>::infinity(), 3).isEmpty());
    EXPECT_EQ(FixedDecimals(std::numeric_limits<double>::denorm_min(), 3), QStringLiteral("0.000"));
    EXPECT_EQ(FixedDecimals(1.7976931348623157e308, 0).size(), 309);
}

// The appending form takes a fast path for values clearly away from a rounding tie; on every
// kind of value it must give the general formatting's text.
TEST(FixedDecimals, AppendingGivesTheGeneralText)
{
    std::mt19937_64 rng(5);
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 9.9995, 4294967.295, 4294967.2955, 4294967295.5, 1e15, -1e14,
                                  999999999999.9995, 0.0004999, 12.3455, -12.3455, 1e-7};
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-4, 16)(rng));
        const double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        values.push_back(v);
        values.push_back(std::round(v * 1e4) / 1e4); // four decimals, as drawings often hold
    }
    std::string appended = "prefix";
    for (const double v : values) {
        for (int decimals = 0; decimals <= 7; ++decimals) {
            appended.resize(6);
            AppendFixedDecimals(appended, v, decimals);
            EXPECT_EQ(appended, "prefix" + FixedDecimalsAscii(v, decimals)) << v << " with " << decimals;
        }
    }
}

// Sizes compared in thousandths must agree with the three decimals the report writes, ties
// and values just beside them too (2.0005 is a little above the tie as a double, 1.0005 a little below).
TEST(FixedDecimals, ThousandthsAgreeWithTheWrittenDigits)
{
    const auto written = [](double v) {
        std::string text;
        AppendFixedDecimals(text, v, 3);
        const size_t point = text.find('.');
        return std::stoll(text.substr(0, point) + text.substr(point + 1));
    };
    std::vector<double> values = {0.0, -0.0, 2.0005, -2.0005, 1.0005, 0.0005, -0.0005, 6.6, 12.3455, 0.0015,
                                  999999.9995, 4.2, 10.2, 8.5, 3.3, 0.3 * 5 + 1.0, 1e11 + 0.0005};
    std::mt19937_64 rng(19);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-4, 11)(rng));
        const double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        values.push_back(v);
        values.push_back(std::round(v * 1e4) / 1e4);
        const double tie = (std::floor(std::fabs(v) * 1000.0) + 0.5) / 1000.0; // a tie as text, near one as a double
        values.push_back(tie);
        values.push_back(-tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e12));
    }
    for (const double v : values)
        EXPECT_EQ(ThousandthsAsWritten(v), written(v)) << std::setprecision(17) << v;
    EXPECT_EQ(ThousandthsAsWritten(2.0005), 2001);  // the double is 2.0005000000000001...
    EXPECT_EQ(ThousandthsAsWritten(1.0005), 1000);  // the double is 1.0004999999999999...
    EXPECT_EQ(ThousandthsAsWritten(0.0005), 1);    // the double is 0.000500000...1
    EXPECT_EQ(ThousandthsAsWritten(-6.6), -6600);
    EXPECT_EQ(ThousandthsAsWritten(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(FixedDecimals, AsciiFormsMatchTheTextForms)
{
    for (const double v : {0.0, -0.0005, 2.0625, 123456.7, -3.25})
        EXPECT_EQ(QString::fromStdString(FixedDecimalsAscii(v, 3)), FixedDecimals(v, 3));
    EXPECT_EQ(ZeroPaddedAscii(-5, 4), "-005");
}

} // namespace
