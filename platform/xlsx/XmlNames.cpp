#include "platform/xlsx/XmlNames.h"

namespace xlsx {

std::string_view PrefixOf(std::string_view qname)
{
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalNameOf(std::string_view qname)
{
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix)
{
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return {};
}

std::string QualifiedLike(pugi::xml_node sibling, std::string_view local)
{
    const std::string_view prefix = PrefixOf(sibling.name());
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

void SetAttribute(pugi::xml_node node, const char* name, const char* value)
{
    if (pugi::xml_attribute a = node.attribute(name))
        a.set_value(value);
    else
        node.append_attribute(name) = value;
}

} // namespace xlsx
