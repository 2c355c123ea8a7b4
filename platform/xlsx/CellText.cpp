#include "platform/xlsx/CellText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace xlsx {

size_t NumberText(char* buffer, double value)
{
    if (value == 0.0) {
        buffer[0] = '0';
        buffer[1] = '\0';
        return 1;
    }
    auto r = std::to_chars(buffer, buffer + 40, value, std::chars_format::general, 15);
    double rounded = value;
    std::from_chars(buffer, r.ptr, rounded);
    r = std::to_chars(buffer, buffer + 40, rounded);
    for (char* p = buffer; p != r.ptr; ++p)
        if (*p == 'e')
            *p = 'E';
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

namespace {

char16_t Unit(QChar c)
{
    return c.unicode();
}
char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

template <class Text>
size_t StoredNumberOf(Text text, char* out)
{
    using Index = decltype(text.size());
    auto at = [&text](size_t k) { return Unit(text[static_cast<Index>(k)]); };
    size_t begin = 0, end = static_cast<size_t>(text.size());
    while (begin < end && at(begin) == u' ')
        ++begin;
    while (end > begin && at(end - 1) == u' ')
        --end;
    if (end - begin > 64 || begin == end)
        return 0;
    char buffer[72];
    size_t n = 0;
    size_t i = begin;
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-')
        negative = at(i++) == u'-';
    auto digit = [&](size_t k) { return k < end && at(k) >= u'0' && at(k) <= u'9'; };
    const size_t integerBegin = n;
    while (digit(i))
        buffer[n++] = static_cast<char>(at(i++));
    const size_t integerEnd = n;
    size_t fractionBegin = n, fractionEnd = n;
    if (i < end && at(i) == u'.') {
        buffer[n++] = '.';
        ++i;
        fractionBegin = n;
        while (digit(i))
            buffer[n++] = static_cast<char>(at(i++));
        fractionEnd = n;
    }
    if (integerEnd == integerBegin && fractionEnd == fractionBegin)
        return 0;
    bool exponent = false;
    if (i < end && (at(i) == u'e' || at(i) == u'E')) {
        exponent = true;
        buffer[n++] = 'e';
        ++i;
        if (i < end && (at(i) == u'+' || at(i) == u'-'))
            buffer[n++] = static_cast<char>(at(i++));
        if (!digit(i))
            return 0;
        while (digit(i))
            buffer[n++] = static_cast<char>(at(i++));
    }
    if (i != end)
        return 0;

    if (!exponent) {
        // Up to 15 digits the decimal text itself, without padding zeros, is the stored form.
        size_t ib = integerBegin, fe = fractionEnd;
        while (ib < integerEnd && buffer[ib] == '0')
            ++ib;
        while (fe > fractionBegin && buffer[fe - 1] == '0')
            --fe;
        if ((integerEnd - ib) + (fe - fractionBegin) <= 15) {
            size_t length = 0;
            if (ib == integerEnd && fe == fractionBegin) {
                out[length++] = '0';
            } else {
                if (negative)
                    out[length++] = '-';
                if (ib == integerEnd)
                    out[length++] = '0';
                for (size_t k = ib; k < integerEnd; ++k)
                    out[length++] = buffer[k];
                if (fe > fractionBegin) {
                    out[length++] = '.';
                    for (size_t k = fractionBegin; k < fe; ++k)
                        out[length++] = buffer[k];
                }
            }
            out[length] = '\0';
            return length;
        }
    }
    double parsed = 0;
    const auto r = std::from_chars(buffer, buffer + n, parsed);
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(parsed))
        return 0;
    return NumberText(out, negative ? -parsed : parsed);
}

} // namespace

size_t StoredNumber(QStringView text, char* out)
{
    return StoredNumberOf(text, out);
}

size_t StoredNumber(std::string_view text, char* out)
{
    return StoredNumberOf(text, out);
}

std::string CellStringText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<size_t>(utf8.size()));
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char escape[8];
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            || (c == '_' && i + 6 < utf8.size() + 0 && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) && isHex(utf8[i + 3])
                && isHex(utf8[i + 4]) && isHex(utf8[i + 5]) && utf8[i + 6] == '_')) {
            std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += c;
        }
    }
}

} // namespace xlsx
