#include "extract/DxfScanner.h"

#include "extract/BorvaneSession.h"
#include "platform/TextFile.h"
#include "platform/HugePages.h"
#include "util/Utility.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <charconv>
#include <new>
#include <utility>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The scanner walks the drawing's bytes in place: lines are offsets into one buffer, and the
// blank-free text of a line (B) and the number it begins with (V) are worked out on the bytes
// of that line only when the cursor looks at it. A drawing of a million circles thus costs its
// own size in memory and one pass, not one string per line.

namespace {

// The drawing's text as UTF-8 (ASCII intact), without a byte-order mark.
struct DrawingText {
    HugePageBuffer owned;
    QByteArray converted; // when the file had to be decoded first
    const char* data = nullptr;
    size_t size = 0;
};

[[noreturn]] void ThrowReadError(const QString& path, const QString& why)
{
    throw ScanError(QStringLiteral("Cannot read the DXF file %1: %2").arg(path, why));
}

// Whether bytes of the ANSI code page below 0x80 stand for themselves, so that a file without
// any byte above 0x7F can be scanned as it is. Stateful encodings (escape sequences, "~{",
// "+-") fail the probe and are decoded.
bool AsciiPassesUnchanged()
{
    QByteArray probe;
    for (char c = 0x20; c < 0x7F; ++c)
        probe.append(c);
    probe.append("\t\r\n+-~~~{a~}+AGE-");
    return DecodeAnsi(probe) == QString::fromLatin1(probe); // an unknown code page throws
}

bool IsPlainAscii(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

DrawingText LoadDrawing(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        ThrowReadError(path, QStringLiteral("it is a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        ThrowReadError(path, file.errorString());

    DrawingText text;
    const qint64 expected = file.size();
    size_t capacity = expected > 0 ? static_cast<size_t>(expected) : 0;
    text.owned = HugePageBuffer(capacity);
    size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            // The file grew, or reports no size (a pipe): read on in larger steps.
            char probe;
            const qint64 got = file.read(&probe, 1);
            if (got < 0)
                ThrowReadError(path, file.errorString());
            if (got == 0)
                break;
            const size_t bigger = capacity < 65536 ? 65536 : capacity * 2;
            HugePageBuffer grown(bigger);
            std::memcpy(grown.get(), text.owned.get(), filled);
            text.owned = std::move(grown);
            capacity = bigger;
            text.owned.get()[filled++] = probe;
            continue;
        }
        const qint64 got = file.read(text.owned.get() + filled, static_cast<qint64>(capacity - filled));
        if (got < 0)
            ThrowReadError(path, file.errorString());
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    text.data = text.owned.get();
    text.size = filled;

    const auto* b = reinterpret_cast<const unsigned char*>(text.data);
    if (filled >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        text.data += 3;
        text.size -= 3;
        return text;
    }
    const bool utf16 = filled >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    try {
        if (!utf16 && (AnsiCodePageIsUtf8() || (IsPlainAscii(text.data, filled) && AsciiPassesUnchanged())))
            return text;
        // A UTF-16 file or a legacy code page: decode as every text file is decoded, then scan
        // the UTF-8 form (a trail byte of a double-byte character must not pass for ASCII).
        text.converted = DecodeTextBytes(QByteArrayView(text.data, static_cast<qsizetype>(filled))).toUtf8();
    } catch (const BorvaneError& e) { // an unknown BORVANE_CODEPAGE
        ThrowReadError(path, e.message());
    }
    text.owned.reset();
    text.data = text.converted.constData();
    text.size = static_cast<size_t>(text.converted.size());
    return text;
}

inline bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Blanks are those of RemoveBlanks: space, tab and the ideographic space U+3000 (E3 80 80).
inline size_t BlankLength(const char* p, const char* end)
{
    if (*p == ' ' || *p == '\t')
        return 1;
    if (static_cast<unsigned char>(*p) == 0xE3 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80 &&
        static_cast<unsigned char>(p[2]) == 0x80)
        return 3;
    return 0;
}

class Scanner {
public:
    Scanner(const QString& path, const char* data, size_t size, CircleLines& memo)
        : m_path(path), m_data(data), m_size(size), m_memo(memo)
    {
    }

    void Run();

private:
    // Line positions: a line is named by the offset of its first byte; m_size stands for any
    // index at or past the number of lines.
    size_t LineEnd(size_t pos) const
    {
        // The cursor asks for the same line's end when it tests a line and when it steps on.
        if (pos == m_lastLine)
            return m_lastLineEnd;
        const char* p = m_data + pos;
        const char* end = m_data + m_size;
        while (p < end && !IsLineEnd(*p))
            ++p;
        m_lastLine = pos;
        m_lastLineEnd = static_cast<size_t>(p - m_data);
        return m_lastLineEnd;
    }
    size_t Next(size_t pos) const
    {
        if (pos >= m_size)
            return m_size;
        const size_t end = LineEnd(pos);
        if (end >= m_size)
            return m_size;
        if (m_data[end] == '\r' && end + 1 < m_size && m_data[end + 1] == '\n')
            return end + 2;
        return end + 1;
    }
    size_t Advance(size_t pos, int lines) const
    {
        while (lines-- > 0)
            pos = Next(pos);
        return pos;
    }
    std::string_view Line(size_t pos)
    {
        if (pos >= m_size)
            ThrowCutOff();
        return std::string_view(m_data + pos, LineEnd(pos) - pos);
    }

    // B(k): the line without blanks. Most lines have none and are used as they stand.
    std::string_view Blankless(std::string_view line)
    {
        const char* p = line.data();
        const char* end = p + line.size();
        const char* q = p;
        while (q < end && BlankLength(q, end) == 0)
            ++q;
        if (q == end)
            return line;
        m_blankless.assign(p, q);
        while (q < end) {
            const size_t blank = BlankLength(q, end);
            if (blank)
                q += blank;
            else
                m_blankless.push_back(*q++);
        }
        return m_blankless;
    }
    bool IsCode(size_t pos, std::string_view code)
    {
        const std::string_view line = Line(pos);
        const char* p = line.data();
        const char* end = p + line.size();
        size_t matched = 0;
        while (p < end) {
            const size_t blank = BlankLength(p, end);
            if (blank) {
                p += blank;
                continue;
            }
            if (matched == code.size() || *p != code[matched])
                return false;
            ++matched;
            ++p;
        }
        return matched == code.size();
    }

    // V(k): the number the line begins with, blanks ignored; 0 when it begins with none.
    double Value(size_t pos);

    [[noreturn]] void ThrowCutOff();
    size_t LineNumberOf(size_t pos) const;
    void AppendCircle(double radius, double x, double y);

    const QString& m_path;
    const char* m_data;
    size_t m_size;
    CircleLines& m_memo;
    size_t m_entity = 0; // where the entity being read began, for the error message
    mutable size_t m_lastLine = SIZE_MAX, m_lastLineEnd = 0;
    std::string m_blankless;
    std::string m_number;
    std::string m_circle;
};

// The number at the start of text, which holds only characters that can belong to one and
// begins with a sign, a point or a digit; the same value as ParseLeadingNumber, found without
// going through a locale-pinned strtod for the common case.
double ParseNumber(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (p < end && *p == '+') {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    return ParseLeadingNumber(text); // out of range: infinity or zero, as the C library gives
}

inline bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

double Scanner::Value(size_t pos)
{
    const std::string_view line = Line(pos);
    const char* p = line.data();
    const char* end = p + line.size();

    // Most value lines hold the number in one piece, perhaps between blanks: read it in place.
    const char* start = p;
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    if (start < end && (*start == '+' || *start == '-' || *start == '.' || (*start >= '0' && *start <= '9'))) {
        const char* stop = start;
        while (stop < end && IsNumberChar(*stop))
            ++stop;
        const char* after = stop;
        while (after < end && (*after == ' ' || *after == '\t'))
            ++after;
        // Past the blanks nothing may continue the number, or the blanks must be taken out first.
        if (after == end || (!IsNumberChar(*after) && static_cast<unsigned char>(*after) != 0xE3))
            return ParseNumber(std::string_view(start, static_cast<size_t>(stop - start)));
    }

    m_number.clear();
    while (p < end) {
        const size_t blank = BlankLength(p, end);
        if (blank) {
            p += blank;
            continue;
        }
        const char c = *p;
        if (m_number.empty()) {
            if (static_cast<unsigned char>(c) >= 0x80) // a non-ASCII digit may begin it: the text rules decide
                return ReadNumber(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), 1);
            if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
                return 0.0;
        }
        // Only these characters can belong to a number; the first other one ends it.
        if (!IsNumberChar(c))
            break;
        m_number.push_back(c);
        ++p;
    }
    return ParseNumber(m_number);
}

size_t Scanner::LineNumberOf(size_t pos) const
{
    size_t number = 1;
    for (size_t i = 0; i < pos && i < m_size; ++i) {
        if (m_data[i] == '\n' || (m_data[i] == '\r' && !(i + 1 < m_size && m_data[i + 1] == '\n')))
            ++number;
    }
    return number;
}

void Scanner::ThrowCutOff()
{
    const size_t lines = LineNumberOf(m_size) - ((m_size > 0 && !IsLineEnd(m_data[m_size - 1])) ? 0 : 1);
    throw ScanError(QStringLiteral("The DXF file %1 ends inside the circle entity that begins at line %2: "
                                   "the entity needs more lines than the file's %3.")
                        .arg(m_path)
                        .arg(LineNumberOf(m_entity))
                        .arg(lines));
}

void Scanner::AppendCircle(double radius, double x, double y)
{
    // The radius right-aligned in seven characters, its padding turned into zeros.
    m_circle.assign("R");
    AppendFixedDecimals(m_circle, radius, 3);
    if (m_circle.size() < 8)
        m_circle.insert(1, 8 - m_circle.size(), '0');
    m_circle += " X";
    AppendFixedDecimals(m_circle, x, 3);
    m_circle += " Y";
    AppendFixedDecimals(m_circle, y, 3);
    m_memo.append(m_circle);
}

void Scanner::Run()
{
    size_t pos = 0;
    while (pos < m_size) {
        // A marker line holds a "C" ("CIRCLE", "AcDbCircle"); every line before the next "C"
        // is passed over one by one and changes nothing, so go straight to that line.
        const void* c = std::memchr(m_data + pos, 'C', m_size - pos);
        if (!c)
            break;
        size_t start = static_cast<size_t>(static_cast<const char*>(c) - m_data);
        while (start > pos && !IsLineEnd(m_data[start - 1]))
            --start;
        pos = start;

        const std::string_view s = Blankless(Line(pos));
        const bool circleMarker = s.find("CIRCLE") != std::string_view::npos;
        const bool subclassMarker = s.find("AcDbCircle") != std::string_view::npos;
        m_entity = pos;
        size_t i = pos;
        bool entity = false;
        if (circleMarker) {
            const size_t next = Next(i);
            const std::string_view b1 = Blankless(Line(next));
            if (b1 == "5") {
                // A handle pair before the layer (release 12 with handles): test the line after it.
                const size_t layerCode = Advance(next, 2);
                if (Line(layerCode).find('8') != std::string_view::npos) {
                    entity = true;
                    i = Advance(layerCode, 2);
                }
            } else if (b1.find('8') != std::string_view::npos) {
                entity = true;
                i = Advance(i, 3);
            }
        }
        if (subclassMarker) {
            entity = true;
            i = Next(i);
        }
        if (entity) {
            // Each code must stand where it is expected; a failed entity leaves the cursor on
            // the last line it examined.
            if (IsCode(i, "10")) {
                i = Next(i);
                const double x = Value(i);
                i = Next(i);
                if (IsCode(i, "20")) {
                    i = Next(i);
                    const double y = Value(i);
                    const size_t yLine = i;
                    i = Next(i);
                    if (IsCode(i, "30")) {
                        i = Next(i);
                        (void)Line(i); // the centre Z is read and dropped
                    } else {
                        i = yLine;
                    }
                    i = Next(i);
                    if (IsCode(i, "40")) {
                        i = Next(i);
                        AppendCircle(Value(i), x, y);
                    }
                }
            }
        }
        pos = Next(i);
    }
}

} // namespace

static void ScanLoadedDrawing(const QString& path, CircleLines& memo)
{
    DrawingText text = LoadDrawing(path);
    // A circle entity takes some twenty bytes at the very least, and a circle line some 26.
    // Reserving for that many costs address space only: pages are touched as lines arrive, and
    // the memo never has to move a large buffer while the drawing is held in memory too.
    const size_t most = std::min<size_t>(text.size / 20 + 1, size_t(1) << 26);
    memo.reserveLarge(memo.size() + most, memo.chars() + most * 26);
    Scanner(path, text.data, text.size, memo).Run();
}

void ScanDxfCircles(const QString& path, CircleLines& memo)
{
    try {
        ScanLoadedDrawing(path, memo);
    } catch (const std::bad_alloc&) {
        throw ScanError(QStringLiteral("There is not enough memory to read the DXF file %1.").arg(path));
    }
}


void BorvaneSession::ScanDxfCircles()
{
    Memo.clear();
    ::ScanDxfCircles(DxfFilePath, Memo);
}
