#include "formats/gsas_cif.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_reader.h"
#include "core/fixed_text.h"
#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Data names are looked for in the first 60 columns of a line, and a row's intensity is taken
// from them; values read as words come from the whole line.
constexpr std::size_t kLineColumns = 60;
// The value of a single-valued data name that has no word after it on its line: columns 40-50.
constexpr std::string_view kNameValue = "(39X, F11.0)";
// Rows of a wavelength loop opened on the wavelength's own line: the wavelength in columns
// 23-32, its weight in columns 33-42.
constexpr std::string_view kWavelengthRow = "(22X, F10.0)";
constexpr std::string_view kWeightedWavelengthRow = "(22X, 2F10.0)";
// The intensity of a row: the text before its standard uncertainty, at most ten characters,
// read as an F10.0 field.
constexpr std::size_t kIntensityColumns = 10;

// Without a weight column the second wavelength is taken at half the intensity of the first.
constexpr float kUnweightedRatio = 0.5F;

constexpr std::string_view kTitleName = "_publ_section_title";
constexpr std::string_view kWavelengthName = "_diffrn_radiation_wavelength";
constexpr std::string_view kWeightName = "_diffrn_radiation_wavelength_wt";
constexpr std::string_view kTimeOfFlightName = "_pd_meas_time_of_flight";

struct CifLayouts {
  RecordFormat nameValue{kNameValue};
  RecordFormat wavelengthRow{kWavelengthRow};
  RecordFormat weightedWavelengthRow{kWeightedWavelengthRow};
};

const CifLayouts& Layouts() {
  static const CifLayouts layouts;
  return layouts;
}

enum class DataName { title, wavelength, rangeValue, intensityLoop, timeOfFlight, fixedAngle };

struct NameRule {
  std::string_view text;
  DataName name;
  float PowderPattern::*field;  // set by a range value
};

// Tested in this order; the first name found anywhere in a line decides how it is used. The
// wavelength name also finds the longer names that begin with it. The measured intensities are
// written as intensities or as counts; a scan measured by time of flight, or at one fixed
// 2-theta, is no 2-theta scan.
constexpr std::array<NameRule, 9> kDataNames{{
    {kTitleName, DataName::title, nullptr},
    {kWavelengthName, DataName::wavelength, nullptr},
    {"_pd_meas_2theta_range_min", DataName::rangeValue, &PowderPattern::twoThetaStart},
    {"_pd_meas_2theta_range_max", DataName::rangeValue, &PowderPattern::twoThetaEnd},
    {"_pd_meas_2theta_range_inc", DataName::rangeValue, &PowderPattern::twoThetaStep},
    {"pd_meas_intensity_total", DataName::intensityLoop, nullptr},
    {"pd_meas_counts_total", DataName::intensityLoop, nullptr},
    {kTimeOfFlightName, DataName::timeOfFlight, nullptr},
    {"_pd_meas_2theta_fixed", DataName::fixedAngle, nullptr},
}};

bool IsDataName(std::string_view word) { return word.starts_with('_'); }
bool IsComment(std::string_view word) { return word.starts_with('#'); }

// The words of a line before a comment.
std::vector<std::string_view> WordsBeforeComment(std::string_view line) {
  std::vector<std::string_view> words = WordsInLine(line);
  words.erase(std::find_if(words.begin(), words.end(), IsComment), words.end());
  return words;
}

// A value without its standard uncertainty: "1.5406(2)" is 1.5406.
std::optional<float> ValueOf(std::string_view word) {
  return FloatIn(word.substr(0, word.find('(')));
}

std::string_view Unquoted(std::string_view word) {
  if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"') &&
      word.back() == word.front()) {
    return word.substr(1, word.size() - 2);
  }
  return word;
}

