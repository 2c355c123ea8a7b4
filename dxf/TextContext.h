#pragma once

// What a drawing's texts need before they are read (its encoding, its text and dimension
// styles), for the annotation collector's own files.

#include "dxf/Annotations.h"
#include "dxf/TextDecoding.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dxf {

struct StyleInfo {
    bool gdt = false;
    double widthFactor = 1.0;
};

struct DimStyleInfo {
    int decimals = 4;        // DIMDEC
    int zeros = 0;           // DIMZIN
    double textHeight = 0.0; // DIMTXT
    double scale = 1.0;      // DIMSCALE
};

struct TextContext {
    AnnotationOptions options;
    bool utf8 = false;                  // R2007 and later, or decoded by the caller
    std::string codePage = "ANSI_1252"; // $DWGCODEPAGE
    std::unordered_map<std::string, StyleInfo> styles;       // by upper-case name
    std::unordered_map<std::string, DimStyleInfo> dimStyles; // by upper-case name

    std::string Decode(std::string_view raw) const
    {
        if (utf8)
            return ValidUtf8(raw);
        return DecodeBytes(raw, codePage, options);
    }
    StyleInfo Style(std::string_view name) const
    {
        const auto found = styles.find(Upper(name.empty() ? "STANDARD" : name));
        return found == styles.end() ? StyleInfo{} : found->second;
    }
};

// The header's version and code page, the text styles and the dimension styles: read from the
// beginning of the drawing up to its BLOCKS or ENTITIES section.
std::shared_ptr<TextContext> ReadContext(std::string_view bytes, const AnnotationOptions& options);

} // namespace dxf
