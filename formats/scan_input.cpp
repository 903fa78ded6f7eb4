/*
 * Turns a session's input into counted records, and text into numbers and point counts. Each
 * record is taken in nextRecord(), which keeps the count and whether the last record came whole.
 * The reading calls pass their outcome to failOn(), which hands a failure to fail() and failAt(),
 * where the status and error line are set. The error line is derived from the last record taken,
 * so a reader must report a bad record before it takes another. The free functions keep no state
 * and give back nothing, or false, for text or ranges they cannot use.
 */
#include "formats/scan_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <charconv>
#include <string>

#include "core/session.h"
#include "core/text.h"
#include "formats/detection.h"

namespace kavit {

namespace {

// (end - start) / step + 1 truncated toward zero; nothing for a zero step or a quotient that is
// not a finite number.
std::optional<double> WholePointsInRange(float start, float end, float step) {
  if (step == 0.0F) return std::nullopt;  // never divide by zero
  const double points =
      (static_cast<double>(end) - static_cast<double>(start)) / static_cast<double>(step) + 1.0;
  if (!std::isfinite(points)) return std::nullopt;
  // Single precision can put the quotient a hair below a whole number (an end of 167.95 with
  // a step of 0.05): a quotient within a thousandth of a whole number is that number.
  constexpr double kNearWhole = 0.001;
  const double nearest = std::round(points);
  // A range 0 to 1 with step 0.3 gives 4.33, which becomes 4; 2.9995 is within the tolerance and
  // becomes 3, while 2.99 becomes 2. From 10 down to 5 with step 1 the result is -4.
  return std::fabs(points - nearest) <= kNearWhole ? nearest : std::trunc(points);
}

}  // namespace

ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count) {
  const std::optional<double> whole = WholePointsInRange(start, end, step);
  if (!whole) return ConversionStatus::conversionError;
  const std::int32_t limit = std::min(maxPoints, PowderPattern::kCapacity);
  if (*whole > static_cast<double>(limit)) return ConversionStatus::tooManyPoints;
  // The limit already bounds the count from above. This bounds it from below, since casting a
  // double outside the integer's range is undefined.
  if (*whole < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return ConversionStatus::conversionError;
  }
  count = static_cast<std::int32_t>(*whole);
  return ConversionStatus::success;
}

namespace {

bool IsSeparator(char c) { return IsBlank(c) || c == ','; }

}  // namespace

std::optional<double> NumberIn(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(" \t");
  std::string token(text.substr(first, last - first + 1));
  if (token.size() > 64) return std::nullopt;  // no number of a scan is written this long
  for (char& c : token) {
    // from_chars knows only E as the exponent letter, so "1.5D3" is parsed as "1.5E3".
    if (c == 'd' || c == 'D') c = 'E';
    if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return std::nullopt;  // no "inf", "nan" or hexadecimal forms
    }
  }
  const char* begin = token.data();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double value = 0;
  const auto [end, error] = std::from_chars(begin, token.data() + token.size(), value);
  // The whole token must be used up: "1.2.3" stops after "1.2" and is refused. So is a number too
  // large for a double, such as "1E999".
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> WholeNumberIn(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(" \t");
  std::string_view token = text.substr(first, last - first + 1);
  if (token.front() == '+') token.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // "12.5" stops at the point and gives nothing, as does a lone "+", which leaves no digits to
  // parse.
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

bool NumbersInLine(std::string_view line, std::vector<double>& values) {
  values.clear();
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    // Runs of separators count as one, so "1,,2" gives two values, and a blank line succeeds with
    // none.
    if (at == line.size()) return true;
    const auto stop =
        std::find_if(line.begin() + static_cast<std::ptrdiff_t>(at), line.end(), IsSeparator);
    const auto end = static_cast<std::size_t>(stop - line.begin());
    const std::optional<double> value = NumberIn(line.substr(at, end - at));
    if (!value) return false;
    values.push_back(*value);
    at = end;
  }
}

