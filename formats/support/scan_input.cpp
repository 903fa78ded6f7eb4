/*
 * Turns the text of scan files into numbers, words, fixed fields and point counts, and reads a
 * session's records one at a time for the format readers. ScanInput counts each record taken
 * through its nextRecord and flags a last one that was not read; the error line it reports comes
 * from that count. A failing step sets a status through fail, failAt or refuse and gives false, so
 * a reader can return at the first failure. The functions outside the class keep no state between
 * calls.
 */
#include "formats/support/scan_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/field_reader.h"
#include "core/free_format_read.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"

namespace kavit {

namespace {

// (end - start) / step + 1 truncated toward zero; nothing for a zero step or a quotient that is
// not a finite number.
std::optional<double> WholePointsInRange(float start, float end, float step) {
  if (step == 0.0F) return std::nullopt;  // never divide by zero
  // The added one counts both ends: 10 to 11 by 0.5 gives 3 points. An end before the start with a
  // positive step gives zero or a negative count, which is not refused here.
  const double points =
      (static_cast<double>(end) - static_cast<double>(start)) / static_cast<double>(step) + 1.0;
  if (!std::isfinite(points)) return std::nullopt;
  // Single precision puts the quotient off a whole number: a hair below 3300 for an end of
  // 167.95 with a step of 0.05, and 0.002 below 49 497 for 0.5 to 49.996 by 0.001, where the
  // step's rounding (up to 6 parts in 10^8) adds up over the points. A quotient within twice what
  // the rounding of the three values can move it, and never less than a thousandth, is that
  // whole number; further off, it is truncated.
  constexpr double kSingleRounding = 0x1p-24;  // of a value, relative to it
  constexpr double kNearWhole = 0.001;
  // For 0.5 to 49.996 by 0.001 this is (50 496 + 49 497) / 2^24, about 0.006, so a quotient up to
  // 0.012 off a whole number is taken as that number.
  const double moved =
      kSingleRounding *
      ((std::fabs(static_cast<double>(end)) + std::fabs(static_cast<double>(start))) /
           std::fabs(static_cast<double>(step)) +
       std::fabs(points));
  const double nearest = std::round(points);
  return std::fabs(points - nearest) <= std::max(kNearWhole, 2.0 * moved) ? nearest
                                                                          : std::trunc(points);
}

}  // namespace

// The count is set only on success, and success does not mean there are points: 10 to 5 by 1 gives
// -4. A reader that needs at least one point has requirePoints for that.
ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count) {
  const std::optional<double> whole = WholePointsInRange(start, end, step);
  if (!whole) return ConversionStatus::conversionError;
  const std::int32_t limit = std::min(maxPoints, PowderPattern::kCapacity);
  // Both bounds are tested while the value is still a double, since converting one that an int32
  // cannot hold is undefined.
  if (*whole > static_cast<double>(limit)) return ConversionStatus::tooManyPoints;
  if (*whole < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return ConversionStatus::conversionError;
  }
  count = static_cast<std::int32_t>(*whole);
  return ConversionStatus::success;
}

namespace {

bool IsSeparator(char c) { return IsBlank(c) || c == ','; }

}  // namespace

// The whole text, less the blanks around it, must be one number. Empty text, more than 64
// characters or anything left over gives nothing, never a partial value.
std::optional<double> NumberIn(std::string_view text) {
  constexpr std::size_t kLongest = 64;  // no number of a scan is written longer
  const std::string_view number = TrimmedText(text);
  if (number.empty() || number.size() > kLongest) return std::nullopt;
  std::array<char, kLongest> token{};
  for (std::size_t i = 0; i < number.size(); ++i) {
    char c = number[i];
    // from_chars knows only E as the exponent letter, while Fortran programs also write D:
    // "1.5D+01" is read as 15.
    if (c == 'd' || c == 'D') c = 'E';
    if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return std::nullopt;  // no "inf", "nan" or hexadecimal forms
    }
    token[i] = c;
  }
  const char* begin = token.data();
  const char* const last = begin + number.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double value = 0;
  const auto [end, error] = std::from_chars(begin, last, value);
  // from_chars stops at the first character it cannot use, so "1.2.3" or "10-20" would pass as its
  // first part without the test of the end. A value out of the range of a double is an error too.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Takes digits with an optional sign and nothing else: "12." and "1E3" are refused, as is a value
