/*
 * Parses a layout text once and settles which path its reads and writes take. parse() makes that
 * choice and stores it in the object: fixed columns, a whole line as one text, or the item walk.
 * write() and read() only follow it, with WalkLayout as the fallback. The constructor and WalkOnly
 * also build on parse(), the first turning a failure into an exception, the second clearing the
 * shortcuts.
 */
#include "core/record_format.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/field_reader.h"
#include "core/field_writer.h"
#include "core/fixed_layout.h"
#include "core/layout_walk.h"

namespace kavit {

namespace {

// The items of a layout with each group's items repeated in its place, as one record takes
// them; nothing for a layout that ends records ('/') or that runs past a record's fields.
bool WriteOut(const std::vector<LayoutItem>& items, std::size_t begin, std::size_t end,
              std::vector<LayoutItem>& out) {
  constexpr std::size_t kMostItems = FixedLayout::kMaxColumns;
  for (std::size_t i = begin; i < end; ++i) {
    const LayoutItem& item = items[i];
    if (item.kind == LayoutItem::Kind::slash) return false;
    if (item.kind != LayoutItem::Kind::groupOpen) {
      if (out.size() >= kMostItems) return false;
      // The item keeps its own repeat count, so 8F8.0 takes one entry here; only groups are
      // spelled out.
      out.push_back(item);
      continue;
    }
    const auto close = static_cast<std::size_t>(item.partner);
    if (item.partner < 0 || close <= i || close >= end) return false;
    for (int r = 0; r < item.repeat; ++r) {
      if (!WriteOut(items, i + 1, close, out)) return false;
    }
    // Lands on the closing item, which ++i then passes, so no groupClose reaches `out`. In "(7(I8,
    // 1X), I8)" the group opens at 0 and closes at 3: the recursion copies items 1 and 2 seven
    // times, and with the last I8 `out` has 15 entries.
    i = close;
  }
  return true;
}

std::optional<std::vector<LayoutItem>> GroupsWrittenOut(const std::vector<LayoutItem>& items) {
  std::vector<LayoutItem> out;
  if (!WriteOut(items, 0, items.size(), out)) return std::nullopt;
  return out;
}

}  // namespace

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
    format.fixedRead_ = format.fixed_;
    format.realFields_ = format.fixed_->realFields();
  } else if (const std::optional<std::vector<Item>> flat = GroupsWrittenOut(format.items_)) {
    // Only reads that fit one record go by these columns: a read of more values goes back to
    // the last group, which the walk does.
    if (std::optional<FixedLayout> columns = FixedLayout::Of(*flat, 0)) {
      format.fixedRead_ = std::make_shared<const FixedLayout>(std::move(*columns));
    }
  }
  if (format.fixedRead_ && format.fixedRead_->readsNumbersOnly()) {
    format.readPath_ = ReadPath::fixedColumns;
  }
  const std::vector<Item>& items = format.items_;
  if (items.size() == 1 && items[0].kind == Item::Kind::text && items[0].repeat == 1) {
    format.readPath_ = ReadPath::lineText;
  }
  return format;
}

RecordFormat RecordFormat::WalkOnly(std::string_view layout) {
  RecordFormat format(layout);
  format.fixed_.reset();
  format.fixedRead_.reset();
  // Must be cleared along with fixed_, since writeReals dereferences fixed_ whenever realFields_
  // is not 0.
  format.realFields_ = 0;
  format.readPath_ = ReadPath::walk;
  return format;
}

IoOutcome RecordFormat::write(RecordSink& sink, std::span<const WriteItem> values) const {
  // Tests fixed_, not fixedRead_: columns made by repeating groups in place no longer know the
  // reversion point, so such layouts are written by the walk.
  if (fixed_) return fixed_->write(sink, values);
  RecordWriter writer(sink, values);
  return WalkLayout(items_, static_cast<std::size_t>(reversionStart_), writer);
}

IoOutcome RecordFormat::writeRealsAsItems(RecordSink& sink, std::span<const float> values) const {
  const std::vector<WriteItem> items(values.begin(), values.end());
  return write(sink, items);
}

// Lets the inline writeReals in the header reach FixedLayout, which is only declared there.
IoOutcome WriteRealsInFixedColumns(const FixedLayout& layout, RecordSink& sink,
                                   std::span<const float> values) {
  return layout.writeReals(sink, values);
}

IoOutcome RecordFormat::read(RecordSource& source, std::span<const ReadItem> values) const {
  if (readPath_ != ReadPath::walk) [[unlikely]] {
    if (readPath_ == ReadPath::fixedColumns) {
      // An empty result is not an error: control falls through to the walk below.
      if (const std::optional<IoOutcome> o = fixedRead_->readRecord(source, values)) return *o;
    } else if (values.size() == 1 && values[0].kind() == ReadItem::Kind::text) {
      std::string_view record;
      if (const IoOutcome o = source.nextRecord(record); o != IoOutcome::done) return o;
      ReadTextColumns(record, 0, items_[0].width, values[0].text());
      return IoOutcome::done;
    }
  }
  RecordReader reader(source, values);
  // The walk asks for a record only at a slash or on reversion, so the first one has to be fetched
  // here; an empty source ends the read at this point.
  if (const IoOutcome o = reader.newRecord(); o != IoOutcome::done) return o;
  return WalkLayout(items_, static_cast<std::size_t>(reversionStart_), reader);
}

}  // namespace kavit
