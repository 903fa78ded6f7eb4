/*
 * Fills a caller's text from one record, testing for refusal first, so a refused record leaves the
 * text unchanged.
 */
#include "core/record_io.h"

#include <algorithm>

namespace kavit {

IoOutcome MemoryRecordSink::putRecord(std::string_view record) {
  if (written_ || record.size() > text_.size()) return IoOutcome::conversionError;
  written_ = true;
  const auto end = std::copy(record.begin(), record.end(), text_.begin());
  std::fill(end, text_.end(), ' ');
  return IoOutcome::done;
}

}  // namespace kavit
