#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/text.h"

namespace kavit {

// A text of exactly N characters, padded with blanks on the right: the titles, paths and
// messages of the pattern record are held this way, as the file formats expect them.
template <std::size_t N>
class FixedText {
 public:
  FixedText() { chars_.fill(' '); }
  explicit FixedText(std::string_view text) { assign(text); }

  // Takes the first N characters of the text and pads the rest with blanks.
  void assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.begin(), n, chars_.begin());
    std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(n), chars_.end(), ' ');
  }
  void clear() { chars_.fill(' '); }

  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {chars_.data(), N}; }
  // The text without its trailing blanks, as dialogs show it.
  std::string_view trimmed() const { return DropTrailingBlanks(view()); }
  std::span<char, N> span() { return chars_; }
  std::span<const char, N> span() const { return chars_; }
  char& operator[](std::size_t i) { return chars_[i]; }
  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const FixedText&, const FixedText&) = default;

 private:
  std::array<char, N> chars_{};
};

}  // namespace kavit
