#include "formats/stoe_ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Marker lines are taken as 60 columns: a longer one is cut, a shorter one blank-filled.
constexpr std::string_view kMarkerLine = "(A60)";
// The wavelength: nine columns starting two columns after the end of the word "Wavelength".
constexpr std::string_view kWavelength = "(F9.6)";
constexpr std::size_t kWavelengthOffset = 12;  // from the column where the word begins
constexpr std::size_t kWavelengthColumns = 9;
// The block of the first range: start, end and step of 2-theta; counting time and point count.
constexpr std::string_view kRangeLine = "(33X, 3F9.3)";
constexpr std::string_view kTimeAndCountLine = "(17X, F7.1, 33X, I6)";
// Ten whole counts in columns 10-79, after nine columns that are not read.
constexpr std::string_view kIntensityLine = "(9X, 10I7)";
constexpr std::int32_t kCountsPerLine = 10;
constexpr std::size_t kSkippedColumns = 9;

// The title runs from column 10 up to the first run of three blanks.
constexpr std::size_t kTitleColumn = 10;

struct StoeAsciiLayouts {
  RecordFormat markerLine{kMarkerLine};
  RecordFormat wavelength{kWavelength};
  RecordFormat rangeLine{kRangeLine};
  RecordFormat timeAndCountLine{kTimeAndCountLine};
  RecordFormat intensityLine{kIntensityLine};
};

const StoeAsciiLayouts& Layouts() {
  static const StoeAsciiLayouts layouts;
  return layouts;
}

enum class Marker { title, wavelength, range, intensities };

struct MarkerRule {
  std::string_view text;
  Marker marker;
};

// Tested in this order; the first marker found anywhere in a line decides how it is used.
constexpr std::array<MarkerRule, 4> kMarkers{{
    {"Title", Marker::title},
    {"Wavelength", Marker::wavelength},
    {"Range 1", Marker::range},
    {"Intensities", Marker::intensities},
}};

class StoeAsciiReader {
 public:
  explicit StoeAsciiReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    // A scan without a range block has no points.
    pattern_.pointCount = 0;
    while (true) {
      if (!input_.read(Layouts().markerLine, {line_})) return;
      const std::string_view line = line_.view();
      const auto rule = std::find_if(kMarkers.begin(), kMarkers.end(), [&](const MarkerRule& m) {
        return line.find(m.text) != std::string_view::npos;
      });
      if (rule == kMarkers.end()) continue;
      switch (rule->marker) {
        case Marker::title:
          readTitle(line);
          break;
        case Marker::wavelength:
          if (!readWavelength(line)) return;
          break;
        case Marker::range:
          if (!readRange()) return;
          break;
        case Marker::intensities:
          readIntensities();
          return;
      }
    }
  }

 private:
  // From column 10, wherever the marker stands, to just before the first run of three blanks;
  // blank when there is no such run or it begins before column 11.
  void readTitle(std::string_view line) {
    const std::size_t run = line.find("   ");
    const std::size_t end = run == std::string_view::npos ? 0 : run + 1;  // column of the run
    if (end <= kTitleColumn) {
      pattern_.title.clear();
      return;
    }
    pattern_.title.assign(line.substr(kTitleColumn - 1, end - kTitleColumn));
  }

  // Columns of the value that lie beyond the 60 columns of the line read as blanks.
  bool readWavelength(std::string_view line) {
    const std::size_t word = line.find("Wavelength");
    const std::size_t from = std::min(word + kWavelengthOffset, line.size());
    if (Layouts().wavelength.readText(line.substr(from, kWavelengthColumns),
                                      {pattern_.wavelength1}) != IoOutcome::done) {
      return input_.fail(ConversionStatus::conversionError);
    }
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;
    return true;
  }

  // The value lines are read with their own layouts, beyond the 60 columns of a marker line.
  bool readRange() {
    if (!input_.skipLine()) return false;
    if (!input_.read(Layouts().rangeLine,
                     {pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep})) {
      return false;
    }
    if (!input_.skipLine() || !input_.skipLine()) return false;
    if (!input_.read(Layouts().timeAndCountLine, {pattern_.countTime, pattern_.pointCount})) {
      return false;
    }
    // A count that maxPoints (or the pattern) cannot hold ends the reading before any is stored.
    if (pattern_.pointCount > input_.room()) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    return input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement);
  }

  // Lines of ten counts until the scan's points are read. All ten counts of the last line are
  // kept, within the room below maxPoints; a line that ends before the counts the scan still
  // needs (a file cut short) holds no value for them.
  bool readIntensities() {
    static constexpr std::array<std::size_t, kCountsPerLine> kFields{7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    if (!input_.skipLine()) return false;
    // A report without a range block states no points.
    if (!input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement)) return false;
    const std::int32_t points = pattern_.pointCount;
    const std::int32_t lines = (points + kCountsPerLine - 1) / kCountsPerLine;
    for (std::int32_t k = 0; k < lines; ++k) {
      std::array<float, kCountsPerLine> counts{};
      std::string_view line;
      if (!input_.readLine(line)) return false;
      const auto needed =
          static_cast<std::size_t>(std::min(kCountsPerLine, points - k * kCountsPerLine));
      if (!input_.failOn(Layouts().intensityLine.readText(line, {std::span<float>(counts)}))) {
        return false;
      }
      if (FieldsFilled(line.substr(std::min(kSkippedColumns, line.size())), kFields) < needed) {
        return input_.failShortLine();
      }
      std::int64_t index = static_cast<std::int64_t>(k) * kCountsPerLine;
      for (const float count : counts) input_.storeIntensity(index++, count);
    }
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  FixedText<60> line_;
};

}  // namespace

ConversionStatus ReadStoeAscii(Session& session) {
  ScanInput input(session);
  StoeAsciiReader(input).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// The report's range block ("Range 1") and, after it, its intensity block ("Intensities"); the
// report's banner alone makes it likely when the blocks lie past the part seen.
Likeness DetectStoeAscii(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  bool range = false;
  bool banner = false;
  for (const std::string_view line : FirstLines(sample, kHeaderLines)) {
    banner = banner || line.find("STOE Powder Diffraction System") != std::string_view::npos;
    if (line.find("Range 1") != std::string_view::npos) range = true;
    if (range && line.find("Intensities") != std::string_view::npos) return Likeness::certain;
  }
  return banner && !sample.whole ? Likeness::likely : Likeness::none;
}

}  // namespace kavit