class CifReader {
 public:
  explicit CifReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  // A file may hold several powder patterns, each in a data block of its own: the one the
  // session asks for is read, and the blocks after it are counted.
  void read() {
    const std::int32_t wanted = input_.session().scanNumber;
    while (true) {
      if (!readScanNames()) return;
      ++powderBlocks_;
      if (powderBlocks_ == wanted) break;
      if (!skipToNextBlock()) return;
    }
    if (!measuresTwoTheta()) return;
    pattern_.countTime = 1.0F;
    if (!countPoints()) return;
    if (!skipLoopNames()) return;
    if (!readRows()) return;
    countLaterBlocks();
    input_.chooseScan(powderBlocks_);
  }

 private:
  // The next line, or the one that a look ahead left unused.
  bool nextLine() {
    if (lineKept_) {
      lineKept_ = false;
      return true;
    }
    if (!input_.readLine(record_)) return false;
    line_.assign(record_);
    return true;
  }
  // As nextLine, but false without a failure at the end of the file (failed() tells).
  bool nextLineOrEnd() {
    if (lineKept_) {
      lineKept_ = false;
      return true;
    }
    if (!input_.readLineOrEnd(record_)) return false;
    line_.assign(record_);
    return true;
  }
  // A row of the intensity loop: its intensity is read where it stands, in the line's first
  // 60 columns, without the copy that data names are looked for in.
  bool nextRow() {
    if (lineKept_) {
      lineKept_ = false;
      return true;
    }
    return input_.readLine(record_);
  }
  void keepLine() { lineKept_ = true; }
  bool holds(std::string_view text) const {
    return line_.view().find(text) != std::string_view::npos;
  }
  bool fail() { return input_.fail(ConversionStatus::conversionError); }

