// Fields per second of RecordFormat, writing and reading the layouts the codecs use, between
// records held in memory: the sink keeps only the last record, the source hands out prepared
// records in turn. Each benchmark's items are the numeric fields it converts.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "core/fixed_text.h"
#include "core/record_format.h"

namespace kavit::bench {
namespace {

// Keeps the last record written, so that nothing is allocated per record.
class LastRecordSink final : public RecordSink {
 public:
  IoOutcome putRecord(std::string_view record) override {
    last_ = record.size();
    benchmark::DoNotOptimize(record.data());
    return IoOutcome::done;
  }
  bool refusesOverflow() const override { return true; }
  std::size_t last() const { return last_; }

 private:
  std::size_t last_ = 0;
};

// Hands out the same records over and over.
class CyclingSource final : public RecordSource {
 public:
  explicit CyclingSource(std::vector<std::string> records) : records_(std::move(records)) {}
  IoOutcome nextRecord(std::string_view& record) override {
    record = records_[next_];
    next_ = next_ + 1 == records_.size() ? 0 : next_ + 1;
    return IoOutcome::done;
  }

 private:
  std::vector<std::string> records_;
  std::size_t next_ = 0;
};

constexpr std::size_t kValues = 4096;  // a power of two: the index wraps with a mask

// Intensities of the synthetic scan with a fractional part, as a reader leaves them.
std::vector<float> Intensities() {
  std::vector<float> values(kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    values[i] = static_cast<float>(SyntheticCount(static_cast<std::int64_t>(i))) +
                static_cast<float>(i % 4) * 0.25F;
  }
  return values;
}

std::vector<float> Angles() {
  std::vector<float> values(kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    values[i] = static_cast<float>(5.0 + static_cast<double>(i) * 0.001);
  }
  return values;
}

void ReportFields(benchmark::State& state, std::int64_t fieldsPerIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fieldsPerIteration);
}

// ---- writing --------------------------------------------------------------------------------

// An ascii x-y point line: 2-theta and intensity.
void BM_WriteXyPoint(benchmark::State& state) {
  const RecordFormat layout("(2X, F7.3, ',', F10.3)");
  const std::vector<float> x = Angles();
  const std::vector<float> y = Intensities();
  LastRecordSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.write(sink, {x[i], y[i]}));
    i = (i + 1) & (kValues - 1);
  }
  ReportFields(state, 2);
}
BENCHMARK(BM_WriteXyPoint);

// An ascii x-y point line with its sigma.
void BM_WriteXyPointAndSigma(benchmark::State& state) {
  const RecordFormat layout("(2X, F7.3, ',', F10.3, ',', F10.3)");
  const std::vector<float> x = Angles();
  const std::vector<float> y = Intensities();
  LastRecordSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.write(sink, {x[i], y[i], std::sqrt(y[i])}));
    i = (i + 1) & (kValues - 1);
  }
  ReportFields(state, 3);
}
BENCHMARK(BM_WriteXyPointAndSigma);

// UXD counts: one write of a whole run of values, eight to a record by reversion.
void BM_WriteUxdCounts(benchmark::State& state) {
  const RecordFormat layout("(8F8.0)");
  const std::vector<float> y = Intensities();
  LastRecordSink sink;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.write(sink, {std::span<const float>(y)}));
  }
  ReportFields(state, static_cast<std::int64_t>(kValues));
}
BENCHMARK(BM_WriteUxdCounts);

// A GSAS data record: five intensity/esd pairs in a repeated group.
void BM_WriteGsasRecord(benchmark::State& state) {
  const RecordFormat layout("(5(F8.0, F8.2))");
  const std::vector<float> y = Intensities();
  std::vector<float> pairs(2 * kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    pairs[2 * i] = y[i];
    pairs[2 * i + 1] = std::sqrt(y[i]);
  }
  LastRecordSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.write(sink, {std::span<const float>(pairs).subspan(i, 10)}));
    i = (i + 10) & (kValues - 1);
  }
  ReportFields(state, 10);
}
BENCHMARK(BM_WriteGsasRecord);

// A DBW data line: eight whole counts and the 2-theta label.
void BM_WriteDbwLine(benchmark::State& state) {
  const RecordFormat layout("(I7, 7I8, 1X, F8.3)");
  std::vector<std::int32_t> counts(kValues + 8);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = static_cast<std::int32_t>(SyntheticCount(static_cast<std::int64_t>(i)));
  }
  const std::vector<float> x = Angles();
  LastRecordSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        layout.write(sink, {std::span<const std::int32_t>(counts).subspan(i, 8), x[i]}));
    i = (i + 8) & (kValues - 1);
  }
  ReportFields(state, 9);
}
BENCHMARK(BM_WriteDbwLine);

