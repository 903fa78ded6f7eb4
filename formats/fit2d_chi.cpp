#include "formats/fit2d_chi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// The lines before the count: the title, the x label, the y label.
constexpr std::size_t kTextLines = 3;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// What an x label names, upper-cased: nothing for 2-theta (in degrees, as Fit2D writes it:
// "2-Theta Angle (Degrees)"), else the axis the profile runs over, for the refusal.
std::optional<std::string> OtherAxis(std::string_view label) {
  const std::string upper = Upper(TrimmedText(label));
  if (Holds(upper, "2-THETA") || Holds(upper, "2THETA") || Holds(upper, "TWO-THETA") ||
      Holds(upper, "TWO THETA") || Holds(upper, "2 THETA")) {
    if (Holds(upper, "RADIAN")) return std::string("2-THETA IN RADIANS");
    return std::nullopt;
  }
  if (upper.empty()) return std::string("NOT NAMED");
  if (upper.starts_with("Q") || Holds(upper, "INVERSE")) return std::string("Q");
  if (Holds(upper, "RADIAL") || Holds(upper, "RADIUS")) return std::string("A RADIUS");
  if (Holds(upper, "AZIMUTH") || Holds(upper, "CHI")) return std::string("AN AZIMUTH");
  return upper.substr(0, 40);
}

// The point count, and the curves after it where the line gives them: one or two whole numbers.
std::optional<std::int64_t> CountOfLine(std::string_view line) {
  const std::vector<std::string_view> words = WordsIn(line);
  if (words.empty() || words.size() > 2) return std::nullopt;
  for (const std::string_view word : words) {
    if (!WholeNumberIn(word)) return std::nullopt;
  }
  return WholeNumberIn(words[0]);
}

class ChiReader {
 public:
  explicit ChiReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  bool read() {
    std::string_view line;
    if (!input_.readLine(line)) return false;
    pattern_.title.assign(TrimmedText(line));
    if (!input_.readLine(line)) return false;
    if (const std::optional<std::string> axis = OtherAxis(line)) {
      return input_.refuse("THE X AXIS IS " + *axis + ", NOT 2-THETA");
    }
    if (!input_.skipLine() || !input_.readLine(line)) return false;
    const std::optional<std::int64_t> count = CountOfLine(line);
    if (!count) return input_.fail(ConversionStatus::conversionError);
    if (!input_.requirePoints(*count, ScanInput::CountFrom::statement)) return false;
    if (*count > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);

    std::vector<double> positions;
    std::vector<double> values;
    std::int32_t decimals = 0;
    positions.reserve(static_cast<std::size_t>(*count));
    for (std::int64_t i = 0; i < *count; ++i) {
      if (!input_.readLine(line)) return false;
      std::string_view rest;
      if (!LeadingNumbers(line, 2, values, &rest)) {
        return TrimmedText(line).empty() ? input_.failShortLine()
                                         : input_.fail(ConversionStatus::conversionError);
      }
      const std::optional<float> intensity = AsFloat(values[1]);
      if (!intensity || !AsFloat(values[0])) return input_.fail(ConversionStatus::conversionError);
      input_.storeIntensity(i, *intensity);
      positions.push_back(values[0]);
      const std::vector<std::string_view> words = WordsIn(line);
      decimals = std::max(decimals, DecimalsPrinted(words.front()));
    }
    pattern_.pointCount = static_cast<std::int32_t>(*count);
    std::fill_n(pattern_.sigmas.begin(), *count, 0.0F);
    if (!input_.takeListedPositions(positions, decimals)) return false;
    pattern_.countTime = 0;
    noteLinesAfter();
    input_.session().questions.askWavelengths(pattern_);
    return true;
  }

 private:
  // Lines of numbers past the count are another curve's or a copy's: not read, but said.
  void noteLinesAfter() {
    std::string_view line;
    std::int64_t after = 0;
    while (input_.readLineOrEnd(line)) {
      if (!TrimmedText(line).empty()) ++after;
    }
    if (after > 0) {
      input_.note(std::to_string(after) + (after == 1 ? " line" : " lines") +
                  " after the stated points not read");
    }
  }

  ScanInput& input_;
  PowderPattern& pattern_;
};

}  // namespace

ConversionStatus ReadFit2dChi(Session& session) {
  ScanInput input(session);
  ChiReader(input).read();
  return input.status();
}

// Three lines of text, the count line, then lines whose first two words are numbers, as many as
// the count says (or as the sample holds); an x label that names an axis makes it certain.
Likeness DetectFit2dChi(const FileSample& sample) {
  if (!sample.text || sample.lines.size() < kTextLines + 2) return Likeness::none;
  const std::optional<std::int64_t> count = CountOfLine(sample.lines[kTextLines]);
  if (!count || *count < 1) return Likeness::none;
  const auto available = static_cast<std::int64_t>(sample.lines.size() - kTextLines - 1);
  const std::int64_t looked = std::min(*count, available);
  std::vector<double> values;
  for (std::int64_t i = 0; i < looked; ++i) {
    if (!LeadingNumbers(sample.lines[kTextLines + 1 + static_cast<std::size_t>(i)], 2, values)) {
      return Likeness::none;
    }
  }
  // The title line is free; the labels are words (a line of numbers is no label).
  for (std::size_t k = 1; k < kTextLines; ++k) {
    if (LeadingNumbers(sample.lines[k], 1, values)) return Likeness::none;
  }
  const std::string label = Upper(sample.lines[1]);
  const bool namesAxis = Holds(label, "ANGLE") || Holds(label, "THETA") || Holds(label, "RADIAL") ||
                         Holds(label, "INVERSE") || Holds(label, "AZIMUTH") ||
                         label.starts_with("Q");
  return namesAxis ? Likeness::certain : Likeness::likely;
}

}  // namespace kavit
