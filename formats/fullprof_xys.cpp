/*
 * Reads and recognises text files that hold x, an intensity and its sigma on each row. Reading
 * takes either an XYDATA header of counted lines or a run of leading comments, then passes rows
 * one by one through the factors into the session's pattern, keeping the positions aside. Only
 * when the input has ended are those positions checked as 2-theta and handed over, since the range
 * is known only then. The factors must be set before the first row is stored. Detection shares the
 * line tests with reading but accepts the XYDATA form alone.
 */
#include "formats/fullprof_xys.h"

#include <algorithm>
#include <cmath>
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
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

constexpr std::string_view kXyData = "XYDATA";
constexpr std::string_view kInter = "INTER";
// Header lines after the XYDATA line, '#' lines not counted.
constexpr std::int32_t kHeaderLinesAfterXyData = 5;
// 2-theta never runs past this; a time of flight in microseconds does at once.
constexpr double kMostTwoTheta = 180.0;

// `word` must be given in upper case, since only the text is folded. The match has to end at a
// blank or at the end of the text, so "inter 1 0.1" begins with INTER but "INTERVAL 1" does not.
bool StartsWithWord(std::string_view line, std::string_view word) {
  const std::string_view text = TrimmedText(line);
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[i]) != word[i]) return false;
  }
  return text.size() == word.size() || IsBlank(text[word.size()]);
}

bool IsComment(std::string_view line) {
  const std::string_view text = TrimmedText(line);
  return !text.empty() && (text.front() == '!' || text.front() == '#');
}

struct Point {
  double x = 0;
  double y = 0;
  double sigma = 0;
};

// A data row: x, y and sigma (sigmas may be written with leading zeros, "00238").
std::optional<Point> PointOfLine(std::string_view line) {
  std::vector<double> values;
  // The word count is checked too because numbers alone would let a row of four pass as its first
  // three.
  if (WordsIn(line).size() != 3 || !LeadingNumbers(line, 3, values)) return std::nullopt;
  return Point{values[0], values[1], values[2]};
}

// Serves one read: positions and factors build up in the object and are not reset.
class XysReader {
 public:
  explicit XysReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  bool read() {
    pattern_.title.assign("");
    std::string_view line;
    if (!input_.readLine(line)) return false;
    if (StartsWithWord(line, kXyData)) {
      pattern_.title.assign(TrimmedText(TrimmedText(line).substr(kXyData.size())));
      for (std::int32_t header = 0; header < kHeaderLinesAfterXyData;) {
        if (!input_.readLine(line)) return false;
        if (IsComment(line)) continue;
        ++header;
        // An INTER line counts as one of the five header lines; the others are passed over unread.
        if (StartsWithWord(line, kInter) && !takeFactors(line)) return false;
      }
      // Both branches must leave the first data line in `line`, because the loop below uses it
      // before reading another.
      if (!input_.readLine(line)) return false;
    } else {
      // The first comment line is the title.
      bool titled = false;
      while (IsComment(line) || TrimmedText(line).empty()) {
        // Later comment lines do not replace the title, even when the first held nothing after its
        // mark.
        if (!titled && IsComment(line)) {
          pattern_.title.assign(TrimmedText(TrimmedText(line).substr(1)));
          titled = true;
        }
        if (!input_.readLine(line)) return false;
      }
    }
    // The data: one row a point to the end of the file, blank lines passed over.
    do {
      // Here `continue` goes to the loop's condition, which reads the next line.
      if (TrimmedText(line).empty()) continue;
      const std::optional<Point> point = PointOfLine(line);
      if (!point) return input_.fail(ConversionStatus::conversionError);
      if (!store(*point)) return false;
    } while (input_.readLineOrEnd(line));
    // The loop stops at a failed read as well as at the end of the file; only the latter may go
    // on.
    if (input_.failed()) return false;
    return finish();
  }

 private:
  // INTER fx fy: factors for x and for the intensities and sigmas.
  bool takeFactors(std::string_view line) {
    std::vector<double> values;
    const std::string_view text = TrimmedText(line).substr(kInter.size());
    if (!LeadingNumbers(text, 2, values)) return input_.fail(ConversionStatus::conversionError);
    xFactor_ = values[0];
    yFactor_ = values[1];
    return true;
  }

  bool store(const Point& point) {
    // The number of positions kept is the index of the next point, so a position is added only
    // once its intensity and sigma are stored.
    const std::size_t i = positions_.size();
    const std::optional<float> intensity = AsFloat(point.y * yFactor_);
    const std::optional<float> sigma = AsFloat(point.sigma * yFactor_);
    if (!intensity || !sigma || !AsFloat(point.x * xFactor_)) {
      return input_.fail(ConversionStatus::conversionError);
    }
    // Must come before the sigma is written: its refusal is what keeps `i` within the room.
    if (!input_.storeIntensity(static_cast<std::int64_t>(i), *intensity)) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    pattern_.sigmas[i] = *sigma;
    positions_.push_back(point.x * xFactor_);
    return true;
  }

  bool finish() {
    if (positions_.empty()) return input_.fail(ConversionStatus::unexpectedEnd);
    const auto [least, most] = std::minmax_element(positions_.begin(), positions_.end());
    // The limits apply after the INTER factor: x of 1000 to 9000 is refused as it stands, but with
    // a factor of 0.01 it becomes 10 to 90 and passes. Exactly 180 is accepted.
    if (*most > kMostTwoTheta || *least < -kMostTwoTheta) {
      std::string reason = "X RUNS FROM ";
      AppendShortest(reason, static_cast<float>(positions_.front()));
      reason += " TO ";
      AppendShortest(reason, static_cast<float>(positions_.back()));
      reason += ": A TIME OF FLIGHT, NOT 2-THETA";
      return input_.refuse(reason);
    }
    pattern_.pointCount = static_cast<std::int32_t>(positions_.size());
    if (!input_.takeListedPositions(positions_, DecimalsShown(positions_))) return false;
    pattern_.countTime = 0;
    input_.session().questions.askWavelengths(pattern_);
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::vector<double> positions_;
  double xFactor_ = 1.0;
  double yFactor_ = 1.0;
};

}  // namespace

ConversionStatus ReadFullprofXys(Session& session) {
  ScanInput input(session);
  XysReader(input).read();
  return input.status();
}

Likeness DetectFullprofXys(const FileSample& sample) {
  if (!sample.text || sample.lines.empty() || !StartsWithWord(sample.lines[0], kXyData)) {
    return Likeness::none;
  }
  // After the header, rows of three numbers.
  std::size_t at = 1;
  for (std::int32_t header = 0; header < kHeaderLinesAfterXyData && at < sample.lines.size();
       ++at) {
    if (!IsComment(sample.lines[at])) ++header;
  }
  std::size_t rows = 0;
  for (; at < sample.lines.size(); ++at) {
    if (TrimmedText(sample.lines[at]).empty()) continue;
    if (!PointOfLine(sample.lines[at])) return Likeness::none;
    ++rows;
  }
  // One good row settles it; a cut sample that ends before any row leaves the data unchecked,
  // hence only likely.
  return rows > 0 || sample.whole ? Likeness::certain : Likeness::likely;
}

}  // namespace kavit
