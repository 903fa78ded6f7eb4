/*
 * Reads tables whose first filled line names the columns, writes a pattern as comma-separated
 * text, and judges whether a sample is such a table. TableReader settles the separator and the
 * columns from the names line, then goes through the rows once, counting scans and keeping the
 * points of the wanted one. The scan count is complete only after the last row, so the pattern is
 * finished after that. Detection splits and names columns with the same helpers as the reader, so
 * a change to them shifts both. The names lines written here use names that the reader finds
 * again.
 */
#include "formats/column_table.h"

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
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

// The names a column goes by, lower-cased with everything but letters and digits left out
// ("2-Theta" is "2theta"): first the exact names, then the beginnings of names.
constexpr std::array<std::string_view, 9> kTwoThetaNames{
    "2theta", "twotheta", "tth", "2th", "2thetadeg", "twothetadeg", "angle", "2theta2", "theta2"};
// These catch names with something added, such as "2Theta (Cu)", which folds to "2thetacu".
constexpr std::array<std::string_view, 2> kTwoThetaStarts{"2theta", "twotheta"};
constexpr std::array<std::string_view, 9> kIntensityNames{
    "intensity", "intensities", "counts", "count", "i", "int", "y", "cps", "yobs"};
// Short names such as "i" and "y" are left to the exact list: as a beginning, "i" would also take
// a column called "image".
constexpr std::array<std::string_view, 2> kIntensityStarts{"intensity", "counts"};
constexpr std::array<std::string_view, 9> kSigmaNames{
    "sigma", "esd", "error", "err", "sigmai", "sigmaintensity", "uncertainty", "su", "dy"};
// "su" is missing here on purpose of the same kind: as a beginning it would match "sum".
constexpr std::array<std::string_view, 3> kSigmaStarts{"sigma", "esd", "error"};
// Columns whose changing value begins another scan.
constexpr std::array<std::string_view, 8> kScanNames{
    "scan", "scannumber", "scanno", "scanid", "image", "imagenum", "imagenumber", "imageno"};

// DetectCsv compares a file's first line with these two texts, so changing them would end the
// certain recognition of files already written with them.
constexpr std::string_view kCsvNames = "2theta,intensity";
constexpr std::string_view kCsvNamesWithSigma = "2theta,intensity,sigma";

// Bytes outside ASCII are dropped too: a name made of 2, a Greek theta and "deg" folds to "2deg",
// which none of the lists match.
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    const char upper = AsciiUpper(c);
    if ((upper >= 'A' && upper <= 'Z') || (c >= '0' && c <= '9')) {
      folded += upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper - 'A' + 'a') : c;
    }
  }
  return folded;
}

// A name that folds to nothing keeps its place, because the position in this vector is the column
// number.
std::vector<std::string> FoldedNames(std::span<const std::string> names) {
  std::vector<std::string> folded;
  folded.reserve(names.size());
  for (const std::string& name : names) folded.push_back(Folded(name));
  return folded;
}

// The column (from 1) of the first of the exact names found, else of the first beginning found;
// 0 for none. The names are those of the table, folded.
template <std::size_t kNames, std::size_t kStarts>
std::int32_t ColumnNamed(std::span<const std::string> folded,
                         const std::array<std::string_view, kNames>& exact,
                         const std::array<std::string_view, kStarts>& starts) {
  // The order of the wanted names outranks the order of the columns: for a table
  // "counts,intensity" the intensity is column 2, as "intensity" comes first in its list.
  for (const std::string_view wanted : exact) {
    for (std::size_t i = 0; i < folded.size(); ++i) {
      if (folded[i] == wanted) return static_cast<std::int32_t>(i + 1);
    }
  }
  for (const std::string_view start : starts) {
    for (std::size_t i = 0; i < folded.size(); ++i) {
      if (folded[i].starts_with(start)) return static_cast<std::int32_t>(i + 1);
    }
  }
  return 0;
}

TableColumns ColumnsNamed(std::span<const std::string> names) {
  const std::vector<std::string> folded = FoldedNames(names);
  // With the names "2Theta, I, Error" this gives 1, 2 and 3; a role that no name fits stays 0.
  return {.twoTheta = ColumnNamed(folded, kTwoThetaNames, kTwoThetaStarts),
          .intensity = ColumnNamed(folded, kIntensityNames, kIntensityStarts),
          .sigma = ColumnNamed(folded, kSigmaNames, kSigmaStarts)};
}

// The separator of a table, as its names line shows it: a semicolon, a comma or a tab where the
// line holds one, else runs of blanks.
char SeparatorOf(std::string_view namesLine) {
  // The order decides when a line holds several of these: "Angle;Intensity, a.u." is split at the
  // semicolon, and the comma stays part of the name.
  for (const char separator : {';', ',', '\t'}) {
    if (namesLine.find(separator) != std::string_view::npos) return separator;
  }
  return ' ';
}