std::vector<std::string_view> FieldsAfterKey(std::string_view line, std::string_view key,
                                             char separator) {
  std::vector<std::string_view> fields;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, key.size()) != key) return fields;
  std::string_view rest = line.substr(start + key.size());
  const std::size_t first = rest.find_first_not_of(" \t");
  // The separator must follow the key, so the key "STEP" does not match a line that starts with
  // "STEPS".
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
    // An empty field between separators is kept but one after a final separator is not: with
    // commas, "K,a,,b" gives "a", "" and "b", while "K,a," gives only "a". The fields are views
    // into the line and last no longer than its text.
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  return fields;
}

std::optional<float> AsFloat(double value) {
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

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
  return static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
}

// Keeps references into the session, which must therefore outlive this object.
ScanInput::ScanInput(Session& session)
    : session_(session),
      pattern_(session.pattern),
      source_(session.inputChannel),
      room_(PointRoom(session.pattern)) {}

IoOutcome ScanInput::nextRecord(std::string_view& record) {
  // Counted before the outcome is known, so a try at the end of the file counts too. After three
  // good records and a failed fourth try, recordsTaken_ is 4, and recordsBefore() and
  // recordsRead() both give 3.
  ++recordsTaken_;
  const IoOutcome outcome = source_.nextRecord(record);
  lastRecordUnread_ = outcome != IoOutcome::done;
  return outcome;
}

bool ScanInput::read(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
  // The layout draws its records through nextRecord() of this object, which keeps the count right
  // when one read takes several.
  return failOn(layout.read(*this, values));
}

bool ScanInput::readFree(std::initializer_list<ReadItem> values) {
  return failOn(FreeFormatRead(*this, values));
}

bool ScanInput::readLine(std::string_view& line) { return failOn(nextRecord(line)); }

bool ScanInput::readLineOrEnd(std::string_view& line) {
  const IoOutcome outcome = nextRecord(line);
  // The end of the file leaves status_ alone, but nextRecord() has already marked that try as
  // unread, so recordsRead() leaves it out.
  return outcome != IoOutcome::endOfFile && failOn(outcome);
}

bool ScanInput::skipLine() {
  std::string_view ignored;
  return readLine(ignored);
}

std::int32_t ScanInput::recordsBefore() const {
  // The lower bound matters before the first read, when the difference is -1.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      recordsTaken_ - 1, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ScanInput::recordsRead() const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      recordsTaken_ - (lastRecordUnread_ ? 1 : 0), 0, std::numeric_limits<std::int32_t>::max()));
}

bool ScanInput::fail(ConversionStatus status) {
  // The record may have been delivered whole and only its content found bad, so it is marked here
  // to keep it out of recordsRead().
  if (status == ConversionStatus::conversionError) lastRecordUnread_ = true;
  return failAt(status, recordsBefore());
}

bool ScanInput::failAt(ConversionStatus status, std::int32_t errorLine) {
  status_ = status;
  // Other statuses leave the pattern's errorLine as it was.
  if (status == ConversionStatus::conversionError) pattern_.errorLine = errorLine;
  return false;
}

bool ScanInput::refuse(std::string_view reason) {
  // What the file looks like, where its content tells, says more than what the reader missed.
  const std::string& path = session_.inputChannel.path();
  const std::optional<std::string> seen =
      ContentLooksLike(path.empty() ? pattern_.inputPath.trimmed() : path, pattern_.inputFormat);
  // The reason given by the reader is used only when the content suggests nothing.
  session_.refusal.assign(seen ? std::string_view(*seen) : reason);
  status_ = ConversionStatus::notThisFormat;
  return false;
}

void ScanInput::note(std::string_view text) { session_.readingNotes.emplace_back(text); }

bool ScanInput::failOn(IoOutcome outcome) {
  // A layout can fail on a record that nextRecord() delivered well, which cleared the flag; it is
  // set again here.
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

// What is read directly from the channel bypasses nextRecord() and is not counted.
Channel& ScanInput::channel() { return session_.inputChannel; }


}  // namespace kavit
