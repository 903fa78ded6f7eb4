#include "core/record_format.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/field_reader.h"
#include "core/field_writer.h"
#include "core/fixed_layout.h"
#include "core/layout_walk.h"

namespace kavit {

RecordFormat::RecordFormat(std::string_view layout) {
  std::string error;
  std::optional<RecordFormat> parsed = parse(layout, &error);
  if (!parsed) {
    throw std::invalid_argument("record layout " + std::string(layout) + ": " + error);
  }
  *this = std::move(*parsed);
}

std::optional<RecordFormat> RecordFormat::parse(std::string_view layout, std::string* error) {
  std::optional<ParsedLayout> parsed = ParseLayout(layout, error);
  if (!parsed) return std::nullopt;
  RecordFormat format;
  format.items_ = std::move(parsed->items);
  format.reversionStart_ = parsed->reversionStart;
  if (std::optional<FixedLayout> fixed =
          FixedLayout::Of(format.items_, static_cast<std::size_t>(format.reversionStart_))) {
    format.fixed_ = std::make_shared<const FixedLayout>(std::move(*fixed));
    format.fixedReads_ = format.fixed_->readsNumbersOnly();
  }
  return format;
}

IoOutcome RecordFormat::write(RecordSink& sink, std::span<const WriteItem> values) const {
  if (fixed_) return fixed_->write(sink, values);
  RecordWriter writer(sink, values);
  return WalkLayout(items_, static_cast<std::size_t>(reversionStart_), writer);
}

IoOutcome RecordFormat::read(RecordSource& source, std::span<const ReadItem> values) const {
  if (fixedReads_) [[unlikely]] {
    if (const std::optional<IoOutcome> o = fixed_->readRecord(source, values)) return *o;
  }
  RecordReader reader(source, values);
  if (const IoOutcome o = reader.newRecord(); o != IoOutcome::done) return o;
  return WalkLayout(items_, static_cast<std::size_t>(reversionStart_), reader);
}

}  // namespace kavit
