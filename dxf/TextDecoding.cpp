// The bytes of a text as the characters it shows: code pages, UTF-8, the escapes and codes of
// single-line texts and the formatting of MTEXT (which MULTILEADER and DIMENSION texts share).

#include "dxf/TextDecoding.h"

#include <algorithm>
#include <cctype>

namespace dxf {

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

namespace {

void PutCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence at s[i] when it is a valid one, else 0.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t n = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0)
        n = 2, cp = lead & 0x1Fu;
    else if ((lead & 0xF0) == 0xE0)
        n = 3, cp = lead & 0x0Fu;
    else if ((lead & 0xF8) == 0xF0)
        n = 4, cp = lead & 0x07u;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

// Bytes that should be UTF-8, with every invalid byte made U+FFFD.
std::string ValidUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8Length(s, i);
        if (n == 0) {
            PutCodePoint(out, kReplacement);
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsDoubleByteCodePage(std::string_view codePage)
{
    const std::string page = Upper(codePage);
    for (const std::string_view dbcs : {"932", "936", "949", "950", "1361"})
        if (page.size() >= dbcs.size() && page.compare(page.size() - dbcs.size(), dbcs.size(), dbcs) == 0)
            return true;
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at s[i], or -1.
long Hex4(std::string_view s, size_t i)
{
    if (i + 4 > s.size())
        return -1;
    long value = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int d = HexDigit(s[i + k]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// The code pages of "\M+n": the n of the old multibyte escapes.
std::string_view MultibyteCodePage(char n)
{
    switch (n) {
    case '1': return "ANSI_932";
    case '2': return "ANSI_950";
    case '3': return "ANSI_949";
    case '4': return "ANSI_1361";
    case '5': return "ANSI_936";
    default: return {};
    }
}

} // namespace

std::string DecodeBytes(std::string_view bytes, std::string_view codePage, const AnnotationOptions& options)
{
    if (IsAscii(bytes))
        return std::string(bytes);
    if (options.decode)
        return ValidUtf8(options.decode(bytes, codePage));
    return text::AsciiOnly(bytes, codePage);
}

namespace {

// The escapes and codes that single-line texts and MTEXT share, at s[i]: "\U+XXXX", "\M+nXXXX"
// and "%%x". Appends what the code stands for and returns its length, or 0 when there is none.
size_t SharedCode(std::string_view s, size_t i, std::string& out, const AnnotationOptions& options)
{
    if (s[i] == '\\' && i + 2 < s.size() && s[i + 2] == '+') {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
        if (kind == 'U') {
            const long cp = Hex4(s, i + 3);
            if (cp >= 0) {
                PutCodePoint(out, cp >= 0xD800 && cp <= 0xDFFF ? kReplacement : static_cast<char32_t>(cp));
                return 7;
            }
        } else if (kind == 'M' && i + 3 < s.size()) {
            const std::string_view page = MultibyteCodePage(s[i + 3]);
            const long code = Hex4(s, i + 4);
            if (!page.empty() && code >= 0) {
                const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
                const std::string_view character = code >> 8 ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
                out += DecodeBytes(character, page, options);
                return 8;
            }
        }
        return 0;
    }
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
        switch (s[i + 2]) {
        case 'c': case 'C': PutCodePoint(out, U'\u2300'); return 3;
        case 'd': case 'D': PutCodePoint(out, U'\u00B0'); return 3;
        case 'p': case 'P': PutCodePoint(out, U'\u00B1'); return 3;
        case '%': out += '%'; return 3;
        case 'u': case 'U': case 'o': case 'O': return 3;
        default: break;
        }
        // %%nnn: the character of that code.
        if (i + 5 <= s.size() && std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(s[i + 3])) && std::isdigit(static_cast<unsigned char>(s[i + 4]))) {
            const int code = (s[i + 2] - '0') * 100 + (s[i + 3] - '0') * 10 + (s[i + 4] - '0');
            if (code > 0 && code < 256) {
                PutCodePoint(out, static_cast<char32_t>(code));
                return 5;
            }
        }
    }
    return 0;
}

// A letter of a GD&T symbol font as the symbol it shows.
void PutChar(std::string& out, char c, bool gdt)
{
    if (gdt) {
        switch (c) {
        case 'n': PutCodePoint(out, U'\u2300'); return; // diameter
        case 'v': PutCodePoint(out, U'\u2334'); return; // counterbore
        case 'w': PutCodePoint(out, U'\u2335'); return; // countersink
        case 'x': PutCodePoint(out, U'\u21A7'); return; // depth
        default: break;
        }
    }
    out += c;
}

} // namespace

// Width of a text in heights, estimated: a CJK character is about square, others narrower.
double WidthInHeights(std::string_view utf8)
{
    double width = 0.0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t n = std::max<size_t>(Utf8Length(utf8, i), 1);
        width += lead >= 0xE3 ? 1.0 : 0.7; // U+3000 and up: CJK
        i += n;
    }
    return width;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t from = 0;
    for (;;) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            return lines;
        from = end + 1;
    }
}

