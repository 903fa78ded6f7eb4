#include "core/layout_parser.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"

namespace kavit {
namespace {

using ItemKind = LayoutItem::Kind;

// The other bounds of a layout. No real record needs more; they keep every count well inside an
// int and every pass over a layout short.
constexpr int kMaxWidth = 100000;         // w of Iw, Fw.d, Aw and n of nX
constexpr int kMaxRepeat = 100000;        // r of rF8.0 and r( ... )
constexpr long long kMaxSteps = 1000000;  // items met in one pass, repeats expanded

LayoutItem MakeItem(ItemKind kind, int width = 0, int digits = -1, int repeat = 1) {
  return LayoutItem{kind, width, digits, repeat, -1, {}};
}

// Reads a layout text into items. Blanks between items and inside numbers are ignored, as are
// letter cases; inside literals every character counts.
class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  bool run() {
    if (!take('(')) return fail("'(' expected");
    if (!parseList(0)) return false;
    if (!take(')')) return fail("')' expected");
    if (!atEnd()) return fail("text after the closing ')'");
    if (steps_ > kMaxSteps) return fail("layout too long with its repeats expanded");
    return true;
  }

  std::vector<LayoutItem> items;
  int reversionStart = 0;
  std::string error;

 private:
  bool atEnd() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ == text_.size();
  }
  // The next character that is not a blank, or '\0' at the end (a '\0' inside the text is
  // taken for the end too, and then fails as a missing parenthesis).
  char peek() { return atEnd() ? '\0' : text_[pos_]; }
  char peekUpper() { return AsciiUpper(peek()); }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool fail(std::string_view what) {
    error = "column " + std::to_string(pos_ + 1) + ": " + std::string(what);
    return false;
  }

  // A list of items up to (not including) the closing parenthesis of its group. Items are
  // separated by commas; a slash needs no comma on either side.
  bool parseList(int depth) {
    bool needComma = false;
    bool afterComma = false;
    bool atStart = true;
    for (;;) {
      const char c = peek();
      if (c == ')' || c == '\0') {
        if (afterComma) return fail("item expected after ','");
        return true;
      }
      if (c == ',') {
        if (atStart || afterComma) return fail("item expected before ','");
        ++pos_;
        needComma = false;
        afterComma = true;
      } else if (c == '/') {
        ++pos_;
        push(MakeItem(ItemKind::slash));
        needComma = false;
        afterComma = false;
      } else {
        if (needComma) return fail("',' expected");
        if (!parseItem(depth)) return false;
        needComma = true;
        afterComma = false;
      }
      atStart = false;
    }
  }

  bool parseItem(int depth) {
    std::optional<int> count;
    if (IsDigit(peek())) {
      count = parseNumber(kMaxRepeat);
      if (!count) return false;
      if (*count == 0) return fail("a count must be at least 1");
    }
    switch (peekUpper()) {
      case '(':
        return parseGroup(count.value_or(1), depth);
      case 'I':
        return parseInteger(count.value_or(1));
      case 'F':
        return parseReal(count.value_or(1));
      case 'A':
        return parseText(count.value_or(1));
      case 'X':
        ++pos_;
        if (!count) return fail("X needs a count, as in 2X");
        push(MakeItem(ItemKind::skip, *count));
        return true;
      case '\'':
      case '"':
        if (count) return fail("a literal takes no repeat count");
        return parseLiteral();
      case '/':
        return fail("'/' takes no repeat count");
      case '\0':
        return fail("unexpected end of layout");
      default:
        return fail("unknown item");
    }
  }

