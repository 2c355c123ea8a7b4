#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace dxf {

// What is wrong with a drawing that cannot be read.
enum class ErrorKind {
    NotDxf,          // not a DXF file at all (a picture, a text, an empty file)
    Utf16WithoutBom, // UTF-16 text without a byte-order mark; the caller must decode it first
    CutOff,          // the drawing ends inside a pair, an entity or a section
    BadGroupCode,    // a group code that is not a whole number
    BadNumber,       // a value that must be a number and is not, is NaN/infinite or out of range
    Truncated,       // a binary value runs past the end of the data
    MissingValue,    // an entity lacks a value it cannot do without (a circle's radius)
    BlockCycle,      // a block that inserts itself, directly or not
    TooDeep,         // block references nested deeper than the reader follows
};

// The one error of the reader: its kind, where it is (1-based line of an ASCII drawing, byte
// offset of a binary one) and a sentence in English. what() gives both: "line 12: ...".
class DxfError : public std::runtime_error {
public:
    DxfError(ErrorKind kind, bool binary, size_t position, const std::string& message)
        : std::runtime_error((binary ? "byte " : "line ") + std::to_string(position) + ": " + message),
          m_kind(kind), m_binary(binary), m_position(position), m_message(message)
    {
    }
    ErrorKind kind() const { return m_kind; }
    bool binary() const { return m_binary; }     // position is a byte offset, else a line
    size_t position() const { return m_position; }
    const std::string& message() const { return m_message; } // without the place

private:
    ErrorKind m_kind;
    bool m_binary;
    size_t m_position;
    std::string m_message;
};

} // namespace dxf
