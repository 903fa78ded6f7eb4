#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kavit {

// Elements of the XML scan files, found by their local names: the namespaces and prefixes that
// instruments write change from version to version, the names of the elements do not.

// The most markup an XML text of a scan may hold to be parsed: its '<', each of which begins a
// tag, a comment or a declaration, and its '=', which every attribute has. The parsed document
// takes some 64 bytes a node and 40 an attribute beside the text, so that this bounds its memory
// to a little over 100 MB. The raw data of a BRML take two '<' a point, 200 000 for 100 000
// points; an XRDML holds a whole scan in a few elements, some fifty '<' a scan.
inline constexpr std::size_t kMostXmlMarkup = 1'000'000;

// Whether an XML text holds no more markup than kMostXmlMarkup; counted without parsing it.
bool XmlWithinBounds(std::string_view text);

// An element's or attribute's name without its prefix ("x:counts" gives "counts").
std::string_view LocalName(const char* name);

// The first child element of `node` with the local name; an empty node when there is none.
pugi::xml_node ChildNamed(pugi::xml_node node, std::string_view localName);

// Every child element of `node` with the local name, in the file's order.
std::vector<pugi::xml_node> ChildrenNamed(pugi::xml_node node, std::string_view localName);

// The first element below `node`, depth first, with the local name; an empty node when none.
pugi::xml_node DescendantNamed(pugi::xml_node node, std::string_view localName);

// The value of an attribute found by its local name, without the blanks around it; empty when
// the element has no such attribute.
std::string_view AttributeOf(pugi::xml_node node, std::string_view localName);

// The text an element holds, without the blanks and line ends around it.
std::string_view TextOf(pugi::xml_node node);

// A number written in an element or attribute. Instruments write plain decimals, read here
// straight from their characters; any other form is read as NumberIn reads numbers.
std::optional<double> XmlNumber(std::string_view text);

// Whether two names are the same but for the case of their letters ("2Theta", "2THETA").
bool SameName(std::string_view a, std::string_view b);

// A name as messages show it: upper case, at most `most` characters.
std::string UpperName(std::string_view name, std::size_t most = 24);

}  // namespace kavit
