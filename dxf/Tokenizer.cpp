#include "dxf/Tokenizer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace dxf {

namespace {

// Blanks around codes and values: space, tab and the ideographic space U+3000 (E3 80 80),
// which Japanese editors leave behind.
size_t BlankAt(std::string_view s, size_t i)
{
    if (s[i] == ' ' || s[i] == '\t')
        return 1;
    if (s.size() - i >= 3 && s[i] == '\xE3' && s[i + 1] == '\x80' && s[i + 2] == '\x80')
        return 3;
    return 0;
}

inline std::string_view Trimmed(std::string_view s)
{
    // Most lines have no blank at either end.
    if (!s.empty() && static_cast<unsigned char>(s.front()) > ' ' && s.front() != '\xE3' &&
        static_cast<unsigned char>(s.back()) > ' ' && s.back() != '\x80')
        return s;
    size_t begin = 0;
    while (begin < s.size()) {
        const size_t blank = BlankAt(s, begin);
        if (blank == 0)
            break;
        begin += blank;
    }
    size_t end = s.size();
    for (;;) {
        if (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t'))
            --end;
        else if (end - begin >= 3 && s.substr(end - 3, 3) == "\xE3\x80\x80")
            end -= 3;
        else
            break;
    }
    return s.substr(begin, end - begin);
}

// A short, printable excerpt of a value for an error message.
std::string Shown(std::string_view value)
{
    std::string out;
    for (const char c : value.substr(0, 40))
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? '?' : c);
    if (value.size() > 40)
        out += "...";
    return out;
}

[[noreturn]] void FailValue(const Pair& pair, const std::string& why)
{
    throw DxfError(ErrorKind::BadNumber, IsBinary(pair), PositionOf(pair),
                   "the value of group code " + std::to_string(pair.code) + " " + why);
}

// A plain decimal of at most 15 digits ("-12.5", "0.7500", "3"): the digits make an integer
// below 2^53 and the power of ten is a double exactly, so one division rounds correctly, the
// very value from_chars gives. Nearly every number of a drawing is read here; false for any
// other form (an exponent, a leading point, more digits), which from_chars reads.
bool ReadPlainDecimal(std::string_view text, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char* const first = p;
    uint64_t digits = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p == first || p - first > 15)
        return false;
    size_t fraction = 0;
    if (p != end) {
        if (*p != '.')
            return false;
        const char* const point = p++;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        fraction = static_cast<size_t>(p - point - 1);
        if (p != end || fraction == 0 || static_cast<size_t>(point - first) + fraction > 15)
            return false;
    }
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ParseInteger(std::string_view text, long long& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The number of a group code line. The common line holds one to three digits after spaces and
// is read on the spot; any other must be a whole number in the range of codes.
bool CodeOf(std::string_view line, int& value)
{
    size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    int number = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 6) {
        number = number * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    if (digits > 0 && i == line.size()) {
        value = number;
        return true;
    }
    long long parsed = 0;
    if (!ParseInteger(Trimmed(line), parsed) || parsed < -32768 || parsed > 65535)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Where the line that begins at pos ends, and where the next one begins (CR LF, CR or LF).
inline size_t LineEnd(std::string_view data, size_t pos, size_t& next)
{
    const char* p = data.data() + pos;
    const char* end = data.data() + data.size();
    // Eight bytes at a time while none of them is a control character (below 0x0E, which LF
    // and CR are): a line of a drawing is rarely longer than one or two such steps.
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t low = (word - kOnes * 0x0E) & ~word & kHigh; // bytes below 0x0E; exact up to the first
        if (low == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(low) / 8; // little-endian: the first such byte in memory
        if (*p == '\n' || *p == '\r')
            break;
        ++p; // a tab or another control character within the line
    }
    while (p < end && (static_cast<unsigned char>(*p) > '\r' || (*p != '\n' && *p != '\r')))
        ++p;
    const size_t stop = static_cast<size_t>(p - data.data());
    next = stop;
    if (p < end)
        next += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    return stop;
}

template <typename T>
T Load(std::string_view bytes)
{
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value; // binary drawings are little-endian, as is every machine this builds for
}

// What a binary drawing stores for a group code.
ValueType BinaryType(int code)
{
    if ((code >= 10 && code < 60) || (code >= 110 && code < 150) || (code >= 210 && code < 240) ||
        (code >= 460 && code < 470) || (code >= 1010 && code < 1060))
        return ValueType::Real;
    if ((code >= 60 && code < 80) || (code >= 170 && code < 180) || (code >= 270 && code < 290) ||
        (code >= 370 && code < 390) || (code >= 400 && code < 410) || (code >= 1060 && code < 1071))
        return ValueType::Int16;
    if ((code >= 90 && code < 100) || (code >= 420 && code < 460) || code == 1071)
        return ValueType::Int32;
    if (code >= 160 && code < 170)
        return ValueType::Int64;
    if (code >= 290 && code < 300)
        return ValueType::Bool;
    if ((code >= 310 && code < 320) || code == 1004)
        return ValueType::Bytes;
    return ValueType::Text;
}

} // namespace

double Real(const Pair& pair)
{
    double value = 0.0;
    switch (pair.type) {
    case ValueType::Real: value = Load<double>(pair.value); break;
    case ValueType::Int16: return Load<int16_t>(pair.value);
    case ValueType::Int32: return Load<int32_t>(pair.value);
    case ValueType::Int64: return static_cast<double>(Load<int64_t>(pair.value));
    case ValueType::Bool: return static_cast<unsigned char>(pair.value[0]);
    case ValueType::Bytes: FailValue(pair, "is binary data, not a number");
    case ValueType::Text: {
        std::string_view text = pair.value;
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        if (ReadPlainDecimal(text, value))
            return value;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
            // Too small to tell from zero is zero; too large is refused below.
            const size_t e = text.find_first_of("eE");
            if (e == std::string_view::npos || e + 1 >= text.size() || text[e + 1] != '-')
                FailValue(pair, "\"" + Shown(pair.value) + "\" is out of range");
            value = 0.0;
        } else if (result.ec != std::errc() || result.ptr != end || text.empty()) {
            FailValue(pair, "\"" + Shown(pair.value) + "\" is not a number");
        }
        break;
    }
    }
    if (!std::isfinite(value))
        FailValue(pair, "is not a finite number");
    return value;
}

double Coordinate(const Pair& pair)
{
    const double value = Real(pair);
    if (std::fabs(value) > 1e9)
        FailValue(pair, "lies beyond the largest coordinate this program accepts (1e9)");
    return value;
}

long long Integer(const Pair& pair)
{
    switch (pair.type) {
    case ValueType::Int16: return Load<int16_t>(pair.value);
    case ValueType::Int32: return Load<int32_t>(pair.value);
    case ValueType::Int64: return Load<int64_t>(pair.value);
    case ValueType::Bool: return static_cast<unsigned char>(pair.value[0]);
    case ValueType::Bytes: FailValue(pair, "is binary data, not a number");
    case ValueType::Real:
    case ValueType::Text: break;
    }
    long long value = 0;
    if (pair.type == ValueType::Text && ParseInteger(pair.value, value))
        return value;
    // Some writers put "1.0" where a whole number belongs.
    const double real = Real(pair);
    if (real != std::floor(real) || std::fabs(real) > 9e15)
        FailValue(pair, "\"" + Shown(pair.value) + "\" is not a whole number");
    return static_cast<long long>(real);
}

size_t FindCircleFrom(std::string_view bytes, size_t from)
{
    constexpr size_t kNone = std::string_view::npos;
    if (from == 0 || from >= bytes.size() || bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel)
        return kNone;
    // The first line that begins at or after from.
    size_t pos = from;
    if (bytes[pos - 1] == '\r' && bytes[pos] == '\n')
        ++pos;
    else if (bytes[pos - 1] != '\n' && bytes[pos - 1] != '\r')
        LineEnd(bytes, pos, pos);
    // A line that can be no code holds a value, so the line before it holds a code.
    size_t codeAt = kNone;
    size_t previous = kNone;
    bool previousIsCode = false;
    for (int lines = 0; lines < 64 && pos < bytes.size(); ++lines) {
        size_t next = 0;
        const size_t stop = LineEnd(bytes, pos, next);
        int code = 0;
        const bool isCode = CodeOf(bytes.substr(pos, stop - pos), code);
        if (!isCode && previous != kNone) {
            if (!previousIsCode)
                return kNone; // two values in a row: these lines are no pairs
            codeAt = previous;
            break;
        }
        previous = pos;
        previousIsCode = isCode;
        pos = next;
    }
    if (codeAt == kNone)
        return kNone;
    try {
        Tokenizer tokens(bytes, codeAt, 1);
        Pair pair;
        for (int pairs = 0; pairs < 4096 && tokens.Next(pair); ++pairs)
            if (pair.code == 0 && (pair.value == "CIRCLE" || pair.value == "ARC"))
                return pair.offset;
    } catch (const DxfError&) {
    }
    return kNone;
}

Utf16Order DetectUtf16WithoutBom(std::string_view bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 64) & ~size_t(1);
    if (n < 4)
        return Utf16Order::None;
    bool evenZero = true, oddZero = true;
    for (size_t i = 0; i < n; i += 2) {
        evenZero = evenZero && bytes[i] == '\0' && bytes[i + 1] != '\0';
        oddZero = oddZero && bytes[i + 1] == '\0' && bytes[i] != '\0';
    }
    return oddZero ? Utf16Order::LittleEndian : evenZero ? Utf16Order::BigEndian : Utf16Order::None;
}

