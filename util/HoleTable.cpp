#include "util/HoleTable.h"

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

void AppendMilli(std::string& out, Milli value)
{
    if (value < 0)
        out.push_back('-');
    const uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    out.append(std::to_string(magnitude / 1000));
    const auto fraction = static_cast<unsigned>(magnitude % 1000);
    const char digits[4] = {static_cast<char>('.'), static_cast<char>('0' + fraction / 100),
                            static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
    out.append(digits, 4);
}

std::string TableLine(const HoleRecord& hole)
{
    std::string line = "R";
    std::string radius;
    AppendMilli(radius, hole.r);
    // The table drops the radius's leading zeros: R.400, R2.500.
    size_t skip = 0;
    while (skip + 1 < radius.size() && radius[skip] == '0' && radius[skip + 1] != '-')
        ++skip;
    line.append(radius, skip, std::string::npos);
    line += " X";
    AppendMilli(line, hole.x);
    line += " Y";
    AppendMilli(line, hole.y);
    return line;
}

void AppendCircleLine(std::string& out, const HoleRecord& hole)
{
    const size_t start = out.size();
    out.push_back('R');
    AppendMilli(out, hole.r);
    const size_t width = out.size() - start;
    if (width < 8)
        out.insert(start + 1, 8 - width, '0');
    out += " X";
    AppendMilli(out, hole.x);
    out += " Y";
    AppendMilli(out, hole.y);
}