// The cells of a line, each without the blanks (and quotes) around it.
void CellsOf(std::string_view line, char separator, std::vector<std::string_view>& cells) {
  // The cells are views into the line, so they are valid only as long as its text is, and only
  // until the next call with the same vector.
  cells.clear();
  if (separator == ' ') {
    for (const std::string_view word : WordsIn(line)) cells.push_back(word);
    return;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t end = line.find(separator, from);
    std::string_view cell =
        TrimmedText(line.substr(from, end == std::string_view::npos ? end : end - from));
    // The length is tested because a lone quote sign is both the first and the last character of
    // its cell.
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
      cell = cell.substr(1, cell.size() - 2);
    }
    // A cell is added even when empty, which keeps the later columns in place: "1,,3" gives three
    // cells, and "1,2," gives three with the last one empty.
    cells.push_back(cell);
    if (end == std::string_view::npos) return;
    from = end + 1;
  }
}

// A names line: no cell of it a number, two at least.
bool IsNamesLine(std::span<const std::string_view> cells) {
  // An empty cell rules the line out as well, so "2theta,counts," is not taken for names.
  return cells.size() >= 2 && std::none_of(cells.begin(), cells.end(), [](std::string_view cell) {
           return cell.empty() || NumberIn(cell).has_value();
         });
}

std::string NamesList(std::span<const std::string> names) {
  std::string list;
  for (const std::string& name : names) {
    // The length is tested before a name is added, so the list runs past the limit by at most one
    // name before it is cut short.
    if (list.size() > 120) return list + ", ...";
    list += (list.empty() ? "" : ", ") + name;
  }
  return list;
}

// ---- reading ----------------------------------------------------------------------------------

class TableReader {
 public:
  // The session counts scans from 1 and wanted_ from 0: scan number 1 is kept as 0.
  explicit TableReader(ScanInput& input)
      : input_(input), pattern_(input.pattern()), wanted_(input.session().scanNumber - 1) {}

  // False only means that reading stopped; the reason lies in input_, whose status ReadColumnTable
  // returns.
  bool read() {
    if (!readNames() || !chooseColumns()) return false;
    std::string_view line;
    while (input_.readLineOrEnd(line)) {
      if (TrimmedText(line).empty()) continue;
      if (!takeRow(line)) return false;
    }
    // The loop ends the same way at the end of the input and on a failed read, so the two are told
    // apart here before the pattern is filled.
    if (input_.failed()) return false;
    if (scans_ == 0) return input_.fail(ConversionStatus::unexpectedEnd);
    // Needs the number of scans in the whole input, which is why takeRow goes on counting after
    // the wanted scan is complete.
    if (!input_.chooseScan(scans_)) return false;
    pattern_.pointCount = static_cast<std::int32_t>(positions_.size());
    // takeRow keeps one sigma beside each stored intensity, so both belong to the same points.
    std::copy(sigmas_.begin(), sigmas_.end(), pattern_.sigmas.begin());
    if (!input_.takeListedPositions(positions_, decimals_)) return false;
    pattern_.title.assign("");
    pattern_.countTime = 0;
    input_.note("the columns read: " + names_[static_cast<std::size_t>(columns_.twoTheta - 1)] +
                " as 2-theta, " + names_[static_cast<std::size_t>(columns_.intensity - 1)] +
                " as the intensity" +
                (columns_.sigma > 0
                     ? ", " + names_[static_cast<std::size_t>(columns_.sigma - 1)] + " as sigma"
                     : std::string()));
    input_.session().questions.askWavelengths(pattern_);
    return true;
  }

 private:
  // The first line that holds anything names the columns.
  bool readNames() {
    std::string_view line;
    do {
      if (!input_.readLine(line)) return false;
    } while (TrimmedText(line).empty());
    std::string_view text = TrimmedText(line);
    // In a line such as "# tth counts" the sign would otherwise be a column of its own and move
    // the others one place to the right of their values.
    if (text.starts_with("#")) text = TrimmedText(text.substr(1));
    separator_ = SeparatorOf(text);
    CellsOf(text, separator_, cells_);
    if (!IsNamesLine(cells_)) return input_.refuse("THE FIRST LINE NAMES NO COLUMNS");
    // The names are copied because cells_ is filled anew with each row and its views end with the
    // line.
    for (const std::string_view cell : cells_) names_.emplace_back(cell);
    return true;
  }

