#pragma once

// Element and attribute names under namespaces: the parts may bind the SpreadsheetML
// namespaces to any prefix, or to none, and the strict ones are accepted too.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace xlsx {

inline constexpr const char* kMainNs[] = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                          "http://purl.oclc.org/ooxml/spreadsheetml/main"};
inline constexpr const char* kRelNs[] = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                         "http://purl.oclc.org/ooxml/officeDocument/relationships"};
inline constexpr const char* kPackageRelNs[] = {"http://schemas.openxmlformats.org/package/2006/relationships"};
inline constexpr const char* kContentTypesNs[] = {"http://schemas.openxmlformats.org/package/2006/content-types"};

std::string_view PrefixOf(std::string_view qname);
std::string_view LocalNameOf(std::string_view qname);
// The namespace a prefix ("" for the default one) is bound to where node stands.
std::string_view NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix);

template <size_t N>
bool InNamespace(std::string_view uri, const char* const (&uris)[N])
{
    for (const char* u : uris)
        if (uri == u)
            return true;
    return false;
}

template <size_t N>
bool IsElement(pugi::xml_node node, const char* const (&uris)[N], std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    const std::string_view name = node.name();
    return LocalNameOf(name) == local && InNamespace(NamespaceOfPrefix(node, PrefixOf(name)), uris);
}

template <size_t N>
pugi::xml_node ChildElement(pugi::xml_node parent, const char* const (&uris)[N], std::string_view local)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (IsElement(child, uris, local))
            return child;
    return {};
}

// An attribute in one of the given namespaces (unprefixed attributes have none).
template <size_t N>
pugi::xml_attribute NamespacedAttribute(pugi::xml_node node, const char* const (&uris)[N], std::string_view local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        const std::string_view prefix = PrefixOf(name);
        if (!prefix.empty() && prefix != "xmlns" && LocalNameOf(name) == local && InNamespace(NamespaceOfPrefix(node, prefix), uris))
            return a;
    }
    return {};
}

// The name to give a new element so that it lands in the same namespace as the given one.
std::string QualifiedLike(pugi::xml_node sibling, std::string_view local);

// Sets an attribute, adding it when it is missing.
void SetAttribute(pugi::xml_node node, const char* name, const char* value);

} // namespace xlsx
