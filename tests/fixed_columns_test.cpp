// Numeric fields as the record engine writes them into fixed columns, value by value against the
// writer they replaced: an Fw.d field holds the exact binary value rounded to its decimals by
// to_chars in fixed notation (to nearest, ties to even), a minus only when a digit is not 0, the
// 0 before the point only when the field has room, and asterisks when the number does not fit.
// The layouts are those the formats write, and fields at the edges of the widths; the values
// are millions of random floats and doubles and the awkward ones: ties at every precision,
// carries (9.9995 to 10.000), negative zero, subnormals, huge values, NaN and infinities.
// Records of layouts in fixed columns are also checked against the general walk over the items,
// which the same layout takes inside a group.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/record_format.h"

namespace kavit {
namespace {

struct Field {
  int width;
  int decimals;
};

// Every Fw.d that a format writes, the widened x-y fields, and narrow and wide fields around the
// lengths of the numbers.
constexpr std::array<Field, 34> kRealFields{{
    {7, 3},  {10, 3}, {8, 0},  {8, 2},  {8, 3},  {8, 5},   {7, 4},   {7, 5},  {7, 1},
    {5, 1},  {9, 3},  {9, 4},  {9, 6},  {10, 5}, {12, 7},  {12, 8},  {16, 3}, {26, 3},
    {46, 3}, {10, 0}, {11, 0}, {6, 0},  {1, 0},  {2, 0},   {2, 1},   {3, 1},  {4, 0},
    {4, 3},  {5, 4},  {15, 7}, {16, 7}, {17, 8}, {20, 10}, {30, 19},
}};

// The field as the writer of before made it: to_chars does the digits.
std::string ReferenceReal(double value, Field f) {
  const std::string stars(static_cast<std::size_t>(f.width), '*');
  if (!std::isfinite(value)) return stars;
  std::array<char, 512> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::fabs(value), std::chars_format::fixed, f.decimals);
  if (ec != std::errc{}) return stars;
  std::string digits(buffer.data(), end);
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  if (f.decimals == 0) digits += '.';
  if (negative) digits.insert(0, "-");
  if (digits.size() > static_cast<std::size_t>(f.width)) {
    const std::size_t zero = negative ? 1 : 0;
    if (digits[zero] == '0') digits.erase(zero, 1);
  }
  if (digits.size() > static_cast<std::size_t>(f.width)) return stars;
  return std::string(static_cast<std::size_t>(f.width) - digits.size(), ' ') + digits;
}

std::string ReferenceInteger(std::int32_t value, int width, int minDigits) {
  std::string digits = std::to_string(std::abs(std::int64_t{value}));
  if (minDigits == 0 && value == 0) digits.clear();
  if (minDigits > static_cast<int>(digits.size())) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  if (value < 0) digits.insert(0, "-");
  if (digits.size() > static_cast<std::size_t>(width)) {
    return std::string(static_cast<std::size_t>(width), '*');
  }
  return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

std::string Written(const RecordFormat& layout, WriteItem value, int width) {
  std::string text(static_cast<std::size_t>(width), '?');
  if (layout.writeText(text, {value}) != IoOutcome::done) return "<refused>";
  return text;
}

// The values every field meets: exact ties at each precision, the last values before a carry,
// the edges of the whole-number arithmetic, and the numbers that are not numbers.
std::vector<double> AwkwardValues() {
  std::vector<double> values{0.0,
                             -0.0,
                             1e-300,
                             -1e-300,
                             5e-324,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             static_cast<double>(std::numeric_limits<float>::max()),
                             static_cast<double>(std::numeric_limits<float>::denorm_min()),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             9007199254740993.0,
                             1.8446744073709552e19,
                             99999999.5,
                             100000000.0,
                             99999.9995,
                             0.99999999};
  for (int d = 0; d <= 10; ++d) {
    const double unit = std::pow(10.0, -d);
    for (const double whole : {0.0, 1.0, 9.0, 99.0, 12345.0, 9999999.0, 99999999.0}) {
      // Ties: exact halves, quarters and eighths of the last decimal where binary holds them.
      for (const double part : {0.5, 0.25, 0.125, 0.0625, 0.375}) {
        values.push_back(whole + part * unit);
        values.push_back(-(whole + part * unit));
      }
      // Just below and at the carry into one more digit.
      values.push_back(whole + 1.0 - unit / 2);
      values.push_back(std::nextafter(whole + 1.0 - unit / 2, 0.0));
      values.push_back(-(whole + 1.0 - unit / 2));
    }
  }
  for (int k = 1; k <= 30; ++k) {  // binary fractions that end exactly on a tie at some precision
    for (const double m : {1.0, 3.0, 5.0, 1023.0, 65535.0})
      values.push_back(m / std::ldexp(1.0, k));
  }
  for (int e = 20; e <= 70; ++e) values.push_back(std::ldexp(1.0, e) - 1);  // around 2^64
  return values;
}

// A random value: a float of any bit pattern, a float of the usual magnitudes, a double of any
// bit pattern, a decimal with a few digits stored in single precision, or a whole count.
double RandomValue(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  switch (bits % 5) {
    case 0:
      return std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
    case 1:
      return std::bit_cast<float>(static_cast<std::uint32_t>(((bits >> 8) & 0x807FFFFFU) |
                                                             (((bits >> 40) % 48 + 100) << 23)));
    case 2:
      return std::bit_cast<double>(random());
    case 3:
      return static_cast<float>(
          static_cast<double>(static_cast<std::int64_t>(bits >> 40) - 8000000) /
          std::pow(10.0, static_cast<double>((bits >> 4) % 7)));
    default:
      return static_cast<float>((bits >> 44) % 2000000);
  }
}

TEST(FixedColumns, RealFieldsAreThoseOfTheWriterBefore) {
  constexpr int kRandomValues = 3'000'000;
  const std::vector<double> awkward = AwkwardValues();
  std::mt19937_64 random(17);
  int checked = 0;
  int wrong = 0;
  for (std::size_t f = 0; f < kRealFields.size(); ++f) {
    const Field field = kRealFields[f];
    const std::string item =
        "F" + std::to_string(field.width) + "." + std::to_string(field.decimals);
    // In columns of its own, and inside a group, which the general walk over the items writes.
    const RecordFormat fixed("(" + item + ")");
    const RecordFormat walked("(1(" + item + "))");
    std::vector<double> values = awkward;
    for (int i = 0; i < kRandomValues / static_cast<int>(kRealFields.size()); ++i) {
      values.push_back(RandomValue(random));
    }
    for (const double value : values) {
      const std::string expected = ReferenceReal(value, field);
      const std::string ofDouble = Written(fixed, value, field.width);
      const std::string byWalk = Written(walked, value, field.width);
      ++checked;
      if (ofDouble == expected && byWalk == expected) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << item << " of " << std::hexfloat << value << ": '" << ofDouble << "' and '"
                      << byWalk << "', expected '" << expected << "'";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << checked;
  EXPECT_GT(checked, kRandomValues);
}

TEST(FixedColumns, IntegerFieldsAreThoseOfTheWriterBefore) {
  struct IntegerField {
    int width;
    int minDigits;  // -1: none given
  };
  constexpr std::array<IntegerField, 12> kFields{{{8, -1},
                                                  {7, -1},
                                                  {5, -1},
                                                  {6, -1},
                                                  {2, -1},
                                                  {2, 2},
                                                  {4, 0},
                                                  {1, -1},
                                                  {11, -1},
                                                  {12, 10},
                                                  {3, 3},
                                                  {10, 0}}};
  std::vector<std::int32_t> values{0,
                                   1,
                                   -1,
                                   9,
                                   10,
                                   99,
                                   -99,
                                   100,
                                   99999,
                                   100000,
                                   -100000,
                                   9999999,
                                   -9999999,
                                   99999999,
                                   -99999999,
                                   2147483647,
                                   -2147483647 - 1};
  std::mt19937_64 random(29);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) >>
                                               static_cast<unsigned>((bits >> 32) % 32)) *
                     ((bits >> 40) % 2 == 0 ? 1 : -1));
  }
  int wrong = 0;
  for (const IntegerField f : kFields) {
    const std::string item =
        "I" + std::to_string(f.width) + (f.minDigits >= 0 ? "." + std::to_string(f.minDigits) : "");
    const RecordFormat fixed("(" + item + ")");
    const RecordFormat walked("(1(" + item + "))");
    for (const std::int32_t value : values) {
      const std::string expected = ReferenceInteger(value, f.width, f.minDigits);
      const std::string written = Written(fixed, value, f.width);
      const std::string byWalk = Written(walked, value, f.width);
      if (written == expected && byWalk == expected) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << item << " of " << value << ": '" << written << "' and '" << byWalk
                      << "', expected '" << expected << "'";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The records of a layout in fixed columns and of the same layout walked inside a group, for the
// same values: more values than one record holds, fewer, none, a text, a value too wide for its
// field shown or refused, a value of the wrong kind.
TEST(FixedColumns, RecordsInFixedColumnsAreThoseOfTheWalk) {
  const std::vector<float> counts{1.0F, 22.5F, 333.0F, -4.25F, 55555.0F, 6.0F,
                                  7.0F, 8.0F,  9.5F,   1e9F,   11.0F};
  const std::vector<std::int32_t> whole{7, -12, 123456789, 0, 42};
  struct Case {
    std::string_view layout;
    std::vector<WriteItem> values;
  };
  const std::vector<Case> cases{
      {"(2X, F7.3, ',', F10.3)", {5.001F, 180.0F}},
      {"(2X, F7.3, ',', F10.3)", {5.001F}},
      {"(2X, F7.3, ',', F10.3)", {}},
      {"(2X, F7.3, ',', F10.3)", {5.001F, 1.5e7F}},
      {"(2X, F7.3, ',', F10.3, ',', F10.3)", {-0.0004, 2.5, 3.0625}},
      {"(8F8.0)", {std::span<const float>(counts)}},
      {"(8F8.0)", {std::span<const float>(counts).first(8)}},
      {"(5(F8.0, F8.2))", {std::span<const float>(counts)}},
      {"(I7, 7I8, 1X, F8.3)", {std::span<const std::int32_t>(whole), 1.25F}},
      {"(8I8)", {std::span<const std::int32_t>(whole)}},
      {"(8I8)", {std::span<const float>(counts)}},
      {"('_WL1=', F8.5, 3X, 'end')", {1.540562}},
      {"('_WL1=', F8.5, 3X, 'end')", {}},
      {"(A10, 2X, I3)", {"Synthetic scan", 999}},
      {"(A20, 2X, I3)", {"Synthetic", 1000}},
      {"(A10, I3)", {12, 3}},
      {"(F8.3, 'x')", {"text"}},
  };
  for (const Case& c : cases) {
    const RecordFormat fixed(c.layout);
    const RecordFormat walked("(1" + std::string(c.layout) + ")");
    for (const bool refuse : {false, true}) {
      StringRecordSink byFixed;
      StringRecordSink byWalk;
      byFixed.refuseOverflow = refuse;
      byWalk.refuseOverflow = refuse;
      const IoOutcome fixedOutcome = fixed.write(byFixed, c.values);
      const IoOutcome walkOutcome = walked.write(byWalk, c.values);
      EXPECT_EQ(fixedOutcome, walkOutcome) << c.layout << (refuse ? " refusing" : "");
      EXPECT_EQ(byFixed.records, byWalk.records) << c.layout << (refuse ? " refusing" : "");
    }
  }
}

// A sink that offers room for records in its own block, as a file's channel does, and takes a
// record whole otherwise; the records in the order they came.
class RoomSink final : public RecordSink {
 public:
  RoomSink() : block_(4096, '#') {
    roomAt_ = block_.data();
    roomEnd_ = block_.data() + block_.size();
  }
  IoOutcome putRecord(std::string_view record) override {
    takeRoomRecords();
    records_.emplace_back(record);
    return IoOutcome::done;
  }
  bool refusesOverflow() const override { return refuse; }
  std::vector<std::string> records() {
    takeRoomRecords();
    return records_;
  }
  bool refuse = false;

 private:
  // The records made in the room since the last look: each ends in CR LF.
  void takeRoomRecords() {
    std::string_view made(block_.data() + taken_,
                          static_cast<std::size_t>(roomAt_ - block_.data()) - taken_);
    taken_ += made.size();
    while (!made.empty()) {
      const std::size_t end = made.find("\r\n");
      ASSERT_NE(end, std::string_view::npos) << "a record without its line end";
      records_.emplace_back(made.substr(0, end));
      made.remove_prefix(end + 2);
    }
  }
  std::string block_;
  std::size_t taken_ = 0;
  std::vector<std::string> records_;
};

// Reals written as reals: the records that write() makes of the same values as items, whether
// the sink gives room in its block or takes records whole; for layouts of real fields, of other
// fields, with groups, and for more values than a record holds.
TEST(FixedColumns, RealsWrittenAsRealsAreTheRecordsOfTheItems) {
  struct Case {
    std::string_view layout;
    std::vector<float> values;
  };
  const std::vector<Case> cases{
      {"(2X, F7.3, ',', F10.3)", {5.001F, 180.0F}},
      {"(2X, F7.3, ',', F10.3)", {5.001F}},
      {"(2X, F7.3, ',', F10.3)", {}},
      {"(2X, F7.3, ',', F10.3)", {5.001F, 1.5e7F}},
      {"(2X, F7.3, ',', F10.3, ',', F10.3)", {-0.0004F, 2.5F, 3.0625F}},
      {"(8F8.0)", {1.0F, 22.5F, 333.0F}},
      {"(8F8.0)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"(5(F8.0, F8.2))", {1.0F, 2.25F, 3.0F}},
      {"(I7, F8.3)", {1.0F, 2.0F}},
      {"('_WL1=', F8.5, 3X, 'end')", {1.540562F}},
  };
  for (const Case& c : cases) {
    const RecordFormat layout(c.layout);
    const std::vector<WriteItem> items(c.values.begin(), c.values.end());
    for (const bool refuse : {false, true}) {
      StringRecordSink asItems;
      asItems.refuseOverflow = refuse;
      const IoOutcome expected = layout.write(asItems, items);
      StringRecordSink whole;
      whole.refuseOverflow = refuse;
      RoomSink room;
      room.refuse = refuse;
      const std::string trace = std::string(c.layout) + (refuse ? " refusing" : "");
      EXPECT_EQ(layout.writeReals(whole, c.values), expected) << trace;
      EXPECT_EQ(whole.records, asItems.records) << trace;
      EXPECT_EQ(layout.writeReals(room, c.values), expected) << trace;
      EXPECT_EQ(room.records(), asItems.records) << trace;
    }
  }
}

// Records read in fixed columns and by the walk: short lines, blanks among the digits, a comma
// that ends a field early (which only the walk follows), a bad character, more values than a
// record holds. A layout with groups reads a record in the columns of its groups written out,
// and goes back to its last group for the values of a second record.
TEST(FixedColumns, RecordsReadInFixedColumnsAreThoseOfTheWalk) {
  const std::vector<std::string_view> layouts{"(8I8)",
                                              "(8F8.0)",
                                              "(I7, 7I8)",
                                              "(2X, F7.3, 1X, F10.3)",
                                              "(9X, 10I7)",
                                              "(7(I8, 1X), I8)",
                                              "(2X, 2(I4, 2(F6.1)), I3)"};
  const std::vector<std::string> records{
      "     180     220   -6000       1       0      12      13      14",
      "     180     220",
      "",
      "   1 8 0    2.5e1  1.5D1     7.      -0      +3",
      "     180,12,,7   5",
      "     180    22x0",
      "12345678999999990000000100000000    1:00    1/00 1234567      7 ",
      "       9      99     999    9999   99999  999999 9999999",
      "  5.001,    180.000",
      "    5.001    180.000  ",
  };
  for (const std::string_view layout : layouts) {
    const RecordFormat fixed(layout);
    const RecordFormat walked = RecordFormat::WalkOnly(layout);
    for (const std::string& record : records) {
      for (const std::size_t count :
           {std::size_t{0}, std::size_t{2}, std::size_t{8}, std::size_t{12}}) {
        std::vector<float> byFixed(count, -1.0F);
        std::vector<float> byWalk(count, -1.0F);
        StringRecordSource fixedSource({record, record});
        StringRecordSource walkSource({record, record});
        const IoOutcome fixedOutcome = fixed.read(fixedSource, {std::span<float>(byFixed)});
        const IoOutcome walkOutcome = walked.read(walkSource, {std::span<float>(byWalk)});
        EXPECT_EQ(fixedOutcome, walkOutcome) << layout << " of '" << record << "'";
        EXPECT_EQ(byFixed, byWalk) << layout << " of '" << record << "', " << count << " values";
      }
    }
  }
}

// A line read whole as one text, as titles and the keyword readers read every line: the columns
// of an Aw into texts shorter and longer than w, from lines shorter and longer than either.
TEST(FixedColumns, LinesReadAsOneTextAreThoseOfTheWalk) {
  const std::vector<std::string> records{"", "Quartz", std::string(30, 'q') + "  end",
                                         std::string(90, 'x')};
  for (const std::string_view layout : {"(A60)", "(A)", "(A8)", "(A80)"}) {
    const RecordFormat whole(layout);
    const RecordFormat walked = RecordFormat::WalkOnly(layout);
    for (const std::string& record : records) {
      for (const std::size_t length : {std::size_t{5}, std::size_t{60}, std::size_t{70}}) {
        std::string byWhole(length, '#');
        std::string byWalk(length, '#');
        StringRecordSource wholeSource({record});
        StringRecordSource walkSource({record});
        EXPECT_EQ(whole.read(wholeSource, {std::span<char>(byWhole)}),
                  walked.read(walkSource, {std::span<char>(byWalk)}));
        EXPECT_EQ(byWhole, byWalk) << layout << " of '" << record << "' into " << length;
      }
    }
    // No record left: the end of the file, as the walk says.
    StringRecordSource none({});
    std::string text(10, '#');
    EXPECT_EQ(whole.read(none, {std::span<char>(text)}), IoOutcome::endOfFile) << layout;
  }
}

}  // namespace
}  // namespace kavit
