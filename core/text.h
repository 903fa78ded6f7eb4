#pragma once

#include <string_view>

namespace kavit {

// The small character rules every record reader shares. Only ASCII counts: file formats of
// this kind hold no other letters or digits in their numbers and keys.

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A blank within a numeric field: a space or a tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text without its trailing spaces.
constexpr std::string_view DropTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace kavit
