#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "core/conversion_status.h"
#include "core/powder_pattern.h"
#include "core/record_format.h"
#include "core/record_io.h"

namespace kavit {

struct Session;

// A reader's view of its input: the records of the input channel, counted as they are taken,
// the status of the reading, and the pattern that the reading fills, bounded by maxPoints.
//
// Every record read goes through here (through a layout, free-format, or whole), so the count
// of records is always exact, also when free-format values run over several records. A failure
// sets the status once; a conversion error names the records read before the one in which it
// happened, which is what "ERROR READING INPUT FILE AFTER LINE n" reports.
class ScanInput final : public RecordSource {
 public:
  explicit ScanInput(Session& session);
  ScanInput(const ScanInput&) = delete;
  ScanInput& operator=(const ScanInput&) = delete;

  // The next record of the input, counted. Readers use the calls below; this is what a layout
  // or a free-format read takes its records from.
  IoOutcome nextRecord(std::string_view& record) override;

  // Each of these takes one or more records; false once the reading has failed: the end of the
  // file is "unexpected end", anything else a conversion error in the record being read.
  bool read(const RecordFormat& layout, std::initializer_list<ReadItem> values);
  bool readFree(std::initializer_list<ReadItem> values);
  bool readLine(std::string_view& line);  // the record as it stands, valid until the next read
  bool skipLine();
  // As readLine, for data that run to the end of the file: false there too, but the end of the
  // file ends the reading without a failure; failed() tells the two apart.
  bool readLineOrEnd(std::string_view& line);

  // Reads the `count` numbers that a scan states, separated by blanks, tabs or commas, of any
  // width and any number to a line, from the next record on; blank lines hold none. Each is
  // handed to `take` with its 0-based index; `take` says false (having ended the reading) for
  // a value it cannot hold. A slash ends the numbers. Numbers past the count are not read. The
  // end of the file, or a slash, before the last number is an unexpected end: no number is
  // made up for those missing. A field that is no number is a conversion error in its line.
  bool readNumbers(std::int64_t count, const std::function<bool(std::int64_t, double)>& take);

  // Records taken from the input so far, the one being read included.
  std::int64_t recordsTaken() const { return recordsTaken_; }
  // The records read before the one being read (the last one taken), capped to fit a count.
  std::int32_t recordsBefore() const;
  // The records read whole: those taken, less the last one when it could not be read (the file
  // had ended, or the record did not convert in a read or by fail()), capped to fit a count.
  std::int32_t recordsRead() const;

  // Ends the reading with a status; a conversion error is reported after recordsBefore().
  // Always false, so that a reader can `return input.fail(...)`.
  bool fail(ConversionStatus status);
  // The same with a line of the format's own reckoning, for formats that count otherwise.
  bool failAt(ConversionStatus status, std::int32_t errorLine);
  // Ends the reading for a record read that did not succeed (see read()).
  bool failOn(IoOutcome outcome);
  // Ends the reading of a file that its signature or header shows to be of another format, or
  // of a layout of this format that is not read; the reason is said in the message.
  bool refuse(std::string_view reason);
  // Ends the reading of a file that would need more than any scan does (an archive member, a
  // markup or a list past its bound): "INPUT FILE TOO LARGE TO BE A SCAN".
  bool tooLarge() { return fail(ConversionStatus::inputTooLarge); }
  // Says what the reading had to assume (the first of several ranges taken, say).
  void note(std::string_view text);

  // A scan holds one point at least. A count below 1, stated by the file or worked out from its
  // 2-theta range, refuses the reading with the count in the message; true for a count of 1 or
  // more.
  enum class CountFrom { statement, range };
  bool requirePoints(std::int64_t count, CountFrom from);
  // Ends the reading at a data line that holds fewer values than the scan still needs: the
  // file ends there (a copy broken off) or the line does, and no value stands in for those
  // missing. The end of the file is told by looking one record ahead.
  bool failShortLine();
  // Refuses the reading for a header line that does not hold what the format states there,
  // unless the file ends right after it: a copy broken off inside its header is no other
  // format, and ends as cut. Always false.
  bool refuseUnlessCut(std::string_view reason);

