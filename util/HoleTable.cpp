#include "util/HoleTable.h"

#include <algorithm>
#include <cstring>

Milli MilliFromFixed(std::string_view text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    Milli whole = 0, fraction = 0;
    int decimals = -1; // digits after the point, -1 before it
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (decimals < 0) {
            whole = whole * 10 + (c - '0');
        } else if (decimals < 3) {
            fraction = fraction * 10 + (c - '0');
            ++decimals;
        }
    }
    for (int d = decimals < 0 ? 0 : decimals; d < 3; ++d)
        fraction *= 10;
    const Milli value = whole * 1000 + fraction;
    return negative ? -value : value;
}

namespace {

uint64_t Magnitude(Milli value)
{
    return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Characters of "-12.345": the sign, the whole digits, the point and three decimals.
size_t MilliLength(Milli value)
{
    size_t digits = 1;
    uint64_t whole = Magnitude(value) / 1000;
    for (; whole >= 1000; whole /= 1000)
        digits += 3;
    digits += whole >= 100 ? 2 : whole >= 10 ? 1 : 0;
    return (value < 0 ? 1 : 0) + digits + 4;
}

char* PutMilli(char* at, Milli value)
{
    char* const end = at + MilliLength(value);
    PutMilliBefore(end, value);
    return end;
}

// The radius as the table writes it: no leading zeros before the point ("0.400" as ".400").
size_t TableRadiusLength(Milli r)
{
    return MilliLength(r) - (r >= 0 && r < 1000 ? 1 : 0);
}

char* PutCoordinates(char* at, const HoleRecord& hole)
{
    *at++ = ' ';
    *at++ = 'X';
    at = PutMilli(at, hole.x);
    *at++ = ' ';
    *at++ = 'Y';
    return PutMilli(at, hole.y);
}

size_t CoordinatesLength(const HoleRecord& hole)
{
    return 4 + MilliLength(hole.x) + MilliLength(hole.y);
}

} // namespace

namespace {

// The three digits of every number below 1000 ("007"), so that thousandths are written three
// digits at a time: the fraction at once, the whole part group by group.
struct ThreeDigits {
    char digits[1000][3];
};

constexpr ThreeDigits MakeThreeDigits()
{
    ThreeDigits table{};
    for (int i = 0; i < 1000; ++i) {
        table.digits[i][0] = static_cast<char>('0' + i / 100);
        table.digits[i][1] = static_cast<char>('0' + i / 10 % 10);
        table.digits[i][2] = static_cast<char>('0' + i % 10);
    }
    return table;
}

constexpr ThreeDigits kThreeDigits = MakeThreeDigits();

} // namespace

char* PutMilliBefore(char* end, Milli value)
{
    const uint64_t magnitude = Magnitude(value);
    char* p = end - 3;
    std::memcpy(p, kThreeDigits.digits[magnitude % 1000], 3);
    *--p = '.';
    uint64_t whole = magnitude / 1000;
    for (; whole >= 1000; whole /= 1000) {
        p -= 3;
        std::memcpy(p, kThreeDigits.digits[whole % 1000], 3);
    }
    // The leading group without its leading zeros ("0" stays).
    if (whole >= 100) {
        p -= 3;
        std::memcpy(p, kThreeDigits.digits[whole], 3);
    } else if (whole >= 10) {
        p -= 2;
        std::memcpy(p, kThreeDigits.digits[whole] + 1, 2);
    } else {
        *--p = static_cast<char>('0' + whole);
    }
    if (value < 0)
        *--p = '-';
    return p;
}

void AppendMilli(std::string& out, Milli value)
{
    char digits[24];
    const char* const begin = PutMilliBefore(digits + sizeof digits, value);
    out.append(begin, static_cast<size_t>(digits + sizeof digits - begin));
}

std::string TableLine(const HoleRecord& hole)
{
    std::string line(TableLineLength(hole), '\0');
    PutTableLine(line.data(), hole);
    return line;
}

size_t TableLineLength(const HoleRecord& hole)
{
    return 1 + TableRadiusLength(hole.r) + CoordinatesLength(hole);
}

char* PutTableLine(char* at, const HoleRecord& hole)
{
    // The radius is written to end where the table's shorter form ends: the "0" of "0.400"
    // falls on the "R", which then goes back in its place.
    char* const end = at + 1 + TableRadiusLength(hole.r);
    PutMilliBefore(end, hole.r);
    *at = 'R';
    return PutCoordinates(end, hole);
}

// The radius right-aligned in seven characters, its padding turned into zeros.
size_t CircleLineLength(const HoleRecord& hole)
{
    return 1 + std::max<size_t>(7, MilliLength(hole.r)) + CoordinatesLength(hole);
}

char* PutCircleLine(char* at, const HoleRecord& hole)
{
    *at++ = 'R';
    const size_t width = MilliLength(hole.r);
    for (size_t k = width; k < 7; ++k)
        *at++ = '0';
    return PutCoordinates(PutMilli(at, hole.r), hole);
}

void AppendCircleLine(std::string& out, const HoleRecord& hole)
{
    const size_t start = out.size();
    out.resize(start + CircleLineLength(hole));
    PutCircleLine(out.data() + start, hole);
}
