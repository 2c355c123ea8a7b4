#pragma once

// How a text put into a cell is stored: a plain decimal number as a number, anything else as
// a string; and how texts are escaped in the sheet's XML.

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace xlsx {

// The stored form of a number: 15 significant digits, in the shortest form that reads back as
// the same double ("E" for the exponent). buffer: at least 48 bytes; returns the length.
size_t NumberText(char* buffer, double value);

// When the whole text, blanks around it aside, is a plain decimal number (an optional sign,
// digits with an optional point, an optional exponent), writes its stored form into out
// (at least 48 bytes) and returns its length; otherwise returns 0.
size_t StoredNumber(QStringView text, char* out);
// The same for a text in UTF-8 (any byte outside ASCII makes it no number).
size_t StoredNumber(std::string_view text, char* out);

// A cell string as UTF-8: characters XML cannot carry become _xHHHH_, as the spreadsheet
// programs write them, and an underscore that would read as such an escape is escaped itself.
std::string CellStringText(const QString& text);

// Appends text with XML's special characters escaped, as element text or as attribute value.
void AppendEscaped(std::string& out, std::string_view text, bool attribute);

} // namespace xlsx