  bool chooseColumns() {
    const TableColumns named = ColumnsNamed(names_);
    // The columns found by name are only a proposal; the answer replaces them and is therefore
    // checked in full below.
    columns_ = input_.session().questions.askColumns(names_, named);
    const auto columnCount = static_cast<std::int32_t>(names_.size());
    // This also catches 0, the value for a column that was not found.
    const auto outside = [columnCount](std::int32_t column) {
      return column < 1 || column > columnCount;
    };
    if (outside(columns_.twoTheta)) {
      return input_.refuse("NO 2-THETA COLUMN AMONG " + NamesList(names_));
    }
    if (outside(columns_.intensity)) {
      return input_.refuse("NO INTENSITY COLUMN AMONG " + NamesList(names_));
    }
    // Sigma is optional, so a column outside the table means none instead of a refusal.
    if (columns_.sigma < 0 || columns_.sigma > columnCount) columns_.sigma = 0;
    if (columns_.twoTheta == columns_.intensity) {
      return input_.refuse("2-THETA AND THE INTENSITY ARE ONE COLUMN");
    }
    // No beginnings are passed, so only an exact name counts: a column "scantime" does not divide
    // the table into scans.
    scanColumn_ = ColumnNamed(FoldedNames(names_), kScanNames, std::array<std::string_view, 0>{});
    // The highest column used sets the least number of cells in a row. With 2-theta in 1, the
    // intensity in 2, no sigma and the scan in 4, a row needs four cells; missing cells after
    // those do no harm.
    needed_ = static_cast<std::size_t>(
        std::max({columns_.twoTheta, columns_.intensity, columns_.sigma, scanColumn_}));
    return true;
  }

  // Only for a column from 1 to needed_, and after takeRow has checked the length of the row, as
  // there is no check here.
  std::string_view cell(std::int32_t column) const {
    return cells_[static_cast<std::size_t>(column - 1)];
  }