  // For a file that holds `scanCount` scans: the 0-based index of the one the session asks for
  // (scanNumber), with a note when there are several. Nothing when the file has no such scan:
  // the reading is then refused, saying how many scans the file holds.
  std::optional<std::int32_t> chooseScan(std::int32_t scanCount);
  // For a scan whose 2-theta positions are listed point by point rather than stepped: sets the
  // start, end and step of the pattern when the positions are a constant step, with a note;
  // otherwise refuses the reading. False once refused. Positions are a constant step when every
  // one lies within the larger of a hundredth of the step and half a unit of the last of its
  // `decimalsPrinted` decimals of the line through the first and the last (EvennessOfPositions);
  // a deviation above a thousandth of a step is noted. The step is the four
  // decimals of StepOfPoints where every position keeps within a thousandth of a step to it,
  // else the spacing of that line.
  bool takeListedPositions(std::span<const double> positions, std::int32_t decimalsPrinted);

  ConversionStatus status() const { return status_; }
  bool failed() const { return status_ != ConversionStatus::success; }

  PowderPattern& pattern() { return pattern_; }
  Session& session() { return session_; }
  // The input file itself, for formats read as bytes rather than records.
  Channel& channel();

  // How many points may be stored: maxPoints (as the reading began), within the capacity.
  std::int32_t room() const { return room_; }
  // Stores one intensity at a 0-based index when it lies below room(); false otherwise. Called
  // once per point, so it stays inline.
  bool storeIntensity(std::int64_t index, float value) {
    if (index < 0 || index >= room_) return false;
    pattern_.intensities[static_cast<std::size_t>(index)] = value;
    return true;
  }

 private:
  Session& session_;
  PowderPattern& pattern_;
  RecordSource& source_;
  const std::int32_t room_;
  std::int64_t recordsTaken_ = 0;  // free-format values may run over any number of records
  bool lastRecordUnread_ = false;  // the last record taken was missing or did not convert
  ConversionStatus status_ = ConversionStatus::success;
};

// The number of points of a scan that a file describes only by its 2-theta range and step:
// (end - start) / step + 1, worked out in double precision from the single-precision fields;
// the nearest whole number when the quotient lies within what the fields' rounding can move it
// (never less than a thousandth), else truncated toward zero. An end below the start gives a count
// of 0 or less, which is kept.
//
// The count is converted to an integer only when it is finite and in range:
// - success: `count` holds the count;
// - tooManyPoints: the count is above maxPoints (or above the pattern's capacity);
// - conversionError: the range describes no scan at all: a zero step, a quotient that is not a
//   finite number, or a count below the smallest 32-bit integer.
// `count` is left unchanged unless the result is success.
ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count);

// The count PointsInRange works out, before maxPoints limits it: for a format that keeps the
// count of a scan too long to store. Nothing when the range describes no scan or when no 32-bit
// integer holds the count.
std::optional<std::int32_t> UnlimitedPointsInRange(float start, float end, float step);

// A copper tube's K-alpha2 line and its intensity relative to K-alpha1, which readers fill in
// when a file names a copper tube or only its K-alpha1 line.
inline constexpr float kCopperAlpha2 = 1.54434F;
inline constexpr float kCopperAlpha2Ratio = 0.5F;

// ---- tolerant reading: numbers wherever a writer put them --------------------------------------

// The numbers of a line separated by blanks, tabs or commas, of any width, in `values`; false
// (values then undefined) when a field is not a number. Numbers are read as the numeric fields
// are (a decimal point optional, an exponent with E or D), but never with implied decimals.
bool NumbersInLine(std::string_view line, std::vector<double>& values);

// One number standing alone in a text (blanks around it allowed).
std::optional<double> NumberIn(std::string_view text);

// A whole number standing alone in a text, however many digits it has; nothing when the text
// holds anything else or the number does not fit.
std::optional<std::int64_t> WholeNumberIn(std::string_view text);

// The fields after `key` in a line "key<sep> field<sep> field<sep>...": each field without the
// blanks around it; empty when the line does not start with the key (blanks before it allowed).
std::vector<std::string_view> FieldsAfterKey(std::string_view line, std::string_view key,
                                             char separator);

// ---- fixed columns that a writer did not keep --------------------------------------------------

// The words of a text: its runs of characters between blanks and tabs, in order.
std::vector<std::string_view> WordsIn(std::string_view text);