  bool readScanNames() {
    while (true) {
      if (!nextLineOrEnd()) return input_.failed() ? false : noPowderBlockLeft();
      if (LineStartsWith(record_, "data_")) startBlock();
      if (LineStartsWith(record_, "#") && holdsMeasurementName()) {
        // A data loop commented out is no measurement, but says what the file is.
        commentedMeasurement_ = true;
        continue;
      }
      const std::vector<std::string_view> words = WordsBeforeComment(record_);
      if (!words.empty() && IsDataName(words.front()) &&
          words.front().find('.') != std::string_view::npos) {
        // "_category.item": the names of a macromolecular CIF, none of them a powder pattern's.
        macromolecular_ = true;
        continue;
      }
      structure_ = structure_ || holds("_cell_length_a") || holds("_atom_site_");
      followLoopHeader();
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
          used = readNameValue(rule->text, pattern_.*rule->field);
          break;
        case DataName::intensityLoop:
          intensityColumn_ = loopColumnOf(rule->text);
          timeOfFlight_ = timeOfFlight_ || holds(kTimeOfFlightName);
          return true;
        case DataName::timeOfFlight:
          timeOfFlight_ = true;
          break;
        case DataName::fixedAngle:
          fixedAngle_ = true;
          break;
      }
      if (!used) return false;
    }
  }

  // ---- data blocks ----------------------------------------------------------------------------

  bool holdsMeasurementName() const {
    return holds("pd_meas_intensity_total") || holds("pd_meas_counts_total");
  }

  // What a block of an earlier pattern said of its measurement is not this block's.
  void startBlock() {
    timeOfFlight_ = false;
    fixedAngle_ = false;
    leaveLoopHeader();
  }

  // Passes over the rest of a powder block that is not the one asked for, to the next block.
  bool skipToNextBlock() {
    while (nextLineOrEnd()) {
      if (LineStartsWith(record_, "data_")) {
        keepLine();
        return true;
      }
    }
    return input_.failed() ? false : noPowderBlockLeft();
  }

  // After the pattern read: the powder blocks that follow it, each counted once.
  void countLaterBlocks() {
    bool counted = true;  // the block just read
    while (nextLineOrEnd()) {
      if (LineStartsWith(record_, "data_")) counted = false;
      if (counted || LineStartsWith(record_, "#") || !holdsMeasurementName()) continue;
      ++powderBlocks_;
      counted = true;
    }
  }

  // The end of the file, reached before the pattern asked for: a file of fewer patterns has
  // no such scan; a file of none is said for what it is.
  bool noPowderBlockLeft() {
    if (powderBlocks_ > 0) {
      // Asked at the end, a pattern passed over cannot be read any more.
      if (!input_.chooseScan(powderBlocks_)) return false;
      return input_.refuse("NO SCAN " + std::to_string(input_.session().scanNumber) +
                           ": THE FILE HOLDS " + std::to_string(powderBlocks_) + " SCANS");
    }
    // An empty file is a file that ended before it began.
    if (input_.recordsRead() == 0) return input_.fail(ConversionStatus::unexpectedEnd);
    if (commentedMeasurement_) {
      return input_.refuse("ITS POWDER DATA LOOP IS COMMENTED OUT");
    }
    if (macromolecular_) {
      return input_.refuse("MACROMOLECULAR CIF: IT HOLDS NO POWDER MEASUREMENT");
    }
    if (structure_) {
      return input_.refuse("CRYSTAL STRUCTURE CIF: IT HOLDS NO POWDER MEASUREMENT");
    }
    return input_.refuse("IT HOLDS NO POWDER MEASUREMENT");
  }

  // ---- loops: which column a data name heads ----------------------------------------------

  // Follows the header of the loop being declared: "loop_" opens it, lines of data names add
  // to it, and any other line (a row, a single value) ends it; comments and blank lines leave
  // it as it is. A data name's column is known only inside such a header.
  void followLoopHeader() {
    words_ = WordsBeforeComment(record_);
    namesBefore_ = loopNames_;
    if (words_.empty()) return;
    const bool opens = words_.front() == "loop_";
    const auto names = words_.begin() + (opens ? 1 : 0);
    if (opens) {
      inLoopHeader_ = true;
      namesBefore_ = 0;
      loopNames_ = 0;
    } else if (!inLoopHeader_ || !std::all_of(names, words_.end(), IsDataName)) {
      inLoopHeader_ = false;
      return;
    }
    loopNames_ += static_cast<std::size_t>(words_.end() - names);
  }

  void leaveLoopHeader() {
    inLoopHeader_ = false;
    loopNames_ = 0;
  }

  // The column of the loop that the data name holding `text` on this line heads: 0 when no
  // loop is being declared.
  std::size_t loopColumnOf(std::string_view text) const {
    if (!inLoopHeader_ || words_.empty()) return 0;
    const auto names = words_.begin() + (words_.front() == "loop_" ? 1 : 0);
    const auto at = std::find_if(names, words_.end(),
                                 [&](std::string_view w) { return w.find(text) != w.npos; });
    return at == words_.end() ? 0 : namesBefore_ + static_cast<std::size_t>(at - names);
  }

  // ---- single-valued data names -------------------------------------------------------------

  // The word after the data name holding `text`, wherever the writer put it; nothing when the
  // name ends its line or is followed by a comment.
  std::optional<std::string_view> wordAfter(std::string_view text) const {
    const std::vector<std::string_view> words = WordsInLine(record_);
    const auto name = std::find_if(words.begin(), words.end(),
                                   [&](std::string_view w) { return w.find(text) != w.npos; });
    if (name == words.end() || name + 1 == words.end() || IsComment(name[1])) {
      return std::nullopt;
    }
    return name[1];
  }

  // A value right-justified in columns 40-50, as GSAS writes it, is the word after the name;
  // other writers put it anywhere after the name. A name with no word after it keeps the
  // reading of columns 40-50, blank and so 0.
  bool readNameValue(std::string_view text, float& field) {
    const std::optional<std::string_view> word = wordAfter(text);
    if (!word) return readValues(Layouts().nameValue, {field});
    const std::optional<float> value = ValueOf(*word);
    if (!value) return fail();
    field = *value;
    return true;
  }

  // Values taken from the columns of the line just read: a value that cannot be read is
  // reported in it.
  bool readValues(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
    if (layout.readText(line_.view(), values) != IoOutcome::done) return fail();
    return true;
  }

  // ---- the title ------------------------------------------------------------------------------

  // The title stands on the line after its name, as a CIF text field whose first column holds
  // the semicolon: columns 2-60, followed by one blank. A text field whose first line holds the
  // semicolon alone has the title on its next line; a title quoted on the name's own line is
  // taken from there.
  bool readTitle() {
    leaveLoopHeader();
    if (words_.size() > 1 && words_.front() == kTitleName) {
      pattern_.title.assign(Unquoted(words_[1]));
      return true;
    }
    if (!nextLine()) return false;
    if (DropTrailingBlanks(line_.view()) != ";") {
      pattern_.title.assign(line_.view().substr(1));
      return true;
    }
    if (!nextLine()) return false;
    if (line_.view().starts_with(';')) {
      pattern_.title.clear();  // an empty text field
    } else {
      pattern_.title.assign(record_);
    }
    return true;
  }

  // ---- wavelengths ----------------------------------------------------------------------------

  bool readWavelengths() {
    if (holds("loop")) {
      leaveLoopHeader();
      return readColumnWavelengths();
    }
    const auto exact = std::find(words_.begin(), words_.end(), kWavelengthName);
    if (exact != words_.end()) {
      if (inLoopHeader_ && std::all_of(words_.begin(), words_.end(), IsDataName)) {
        return readWavelengthLoop(loopColumnOf(kWavelengthName));
      }
      if (exact + 1 != words_.end()) return readSingleWavelength(exact[1]);
    }
    if (!readValues(Layouts().nameValue, {pattern_.wavelength1})) return false;
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;
    return true;
  }

  bool readSingleWavelength(std::string_view word) {
    const std::optional<float> wavelength = ValueOf(word);
    if (!wavelength) return fail();
    pattern_.wavelength1 = *wavelength;
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;
    return true;
  }

  // A loop opened on the wavelength name's own line: its further data names are the lines
  // that hold "diffrn", a weight column among them giving the ratio; its two rows have their
  // values in fixed columns.
  bool readColumnWavelengths() {
    bool weighted = false;
    while (true) {
      if (!nextLine()) return false;
      if (!holds("diffrn")) break;
      weighted = weighted || holds(kWeightName);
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

  // A loop whose data names stand on lines of their own, the wavelength among them: each row
  // has its values as words, the wavelength and its weight in the columns their names head.
  // The first row is alpha1; a second row is alpha2, at its weight or, without a weight
  // column, at half the first's intensity. A loop of one row is a single wavelength.
  bool readWavelengthLoop(std::size_t column) {
    std::size_t names = loopNames_;
    std::optional<std::size_t> weightColumn;
    const auto weightIn = [&](const std::vector<std::string_view>& words, std::size_t first) {
      const auto at = std::find(words.begin(), words.end(), kWeightName);
      if (at != words.end()) weightColumn = first + static_cast<std::size_t>(at - words.begin());
    };
    weightIn(words_, namesBefore_);
    leaveLoopHeader();
    std::vector<std::string_view> words;
    while (true) {
      if (!nextLine()) return false;
      words = WordsBeforeComment(record_);
      if (words.empty()) continue;
      if (!std::all_of(words.begin(), words.end(), IsDataName)) break;
      weightIn(words, names);
      names += words.size();
    }
    const auto isRow = [&](const std::vector<std::string_view>& row) {
      return row.size() == names && !IsDataName(row.front()) && row.front() != "loop_";
    };
    if (!isRow(words) || column >= names) return fail();
    const std::optional<float> first = ValueOf(words[column]);
    if (!first) return fail();
    pattern_.wavelength1 = *first;
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;

    if (!nextLine()) return false;
    words = WordsBeforeComment(record_);
    if (words.empty() || !isRow(words)) {
      keepLine();  // not a row: the scan goes on with it
      return true;
    }
    const std::optional<float> second = ValueOf(words[column]);
    const std::optional<float> ratio =
        weightColumn ? ValueOf(words[*weightColumn]) : std::optional<float>(kUnweightedRatio);
    if (!second || !ratio) return fail();
    pattern_.wavelength2 = *second;
    pattern_.intensityRatio = *ratio;
    return true;
  }

  // ---- the intensity loop ---------------------------------------------------------------------

  // A scan by time of flight or at one fixed angle is no 2-theta scan; its rows would be read
  // against a range that it does not have.
  bool measuresTwoTheta() {
    if (timeOfFlight_) return input_.refuse("time-of-flight data");
    if (fixedAngle_) return input_.refuse("no 2-theta scan");
    return true;
  }

  // The range alone fixes how many rows are read; the line that opened the loop is the one at
  // which a range describing no scan, or a scan of no point, is reported.
  bool countPoints() {
    std::int32_t points = 0;
    const ConversionStatus counted =
        PointsInRange(pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                      pattern_.maxPoints, points);
    if (counted != ConversionStatus::success) return input_.fail(counted);
    if (points < 1) return fail();
    pattern_.pointCount = points;
    return true;
  }

  // Further data names of the loop: those holding "pd_proc", then one more line that is not a
  // row (GSAS writes the calculated intensity there). Writers that order the names otherwise
  // have more of them after that one; they are passed over too.
  bool skipLoopNames() {
    do {
      if (!nextLine()) return false;
      if (holds(kTimeOfFlightName)) return input_.refuse("time-of-flight data");
    } while (holds("pd_proc"));
    bool name = startsWithDataName();
    while (name) {
      if (!nextLine()) return false;
      if (holds(kTimeOfFlightName)) return input_.refuse("time-of-flight data");
      name = startsWithDataName();
      if (!name) keepLine();  // the first row
    }
    return true;
  }

  bool startsWithDataName() const {
    const std::size_t first = record_.find_first_not_of(" \t");
    return first != std::string_view::npos && record_[first] == '_';
  }

  // One intensity per row. One row is read for each point of the range; a blank line between
  // rows holds no value (a row cut down to its leading blanks is no count of 0).
  bool readRows() {
    std::int32_t row = 0;
    do {
      if (!nextRow()) return false;
      if (TrimmedText(record_).empty()) continue;
      float intensity = 0.0F;
      if (!rowIntensity(intensity)) return fail();
      input_.storeIntensity(row, intensity);
      ++row;
    } while (row < pattern_.pointCount);
    return true;
  }

  // In the first column: the text before the row's first "(" (the start of its standard
  // uncertainty), at most ten characters of it; a row without "(" has its first word as the
  // intensity. In a later column, the word there without its uncertainty.
  bool rowIntensity(float& intensity) const {
    if (intensityColumn_ > 0) {
      const std::vector<std::string_view> words = WordsInLine(record_);
      if (intensityColumn_ >= words.size()) return false;
      const std::optional<float> value = ValueOf(words[intensityColumn_]);
      if (!value) return false;
      intensity = *value;
      return true;
    }
    const std::string_view text = record_.substr(0, kLineColumns);
    const std::size_t open = text.find('(');
    if (open != std::string_view::npos) {
      // As a fixed field reads it, a comma ends the field early.
      std::string_view field = text.substr(0, std::min(open, kIntensityColumns));
      field = field.substr(0, field.find(','));
      return ReadRealField(field, 0, ReadItem(intensity)) == IoOutcome::done;
    }
    const std::vector<std::string_view> words = WordsInLine(text);
    if (words.empty()) return true;
    const std::optional<float> value = FloatIn(words.front());
    if (!value) return false;
    intensity = *value;
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string_view record_;  // the line read last, whole
  FixedText<kLineColumns> line_;
  bool lineKept_ = false;
  std::vector<std::string_view> words_;  // of the line read last, before a comment
  bool inLoopHeader_ = false;
  std::size_t namesBefore_ = 0;  // data names of the loop header before the line read last
  std::size_t loopNames_ = 0;    // data names of the loop header so far
  std::size_t intensityColumn_ = 0;
  bool timeOfFlight_ = false;
  bool fixedAngle_ = false;
  std::int32_t powderBlocks_ = 0;  // data blocks holding a powder pattern, so far
  bool commentedMeasurement_ = false;
  bool macromolecular_ = false;
  bool structure_ = false;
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