Tokenizer::Tokenizer(std::string_view bytes) : m_data(bytes)
{
    if (m_data.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
        m_binary = true;
        m_pos = kBinarySentinel.size();
        // The first pair is 0/SECTION (or 2/ENTITIES): a one-byte code is followed by the text at once.
        m_shortCodes = m_data.size() > m_pos + 1 && m_data[m_pos + 1] != '\0';
        return;
    }
    if (m_data.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
    if (DetectUtf16WithoutBom(m_data) != Utf16Order::None)
        Fail(ErrorKind::Utf16WithoutBom, 1, "the file is UTF-16 text without a byte-order mark");
}

void Tokenizer::Fail(ErrorKind kind, size_t position, const std::string& message) const
{
    throw DxfError(kind, m_binary, position, message);
}

void Tokenizer::Rewind(const Pair& pair)
{
    m_pos = pair.offset;
    m_line = pair.line;
    m_first = false;
}

inline std::string_view Tokenizer::ReadLine()
{
    const size_t start = m_pos;
    const size_t stop = LineEnd(m_data, start, m_pos);
    ++m_line;
    return m_data.substr(start, stop - start);
}

// The common pair at once: a code line of spaces and up to three digits, then a value line,
// neither at the end of the data. False, with nothing read, for any other.
inline bool Tokenizer::ReadPlainCode(Pair& pair)
{
    const char* const data = m_data.data();
    const char* const end = data + m_data.size();
    const char* const start = data + m_pos;
    const char* p = start;
    int code = 0;
    // Most writers right-align the code in three columns ("  0", " 10", "330"): read at once.
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    if (end - p >= 6 && (p[3] == '\r' || p[3] == '\n') && digit(p[2]) < 10) {
        if (p[0] == ' ' && p[1] == ' ') {
            code = static_cast<int>(digit(p[2]));
            p += 3;
        } else if (p[0] == ' ' && digit(p[1]) < 10) {
            code = static_cast<int>(digit(p[1]) * 10 + digit(p[2]));
            p += 3;
        } else if (digit(p[0]) < 10 && digit(p[1]) < 10) {
            code = static_cast<int>(digit(p[0]) * 100 + digit(p[1]) * 10 + digit(p[2]));
            p += 3;
        }
    }
    if (p == start) { // any other form: up to three digits after blanks
        while (p != end && *p == ' ')
            ++p;
        const char* const first = p;
        for (; p != end && p - first < 3 && digit(*p) < 10; ++p)
            code = code * 10 + (*p - '0');
        if (p == first)
            return false;
    }
    if (end - p < 2)
        return false;
    if (*p == '\r' && p[1] == '\n')
        p += 2;
    else if (*p == '\n')
        ++p;
    else
        return false; // another line end, more digits, or blanks after them
    if (p == end)
        return false;
    pair.code = code;
    pair.type = ValueType::Text;
    m_pos = static_cast<size_t>(p - data);
    ++m_line;
    pair.value = Trimmed(ReadLine());
    return true;
}

bool Tokenizer::Next(Pair& pair)
{
    // Nearly every pair of an ASCII drawing is read here without a call; the first pair, a
    // comment's next and any other form go the general way.
    if (!m_binary && !m_first && m_pos < m_data.size()) {
        pair.offset = m_pos;
        pair.line = m_line;
        if (ReadPlainCode(pair) && pair.code != 999)
            return true;
    }
    for (;;) {
        if (!(m_binary ? NextBinary(pair) : NextAscii(pair))) {
            if (m_first)
                Fail(ErrorKind::NotDxf, m_binary ? m_pos : m_line, "the file holds no DXF data");
            return false;
        }
        if (m_first) {
            m_first = false;
            // A drawing begins with a 0 pair or a comment; some small writers begin straight
            // with the name of the ENTITIES section (its 0/SECTION left out).
            if (pair.code != 0 && pair.code != 999 && !IsHeadlessStart(pair))
                Fail(ErrorKind::NotDxf, PositionOf(pair), "the file does not begin as a DXF file does");
        }
        if (pair.code != 999)
            return true;
    }
}

bool Tokenizer::NextAscii(Pair& pair)
{
    if (m_first) {
        // Blank lines before the first pair (some writers and editors leave them) are passed over.
        for (;;) {
            const size_t pos = m_pos, line = m_line;
            if (m_pos >= m_data.size() || !Trimmed(ReadLine()).empty()) {
                m_pos = pos;
                m_line = line;
                break;
            }
        }
    }
    if (m_pos >= m_data.size())
        return false;
    pair.offset = m_pos;
    pair.line = m_line;
    const std::string_view codeLine = ReadLine();
    int value = 0;
    if (!CodeOf(codeLine, value)) {
        if (Trimmed(codeLine).empty()) {
            // Blank lines at the very end of a file are no pair.
            const std::string_view rest = m_data.substr(m_pos);
            if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos) {
                m_pos = m_data.size();
                return false;
            }
        }
        if (m_first)
            Fail(ErrorKind::NotDxf, pair.line, "the file does not begin as a DXF file does");
        Fail(ErrorKind::BadGroupCode, pair.line, "the group code \"" + Shown(codeLine) + "\" is not a number");
    }
    if (m_pos >= m_data.size())
        Fail(ErrorKind::CutOff, pair.line,
             "the drawing ends after group code " + std::to_string(value) + " without its value");
    pair.code = value;
    pair.type = ValueType::Text;
    pair.value = Trimmed(ReadLine());
    return true;
}

