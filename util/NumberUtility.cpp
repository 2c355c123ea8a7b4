#include "util/Utility.h"

#include "platform/FileStatus.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

// Numbers: reading and formatting, never through the process locale.

namespace {
// Up to 15 decimal digits always make an integer below 2^53, and 10^0..10^22 are doubles exactly.
constexpr size_t kExactDigits = 15;
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
} // namespace

double ParseLeadingNumber(std::string_view s)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t mantissaStart = i;
    size_t digits = 0;
    size_t fractionDigits = 0;
    uint64_t mantissa = 0; // the digits as one integer, while they are few enough to be exact
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++digits <= kExactDigits)
            mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (++digits <= kExactDigits)
                mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
            ++fractionDigits;
            ++i;
        }
    }
    if (digits == 0)
        return 0.0;
    const bool exponent = i < s.size() && (s[i] == 'e' || s[i] == 'E');
    if (!exponent && digits <= kExactDigits && fractionDigits < std::size(kExactPowersOfTen)) {
        // The digits are an integer below 2^53 and the power of ten is a double exactly, so one
        // division rounds correctly: the very value strtod gives (Clinger's fast path). Every
        // coordinate of a circle line is read here.
        const double value = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
        return negative ? -value : value;
    }
    size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            end = j;
        }
    }
    // The C library's conversion, pinned to the "C" locale, on the validated text only: it
    // rounds correctly and gives infinity or zero for values out of range.
    const double value = CLocaleStringToDouble(std::string(s.substr(mantissaStart, end - mantissaStart)));
    return negative ? -value : value;
}

static bool IsAsciiNumberStart(QChar c)
{
    return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9');
}

double NumberAfter(const QString& text, const QString& key)
{
    if (text.isEmpty())
        return 0.0;
    const QString t = RemoveBlanks(text);
    int p = 0;
    if (!key.isEmpty()) {
        const int found = FindText(t, key);
        p = found < 0 ? 0 : found + 1;
    }
    const QString s = SubText(t, p + static_cast<int>(key.size()), static_cast<int>(t.size()));
    qsizetype i = 0;
    while (i < s.size() && !IsAsciiNumberStart(s[i]))
        ++i;
    if (i == s.size())
        return 0.0;
    // The number is made of ASCII characters only; collect the run that can belong to it.
    std::string ascii;
    for (qsizetype j = i; j < s.size(); ++j) {
        const char16_t c = s[j].unicode();
        if (c >= 0x80)
            break;
        ascii.push_back(static_cast<char>(c));
    }
    return ParseLeadingNumber(ascii);
}

double ReadNumber(const QString& text, int start)
{
    if (text.isEmpty())
        return 0.0;
    const QString s = RemoveBlanks(SubText(text, start, static_cast<int>(text.size())));
    if (s.isEmpty())
        return 0.0;
    const QChar first = s[0];
    const bool digit = (first >= u'0' && first <= u'9') || (first.unicode() > 0xFF && first.isDigit());
    if (first == u'+' || first == u'-' || first == u'.' || digit)
        return NumberAfter(s, QString());
    return 0.0;
}

double ReadNumberAscii(std::string_view text, int start)
{
    if (text.empty())
        return 0.0;
    if (start > static_cast<int>(text.size()))
        return 0.0;
    text.remove_prefix(static_cast<size_t>(std::max(start, 1) - 1));
    std::string unblanked;
    if (text.find_first_of(" \t") != std::string_view::npos) {
        for (const char c : text)
            if (c != ' ' && c != '\t')
                unblanked.push_back(c);
        text = unblanked;
    }
    if (text.empty())
        return 0.0;
    const char first = text.front();
    if (first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))
        return ParseLeadingNumber(text);
    return 0.0;
}

std::string ZeroPaddedAscii(int value, int width)
{
    if (width < 1 || width > 9)
        width = 9;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return std::string(buffer, static_cast<size_t>(n));
}

QString ZeroPadded(int value, int width)
{
    return QString::fromLatin1(ZeroPaddedAscii(value, width));
}

static constexpr int kMaxDecimals = 1100;

