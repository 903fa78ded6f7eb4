#include "formats/scan_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/free_format_read.h"
#include "core/session.h"

namespace kavit {

ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count) {
  if (step == 0.0F) return ConversionStatus::conversionError;  // never divide by zero
  const double points =
      (static_cast<double>(end) - static_cast<double>(start)) / static_cast<double>(step) + 1.0;
  if (!std::isfinite(points)) return ConversionStatus::conversionError;
  const double whole = std::trunc(points);
  const std::int32_t limit = std::min(maxPoints, PowderPattern::kCapacity);
  if (whole > static_cast<double>(limit)) return ConversionStatus::tooManyPoints;
  if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return ConversionStatus::conversionError;
  }
  count = static_cast<std::int32_t>(whole);
  return ConversionStatus::success;
}

std::int32_t PointRoom(const PowderPattern& pattern) {
  return std::clamp(pattern.maxPoints, 0, PowderPattern::kCapacity);
}

std::size_t PointsHeld(const PowderPattern& pattern) {
  return static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
}

ScanInput::ScanInput(Session& session)
    : session_(session), pattern_(session.pattern), source_(session.inputChannel) {}

IoOutcome ScanInput::nextRecord(std::string_view& record) {
  ++recordsTaken_;
  return source_.nextRecord(record);
}

bool ScanInput::read(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
  return failOn(layout.read(*this, values));
}

bool ScanInput::readFree(std::initializer_list<ReadItem> values) {
  return failOn(FreeFormatRead(*this, values));
}

bool ScanInput::readLine(std::string_view& line) { return failOn(nextRecord(line)); }

bool ScanInput::skipLine() {
  std::string_view ignored;
  return readLine(ignored);
}

std::int32_t ScanInput::recordsBefore() const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      recordsTaken_ - 1, 0, std::numeric_limits<std::int32_t>::max()));
}

bool ScanInput::fail(ConversionStatus status) { return failAt(status, recordsBefore()); }

bool ScanInput::failAt(ConversionStatus status, std::int32_t errorLine) {
  status_ = status;
  if (status == ConversionStatus::conversionError) pattern_.errorLine = errorLine;
  return false;
}

bool ScanInput::failOn(IoOutcome outcome) {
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

std::int32_t ScanInput::room() const { return PointRoom(pattern_); }

bool ScanInput::storeIntensity(std::int64_t index, float value) {
  if (index < 0 || index >= room()) return false;
  pattern_.intensities[static_cast<std::size_t>(index)] = value;
  return true;
}

}  // namespace kavit
