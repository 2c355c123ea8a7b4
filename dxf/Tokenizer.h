#pragma once

#include "dxf/DxfError.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dxf {

// How a binary drawing stores a value; an ASCII drawing holds text only.
enum class ValueType : unsigned char { Text, Real, Int16, Int32, Int64, Bool, Bytes };

// One group-code / value pair.
struct Pair {
    int code = 0;
    ValueType type = ValueType::Text;
    std::string_view value; // ASCII: the value line without blanks around it; binary: the raw bytes
    size_t offset = 0;      // byte offset of the group code in the data
    size_t line = 0;        // 1-based line of the group code (ASCII), 0 in a binary drawing
};

// Where a pair stands, as DxfError wants it.
inline size_t PositionOf(const Pair& pair)
{
    return pair.line != 0 ? pair.line : pair.offset;
}
inline bool IsBinary(const Pair& pair)
{
    return pair.line == 0;
}

// The typed value of a pair. Throw DxfError (BadNumber) naming the pair's place when the value
// is not a finite number. Coordinate() also refuses magnitudes beyond 1e9.
double Real(const Pair& pair);
double Coordinate(const Pair& pair);
long long Integer(const Pair& pair);
// The text of a string value (ASCII: blanks around it removed; binary: up to its zero byte).
inline std::string_view Text(const Pair& pair)
{
    return pair.value;
}

// The sentinel that opens a binary drawing.
inline constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// The first pair of a drawing without its section header: 2/ENTITIES, the name of the
// ENTITIES section whose 0/SECTION was left out.
inline bool IsHeadlessStart(const Pair& pair)
{
    return pair.code == 2 && pair.value == "ENTITIES";
}

enum class Utf16Order { None, LittleEndian, BigEndian };
// Whether bytes without a byte-order mark look like UTF-16 text (a zero byte at every other
// position of their beginning).
Utf16Order DetectUtf16WithoutBom(std::string_view bytes);

// The byte offset of the first 0/CIRCLE or 0/ARC pair of an ASCII drawing at or after the
// first line that begins at or after from, found from the lines around it alone (which lines
// hold codes and which values is told by the first line that can be no code); npos when none
// is found within a few thousand pairs or the lines there are no pairs. A guess that is never
// wrong for a drawing read well up to there; the reader confirms it all the same.
size_t FindCircleFrom(std::string_view bytes, size_t from);

// Splits a drawing held in memory into pairs, ASCII (any line ends, blanks around codes and
// values, a UTF-8 byte-order mark) or binary (recognised by its sentinel). Comments (999) are
// passed over. The bytes must outlive the tokenizer and every pair it gives.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view bytes);
    // Reads from the pair that begins at offset of the same bytes, its line counted as line.
    Tokenizer(std::string_view bytes, size_t offset, size_t line) : Tokenizer(bytes)
    {
        m_pos = offset;
        m_line = line;
        m_first = false;
    }

    // The next pair; false at the end of the data. Throws DxfError for a group code that is
    // not a number, a value line or binary value cut off by the end of the data, and (on the
    // first pair) for data that is no DXF at all: the first pair is a 0 pair, a comment or
    // 2/ENTITIES (IsHeadlessStart).
    bool Next(Pair& pair);

    bool Binary() const { return m_binary; }
    // Reads on from a pair given earlier (it is read again).
    void Rewind(const Pair& pair);

private:
    bool NextAscii(Pair& pair);
    bool ReadPlainCode(Pair& pair);
    bool NextBinary(Pair& pair);
    std::string_view ReadLine();
    [[noreturn]] void Fail(ErrorKind kind, size_t position, const std::string& message) const;

    std::string_view m_data;
    size_t m_pos = 0;
    size_t m_line = 1; // the line m_pos stands on
    bool m_binary = false;
    bool m_shortCodes = false; // binary before release 13: one-byte group codes
    bool m_first = true;
};

} // namespace dxf
