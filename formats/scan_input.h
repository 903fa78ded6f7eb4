#pragma once

#include <cstdint>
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
  // Says what the reading had to assume (the first of several ranges taken, say).
  void note(std::string_view text);

  ConversionStatus status() const { return status_; }
  bool failed() const { return status_ != ConversionStatus::success; }

  PowderPattern& pattern() { return pattern_; }
  Session& session() { return session_; }
  // The input file itself, for formats read as bytes rather than records.
  Channel& channel();

  // How many points may be stored: maxPoints, within the pattern's capacity.
  std::int32_t room() const;
  // Stores one intensity at a 0-based index when it lies below room(); false otherwise.
  bool storeIntensity(std::int64_t index, float value);

 private:
  Session& session_;
  PowderPattern& pattern_;
  RecordSource& source_;
  std::int64_t recordsTaken_ = 0;  // free-format values may run over any number of records
  bool lastRecordUnread_ = false;  // the last record taken was missing or did not convert
  ConversionStatus status_ = ConversionStatus::success;
};

// The number of points of a scan that a file describes only by its 2-theta range and step:
// (end - start) / step + 1, worked out in double precision from the single-precision fields;
// the nearest whole number when the quotient lies within a thousandth of it, else truncated
// toward zero. An end below the start gives a count of 0 or less, which is kept.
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

// A double that a pattern's single-precision field can hold (finite, within float's range).
std::optional<float> AsFloat(double value);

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
