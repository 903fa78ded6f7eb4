#include "formats/ascii_xye.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

constexpr std::size_t kPositionColumns = 12;
constexpr std::size_t kValueColumns = 16;
// Marks that begin a comment line; the title is what follows them.
constexpr std::string_view kCommentMarks = "#!;'";

// The words of a line between blanks and tabs: at most four are kept, the count says whether
// there were more.
std::size_t WordsOfLine(std::string_view line, std::array<std::string_view, 4>& words) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t begin = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at == begin) break;
    if (count == words.size()) return count + 1;
    words[count++] = line.substr(begin, at - begin);
  }
  return count;
}

// One point of a data line: 2-theta, the intensity and its sigma (0 where the line has none).
struct Point {
  double twoTheta = 0;
  float intensity = 0;
  float sigma = 0;
};

// A line of two or three numbers; nothing for any other line.
std::optional<Point> PointOfLine(std::string_view line) {
  std::array<std::string_view, 4> words{};
  const std::size_t count = WordsOfLine(line, words);
  if (count != 2 && count != 3) return std::nullopt;
  const std::optional<double> twoTheta = NumberIn(words[0]);
  const std::optional<float> intensity = FloatIn(words[1]);
  const std::optional<float> sigma = count == 3 ? FloatIn(words[2]) : 0.0F;
  if (!twoTheta || !AsFloat(*twoTheta) || !intensity || !sigma) return std::nullopt;
  return Point{*twoTheta, *intensity, *sigma};
}

// A number standing alone on its line.
std::optional<double> LoneNumber(std::string_view line) {
  std::array<std::string_view, 4> words{};
  if (WordsOfLine(line, words) != 1) return std::nullopt;
  return NumberIn(words[0]);
}

// ---- reading ----------------------------------------------------------------------------------

class XyeReader {
 public:
  explicit XyeReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  bool read() {
    std::optional<Point> first;
    std::string_view line;
    while (!first) {
      if (!input_.readLineOrEnd(line)) {
        // A file without a single data line holds no scan.
        return input_.failed() ? false : input_.fail(ConversionStatus::unexpectedEnd);
      }
      first = PointOfLine(line);
      if (!first) takeHeaderLine(line);
    }
    if (!title_) pattern_.title.assign("");
    if (!store(*first)) return false;
    while (input_.readLineOrEnd(line)) {
      if (TrimmedText(line).empty()) continue;
      const std::optional<Point> point = PointOfLine(line);
      if (!point) return input_.fail(ConversionStatus::conversionError);
      if (!store(*point)) return false;
    }
    if (input_.failed()) return false;
    return finish();
  }

 private:
  // Before the data: the first line that starts with a word is the title (without a comment
  // mark), the first number alone the wavelength; other lines are passed over.
  void takeHeaderLine(std::string_view line) {
    const std::string_view text = TrimmedText(line);
    if (text.empty()) return;
    if (const std::optional<double> number = LoneNumber(text)) {
      const std::optional<float> wavelength = AsFloat(*number);
      if (!wavelength_ && wavelength && *wavelength > 0.0F) wavelength_ = wavelength;
      return;
    }
    std::array<std::string_view, 4> words{};
    WordsOfLine(text, words);
    if (title_ || NumberIn(words[0])) return;
    title_ = true;
    const std::size_t start = text.find_first_not_of(kCommentMarks);
    pattern_.title.assign(start == std::string_view::npos ? std::string_view()
                                                          : TrimmedText(text.substr(start)));
  }

  // One line more than the data set can hold: nothing is stored past its room.
  bool store(const Point& point) {
    const std::size_t i = positions_.size();
    if (!input_.storeIntensity(static_cast<std::int64_t>(i), point.intensity)) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    pattern_.sigmas[i] = point.sigma;
    positions_.push_back(point.twoTheta);
    return true;
  }

  bool finish() {
    pattern_.pointCount = static_cast<std::int32_t>(positions_.size());
    if (!input_.takeListedPositions(positions_, DecimalsShown(positions_))) return false;
    pattern_.countTime = 0;
    if (wavelength_) {
      pattern_.wavelength1 = *wavelength_;
      pattern_.wavelength2 = 0.0F;
      pattern_.intensityRatio = 0.0F;
      std::string note = "the number alone before the data is taken as the wavelength: ";
      AppendShortest(note, *wavelength_);
      input_.note(note);
    } else {
      input_.session().questions.askWavelengths(pattern_);
    }
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::vector<double> positions_;
  std::optional<float> wavelength_;
  bool title_ = false;
};

// ---- writing ----------------------------------------------------------------------------------

// A scan without a single sigma is written as x-y lines, which the format allows: nothing is
// made up. Beside known sigmas, a point without one gets the counting-statistics sigma, the
// square root of the intensity's magnitude (1 where that is 0, not an infinite weight); the
// conversion notes say how many.
bool WriteAll(Session& session) {
  const PowderPattern& pattern = session.pattern;
  const std::optional<SteppedPositions> stepped = PositionsToWrite(pattern, 0);
  if (!stepped) return false;
  const SteppedPositions& positions = *stepped;
  const std::int64_t points = pattern.pointCount;
  const bool withSigmas = AnySigmaKnown(pattern);
  RecordSink& out = session.outputChannel;
  std::string line;
  // The wavelength alone on the first line, as the powder-solution programs' files have it.
  if (std::isfinite(pattern.wavelength1) && pattern.wavelength1 > 0.0F) {
    AppendShortest(line, pattern.wavelength1);
    if (out.putRecord(line) != IoOutcome::done) return false;
  }
  std::string number;
  for (std::int64_t i = 0; i < points; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float intensity = pattern.intensities[k];
    const float sigma = SigmaToWrite(pattern.sigmas[k], intensity);
    if (!PutPointLine(out, positions, i, intensity, withSigmas ? &sigma : nullptr, kPositionColumns,
                      kValueColumns, line, number)) {
      return false;
    }
  }
  return true;
}

// ---- detection --------------------------------------------------------------------------------

// How many numbers a line of two or three blank-separated numbers holds, its 2-theta in `x`;
// 0 for any other line.
std::size_t PointColumns(std::string_view line, double& x) {
  std::array<std::string_view, 4> words{};
  const std::size_t count = WordsOfLine(line, words);
  if (count != 2 && count != 3) return 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<double> value = NumberIn(words[k]);
    if (!value) return 0;
    if (k == 0) x = *value;
  }
  return count;
}

}  // namespace

ConversionStatus ReadAsciiXye(Session& session) {
  ScanInput input(session);
  XyeReader(input).read();
  return input.status();
}

ConversionStatus WriteAsciiXye(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// The data are the longest run of point lines that ends the sample, all alike in columns and
// with 2-theta never turning back: the lines of an x-y file separated by blanks, which the two
// formats read alike (the extension, or the registry's order, decides between them).
Likeness DetectAsciiXye(const FileSample& sample) {
  return PointLinesLikeness(sample, PointColumns);
}

}  // namespace kavit
