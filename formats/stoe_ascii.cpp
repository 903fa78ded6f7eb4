#include "formats/stoe_ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "core/session.h"

namespace kavit {

namespace {

// Marker lines are taken as 60 columns: a longer one is cut, a shorter one blank-filled.
constexpr std::string_view kLine = "(A60)";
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

// The title runs from column 10 up to the first run of three blanks.
constexpr std::size_t kTitleColumn = 10;

struct StoeAsciiLayouts {
  RecordFormat line{kLine};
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
  StoeAsciiReader(Session& session, ConversionStatus& status)
      : pattern_(session.pattern), in_(session.inputChannel), status_(status) {}

  void read() {
    // A scan without a range block has no points.
    pattern_.pointCount = 0;
    while (true) {
      if (!nextLine()) return;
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
  bool fail(ConversionStatus status, std::int32_t errorLine) {
    status_ = status;
    if (status == ConversionStatus::conversionError) pattern_.errorLine = errorLine;
    return false;
  }
  // The next line could not be read: the file ended, or the line is the failing one.
  bool failOnRead(IoOutcome outcome) {
    return fail(outcome == IoOutcome::endOfFile ? ConversionStatus::unexpectedEnd
                                                : ConversionStatus::conversionError,
                linesRead_);
  }

  bool nextLine() {
    const IoOutcome outcome = Layouts().line.read(in_, {line_});
    if (outcome != IoOutcome::done) return failOnRead(outcome);
    ++linesRead_;
    return true;
  }
  bool skipLine() {
    std::string_view ignored;
    const IoOutcome outcome = in_.nextRecord(ignored);
    if (outcome != IoOutcome::done) return failOnRead(outcome);
    ++linesRead_;
    return true;
  }
  // A value line read straight from the file with its own layout, beyond the 60 columns.
  bool readValueLine(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
    const IoOutcome outcome = layout.read(in_, values);
    if (outcome != IoOutcome::done) return failOnRead(outcome);
    ++linesRead_;
    return true;
  }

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
      return fail(ConversionStatus::conversionError, linesRead_ - 1);
    }
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;
    return true;
  }

  bool readRange() {
    if (!skipLine()) return false;
    if (!readValueLine(Layouts().rangeLine,
                       {pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep})) {
      return false;
    }
    if (!skipLine() || !skipLine()) return false;
    if (!readValueLine(Layouts().timeAndCountLine, {pattern_.countTime, pattern_.pointCount})) {
      return false;
    }
    if (pattern_.pointCount > std::min(pattern_.maxPoints, PowderPattern::kCapacity)) {
      return fail(ConversionStatus::tooManyPoints, 0);
    }
    return true;
  }

  // Lines of ten counts until the scan's points are read, at least one line. All ten counts of
  // the last line are kept, within the capacity the driver allows.
  bool readIntensities() {
    if (!skipLine()) return false;
    const std::int32_t points = std::max(pattern_.pointCount, 1);
    const std::int32_t lines = (points + kCountsPerLine - 1) / kCountsPerLine;
    const std::int32_t room = std::clamp(pattern_.maxPoints, 0, PowderPattern::kCapacity);
    for (std::int32_t k = 0; k < lines; ++k) {
      std::array<float, kCountsPerLine> counts{};
      if (!readValueLine(Layouts().intensityLine, {std::span<float>(counts)})) return false;
      const std::int32_t first = k * kCountsPerLine;
      const std::int32_t kept = std::clamp(room - first, 0, kCountsPerLine);
      std::copy_n(counts.begin(), kept,
                  pattern_.intensities.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return true;
  }

  PowderPattern& pattern_;
  RecordSource& in_;
  ConversionStatus& status_;
  FixedText<60> line_;
  std::int32_t linesRead_ = 0;
};

}  // namespace

ConversionStatus ReadStoeAscii(Session& session) {
  ConversionStatus status = ConversionStatus::success;
  StoeAsciiReader(session, status).read();
  return status;
}

}  // namespace kavit