// beyond 64 bits.
std::optional<std::int64_t> WholeNumberIn(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(" \t");
  std::string_view token = text.substr(first, last - first + 1);
  if (token.front() == '+') token.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

namespace {

// The numbers of a line from its start, separated by blanks, tabs or commas, at most `most` of
// them: where the reading stopped (after the last number taken), or nothing when a field before
// that is not a number.
std::optional<std::size_t> SplitNumbers(std::string_view line, std::size_t most,
                                        std::vector<double>& values) {
  values.clear();
  std::size_t at = 0;
  // Runs of separators count as one, so "1,,2" gives two numbers and no empty field, and a blank
  // line gives an empty list that still succeeds. Text after the last number wanted is not looked
  // at. When a field is refused, `values` still holds the numbers before it.
  while (values.size() < most) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    if (at == line.size()) break;
    const auto stop =
        std::find_if(line.begin() + static_cast<std::ptrdiff_t>(at), line.end(), IsSeparator);
    const auto end = static_cast<std::size_t>(stop - line.begin());
    const std::optional<double> value = NumberIn(line.substr(at, end - at));
    if (!value) return std::nullopt;
    values.push_back(*value);
    at = end;
  }
  return at;
}

// The words of a text between blanks and tabs; with `quoted`, a word that opens with a quote
// runs to the same quote followed by a blank or the end of the text.
std::vector<std::string_view> SplitWords(std::string_view text, bool quoted) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) return words;
    std::size_t end = at;
    if (quoted && (text[at] == '\'' || text[at] == '"')) {
      // A quote inside the word does not close it: in 'a'b c' the second quote is followed by b,
      // so the search goes on to the third. The word keeps its quotes.
      for (std::size_t close = text.find(text[at], at + 1); close != std::string_view::npos;
           close = text.find(text[at], close + 1)) {
        if (close + 1 == text.size() || IsBlank(text[close + 1])) {
          end = close + 1;
          break;
        }
      }
    }
    while (end < text.size() && !IsBlank(text[end])) ++end;  // an unclosed quote: up to a blank
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

}  // namespace

// A blank line is no failure: it gives true and no numbers, so a caller that needs some must look
// at `values` as well.
bool NumbersInLine(std::string_view line, std::vector<double>& values) {
  return SplitNumbers(line, std::numeric_limits<std::size_t>::max(), values).has_value();
}

// The separator must follow the key, with only blanks between, so key "A" does not match a line
// "AB,1". With a comma, "A, 1, ,3" gives "1", an empty field and "3"; a comma that ends the line
// adds no further field. A line without the key gives an empty list.
std::vector<std::string_view> FieldsAfterKey(std::string_view line, std::string_view key,
                                             char separator) {
  std::vector<std::string_view> fields;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, key.size()) != key) return fields;
  std::string_view rest = line.substr(start + key.size());
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos || rest[first] != separator) return fields;
  rest.remove_prefix(first + 1);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(separator), rest.size());
    std::string_view field = rest.substr(0, end);
    const std::size_t from = field.find_first_not_of(" \t");
    field = from == std::string_view::npos
                ? std::string_view()
                : field.substr(from, field.find_last_not_of(" \t") - from + 1);
    fields.push_back(field);
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  return fields;
}

// ---- fixed columns that a writer did not keep --------------------------------------------------

std::vector<std::string_view> WordsIn(std::string_view text) { return SplitWords(text, false); }

// Only the first `count` fields must be numbers: "10.0 20.0 abc" passes for two, and `rest` is
// then " abc", with its leading blank. On failure `rest` is not set.
bool LeadingNumbers(std::string_view line, std::size_t count, std::vector<double>& values,
                    std::string_view* rest) {
  const std::optional<std::size_t> stop = SplitNumbers(line, count, values);
  if (!stop || values.size() < count) return false;
  if (rest != nullptr) *rest = line.substr(*stop);
  return true;
}

