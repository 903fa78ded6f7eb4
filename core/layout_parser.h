#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavit {

// Bounds of a layout that the code walking it relies on; the parser refuses a layout beyond them.
inline constexpr int kMaxDecimals = 100;   // d of Fw.d
inline constexpr int kMaxGroupDepth = 32;  // groups inside groups

// One edit descriptor of a parsed layout.
struct LayoutItem {
  enum class Kind { integer, real, text, skip, literal, slash, groupOpen, groupClose };
  Kind kind;
  int width = 0;     // w of Iw, Fw.d, Aw; n of nX; 0 for a bare A
  int digits = -1;   // d of Fw.d, m of Iw.m; -1 when not given
  int repeat = 1;    // repeat count of an item or a group
  int partner = -1;  // index of the matching groupClose / groupOpen
  std::string literal;
};

// A layout's items in order, and where processing starts again when values remain after the
// last item: the last top-level group, or the start.
struct ParsedLayout {
  std::vector<LayoutItem> items;
  int reversionStart = 0;
};

// Reads a layout text such as "(2X, F7.3, ',', F10.3)" into items. Blanks between items and
// inside numbers are ignored, as are letter cases; inside literals every character counts. A
// malformed layout gives nothing, and its column and fault in `error` when one is passed.
std::optional<ParsedLayout> ParseLayout(std::string_view text, std::string* error = nullptr);

}  // namespace kavit
