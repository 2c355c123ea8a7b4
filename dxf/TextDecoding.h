#pragma once

// The decoding of a text's bytes that the annotation collector's files share; the plain texts
// themselves are dxf::text in Annotations.h.

#include "dxf/Annotations.h"

#include <string>
#include <string_view>
#include <vector>

namespace dxf {

std::string Upper(std::string_view s);

// Bytes that should be UTF-8, with every invalid byte made U+FFFD.
std::string ValidUtf8(std::string_view s);

// Bytes of a legacy code page as UTF-8 (ASCII kept as it is, the rest through options.decode).
std::string DecodeBytes(std::string_view bytes, std::string_view codePage, const AnnotationOptions& options);

// Width of a text in heights, estimated: a CJK character is about square, others narrower.
double WidthInHeights(std::string_view utf8);

std::vector<std::string_view> Lines(std::string_view text);

bool Blank(std::string_view text);

} // namespace dxf