// The value is taken to 18 significant decimal digits, cut after the wanted decimals, and
// rounded half away from zero on those decimal digits.
std::string FixedDecimalsAscii(double value, int decimals)
{
    // A double has no decimal digit beyond the 1074th; more decimals would only add zeros,
    // and an absurd request must not overflow the digit counts below.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");

    char buffer[64];
    // d.ddddddddddddddddde±XX: 18 significant digits, correctly rounded.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 17);
    std::string_view sci(buffer, static_cast<size_t>(r.ptr - buffer));
    const size_t ePos = sci.find('e');
    std::string digits;
    digits.push_back(sci[0]);
    digits.append(sci.substr(2, ePos - 2));
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exponent);

    // Place the digits: integer digits are exponent + 1 of them (possibly none or negative).
    const int integerDigits = exponent + 1;
    // Digits kept: integerDigits + decimals, counted from the first significant digit.
    const int kept = integerDigits + decimals;
    std::string keptDigits; // all digits of the result, integer and decimal, without the point
    bool roundUp = false;
    if (value == 0.0) {
        keptDigits.assign(static_cast<size_t>(1 + decimals), '0');
    } else if (kept < 0) {
        keptDigits.assign(static_cast<size_t>(1 + decimals), '0');
    } else {
        // Leading zeros for a value below 1, then the significant digits, then zero fill.
        std::string all;
        if (integerDigits <= 0)
            all.assign(static_cast<size_t>(1 - integerDigits), '0'); // "0" and zeros after the point
        all += digits;
        const size_t intCount = integerDigits <= 0 ? 1 : static_cast<size_t>(integerDigits);
        const size_t want = intCount + static_cast<size_t>(decimals);
        if (all.size() > want) {
            roundUp = all[want] >= '5';
            all.resize(want);
        } else {
            all.append(want - all.size(), '0');
        }
        keptDigits = all;
        if (roundUp) {
            size_t i = keptDigits.size();
            while (i > 0) {
                --i;
                if (keptDigits[i] == '9') {
                    keptDigits[i] = '0';
                } else {
                    ++keptDigits[i];
                    break;
                }
                if (i == 0)
                    keptDigits.insert(keptDigits.begin(), '1');
            }
        }
    }
    // Drop surplus leading zeros of the integer part (keep one).
    size_t intLen = keptDigits.size() - static_cast<size_t>(decimals);
    size_t lead = 0;
    while (lead + 1 < intLen && keptDigits[lead] == '0')
        ++lead;
    keptDigits.erase(0, lead);
    intLen -= lead;

    const bool allZero = keptDigits.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (value < 0 && !allZero)
        out.push_back('-');
    out.append(keptDigits, 0, intLen);
    if (decimals > 0) {
        out.push_back('.');
        out.append(keptDigits, intLen, std::string::npos);
    }
    return out;
}

QString FixedDecimals(double value, int decimals)
{
    return QString::fromLatin1(FixedDecimalsAscii(value, decimals));
}

