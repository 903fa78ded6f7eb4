/*
 * Finds elements and attributes of a pugixml tree by their names without prefix and turns their
 * text into trimmed views and numbers. The markup count works on the raw text and belongs before
 * the parse, since it bounds what the parse may allocate. A lookup that finds nothing gives an
 * empty node or view, and an empty node can be searched again, so lookups chain without checks
 * between. The views point into the parsed document and must not outlive it.
 */
#include "formats/support/xml_elements.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks alone ends here; substr would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

namespace {

// How many times a character stands in a text, counted no further than one past `most`; a
// library search finds each, so that a text of few of them is passed over quickly.
std::size_t CountUpTo(std::string_view text, char wanted, std::size_t most) {
  std::size_t found = 0;
  // Stopping needs one find more than `most`, which is how the caller tells "too many" from "just
  // enough".
  for (std::size_t at = text.find(wanted); at != std::string_view::npos && found <= most;
       at = text.find(wanted, at + 1)) {
    ++found;
  }
  return found;
}

}  // namespace

bool XmlWithinBounds(std::string_view text) {
  const std::size_t tags = CountUpTo(text, '<', kMostXmlMarkup);
  // Tags are tested first because the subtraction is unsigned and would wrap for a larger count.
  // With 600 000 tags, 400 000 equals signs still pass and one more does not.
  return tags <= kMostXmlMarkup &&
         CountUpTo(text, '=', kMostXmlMarkup - tags) <= kMostXmlMarkup - tags;
}

std::string_view LocalName(const char* name) {
  const std::string_view whole(name);
  const std::size_t colon = whole.rfind(':');
  return colon == std::string_view::npos ? whole : whole.substr(colon + 1);
}

pugi::xml_node ChildNamed(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Declarations and processing instructions carry names too, so the node type is tested as
    // well.
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) return child;
  }
  return {};
}

std::vector<pugi::xml_node> ChildrenNamed(pugi::xml_node node, std::string_view localName) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) {
      found.push_back(child);
    }
  }
  return found;
}

pugi::xml_node DescendantNamed(pugi::xml_node node, std::string_view localName) {
  return node.find_node([localName](pugi::xml_node n) {
    return n.type() == pugi::node_element && LocalName(n.name()) == localName;
  });
}

std::string_view AttributeOf(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    // The first match in document order wins, whatever its prefix; an attribute with an empty
    // value looks the same as a missing one.
    if (LocalName(a.name()) == localName) return Trimmed(a.value());
  }
  return {};
}

// pugixml gives the first text or CDATA child here, so text behind a later nested element is not
// joined on.
std::string_view TextOf(pugi::xml_node node) { return Trimmed(node.child_value()); }

std::optional<double> XmlNumber(std::string_view text) {
  const auto plain = [](char c) {
    return IsDigit(c) || c == '-' || c == '.' || c == 'e' || c == 'E';
  };
  // Letters other than e are kept out, since from_chars would also accept "inf" and "nan".
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "1.5-2" stops after 1.5 and falls through to NumberIn, as
    // does a value out of a double's range.
    if (error == std::errc() && stop == end) return value;
  }
  return NumberIn(text);
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

std::string UpperName(std::string_view name, std::size_t most) {
  std::string upper(name.substr(0, most));
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace kavit
