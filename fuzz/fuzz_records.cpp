#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "core/free_format_read.h"
#include "core/record_format.h"
#include "fuzz/fuzz_reader.h"

namespace kavit::fuzz {

namespace {

// No record written through a layout grows beyond this, whatever the layout says.
constexpr std::size_t kLongestRecord = std::size_t{1} << 20;
// A layout's values: enough for any pass of a short layout and a few reversions.
constexpr std::size_t kMostValues = 48;

[[noreturn]] void Breach(std::string_view what) {
  std::fprintf(stderr, "kavit fuzz: record engine: %.*s\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

bool IsOutcome(IoOutcome outcome) {
  return outcome == IoOutcome::done || outcome == IoOutcome::endOfFile ||
         outcome == IoOutcome::conversionError;
}

void Check(IoOutcome outcome) {
  if (!IsOutcome(outcome)) Breach("a read or write ended in no defined outcome");
}

// The lines of the bytes, each without its line end (a CR before the LF is dropped).
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Counts what is written and keeps nothing, so that a layout writing many records costs no
// memory; it refuses a number too wide for its field, as a data file does, or shows asterisks.
class CountingSink final : public RecordSink {
 public:
  explicit CountingSink(bool refuse) : refuse_(refuse) {}
  IoOutcome putRecord(std::string_view record) override {
    if (record.size() > kLongestRecord) Breach("a record longer than any record may be");
    ++records;
    return IoOutcome::done;
  }
  bool refusesOverflow() const override { return refuse_; }

  std::size_t records = 0;

 private:
  bool refuse_;
};

// Targets for a read: one of the kind each item of the layout takes, in the layout's order, the
// repeats of items and groups expanded up to kMostValues, then a run of reals and one of whole
// numbers that start the layout over. The storage stays put while the items point into it.
struct Targets {
  std::deque<std::int32_t> integers;
  std::deque<float> reals;
  std::deque<double> reals64;
  std::deque<FixedText<12>> texts;
  std::array<float, 7> realRun{};
  std::array<std::int32_t, 5> integerRun{};
  std::vector<ReadItem> items;

  explicit Targets(const RecordFormat& layout) {
    for (const RecordFormat::Item& item : layout.items()) {
      for (int r = 0; r < item.repeat && items.size() < kMostValues; ++r) add(item);
    }
    items.emplace_back(std::span<float>(realRun));
    items.emplace_back(std::span<std::int32_t>(integerRun));
  }

  void add(const RecordFormat::Item& item) {
    using Kind = RecordFormat::Item::Kind;
    switch (item.kind) {
      case Kind::integer:
        items.emplace_back(integers.emplace_back(0));
        break;
      case Kind::real:
        // Single and double precision take turns.
        if (reals.size() <= reals64.size()) {
          items.emplace_back(reals.emplace_back(0.0F));
        } else {
          items.emplace_back(reals64.emplace_back(0.0));
        }
        break;
      case Kind::text:
        items.emplace_back(texts.emplace_back());
        break;
      default:
        break;
    }
  }

  // The values read, as a write's value list.
  std::vector<WriteItem> values() const {
    std::vector<WriteItem> out;
    std::size_t integer = 0, real = 0, real64 = 0, text = 0;
    for (const ReadItem& item : items) {
      switch (item.kind()) {
        case ReadItem::Kind::integer:
          out.emplace_back(integers[integer++]);
          break;
        case ReadItem::Kind::real:
          out.emplace_back(reals[real++]);
          break;
        case ReadItem::Kind::real64:
          out.emplace_back(reals64[real64++]);
          break;
        case ReadItem::Kind::text:
          out.emplace_back(texts[text++]);
          break;
        case ReadItem::Kind::reals:
          out.emplace_back(std::span<const float>(realRun));
          break;
        case ReadItem::Kind::integers:
          out.emplace_back(std::span<const std::int32_t>(integerRun));
          break;
      }
    }
    return out;
  }
};

}  // namespace

void FuzzRecordFormat(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t end = std::min(text.find('\n'), text.size());
  std::string error;
  const std::optional<RecordFormat> layout = RecordFormat::parse(text.substr(0, end), &error);
  if (!layout) {
    if (error.empty()) Breach("a layout refused without a reason");
    return;
  }
  const std::vector<std::string> records = Lines(text.substr(std::min(end + 1, text.size())));

  // From a file of records, and from the first record as a text in memory.
  Targets targets(*layout);
  StringRecordSource file(records);
  Check(layout->read(file, targets.items));
  const std::string first = records.empty() ? std::string() : records.front();
  Targets fromText(*layout);
  MemoryRecordSource memoryText(first);
  Check(layout->read(memoryText, fromText.items));

  // The values read, written back to a data file, to a dialog's text and to a text in memory
  // too short for most records.
  const std::vector<WriteItem> values = targets.values();
  CountingSink refusing(true);
  Check(layout->write(refusing, values));
  CountingSink showing(false);
  Check(layout->write(showing, values));
  FixedText<24> shortText;
  MemoryRecordSink memory(shortText.span());
  Check(layout->write(memory, values));
  // The literals alone.
  CountingSink literals(false);
  Check(layout->write(literals, std::span<const WriteItem>()));
}

void FuzzFreeFormatRead(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::vector<std::string> records = Lines(text);

  // The kinds of value the readers ask for: reals, whole numbers, a short word, a title and a
  // run of counts.
  float start = 0.0F;
  double precise = 0.0;
  std::int32_t whole = 0;
  FixedText<2> word;
  FixedText<60> title;
  std::array<std::int32_t, 8> counts{};
  float last = 0.0F;
  StringRecordSource file(records);
  Check(FreeFormatRead(
      file, {start, precise, whole, word, title, std::span<std::int32_t>(counts), last}));

  // The same from the first record alone, as a text in memory: it has no second record.
  const std::string first = records.empty() ? std::string() : records.front();
  MemoryRecordSource memory(first);
  std::array<float, 5> reals{};
  Check(FreeFormatRead(memory, {std::span<float>(reals), word}));
}

}  // namespace kavit::fuzz