std::vector<std::string_view> FixedFields(std::string_view line,
                                          std::span<const std::size_t> widths) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (const std::size_t width : widths) {
    // The start is held to the line's length because substr throws beyond it. Fields past the end
    // of a short line are empty, so there are as many fields as widths.
    const std::string_view field = line.substr(std::min(at, line.size()), width);
    const std::size_t comma = field.find(',');
    if (comma == std::string_view::npos) {
      fields.push_back(field);
      at += width;
    } else {
      // A comma ends its field early and the next one starts right after it: with widths of 5 and
      // 5, "12,34" gives "12" and "34", where plain columns would put both in the first field.
      fields.push_back(field.substr(0, comma));
      at += comma + 1;
    }
  }
  return fields;
}

// A blank left inside a field after trimming means that parts of two words share it, so the column
// widths do not fit the line. Blank fields tell nothing and are passed over.
bool FieldsCutThroughNumbers(std::span<const std::string_view> fields) {
  return std::any_of(fields.begin(), fields.end(), [](std::string_view field) {
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::size_t last = field.find_last_not_of(" \t");
    const std::string_view inner = field.substr(first, last - first + 1);
    return inner.find_first_of(" \t") != std::string_view::npos;
  });
}

// Tests for right-justified columns: with widths of 8 and 8, words must end at column 8 or 16. A
// word may cover several fields as long as it ends where one does, and one that reaches or passes
// the end of the last field is accepted.
bool WordsEndWithFields(std::string_view line, std::span<const std::size_t> widths) {
  std::vector<std::size_t> ends;
  std::size_t end = 0;
  for (const std::size_t width : widths) ends.push_back(end += width);
  for (std::size_t at = 0; at < std::min(end, line.size());) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at < end && std::find(ends.begin(), ends.end(), at) == ends.end()) return false;
  }
  return true;
}

// Counts up to the last field that is not blank, blank ones before it included: "1.0", blank,
// "2.0" gives 3.
std::size_t FieldsFilled(std::string_view line, std::span<const std::size_t> widths) {
  const std::vector<std::string_view> fields = FixedFields(line, widths);
  for (std::size_t n = fields.size(); n > 0; --n) {
    if (fields[n - 1].find_first_not_of(" \t") != std::string_view::npos) return n;
  }
  return 0;
}