  // Each row is checked in full, whichever scan it belongs to, so an unreadable row outside the
  // wanted scan also fails the read.
  bool takeRow(std::string_view line) {
    CellsOf(line, separator_, cells_);
    if (cells_.size() < needed_) return input_.fail(ConversionStatus::conversionError);
    const std::optional<double> x = NumberIn(cell(columns_.twoTheta));
    const std::optional<float> y = FloatIn(cell(columns_.intensity));
    // Without a sigma column 0 stands in, so that an empty value here means only that a sigma was
    // present and could not be read.
    const std::optional<float> sigma =
        columns_.sigma > 0 ? FloatIn(cell(columns_.sigma)) : std::optional<float>(0.0F);
    if (!x || !AsFloat(*x) || !y || !sigma) return input_.fail(ConversionStatus::conversionError);

    // Another value in the scan column, or a 2-theta that turns back against the scan's
    // direction, begins another scan.
    bool another = scans_ == 0;
    if (scanColumn_ > 0) {
      const std::string_view scan = cell(scanColumn_);
      // The values are compared as text, so "1" and "01" are different scans.
      another = another || scan != lastScanValue_;
      lastScanValue_.assign(scan);
    }
    if (!another && rowsInScan_ > 0) {
      const int step = *x > lastX_ ? 1 : (*x < lastX_ ? -1 : 0);
      // Positions 10, 11, 12, 10, 11 make two scans: the third step goes down while the direction
      // is up, so the second 10 begins scan 2. Equal neighbours give step 0 and neither end a scan
      // nor set a direction.
      if (step != 0 && direction_ != 0 && step != direction_) another = true;
      if (step != 0 && !another) direction_ = step;
    }
    if (another) {
      ++scans_;
      rowsInScan_ = 0;
      // The new scan may run the other way, so its direction is left open until its first step
      // that is not 0.
      direction_ = 0;
    }
    lastX_ = *x;
    ++rowsInScan_;
    // Rows of other scans have done their part once counted; scans_ counts from 1, wanted_ from 0.
    if (scans_ - 1 != wanted_) return true;
    const std::size_t i = positions_.size();
    // Stored before the vectors grow, so a point that is turned down leaves no position or sigma
    // behind.
    if (!input_.storeIntensity(static_cast<std::int64_t>(i), *y)) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    positions_.push_back(*x);
    sigmas_.push_back(*sigma);
    // The row printed with the most decimals decides for the whole scan.
    decimals_ = std::max(decimals_, DecimalsPrinted(cell(columns_.twoTheta)));
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  // The scan to keep, counted from 0.
  const std::int32_t wanted_;
  char separator_ = ' ';
  std::vector<std::string_view> cells_;
  std::vector<std::string> names_;
  TableColumns columns_{};
  std::int32_t scanColumn_ = 0;
  std::size_t needed_ = 0;
  // Scans begun so far, the current one included; 0 until the first row.
  std::int32_t scans_ = 0;
  std::int64_t rowsInScan_ = 0;
  // 1 for rising 2-theta, -1 for falling, 0 while the scan has not moved yet.
  int direction_ = 0;
  // Has a meaning only while rowsInScan_ is above 0.
  double lastX_ = 0;
  std::string lastScanValue_;
  // Positions and sigmas of the wanted scan only, index for index with the stored intensities.
  std::vector<double> positions_;
  std::vector<float> sigmas_;
  std::int32_t decimals_ = 0;
};

// ---- writing ----------------------------------------------------------------------------------

bool WriteAll(Session& session) {
  const PowderPattern& pattern = session.pattern;
  // Settled before the first record is put, so positions that cannot be written leave the output
  // without a names line.
  const std::optional<SteppedPositions> stepped = PositionsToWrite(pattern, 0);
  if (!stepped) return false;
  const SteppedPositions& positions = *stepped;
  const std::int64_t points = pattern.pointCount;
  // Decided once for the whole file: each row must have as many cells as the names line, which
  // TableOf demands when it judges such a file.
  const bool withSigmas = AnySigmaKnown(pattern);
  RecordSink& out = session.outputChannel;
  if (out.putRecord(withSigmas ? kCsvNamesWithSigma : kCsvNames) != IoOutcome::done) return false;
  std::string line;
  for (std::int64_t i = 0; i < points; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float intensity = pattern.intensities[k];
    const float sigma = SigmaToWrite(pattern.sigmas[k], intensity);
    // An infinity or NaN ends the writing with an error; the records put before it are not taken
    // back.
    if (!std::isfinite(intensity) || !std::isfinite(sigma)) return false;
    line.clear();
    positions.append(line, i);
    line += ',';
    AppendShortest(line, intensity);
    if (withSigmas) {
      line += ',';
      AppendShortest(line, sigma);
    }
    if (out.putRecord(line) != IoOutcome::done) return false;
  }
  return true;
}

// ---- detection --------------------------------------------------------------------------------

// The names line and the rows after it: the rows hold as many cells, numbers in the columns the
// names tell. Nothing when the sample is no such table.
std::optional<TableColumns> TableOf(const FileSample& sample, std::size_t& rows) {
  if (!sample.text) return std::nullopt;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  std::size_t at = 0;
  while (at < lines.size() && TrimmedText(lines[at]).empty()) ++at;
  if (at == lines.size()) return std::nullopt;
  std::string_view text = TrimmedText(lines[at]);
  if (text.starts_with("#")) text = TrimmedText(text.substr(1));
  const char separator = SeparatorOf(text);
  std::vector<std::string_view> cells;
  CellsOf(text, separator, cells);
  if (!IsNamesLine(cells)) return std::nullopt;
  const std::vector<std::string> names(cells.begin(), cells.end());
  const TableColumns columns = ColumnsNamed(names);
  // Set only once a names line is found, so callers begin with 0 of their own.
  rows = 0;
  for (++at; at < lines.size(); ++at) {
    if (TrimmedText(lines[at]).empty()) continue;
    CellsOf(lines[at], separator, cells);
    // Stricter than the reader, which accepts rows that merely reach the last column used: here an
    // uneven row speaks against a table.
    if (cells.size() != names.size()) return std::nullopt;
    for (const std::int32_t column : {columns.twoTheta, columns.intensity, columns.sigma}) {
      // A column of 0 was not found by name and is not tested.
      if (column > 0 && !NumberIn(cells[static_cast<std::size_t>(column - 1)])) {
        return std::nullopt;
      }
    }
    ++rows;
  }
  return columns;
}

}  // namespace

ConversionStatus ReadColumnTable(Session& session) {
  ScanInput input(session);
  // The result of read() can be dropped because the input holds the status.
  TableReader(input).read();
  return input.status();
}

ConversionStatus WriteCsv(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

Likeness DetectColumnTable(const FileSample& sample) {
  std::size_t rows = 0;
  const std::optional<TableColumns> columns = TableOf(sample, rows);
  if (!columns || rows == 0) return Likeness::none;
  // Names such as "q,counts" tell no 2-theta, yet the reader can still ask for the columns, so the
  // table remains possible; "tth,counts" is likely.
  return columns->twoTheta > 0 && columns->intensity > 0 ? Likeness::likely : Likeness::possible;
}

Likeness DetectCsv(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = FirstLines(sample, 1);
  if (lines.empty()) return Likeness::none;
  const std::string_view names = TrimmedText(lines[0]);
  // Compared as written, case included: "2Theta,Intensity" is none here, though DetectColumnTable
  // finds it likely when rows follow.
  if (names != kCsvNames && names != kCsvNamesWithSigma) return Likeness::none;
  std::size_t rows = 0;
  // TableOf fills rows, so it must stand to the left of the test that reads it.
  return TableOf(sample, rows) && rows > 0 ? Likeness::certain : Likeness::none;
}

}  // namespace kavit
