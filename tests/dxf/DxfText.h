#pragma once

#include <initializer_list>
#include <string>

// An ASCII drawing's lines joined with LF.
inline std::string Dxf(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// A section of the given name around body.
inline std::string Section(const char* name, const std::string& body)
{
    return Dxf({"0", "SECTION", "2", name}) + body + Dxf({"0", "ENDSEC"});
}