// The range is tested before the cast, since converting a double beyond the largest float is
// undefined. NaN and infinities give nothing.
std::optional<float> AsFloat(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

// ---- words of keyword files, and values that stand in a layout's columns ----------------------

std::vector<std::string_view> WordsInLine(std::string_view line) { return SplitWords(line, true); }

// The text must be a single word: a blank or tab inside it is refused before the field reader sees
// it. A result that is not finite is refused too.
std::optional<float> FloatIn(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view word = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (word.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  float value = 0;
  if (ReadRealField(word, 0, value) != IoOutcome::done || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Each value must be a view into `line` itself, because its place is found from its address. The
// layout is walked with `column` as the place in the line and `rank` as the next value; with two
// real fields 8 wide, the second value must lie within columns 9 to 16. An empty value uses up its
// field unchecked.
bool ValuesInColumns(const RecordFormat& layout, std::string_view line,
                     std::span<const std::string_view> values) {
  using Kind = RecordFormat::Item::Kind;
  std::size_t column = 0;
  std::size_t rank = 0;
  // Held to the line's length, so that a layout longer than the line leaves the later fields empty
  // rather than past its end.
  const auto skip = [&](std::size_t n) { column = std::min(column + n, line.size()); };
  for (const RecordFormat::Item& item : layout.items()) {
    // Once all values are placed, the rest of the layout is not examined, so groups or record ends
    // after the last value do no harm.
    for (int r = 0; r < item.repeat && rank < values.size(); ++r) {
      const auto width = static_cast<std::size_t>(std::max(item.width, 0));
      switch (item.kind) {
        case Kind::skip:
        case Kind::text:
          // A text item without a width leaves the columns of everything after it unknown.
          if (item.kind == Kind::text && width == 0) return false;
          skip(width);
          break;
        case Kind::literal:
          skip(item.literal.size());
          break;
        case Kind::integer:
        case Kind::real: {
          // The field's columns, cut at a comma inside them, which the field then consumes.
          const std::size_t start = column;
          std::size_t end = std::min(start + width, line.size());
          const std::size_t comma = line.find(',', start);
          // Without a comma the search gives npos, which is larger than any end, so the full width
          // is used.
          if (comma < end) {
            end = comma;
            column = comma + 1;
          } else {
            skip(width);
          }
          const std::string_view value = values[rank++];
          if (value.empty()) break;
          // std::less orders pointers even into different texts, where a plain < promises nothing.
          const std::less<const char*> before;
          if (before(value.data(), line.data()) ||
              before(line.data() + line.size(), value.data() + value.size())) {
            return false;  // not a text of this line
          }
          const auto at = static_cast<std::size_t>(value.data() - line.data());
          if (at < start || at + value.size() > end) return false;
          break;
        }
        default:
          return false;  // groups and record ends
      }
    }
  }
  // Fails when the layout has fewer number fields than there are values.
  return rank == values.size();
}

// Counts as PointsInRange does but without its limit on points. A zero step and a count too large
// for 32 bits both give nothing, so the caller cannot tell them apart.
std::optional<std::int32_t> UnlimitedPointsInRange(float start, float end, float step) {
  const std::optional<double> whole = WholePointsInRange(start, end, step);
  if (!whole || *whole > static_cast<double>(std::numeric_limits<std::int32_t>::max()) ||
      *whole < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*whole);
}

std::int32_t PointRoom(const PowderPattern& pattern) {
  return std::clamp(pattern.maxPoints, 0, PowderPattern::kCapacity);
}

std::size_t PointsHeld(const PowderPattern& pattern) {
  // Clamped before the cast, since a negative count would become a huge size.
  return static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
}

ScanInput::ScanInput(Session& session)
    : session_(session),
      pattern_(session.pattern),
      source_(session.inputChannel),
      room_(PointRoom(session.pattern)) {}

// The record is counted before the outcome is known, so a failed attempt counts as well. If the
// third record fails, three are taken, and both recordsBefore and recordsRead give 2; if it is
// read, recordsRead gives 3.
IoOutcome ScanInput::nextRecord(std::string_view& record) {
  ++recordsTaken_;
  const IoOutcome outcome = source_.nextRecord(record);
  lastRecordUnread_ = outcome != IoOutcome::done;
  return outcome;
}

bool ScanInput::read(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
  return failOn(layout.read(*this, values));
}

bool ScanInput::readFree(std::initializer_list<ReadItem> values) {
  return failOn(FreeFormatRead(*this, values));
}

bool ScanInput::readLine(std::string_view& line) { return failOn(nextRecord(line)); }

// The end of the file gives false but sets no status, so the caller must ask failed() to tell it
// from a reading error.
bool ScanInput::readLineOrEnd(std::string_view& line) {
  const IoOutcome outcome = nextRecord(line);
  return outcome != IoOutcome::endOfFile && failOn(outcome);
}

// Hands `take` each number with its index from 0, over as many lines as needed; blank lines are
// passed over. When `take` gives false the reading stops without a status of its own, so `take`
// must have set one. A count below 1 reads nothing and succeeds.
bool ScanInput::readNumbers(std::int64_t count,
                            const std::function<bool(std::int64_t, double)>& take) {
  std::int64_t read = 0;
  std::vector<double> numbers;
  while (read < count) {
    std::string_view line;
    if (!readLine(line)) return false;
    // As in Fortran list-directed input, a slash ends the list: what follows it on the line is not
    // parsed.
    const std::size_t slash = line.find('/');
    if (!NumbersInLine(line.substr(0, slash), numbers)) {
      return fail(ConversionStatus::conversionError);
    }
    // Numbers beyond the count are dropped: for 12 numbers in lines of ten, two are taken from the
    // second line. The next read starts on a new line. The whole line has been parsed by then, so
    // a word after the last number wanted still fails.
    for (std::size_t i = 0; i < numbers.size() && read < count; ++i) {
      if (!take(read++, numbers[i])) return false;
    }
    if (slash != std::string_view::npos && read < count) {
      return fail(ConversionStatus::unexpectedEnd);
    }
  }
  return true;
}

bool ScanInput::skipLine() {
  std::string_view ignored;
  return readLine(ignored);
}

// The latest record taken is left out, whether it was read or not, which makes this the number of
// lines before the one at fault.
std::int32_t ScanInput::recordsBefore() const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(recordsTaken_ - 1, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ScanInput::recordsRead() const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      recordsTaken_ - (lastRecordUnread_ ? 1 : 0), 0, std::numeric_limits<std::int32_t>::max()));
}

// A record that was fetched but did not convert counts as unread from here on. The result is
// always false, so that callers can write `return fail(...)` or put it after ||.
bool ScanInput::fail(ConversionStatus status) {
  if (status == ConversionStatus::conversionError) lastRecordUnread_ = true;
  return failAt(status, recordsBefore());
}

bool ScanInput::failAt(ConversionStatus status, std::int32_t errorLine) {
  status_ = status;
  // Only a conversion error has a line to point at; other statuses leave errorLine as it was.
  if (status == ConversionStatus::conversionError) pattern_.errorLine = errorLine;
  return false;
}

bool ScanInput::refuse(std::string_view reason) {
  // What the file's content looks like, where it tells, is said in place of the reason by the
  // reading's caller, which knows every format (RefusalExplainer).
  session_.refusal.assign(reason);
  status_ = ConversionStatus::notThisFormat;
  return false;
}

void ScanInput::note(std::string_view text) { session_.readingNotes.emplace_back(text); }

bool ScanInput::requirePoints(std::int64_t count, CountFrom from) {
  if (count >= 1) return true;
  // Makes "1 POINT" and "-1 POINT", but "0 POINTS".
  const std::string held =
      std::to_string(count) + (count == 1 || count == -1 ? " POINT" : " POINTS");
  return refuse(from == CountFrom::statement ? "THE FILE STATES " + held
                                             : "THE 2-THETA RANGE GIVES " + held);
}

bool ScanInput::failShortLine() {
  std::string_view ignored;
  const IoOutcome next = source_.nextRecord(ignored);
  if (next == IoOutcome::done) session_.inputChannel.backspace();
  lastRecordUnread_ = true;  // the short line was not read whole
  if (next == IoOutcome::endOfFile) return fail(ConversionStatus::unexpectedEnd);
  // The line itself is at fault: reported after the lines before it.
  return failAt(ConversionStatus::conversionError, recordsBefore());
}

// A mismatch right at the end of the file is put down to the cut and not to the format. The line
// read for this test is counted and not put back: the reading fails either way. A reading error
// keeps its own status.
bool ScanInput::refuseUnlessCut(std::string_view reason) {
  std::string_view next;
  if (!readLineOrEnd(next)) {
    if (!failed()) fail(ConversionStatus::unexpectedEnd);
    return false;
  }
  return refuse(reason);
}

std::optional<std::int32_t> ScanInput::chooseScan(std::int32_t scanCount) {
  // With a single scan there is nothing to ask; a scan number beyond it is still refused.
  const std::int32_t chosen = scanCount > 1
                                  ? session_.questions.askScan(scanCount, session_.scanNumber)
                                  : session_.scanNumber;
  const std::string held =
      scanCount == 1 ? std::string("ONE SCAN") : std::to_string(scanCount) + " SCANS";
  // A file without scans is refused here as well, since no number lies between 1 and 0.
  if (chosen < 1 || chosen > scanCount) {
    refuse("NO SCAN " + std::to_string(chosen) + ": THE FILE HOLDS " + held);
    return std::nullopt;
  }
  if (scanCount > 1) {
    note("the file holds " + std::to_string(scanCount) + " scans: scan " + std::to_string(chosen) +
         " is read");
  }
  // Scans are numbered from 1 for the user and from 0 for the readers: scan 3 gives 2.
  return chosen - 1;
}

bool ScanInput::takeListedPositions(std::span<const double> positions,
                                    std::int32_t decimalsPrinted) {
  return TakeListedPositions(*this, positions, decimalsPrinted);
}

bool ScanInput::failOn(IoOutcome outcome) {
  // A record can be fetched well and still fail in its layout, so the flag that nextRecord cleared
  // is set again.
  if (outcome != IoOutcome::done) lastRecordUnread_ = true;
  switch (outcome) {
    case IoOutcome::done:
      return true;
    case IoOutcome::endOfFile:
      return fail(ConversionStatus::unexpectedEnd);
    case IoOutcome::conversionError:
      break;
  }
  return fail(ConversionStatus::conversionError);
}

Channel& ScanInput::channel() { return session_.inputChannel; }

// ---- tolerant reading: a layout told from a file's first data line, a step from its points ----

bool FieldsMisreadNumbers(std::string_view line, std::size_t width, std::size_t fields) {
  // A comma cuts a field short (see FixedFields), so the column arithmetic below does not hold.
  // This comes before the test for tabs: a line with both gives false.
  if (width == 0 || line.find(',') != std::string_view::npos) return false;
  if (line.find('\t') != std::string_view::npos) return true;
  std::vector<double> values;
  // A line with a word that is no number, such as a header, says nothing about the columns.
  if (!NumbersInLine(line, values)) return false;
  const std::size_t lineEnd = width * fields;
  std::size_t lastField = 0;
  bool any = false;
  for (std::size_t at = line.find_first_not_of(' '); at != std::string_view::npos;) {
    const std::size_t stop = std::min(line.find(' ', at), line.size());
    const std::size_t firstField = at / width;
    // The last character decides the field, so with a width of 8 a number that ends in column 8 is
    // still in the first field and not in the second.
    const std::size_t endField = (stop - 1) / width;
    if (stop > lineEnd) return true;
    // Two numbers share a field: "1.0 2.0" with a width of 8. `any` keeps the first number from
    // being compared with the initial 0.
    if (any && firstField == lastField) return true;
    // A number over a field border that neither starts nor ends on one is cut: with a width of 8,
    // one in columns 4 to 11.
    if (endField != firstField && at % width != 0 && stop % width != 0) return true;
    lastField = endField;
    any = true;
    at = line.find_first_not_of(' ', stop);
  }
  return false;
}

float StepOfPoints(float first, float last, std::int64_t points) {
  if (points < 2) return 0.0F;
  constexpr double kScale = 10000.0;  // four decimals
  constexpr double kEndTolerance = 0.0005;
  const double span = static_cast<double>(last) - static_cast<double>(first);
  const auto intervals = static_cast<double>(points - 1);
  // Four decimals are kept only if they still lead to the last point. From 5 to 6 in 4 points,
  // 0.3333 reaches 5.9999 and is taken; from 0 to 10 in 31 points it reaches 9.999, too far off,
  // and the unrounded spacing is returned.
  const double rounded = std::round(span * kScale / intervals) / kScale;
  const std::optional<float> step = AsFloat(rounded);
  if (step) {
    // Reckoned with the step as a float, because that is the value returned.
    const double reach = static_cast<double>(first) + intervals * static_cast<double>(*step);
    if (std::fabs(reach - static_cast<double>(last)) <= kEndTolerance) return *step;
  }
  // Ends at the far edges of single precision can be further apart than any float: the step is
  // then infinite, as single-precision arithmetic would have made it.
  const double spacing = span / intervals;
  return AsFloat(spacing).value_or(std::copysign(std::numeric_limits<float>::infinity(), spacing));
}

}  // namespace kavit