  bool parseGroup(int repeat, int depth) {
    if (depth + 1 > kMaxGroupDepth) return fail("groups nested too deeply");
    ++pos_;
    const int open = static_cast<int>(items.size());
    if (depth == 0) reversionStart = open;
    push(MakeItem(ItemKind::groupOpen, 0, -1, repeat));
    multipliers_.push_back(std::min(multiplier() * repeat, kMaxSteps + 1));
    if (!parseList(depth + 1)) return false;
    if (!take(')')) return fail("')' expected");
    multipliers_.pop_back();
    LayoutItem close = MakeItem(ItemKind::groupClose, 0, -1, repeat);
    close.partner = open;
    push(std::move(close));
    items[static_cast<std::size_t>(open)].partner = static_cast<int>(items.size()) - 1;
    return true;
  }

  bool parseInteger(int repeat) {
    ++pos_;
    const std::optional<int> width = parseWidth();
    if (!width) return false;
    int minDigits = -1;
    if (take('.')) {
      const std::optional<int> m = parseNumber(kMaxWidth, "digits expected after '.'");
      if (!m) return false;
      if (*m > *width) return fail("Iw.m needs m <= w");
      minDigits = *m;
    }
    push(MakeItem(ItemKind::integer, *width, minDigits, repeat));
    return true;
  }

  bool parseReal(int repeat) {
    ++pos_;
    const std::optional<int> width = parseWidth();
    if (!width) return false;
    if (!take('.')) return fail("Fw.d needs '.' and d");
    const std::optional<int> decimals = parseNumber(kMaxDecimals, "decimals expected after '.'");
    if (!decimals) return false;
    if (*decimals >= *width) return fail("Fw.d needs d < w");
    push(MakeItem(ItemKind::real, *width, *decimals, repeat));
    return true;
  }

  bool parseText(int repeat) {
    ++pos_;
    int width = 0;  // a bare A takes the length of its text
    if (IsDigit(peek())) {
      const std::optional<int> w = parseWidth();
      if (!w) return false;
      width = *w;
    }
    push(MakeItem(ItemKind::text, width, -1, repeat));
    return true;
  }

  // A literal in apostrophes or quotation marks; the delimiter written twice stands for itself.
  bool parseLiteral() {
    const char quote = text_[pos_++];
    std::string literal;
    for (;;) {
      if (pos_ >= text_.size()) return fail("literal not closed");
      const char c = text_[pos_++];
      if (c == quote) {
        if (pos_ < text_.size() && text_[pos_] == quote) {
          ++pos_;
        } else {
          break;
        }
      }
      literal.push_back(c);
    }
    LayoutItem item = MakeItem(ItemKind::literal);
    item.literal = std::move(literal);
    push(std::move(item));
    return true;
  }

  std::optional<int> parseWidth() {
    const std::optional<int> width = parseNumber(kMaxWidth, "width expected");
    if (width && *width == 0) {
      fail("width must be at least 1");
      return std::nullopt;
    }
    return width;
  }

  // An unsigned number up to the limit; digits may be separated by blanks.
  std::optional<int> parseNumber(int limit, std::string_view missing = "number expected") {
    if (!IsDigit(peek())) {
      fail(missing);
      return std::nullopt;
    }
    int value = 0;
    while (IsDigit(peek())) {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > limit) {
        fail("number too large (at most " + std::to_string(limit) + ")");
        return std::nullopt;
      }
    }
    return value;
  }

  long long multiplier() const { return multipliers_.empty() ? 1 : multipliers_.back(); }

  // Appends an item and counts the steps one pass spends on it, repeats of the enclosing groups
  // included, so that a layout whose single pass would take too long is refused here.
  void push(LayoutItem item) {
    const bool repeats = item.kind != ItemKind::groupOpen;
    steps_ += multiplier() * (repeats ? item.repeat : 1);
    steps_ = std::min(steps_, kMaxSteps + 1);
    items.push_back(std::move(item));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<long long> multipliers_;
  long long steps_ = 0;
};

}  // namespace

std::optional<ParsedLayout> ParseLayout(std::string_view text, std::string* error) {
  LayoutParser parser(text);
  if (!parser.run()) {
    if (error != nullptr) *error = parser.error;
    return std::nullopt;
  }
  return ParsedLayout{std::move(parser.items), parser.reversionStart};
}

}  // namespace kavit
