// What a drawing's texts need before they are read: its encoding and its text and dimension
// styles, from the header and the tables.

#include "dxf/TextContext.h"

#include <algorithm>

namespace dxf {

// The header's version and code page, the text styles and the dimension styles: read from the
// beginning of the drawing up to its BLOCKS or ENTITIES section.
std::shared_ptr<TextContext> ReadContext(std::string_view bytes, const AnnotationOptions& options)
{
    auto context = std::make_shared<TextContext>();
    context->options = options;
    std::string version;
    Tokenizer tokens(bytes);
    Pair pair;
    bool sectionName = false;
    std::string_view section, entity, variable;
    std::string name;
    StyleInfo style;
    DimStyleInfo dimStyle;
    // A bad number in a style costs its texts their estimate only, not the reading.
    const auto real = [](const Pair& value, double fallback) {
        try {
            return Real(value);
        } catch (const DxfError&) {
            return fallback;
        }
    };
    const auto integer = [](const Pair& value, int fallback) {
        try {
            return static_cast<int>(std::clamp<long long>(Integer(value), -1000, 1000));
        } catch (const DxfError&) {
            return fallback;
        }
    };
    std::string font, bigFont;
    const auto finishEntity = [&] {
        if (entity == "STYLE" && !name.empty()) {
            style.gdt = text::IsGdtFont(font) || text::IsGdtFont(bigFont);
            context->styles[Upper(name)] = style;
        } else if (entity == "DIMSTYLE" && !name.empty()) {
            context->dimStyles[Upper(name)] = dimStyle;
        }
        name.clear();
        font.clear();
        bigFont.clear();
        style = {};
        dimStyle = {};
    };
    while (tokens.Next(pair)) {
        if (pair.code == 0) {
            finishEntity();
            if (pair.value == "EOF")
                break;
            sectionName = pair.value == "SECTION";
            if (pair.value == "ENDSEC")
                section = {};
            entity = pair.value;
            continue;
        }
        if (sectionName && pair.code == 2) {
            sectionName = false;
            section = pair.value;
            if (section == "BLOCKS" || section == "ENTITIES")
                break;
            continue;
        }
        if (section.empty()) {
            if (!sectionName)
                break; // a bare list of entities: no header
            continue;
        }
        if (section == "HEADER") {
            if (pair.code == 9)
                variable = pair.value;
            else if (variable == "$ACADVER" && pair.code == 1)
                version = std::string(pair.value);
            else if (variable == "$DWGCODEPAGE" && pair.code == 3)
                context->codePage = std::string(pair.value);
        } else if (section == "TABLES" && entity == "STYLE") {
            switch (pair.code) {
            case 2: name = std::string(pair.value); break;
            case 3: font = std::string(pair.value); break;
            case 4: bigFont = std::string(pair.value); break;
            case 41: style.widthFactor = real(pair, 1.0); break;
            default: break;
            }
        } else if (section == "TABLES" && entity == "DIMSTYLE") {
            switch (pair.code) {
            case 2: name = std::string(pair.value); break;
            case 40: dimStyle.scale = real(pair, 1.0); break;
            case 78: dimStyle.zeros = integer(pair, 0); break;
            case 140: dimStyle.textHeight = real(pair, 0.0); break;
            case 271: dimStyle.decimals = integer(pair, 4); break;
            default: break;
            }
        }
    }
    finishEntity();
    // AC1021 (2007) and later hold their texts in UTF-8.
    context->utf8 = options.utf8 || (version.size() == 6 && version.compare(0, 2, "AC") == 0 && version >= "AC1021");
    return context;
}

TextEncoding ReadTextEncoding(std::string_view bytes)
{
    TextEncoding encoding;
    try {
        const std::shared_ptr<TextContext> context = ReadContext(bytes, {});
        encoding.utf8 = context->utf8;
        encoding.codePage = context->codePage;
    } catch (const DxfError&) {
    }
    return encoding;
}

} // namespace dxf