namespace {

// "000" to "999": digits are written three at a time.
struct DigitTriples {
    char digits[1000][3];
    constexpr DigitTriples() : digits()
    {
        for (int i = 0; i < 1000; ++i) {
            digits[i][0] = static_cast<char>('0' + i / 100);
            digits[i][1] = static_cast<char>('0' + i / 10 % 10);
            digits[i][2] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitTriples kTriples;

// n (below 2^32) as "integer.fraction" with D decimals, written backwards so that it ends at
// `end`; returns its first character. Constant divisors keep this to a few multiplications.
template <int D>
char* PutFixed(char* end, uint32_t n)
{
    constexpr uint32_t kScale = [] {
        uint32_t p = 1;
        for (int i = 0; i < D; ++i)
            p *= 10;
        return p;
    }();
    uint32_t whole = n / kScale;
    uint32_t fraction = n - whole * kScale;
    char* p = end;
    for (int left = D; left > 0; left -= 3) {
        const int take = left < 3 ? left : 3;
        const uint32_t rest = fraction / 1000;
        p -= take;
        std::memcpy(p, kTriples.digits[fraction - rest * 1000] + (3 - take), static_cast<size_t>(take));
        fraction = rest;
    }
    if (D > 0)
        *--p = '.';
    while (whole >= 1000) {
        const uint32_t rest = whole / 1000;
        p -= 3;
        std::memcpy(p, kTriples.digits[whole - rest * 1000], 3);
        whole = rest;
    }
    const int digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    p -= digits;
    std::memcpy(p, kTriples.digits[whole] + (3 - digits), static_cast<size_t>(digits));
    return p;
}

// The same for any n, a digit at a time.
char* PutFixed(char* end, uint64_t n, int decimals)
{
    char* p = end;
    for (int i = 0; i < decimals; ++i, n /= 10)
        *--p = static_cast<char>('0' + n % 10);
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return p;
}

} // namespace

char* PutFixedDecimals(char* end, double value, int decimals)
{
    // Scaled to an integer, a value that is clearly away from a rounding tie (farther than the
    // error of the scaling and of the 18 significant digits FixedDecimalsAscii works with)
    // rounds to the same digits; ties and large values take the general path. The scanner and
    // the writers format millions of numbers here: digits go three at a time where the
    // number fits 32 bits.
    static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6 || !std::isfinite(value))
        return nullptr;
    const double scaled = std::fabs(value) * kPowers[decimals];
    if (!(scaled < 1e15))
        return nullptr;
    // Conversions truncate, which is the floor of these non-negative numbers.
    const double fraction = scaled - static_cast<double>(static_cast<int64_t>(scaled));
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-9))
        return nullptr;
    const auto rounded = static_cast<uint64_t>(scaled + 0.5);
    char* p = nullptr;
    if (rounded <= UINT32_MAX) {
        const auto n = static_cast<uint32_t>(rounded);
        switch (decimals) {
        case 0: p = PutFixed<0>(end, n); break;
        case 1: p = PutFixed<1>(end, n); break;
        case 2: p = PutFixed<2>(end, n); break;
        case 3: p = PutFixed<3>(end, n); break;
        case 4: p = PutFixed<4>(end, n); break;
        case 5: p = PutFixed<5>(end, n); break;
        default: p = PutFixed<6>(end, n); break;
        }
    } else {
        p = PutFixed(end, rounded, decimals);
    }
    if (value < 0 && rounded != 0) // no sign on a zero
        *--p = '-';
    return p;
}

void AppendFixedDecimals(std::string& out, double value, int decimals)
{
    char text[kFixedDecimalsRoom];
    char* const end = text + sizeof text;
    if (const char* begin = PutFixedDecimals(end, value, decimals)) {
        out.append(begin, static_cast<size_t>(end - begin));
        return;
    }
    out += FixedDecimalsAscii(value, decimals);
}

void AppendZeroPadded(std::string& out, int value, int width)
{
    if (value < 0 || width < 1 || width > 9) {
        out += ZeroPaddedAscii(value, width);
        return;
    }
    char digits[16];
    int len = 0;
    unsigned n = static_cast<unsigned>(value);
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (len < width)
        digits[len++] = '0';
    while (len > 0)
        out.push_back(digits[--len]);
}

int64_t ThousandthsAsWritten(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e12)
        return 0;
    // The test AppendFixedDecimals makes for its fast path: clearly away from a tie, the
    // scaled value rounds half up; near a tie its digits decide.
    const double scaled = std::fabs(value) * 1000.0;
    const double fraction = scaled - static_cast<double>(static_cast<int64_t>(scaled));
    if (std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-9) {
        const auto rounded = static_cast<int64_t>(scaled + 0.5);
        return value < 0 ? -rounded : rounded;
    }
    // Near a tie: FixedDecimalsAscii's own rounding, without its strings (a drawing whose
    // coordinates have four decimals brings one in ten of them here). The value to 18
    // significant digits, d.ddddddddddddddddde±XX, rounded half up at the third decimal.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 17);
    const char* const e = std::find(text, written.ptr, 'e');
    uint64_t digits = static_cast<uint64_t>(text[0] - '0');
    for (const char* p = text + 2; p < e; ++p)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), written.ptr, exponent);
    // Digits below the thousandths: 17 - exponent - 3 of the 18 (near a tie the value is at
    // least 0.0005 and below 10^12, so between 3 and 18 of them).
    const int dropped = 14 - exponent;
    int64_t thousandths = 0;
    if (dropped >= 0 && dropped <= 18) {
        uint64_t unit = 1;
        for (int i = 0; i < dropped; ++i)
            unit *= 10;
        const uint64_t rest = digits % unit;
        thousandths = static_cast<int64_t>(digits / unit + (unit > 1 && rest >= unit / 2 ? 1 : 0));
    }
    return value < 0 ? -thousandths : thousandths;
}