// A whole 80-column record as text, as GSAS writes each record it formatted in memory.
void BM_WriteWholeRecord(benchmark::State& state) {
  const RecordFormat layout("(A80)");
  const FixedText<80> record(std::string(80, '7'));
  LastRecordSink sink;
  for (auto _ : state) benchmark::DoNotOptimize(layout.write(sink, {record}));
  ReportFields(state, 1);
}
BENCHMARK(BM_WriteWholeRecord);

// ---- reading --------------------------------------------------------------------------------

// Records of eight-column fields as the instruments write them.
std::vector<std::string> CountRecords(std::size_t perRecord, std::string_view lead,
                                      std::string_view separator, bool point) {
  std::vector<std::string> records;
  std::int64_t i = 0;
  for (std::size_t r = 0; r < 256; ++r) {
    std::string record(lead);
    for (std::size_t k = 0; k < perRecord; ++k, ++i) {
      if (k > 0) record += separator;
      record += RightJustified(std::to_string(SyntheticCount(i)) + (point ? "." : ""), 8);
    }
    records.push_back(record);
  }
  return records;
}

void ReadRecords(benchmark::State& state, std::string_view layoutText,
                 std::vector<std::string> records, std::size_t fields, bool integers) {
  const RecordFormat layout(layoutText);
  CyclingSource source(std::move(records));
  std::array<float, 16> reals{};
  std::array<std::int32_t, 16> whole{};
  for (auto _ : state) {
    const IoOutcome outcome =
        integers ? layout.read(source, {std::span<std::int32_t>(whole).first(fields)})
                 : layout.read(source, {std::span<float>(reals).first(fields)});
    benchmark::DoNotOptimize(outcome);
    benchmark::DoNotOptimize(reals.data());
    benchmark::DoNotOptimize(whole.data());
  }
  ReportFields(state, static_cast<std::int64_t>(fields));
}

// UXD counts with a point count: eight reals to a line.
void BM_ReadUxdCounts(benchmark::State& state) {
  ReadRecords(state, "(8F8.0)", CountRecords(8, "", "", true), 8, false);
}
BENCHMARK(BM_ReadUxdCounts);

// UXD counts without a point count, and MDI count lines: eight whole numbers to a line.
void BM_ReadWholeCounts(benchmark::State& state) {
  ReadRecords(state, "(8I8)", CountRecords(8, "", "", false), 8, true);
}
BENCHMARK(BM_ReadWholeCounts);

// Philips UDF counts: eight whole numbers with a comma between each two.
void BM_ReadUdfCounts(benchmark::State& state) {
  ReadRecords(state, "(7(I8, 1X), I8)", CountRecords(8, "", ",", false), 8, true);
}
BENCHMARK(BM_ReadUdfCounts);

// GSAS data: ten reals to a record.
void BM_ReadGsasRecord(benchmark::State& state) {
  ReadRecords(state, "(10F8.0)", CountRecords(10, "", "", false), 10, false);
}
BENCHMARK(BM_ReadGsasRecord);

// DBW data: a seven-column count, then seven of eight columns.
void BM_ReadDbwLine(benchmark::State& state) {
  std::vector<std::string> records = CountRecords(8, "", "", false);
  for (std::string& record : records) record.erase(0, 1);
  ReadRecords(state, "(I7, 7I8)", std::move(records), 8, true);
}
BENCHMARK(BM_ReadDbwLine);

// Stoe ascii counts: a label, then ten whole numbers of seven columns.
void BM_ReadStoeAsciiLine(benchmark::State& state) {
  std::vector<std::string> records = CountRecords(10, "       1 ", "", false);
  for (std::string& record : records) {
    std::string shorter = record.substr(0, 9);
    for (std::size_t k = 0; k < 10; ++k) shorter += record.substr(9 + 8 * k + 1, 7);
    record = shorter;
  }
  ReadRecords(state, "(9X, 10I7)", std::move(records), 10, true);
}
BENCHMARK(BM_ReadStoeAsciiLine);

// An ascii x-y line: two reals whose fields a comma ends early.
void BM_ReadXyPoint(benchmark::State& state) {
  std::vector<std::string> records;
  for (std::int64_t i = 0; i < 256; ++i) {
    records.push_back(
        RightJustified(FixedDecimals(5.0 + 0.001 * static_cast<double>(i), 3), 9) + ", " +
        RightJustified(FixedDecimals(static_cast<double>(SyntheticCount(i)) + 0.25, 3), 10));
  }
  ReadRecords(state, "(2F15.0)", std::move(records), 2, false);
}
BENCHMARK(BM_ReadXyPoint);

// A line taken as 60 columns of text, as the keyword readers take every header line.
void BM_ReadLineAsText(benchmark::State& state) {
  const RecordFormat layout("(A60)");
  CyclingSource source({"DataAngleRange,   5.0000, 104.9995,/", std::string(80, 'x')});
  FixedText<60> line;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.read(source, {line}));
    benchmark::DoNotOptimize(line.span().data());
  }
  ReportFields(state, 1);
}
BENCHMARK(BM_ReadLineAsText);

}  // namespace
}  // namespace kavit::bench

BENCHMARK_MAIN();
