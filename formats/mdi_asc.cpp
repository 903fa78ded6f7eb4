#include "formats/mdi_asc.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/free_format_read.h"
#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Every line is taken as 60 columns; a count stands in columns 8-15 of a data line.
constexpr std::string_view kLine = "(A60)";
constexpr std::string_view kCountLine = "(7X, I8)";
constexpr std::size_t kCountStart = 7;  // 0-based

// A keyword's value is the first value within columns 6-20, whatever the keyword's column.
constexpr std::size_t kValueStart = 5;  // 0-based
constexpr std::size_t kValueWidth = 15;
// The title runs from column 6 to the first run of three blanks.
constexpr std::size_t kTitleStart = 5;  // 0-based
constexpr std::string_view kTitleEnd = "   ";

constexpr std::string_view kTitleKey = "IDEN=";
constexpr std::string_view kTubeKey = "XRAY";
constexpr std::string_view kCopperTube = "CU";
constexpr std::string_view kCountKey = "NPTS";
constexpr std::string_view kDataKey = "DATA";
constexpr std::string_view kDataEnd = "END";

// The 2-theta keywords, tested one after the other on the same line.
struct RangeKey {
  std::string_view text;
  float PowderPattern::*field;
};
constexpr std::array<RangeKey, 3> kRangeKeys{{
    {"XBEG", &PowderPattern::twoThetaStart},
    {"XEND", &PowderPattern::twoThetaEnd},
    {"XINC", &PowderPattern::twoThetaStep},
}};

// A copper tube's alpha1 line as this format takes it.
constexpr float kCopperAlpha1 = 1.5405F;

// Every layout of the codec, parsed once.
struct AscLayouts {
  RecordFormat line{kLine};
  RecordFormat countLine{kCountLine};
};

const AscLayouts& Layouts() {
  static const AscLayouts layouts;
  return layouts;
}

// Keywords are found anywhere in the 60 columns, upper and lower case told apart.
bool Holds(std::string_view line, std::string_view key) {
  return line.find(key) != std::string_view::npos;
}

class AscReader {
 public:
  explicit AscReader(Session& session) : input_(session), pattern_(input_.pattern()) {}

  ConversionStatus read() {
    if (readHeader() && countFits() &&
        input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement)) {
      readCounts();
    }
    return input_.status();
  }

 private:
  // A point count above maxPoints is refused before any data line is read.
  bool countFits() {
    return pattern_.pointCount <= input_.room() || input_.fail(ConversionStatus::tooManyPoints);
  }

  // Reads the next line into text_.
  bool nextLine() { return input_.read(Layouts().line, {text_}); }

  bool readHeader() {
    while (true) {
      if (!nextLine()) return false;
      const std::string_view line = text_.view();
      if (Holds(line, kTitleKey)) {
        readTitle(line);
        continue;
      }
      if (Holds(line, kTubeKey)) {
        if (Holds(line, kCopperTube)) {
          setWavelengths(kCopperAlpha1, kCopperAlpha2, kCopperAlpha2Ratio);
          continue;
        }
        setWavelengths(0.0F, 0.0F, 0.0F);  // another tube; the line may still carry values
      }
      for (const RangeKey& key : kRangeKeys) {
        if (Holds(line, key.text) && !readValue(line, pattern_.*key.field)) return false;
      }
      if (Holds(line, kCountKey) && !readValue(line, pattern_.pointCount)) return false;
      if (Holds(line, kDataKey)) return true;
    }
  }

  // The title is taken from column 6 wherever the keyword stands, up to the first run of three
  // blanks in the line; a run that starts before column 6 leaves the title blank. A line with
  // no such run gives columns 6-60 whole.
  void readTitle(std::string_view line) {
    const std::size_t run = line.find(kTitleEnd);
    if (run == std::string_view::npos) {
      pattern_.title.assign(line.substr(kTitleStart));
    } else if (run < kTitleStart) {
      pattern_.title.clear();
    } else {
      pattern_.title.assign(line.substr(kTitleStart, run - kTitleStart));
    }
  }

  void setWavelengths(float alpha1, float alpha2, float ratio) {
    pattern_.wavelength1 = alpha1;
    pattern_.wavelength2 = alpha2;
    pattern_.intensityRatio = ratio;
  }

  // The first value of columns 6-20, read without fixed columns. Columns that hold no value at
  // all, or a value that is not a number of the target's kind, are a read error of the line.
  bool readValue(std::string_view line, const ReadItem& target) {
    MemoryRecordSource columns(line.substr(kValueStart, kValueWidth));
    if (FreeFormatRead(columns, {target}) != IoOutcome::done) {
      return input_.fail(ConversionStatus::conversionError);
    }
    return true;
  }

  // One count per line until pointCount of them are read. A line holding "END" before that is
  // an early end; so is a line without a count (a file cut short).
  bool readCounts() {
    for (std::int32_t i = 0;;) {
      if (!nextLine()) return false;
      if (Holds(text_.view(), kDataEnd)) return input_.fail(ConversionStatus::unexpectedEnd);
      std::int32_t count = 0;
      if (Layouts().countLine.readText(text_.view(), {count}) != IoOutcome::done) {
        return input_.fail(ConversionStatus::conversionError);
      }
      static constexpr std::array<std::size_t, 1> kCountField{8};
      if (FieldsFilled(text_.view().substr(kCountStart), kCountField) < 1) {
        return input_.failShortLine();
      }
      input_.storeIntensity(i, static_cast<float>(count));
      ++i;
      if (i >= pattern_.pointCount) return true;
    }
  }

  ScanInput input_;
  PowderPattern& pattern_;
  FixedText<60> text_;  // the line just read
};

}  // namespace

ConversionStatus ReadMdiAsc(Session& session) { return AscReader(session).read(); }

// ---- detection --------------------------------------------------------------------------------

// Keyword lines, each keyword at the start of its line, ended by a line beginning "DATA".
Likeness DetectMdiAsc(const FileSample& sample) {
  constexpr std::array<std::string_view, 6> kHeaderKeys{"IDEN=", "XRAY", "XBEG",
                                                        "XEND",  "XINC", "NPTS"};
  if (!sample.text) return Likeness::none;
  std::size_t keywords = 0;
  for (const std::string_view line : FirstLines(sample, kHeaderLines)) {
    const std::string_view text = TrimmedText(line);
    if (text.starts_with("DATA")) return keywords >= 2 ? Likeness::certain : Likeness::none;
    for (const std::string_view key : kHeaderKeys) {
      if (text.starts_with(key)) ++keywords;
    }
  }
  return Likeness::none;
}

}  // namespace kavit