// The first `count` numbers of a line, separated by blanks, tabs or commas and of any width, in
// `values`; what stands after them (a label, a title) is not read. `rest`, when given, is the
// text after the last of them. False (values then undefined) when the line holds fewer fields
// or one of the first `count` is not a number.
bool LeadingNumbers(std::string_view line, std::size_t count, std::vector<double>& values,
                    std::string_view* rest = nullptr);

// The texts of fixed numeric fields of the given widths, laid from the start of a line as such
// fields are read: a comma inside a field ends it early and is passed over, and a field past
// the end of the line is empty.
std::vector<std::string_view> FixedFields(std::string_view line,
                                          std::span<const std::size_t> widths);

// Whether fixed fields cut through numbers that a writer separated by blanks: some field holds
// characters, then blanks, then characters again, the pieces of two numbers that the field
// would read as one.
bool FieldsCutThroughNumbers(std::span<const std::string_view> fields);

// Whether the words of a line that begin within fixed fields of the given widths, laid from the
// start of the line, each end where a field ends or run past the last one: numbers
// right-aligned in their fields, or running together through full ones, as a fixed layout
// writes them. Numbers of one digit shifted by a column are caught here, not by the test above.
bool WordsEndWithFields(std::string_view line, std::span<const std::size_t> widths);

// How many of the fixed fields of the given widths, laid from the start of a line as FixedFields
// lays them, the line fills: the fields up to the last one holding a character. A blank field
// before that holds a value as fixed columns read it (0); the empty fields after it, where a
// line ends early, hold none.
std::size_t FieldsFilled(std::string_view line, std::span<const std::size_t> widths);

// A double that a pattern's single-precision field can hold (finite, within float's range).
std::optional<float> AsFloat(double value);

// ---- words of keyword files, and values that stand in a layout's columns ----------------------

// The words of a line, separated by blanks or tabs. A word that opens with a quote (' or ") runs
// to the same quote followed by a blank or the end of the line, quotes included, so that a
// quoted text holding blanks is one word.
std::vector<std::string_view> WordsInLine(std::string_view line);

// One word (blanks around it allowed, none inside) read as a real field with no implied
// decimals, rounded once to single precision: a decimal point optional, an exponent with E or D.
// Nothing when the text is not such a number or the number does not fit a float.
std::optional<float> FloatIn(std::string_view text);

// Whether each of `values`, texts lying inside `line` in order, stands wholly within the columns
// from which `layout` reads its numeric field of the same rank, so that the layout reads it
// whole and nothing else with it. The columns follow the layout's skips and widths, a field
// ending early at a comma as numeric fields do. An empty value stands anywhere. False for a
// layout with groups or several records, and for values beyond its numeric fields.
bool ValuesInColumns(const RecordFormat& layout, std::string_view line,
                     std::span<const std::string_view> values);

// The room below maxPoints of a pattern: maxPoints, within [0, capacity].
std::int32_t PointRoom(const PowderPattern& pattern);

// The points a pattern holds: pointCount, within [0, capacity].
std::size_t PointsHeld(const PowderPattern& pattern);

// ---- tolerant reading: a layout told from a file's first data line, a step from its points ----

// Whether fields of `width` columns, `fields` to a line, would misread a line whose numbers a
// writer separated with blanks or tabs: true when the line holds a tab (which the fields take
// for a blank inside a number), or when its numbers do not each stand whole in a field of their
// own: a number cut by the edge of a field (one that starts or ends at the edge is a value
// filling its field and running into the next, as fixed columns allow), two numbers in one
// field, a number reaching past the last field. A line with a comma is left to the fields, which
// end a number at a comma; so is a line that is not all numbers.
bool FieldsMisreadNumbers(std::string_view line, std::size_t width, std::size_t fields);

// The constant step of a scan known only by its first and last 2-theta and its number of
// points: the mean spacing, formed in double precision from the single-precision ends, rounded
// to four decimals (halves away from zero) when the last point then still lies within 0.0005
// degrees of the file's last 2-theta, else kept as the points give it: a step such as 0.02626
// must not become 0.0263 and carry the end of a long scan a tenth of a degree away. 0 for fewer
// than two points.
float StepOfPoints(float first, float last, std::int64_t points);

}  // namespace kavit
