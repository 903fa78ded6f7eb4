#include "formats/gsas_cif.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "formats/detection.h"
#include "formats/scan_input.h"

namespace kavit {

namespace {

// Every line is taken as 60 columns: a longer one is cut, a shorter one blank-filled.
constexpr std::string_view kLine = "(A60)";
// The value of a single-valued data name of the scan, columns 40-50.
constexpr std::string_view kNameValue = "(39X, F11.0)";
// Rows of the wavelength loop: the wavelength in columns 23-32, its weight in columns 33-42.
constexpr std::string_view kWavelengthRow = "(22X, F10.0)";
constexpr std::string_view kWeightedWavelengthRow = "(22X, 2F10.0)";
// The intensity of a row: the text before its standard uncertainty, at most ten characters.
constexpr std::string_view kIntensity = "(F10.0)";
constexpr std::size_t kIntensityColumns = 10;

// Without a weight column the second wavelength is taken at half the intensity of the first.
constexpr float kUnweightedRatio = 0.5F;

struct CifLayouts {
  RecordFormat line{kLine};
  RecordFormat nameValue{kNameValue};
  RecordFormat wavelengthRow{kWavelengthRow};
  RecordFormat weightedWavelengthRow{kWeightedWavelengthRow};
  RecordFormat intensity{kIntensity};
};

const CifLayouts& Layouts() {
  static const CifLayouts layouts;
  return layouts;
}

enum class DataName { title, wavelength, rangeValue, intensityLoop };

struct NameRule {
  std::string_view text;
  DataName name;
  float PowderPattern::*field;  // set by a range value
};

// Tested in this order; the first name found anywhere in a line decides how it is used. The
// wavelength name also finds the longer names that begin with it.
constexpr std::array<NameRule, 6> kDataNames{{
    {"_publ_section_title", DataName::title, nullptr},
    {"_diffrn_radiation_wavelength", DataName::wavelength, nullptr},
    {"_pd_meas_2theta_range_min", DataName::rangeValue, &PowderPattern::twoThetaStart},
    {"_pd_meas_2theta_range_max", DataName::rangeValue, &PowderPattern::twoThetaEnd},
    {"_pd_meas_2theta_range_inc", DataName::rangeValue, &PowderPattern::twoThetaStep},
    {"pd_meas_intensity_total", DataName::intensityLoop, nullptr},
}};

class CifReader {
 public:
  explicit CifReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    if (!readScanNames()) return;
    pattern_.countTime = 1.0F;
    if (!countPoints()) return;
    if (!skipLoopNames()) return;
    readRows();
  }

 private:
  bool nextLine() { return input_.read(Layouts().line, {line_}); }
  bool holds(std::string_view text) const {
    return line_.view().find(text) != std::string_view::npos;
  }

  bool readScanNames() {
    while (true) {
      if (!nextLine()) return false;
      const auto rule = std::find_if(kDataNames.begin(), kDataNames.end(),
                                     [&](const NameRule& r) { return holds(r.text); });
      if (rule == kDataNames.end()) continue;
      bool used = true;
      switch (rule->name) {
        case DataName::title:
          used = readTitle();
          break;
        case DataName::wavelength:
          used = readWavelengths();
          break;
        case DataName::rangeValue:
          used = readValues(Layouts().nameValue, {pattern_.*rule->field});
          break;
        case DataName::intensityLoop:
          return true;
      }
      if (!used) return false;
    }
  }

  // Values taken from the line just read: a value that cannot be read is reported in it.
  bool readValues(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
    if (layout.readText(line_.view(), values) != IoOutcome::done) {
      return input_.fail(ConversionStatus::conversionError);
    }
    return true;
  }

  // The title stands on the line after its name, as a CIF text field whose first column holds
  // the semicolon: columns 2-60, followed by one blank.
  bool readTitle() {
    if (!nextLine()) return false;
    pattern_.title.assign(line_.view().substr(1));
    return true;
  }

  bool readWavelengths() {
    if (!holds("loop")) {
      if (!readValues(Layouts().nameValue, {pattern_.wavelength1})) return false;
      pattern_.wavelength2 = 0.0F;
      pattern_.intensityRatio = 0.0F;
      return true;
    }
    // The loop's own data names follow; a weight column among them gives the second row's ratio.
    bool weighted = false;
    while (true) {
      if (!nextLine()) return false;
      if (!holds("diffrn")) break;
      weighted = weighted || holds("diffrn_radiation_wavelength_wt");
    }
    if (!readValues(Layouts().wavelengthRow, {pattern_.wavelength1})) return false;
    if (!nextLine()) return false;
    if (weighted) {
      return readValues(Layouts().weightedWavelengthRow,
                        {pattern_.wavelength2, pattern_.intensityRatio});
    }
    if (!readValues(Layouts().wavelengthRow, {pattern_.wavelength2})) return false;
    pattern_.intensityRatio = kUnweightedRatio;
    return true;
  }

  // The range alone fixes how many rows are read; the line that opened the loop is the one at
  // which a range describing no scan is reported.
  bool countPoints() {
    const ConversionStatus counted =
        PointsInRange(pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                      pattern_.maxPoints, pattern_.pointCount);
    if (counted != ConversionStatus::success) return input_.fail(counted);
    return true;
  }

  // Further data names of the loop, then one more line that is not a row.
  bool skipLoopNames() {
    do {
      if (!nextLine()) return false;
    } while (holds("pd_proc"));
    return true;
  }

  // One intensity per row, from the text before the row's first "("; a row without one gives 0.
  // One row is read even for a scan of no points.
  bool readRows() {
    std::int32_t row = 0;
    do {
      if (!nextLine()) return false;
      const std::string_view text = line_.view();
      const std::size_t open = text.find('(');
      const std::size_t before = open == std::string_view::npos ? 0 : open;
      float intensity = 0.0F;
      if (Layouts().intensity.readText(text.substr(0, std::min(before, kIntensityColumns)),
                                       {intensity}) != IoOutcome::done) {
        return input_.fail(ConversionStatus::conversionError);
      }
      input_.storeIntensity(row, intensity);
      ++row;
    } while (row < pattern_.pointCount);
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  FixedText<60> line_;
};

}  // namespace

ConversionStatus ReadGsasCif(Session& session) {
  ScanInput input(session);
  CifReader(input).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// A CIF ("data_" blocks) with the data names of a measured powder pattern. A CIF may describe
// the structures before the pattern, so one seen in part is possibly a pattern still; seen
// whole without any powder data name, it is none. Time-of-flight patterns are not read.
Likeness DetectGsasCif(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = FirstLines(sample, kHeaderLines);
  const bool cif = std::any_of(lines.begin(), lines.end(),
                               [](std::string_view line) { return LineStartsWith(line, "data_"); });
  if (!cif) return Likeness::none;
  const auto holds = [&sample](std::string_view name) {
    return sample.bytes.find(name) != std::string_view::npos;
  };
  if (holds("_pd_meas_time_of_flight")) return Likeness::none;
  for (const std::string_view name : {"_pd_meas_intensity_total", "_pd_meas_counts_total",
                                      "_pd_meas_2theta_range_", "_pd_proc_intensity_total"}) {
    if (holds(name)) return Likeness::certain;
  }
  if (holds("_pd_")) return Likeness::likely;
  return sample.whole ? Likeness::none : Likeness::possible;
}

}  // namespace kavit