bool Tokenizer::NextBinary(Pair& pair)
{
    const size_t size = m_data.size();
    if (m_pos >= size)
        return false;
    pair.offset = m_pos;
    pair.line = 0;
    const auto byte = [this](size_t at) { return static_cast<unsigned char>(m_data[at]); };
    int code = 0;
    if (m_shortCodes) {
        code = byte(m_pos);
        ++m_pos;
        if (code == 255) {
            if (size - m_pos < 2)
                Fail(ErrorKind::Truncated, pair.offset, "the drawing ends inside a group code");
            code = static_cast<int16_t>(byte(m_pos) | (byte(m_pos + 1) << 8));
            m_pos += 2;
        }
    } else {
        if (size - m_pos < 2)
            Fail(ErrorKind::Truncated, pair.offset, "the drawing ends inside a group code");
        code = byte(m_pos) | (byte(m_pos + 1) << 8);
        m_pos += 2;
    }
    pair.code = code;
    pair.type = BinaryType(code);
    size_t length = 0;
    switch (pair.type) {
    case ValueType::Real: length = 8; break;
    case ValueType::Int16: length = 2; break;
    case ValueType::Int32: length = 4; break;
    case ValueType::Int64: length = 8; break;
    case ValueType::Bool: length = 1; break;
    case ValueType::Bytes:
        if (m_pos >= size)
            Fail(ErrorKind::Truncated, pair.offset, "the value of group code " + std::to_string(code) + " is cut off");
        length = byte(m_pos);
        ++m_pos;
        break;
    case ValueType::Text: {
        const void* zero = std::memchr(m_data.data() + m_pos, 0, size - m_pos);
        if (!zero)
            Fail(ErrorKind::Truncated, pair.offset, "the value of group code " + std::to_string(code) + " is cut off");
        length = static_cast<size_t>(static_cast<const char*>(zero) - m_data.data()) - m_pos;
        pair.value = m_data.substr(m_pos, length);
        m_pos += length + 1;
        return true;
    }
    }
    if (size - m_pos < length)
        Fail(ErrorKind::Truncated, pair.offset, "the value of group code " + std::to_string(code) + " is cut off");
    pair.value = m_data.substr(m_pos, length);
    m_pos += length;
    return true;
}

} // namespace dxf