bool Blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
}

namespace text {

std::string AsciiOnly(std::string_view bytes, std::string_view codePage)
{
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A lead byte takes its trail byte with it: a trail byte can look like '\' or a letter.
        if (doubleByte && c != 0x80 && c != 0xFF && i + 1 < bytes.size() && !(c >= 0xA0 && c <= 0xDF && codePage.ends_with("932")))
            ++i;
        PutCodePoint(out, kReplacement);
    }
    return out;
}

bool IsGdtFont(std::string_view font)
{
    // Only the file's own name counts: "C:\Fonts\gdt.shx", "AIGDT___.TTF", "aigdt|b0|i0".
    const size_t slash = font.find_last_of("/\\");
    if (slash != std::string_view::npos)
        font.remove_prefix(slash + 1);
    font = font.substr(0, font.find_first_of("|.,;"));
    const std::string name = Upper(font);
    return name == "GDT" || name.starts_with("AIGDT");
}

std::string PlainText(std::string_view utf8, bool gdt, const AnnotationOptions& options)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (const size_t n = SharedCode(utf8, i, out, options)) {
            i += n;
            continue;
        }
        PutChar(out, utf8[i], gdt);
        ++i;
    }
    return out;
}

std::string PlainMText(std::string_view s, bool gdt, const AnnotationOptions& options)
{
    std::string out;
    out.reserve(s.size());
    std::vector<bool> scopes; // the font of each open brace's outside
    // The argument of a code that runs to ';' (or to the end).
    const auto argument = [&](size_t& i) {
        const size_t end = s.find(';', i);
        const std::string_view value = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        i = end == std::string_view::npos ? s.size() : end + 1;
        return value;
    };
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            if (const size_t n = SharedCode(s, i, out, options)) {
                i += n;
                continue;
            }
            const char code = s[i + 1];
            i += 2;
            switch (code) {
            case 'P': case 'X': case 'N': out += '\n'; break;
            case '~': out += ' '; break;
            case '\\': case '{': case '}': out += code; break;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
            case 'f': case 'F': gdt = IsGdtFont(argument(i)); break;
            case 'A': case 'H': case 'W': case 'Q': case 'T': case 'C': case 'c': case 'p': argument(i); break;
            case 'S': {
                // Stacked text: "a^b", "a/b" and "a#b" all read "a/b".
                const std::string_view stack = argument(i);
                std::string inner;
                for (size_t k = 0; k < stack.size(); ++k) {
                    if (stack[k] == '\\' && k + 1 < stack.size())
                        inner += stack[++k];
                    else
                        inner += stack[k] == '^' || stack[k] == '#' ? '/' : stack[k];
                }
                out += PlainText(inner, gdt, options);
                break;
            }
            default: PutChar(out, code, gdt); break; // an unknown code shows its letter
            }
            continue;
        }
        if (c == '{') {
            scopes.push_back(gdt);
            ++i;
            continue;
        }
        if (c == '}') {
            if (!scopes.empty()) {
                gdt = scopes.back();
                scopes.pop_back();
            }
            ++i;
            continue;
        }
        if (c == '^' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == 'J' || next == 'I' || next == 'M' || next == ' ') {
                if (next == 'J')
                    out += '\n';
                else if (next == 'I')
                    out += '\t';
                else if (next == ' ')
                    out += '^';
                i += 2;
                continue;
            }
        }
        if (const size_t n = SharedCode(s, i, out, options)) {
            i += n;
            continue;
        }
        PutChar(out, c, gdt);
        ++i;
    }
    return out;
}

} // namespace text

} // namespace dxf
