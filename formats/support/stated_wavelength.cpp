/*
 * Looks for a wavelength in free text in two passes and puts the outcome into a scan's pattern.
 * The first pass takes the number after a name, the second a number followed by its unit, so a
 * named value wins wherever it stands. Both search a lower-case copy but cut numbers from the
 * original text, and both drop a value out of range and search on. The result, or its absence,
 * then decides between filling the pattern and asking.
 */
#include "formats/support/stated_wavelength.h"

#include <array>
#include <cstddef>
#include <string>

#include "core/codec_questions.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

constexpr double kShortestWavelength = 0.1;
constexpr double kLongestWavelength = 20.0;

// A character that a number standing on its own never follows: one of a word or a number.
bool JoinsANumber(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || c == '.' || c == '_'; }

// Changes ASCII letters byte for byte, so the length stays and a position found in the copy holds
// in the original too.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return lower;
}

std::optional<float> Plausible(std::string_view number) {
  const std::optional<double> value = NumberIn(number);
  // Written as a negated "within" so that a NaN, which fails both comparisons, is refused as well;
  // both limits themselves are accepted.
  if (!value || !(*value >= kShortestWavelength && *value <= kLongestWavelength)) {
    return std::nullopt;
  }
  return AsFloat(*value);
}

// The number that starts at `at` (after blanks), its digits and point only.
std::string_view NumberAt(std::string_view text, std::size_t at) {
  at = std::min(text.find_first_not_of(" \t", at), text.size());
  std::size_t end = at;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
  return text.substr(at, end - at);
}

}  // namespace

std::optional<float> WavelengthInText(std::string_view text) {
  const std::string lower = Lower(text);
  // A name, then "=" or ":" (or nothing), then the number.
  for (const std::string_view name : {"wavelength", "lambda", "wl"}) {
    // Each name is tried over the whole text before the next: "lambda 1.5 wavelength 2.4" gives
    // 2.4.
    for (std::size_t at = lower.find(name); at != std::string::npos;
         at = lower.find(name, at + 1)) {
      if (at > 0 && ((lower[at - 1] >= 'a' && lower[at - 1] <= 'z') || IsDigit(lower[at - 1]))) {
        continue;  // inside a word
      }
      std::size_t after = at + name.size();
      after = std::min(lower.find_first_not_of(" \t", after), lower.size());
      if (after < lower.size() && (lower[after] == '=' || lower[after] == ':')) ++after;
      if (const std::optional<float> value = Plausible(NumberAt(text, after))) return value;
    }
  }
  // A number followed by the unit: "A" as a word of its own, or "Angstrom".
  for (std::size_t at = 0; at < lower.size();) {
    // A number starts here unless the character before belongs to a word or number: the 2 of "x2"
    // is passed over.
    if (!(IsDigit(lower[at]) || lower[at] == '.') || (at > 0 && JoinsANumber(lower[at - 1]))) {
      ++at;
      continue;
    }
    const std::string_view number = NumberAt(text, at);
    const std::size_t after = at + number.size();
    const std::size_t unit = std::min(lower.find_first_not_of(' ', after), lower.size());
    const std::string_view rest = std::string_view(lower).substr(unit);
    // The letter must end the text or stand before something other than a letter or digit: "1.9
    // A," passes, "1.9 and" does not.
    const bool letterA =
        !rest.empty() && rest[0] == 'a' &&
        (rest.size() == 1 || !((rest[1] >= 'a' && rest[1] <= 'z') || IsDigit(rest[1])));
    if (!number.empty() && (letterA || rest.starts_with("angstrom"))) {
      if (const std::optional<float> value = Plausible(number)) return value;
    }
    // Goes on behind the whole number, so its tail is not tried as another. In "300 K 1.594 A",
    // 300 fails on the "k", then 1.594 is found.
    at = std::max(after, at + 1);
  }
  return std::nullopt;
}

void TakeStatedWavelength(ScanInput& input, std::optional<float> wavelength,
                          std::string_view where) {
  PowderPattern& pattern = input.pattern();
  if (!wavelength) {
    input.session().questions.askWavelengths(pattern);
    return;
  }
  pattern.wavelength1 = *wavelength;
  // Zeroed so that no second wavelength set earlier stays beside the single one.
  pattern.wavelength2 = 0.0F;
  pattern.intensityRatio = 0.0F;
  std::string note = "the wavelength ";
  AppendShortest(note, *wavelength);
  note += " stated in the ";
  note += where;
  note += " is taken";
  input.note(note);
}

}  // namespace kavit
