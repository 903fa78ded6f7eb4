/*
 * Checks the DBW reader and writer against exact file text, in both directions. The fixture hands
 * ReadDbw and WriteDbw to the shared codec fixture, whose pattern p is the state the tests work
 * on: a write test fills it with scan(), changes a field or two and compares the bytes written,
 * while a read test feeds in text and inspects p afterwards. Two layouts of counts are covered,
 * fixed columns built by DataLine and spaced fields of eight built by Fields. Most tests walk a
 * table of cases over the same p, so what one case could leave behind is reset before the next.
 * The batch test instead drives the whole converter, from UXD to DBW and back.
 */
#include "formats/dbw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Padded(std::string text, std::size_t width) {
  // resize also cuts: a text longer than the width loses its end, so callers pass texts that fit.
  text.resize(width, ' ');
  return text;
}

// A data line of the given whole numbers: seven columns for the first, eight for the others.
std::string DataLine(const std::vector<std::string>& values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A value must not be longer than its column, since the count of blanks is an unsigned
    // difference. "12345" comes first with two blanks before it; "99999999" fills its eight
    // columns and touches the value before it; an empty string gives a blank field, which the
    // reader takes as 0.
    const std::size_t width = i == 0 ? 7 : 8;
    line += std::string(width - values[i].size(), ' ') + values[i];
  }
  return line;
}

class DbwFixture : public test::CodecFixture {
 protected:
  DbwFixture() : CodecFixture(ReadDbw, WriteDbw) {}

  // Counts the wavelength dialogs among those the toolkit has recorded, so a test with several
  // reads clears that record between them to count per read.
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown())
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    return shown;
  }

  // Fills p with counts of 100, 101, 102 and so on, from 10 degrees in steps of 0.02; scan(10)
  // ends at 10 + 9 * 0.02 = 10.18. Sigmas, count time and the slots past the last point are left
  // as they were.
  void scan(std::int32_t points) {
    p.title.assign("Quartz");
    p.twoThetaStart = 10.0F;
    p.twoThetaStep = 0.02F;
    p.twoThetaEnd = 10.0F + 0.02F * static_cast<float>(points - 1);
    p.pointCount = points;
    for (std::int32_t i = 0; i < points; ++i) {
      p.intensities[static_cast<std::size_t>(i)] = 100.0F + static_cast<float>(i);
    }
  }
};

TEST_F(DbwFixture, WritesTheHeaderAndLabelledLinesByteForByte) {
  scan(10);
  // Each value tries one edge of its slot. 9999999 fills the seven columns of the first slot, and
  // 99999992, the largest single-precision number below 100000000, fills eight and so runs into
  // the 5 before it. Fractions are dropped toward zero: 123.9 becomes 123, -1.7 becomes -1, and
  // -0.5 becomes a plain 0 without a sign.
  const std::vector<float> first{9999999.0F, 123.9F, -0.5F, -1.7F, 0.0F, 5.0F, 99999992.0F, 12.0F};
  std::copy(first.begin(), first.end(), p.intensities.begin());
  p.intensities[8] = 13.2F;
  p.intensities[9] = 14.0F;
  p.twoThetaEnd = 10.18F;
  // A sigma is set to show that it leaves no trace in the expected text.
  p.sigmas[0] = 5.0F;
  ASSERT_EQ(write(), ConversionStatus::success);
  // Ten points need two lines, and the six slots left over are written as zeros. The label closing
  // a line belongs to its eighth slot even when no point is there: the second one stands for the
  // sixteenth position, about 10 + 15 * 0.02.
  EXPECT_EQ(written(),
            CrLf({"  10.000   0.020  10.180  " + Padded("Quartz", 50),
                  "9999999     123       0      -1       0       599999992      12   10.139",
                  "     13      14       0       0       0       0       0       0   10.298"}));
}

TEST_F(DbwFixture, WritingVariants) {
  // Splits on CR LF and drops the line ends. The text must end in one: the search then resumes
  // exactly at the end of the text, which stops the loop without adding an empty last line.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find("\r\n", from);
      out.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(PowderPattern&)> change;
    std::function<void(const std::vector<std::string>&)> check;
  };
  const std::vector<Case> cases{
      {"labels drift by a millidegree per line: 159 millidegrees, not 160",
       [](PowderPattern& q) { q.pointCount = 24; },
       [](const std::vector<std::string>& l) {
         // 24 points make three data lines below the header. In single precision 0.02 lies
         // slightly under its decimal value, so eight steps come to just under 160 millidegrees
         // and count as 159: 10.139, 10.298, 10.457.
         ASSERT_EQ(l.size(), 4U);
         EXPECT_TRUE(l[1].ends_with("  10.139"));
         EXPECT_TRUE(l[2].ends_with("  10.298"));
         EXPECT_TRUE(l[3].ends_with("  10.457"));
       }},
      {"header for start 10, step 0.02, end 80", [](PowderPattern& q) { q.twoThetaEnd = 80.0F; },
       [](const std::vector<std::string>& l) {
         // The end is printed as the pattern holds it, not worked out from the count: the scan
         // still has ten points, yet 80.000 appears. Three numbers of eight columns and two blanks
         // put the title at column 27, and "Quartz" takes 44 blanks to fill its 50.
         EXPECT_EQ(l[0], "  10.000   0.020  80.000  Quartz" + std::string(44, ' '));
       }},
      {"a title longer than 50 characters is cut",
       [](PowderPattern& q) { q.title.assign(std::string(50, 'a') + "TAIL"); },
       [](const std::vector<std::string>& l) { EXPECT_EQ(l[0].substr(26), std::string(50, 'a')); }},
      {"a multiple of eight has no last line", [](PowderPattern& q) { q.pointCount = 16; },
       [](const std::vector<std::string>& l) { EXPECT_EQ(l.size(), 3U); }},
      {"a scan without points is the header alone", [](PowderPattern& q) { q.pointCount = 0; },
       [](const std::vector<std::string>& l) { EXPECT_EQ(l.size(), 1U); }},
      {"negative labels",
       [](PowderPattern& q) {
         q.twoThetaStart = -5.0F;
         q.twoThetaStep = 0.5F;
       },
       [](const std::vector<std::string>& l) {
         // A step of 0.5 is exact in binary, so these labels do not drift: -5 + 7 * 0.5 = -1.5,
         // and eight steps later 2.5.
         EXPECT_TRUE(l[1].ends_with("  -1.500"));
         EXPECT_TRUE(l[2].ends_with("   2.500"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scan(10);
    c.change(p);
    ASSERT_EQ(write(), ConversionStatus::success);
    c.check(lines(written()));
  }
}

TEST_F(DbwFixture, ANumberThatDoesNotFitEndsTheWriteWithoutAsterisks) {
  struct Case {
    const char* name;
    std::function<void(PowderPattern&)> change;
    // Lines that stand whole in the output before the one that failed, the header included: 2
    // means the header and the first data line, 0 means that the header itself was refused.
    std::size_t linesKept;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The limits follow from the column widths. A first slot has seven columns, so 10000000 and
  // -1000000, eight characters each, are too wide there; the other slots take eight. An angle has
  // eight with three decimals, so 10000.000 does not fit. With a start of 9995 and a step of 1 the
  // header still fits, but the first label would be 9995 + 7 = 10002.000, so the header alone is
  // kept.
  const std::vector<Case> cases{
      {"10 000 000 in a first slot", [](PowderPattern& q) { q.intensities[8] = 10000000.0F; }, 2},
      {"100 000 000 in another slot", [](PowderPattern& q) { q.intensities[9] = 100000000.0F; }, 2},
      {"-1 000 000 in a first slot", [](PowderPattern& q) { q.intensities[0] = -1000000.0F; }, 1},
      {"beyond every whole number", [](PowderPattern& q) { q.intensities[1] = 3.0e9F; }, 1},
      {"no number", [](PowderPattern& q) { q.intensities[2] = std::nanf(""); }, 1},
      {"infinite", [inf](PowderPattern& q) { q.intensities[9] = -inf; }, 2},
      {"a start of 10000 degrees", [](PowderPattern& q) { q.twoThetaStart = 10000.0F; }, 0},
      {"a label beyond 9999.999 degrees",
       [](PowderPattern& q) {
         q.twoThetaStart = 9995.0F;
         q.twoThetaStep = 1.0F;
       },
       1},
      {"a step too wide for its field", [](PowderPattern& q) { q.twoThetaStep = 1.0e30F; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's output is removed first, so that its lines cannot be counted for this
    // one.
    std::filesystem::remove(dir.file("out"));
    scan(10);
    p.twoThetaEnd = 10.18F;
    c.change(p);
    EXPECT_EQ(write(), ConversionStatus::conversionError);
    const std::string s = written();
    // Fortran programs fill a field with asterisks when its number is too wide; here the write has
    // to stop instead.
    EXPECT_EQ(s.find('*'), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2))
      ++lines;
    EXPECT_EQ(lines, c.linesKept);
    // A refused line must leave no fragment: the output is empty or ends with a complete line.
    EXPECT_TRUE(s.empty() || s.ends_with("\r\n"));
  }
}

TEST_F(DbwFixture, AHeaderThatCannotBeWrittenIsAWriteError) {
  scan(3);
  ConversionStatus status = ConversionStatus::notAvailable;
  // The writer is called directly, without the fixture's write(), so that its very first line has
  // nowhere to go.
  status = WriteDbw(*t.session);  // no output file open
  EXPECT_EQ(status, ConversionStatus::conversionError);
}

// A file of the header line and data lines counting 1, 2, 3, ... (lines of eight).
std::string DbwFile(const std::string& header, std::size_t values,
                    std::vector<std::string> tail = {}) {
  std::vector<std::string> lines{header};
  // Rounds up to whole lines: 12 values would give two lines holding 1 to 16. Because each value
  // is its own position, a skipped or shifted slot shows at once.
  for (std::size_t first = 0; first < values; first += 8) {
    std::vector<std::string> fields;
    for (std::size_t i = first; i < first + 8; ++i) fields.push_back(std::to_string(i + 1));
    // The label is the same on each line whatever the header's range, so the reads that use this
    // file succeed without the labels agreeing with the positions.
    lines.push_back(DataLine(fields) + "  99.999");
  }
  lines.insert(lines.end(), tail.begin(), tail.end());
  return CrLf(lines);
}

TEST_F(DbwFixture, ThePointCountComesFromTheRange) {
  struct Case {
    const char* name;
    std::string header;
    std::size_t linesPresent;  // data lines of eight values in the file
    std::int32_t points;
  };
  // The count is (end - start) / step + 1, cut to a whole number once a hair of rounding error is
  // allowed for. From 10 to 80 by 0.02 that is 3500 + 1 = 3501, or 437 * 8 + 5. From 10 to 10.05
  // it is 2.5 + 1 = 3.5, hence 3. A header number without a decimal point has its last three
  // digits as decimals, so 10000 is 10.000 and 20 is 0.020. A comma ends a field before its eight
  // columns are used up.
  const std::vector<Case> cases{
      {"step 0.05 in single precision: a hair below 1401 is 1401", "  10.000   0.050  80.000", 176,
       1401},
      {"step 0.02: 437 full lines and 5 values", "  10.000   0.020  80.000", 438, 3501},
      {"three implied decimals", "   10000      20   80000", 438, 3501},
      {"248 points: 31 lines, nothing read after them", "   0.000   1.000 247.000", 31, 248},
      {"end 10.2 with step 0.02 falls a hair short of 11", "  10.000   0.020  10.200", 2, 11},
      {"a quotient of 3.5 is truncated", "  10.000   0.020  10.050", 1, 3},
      {"start equal to end: one point", "   5.000   0.100   5.000", 1, 1},
      {"comma-separated fields", "10.0,0.5,12.0", 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values no good read would leave, so that a result from the case before cannot pass for this
    // one.
    p.pointCount = -1;
    p.intensities.fill(-9.0F);
    // The closing text would fail to convert if it were read as counts, so success shows that
    // reading stops at the line with the last point.
    ASSERT_EQ(read(DbwFile(c.header, c.linesPresent * 8, {"not a data line"})),
              ConversionStatus::success);
    ASSERT_EQ(p.pointCount, c.points);
    const auto n = static_cast<std::size_t>(c.points);
    EXPECT_EQ(p.intensities[0], 1.0F);
    EXPECT_EQ(p.intensities[n - 1], static_cast<float>(n));
    EXPECT_EQ(p.intensities[n], -9.0F);  // the rest of the last line is not taken
  }
}

// Eight-column fields, as other programs write the counts.
std::string Fields(const std::vector<std::string>& values) {
  // The first field is eight wide here, not seven as in DataLine, which moves each boundary by one
  // column. Cut at the fixed columns, "     586" followed by "     581" would give 58 and then "6
  // 58".
  std::string line;
  for (const std::string& v : values) line += std::string(8 - v.size(), ' ') + v;
  return line;
}

// Layouts that instruments and other programs write: header values wider than their fields,
// counts in fields of eight, written as reals, ten to a line.
TEST_F(DbwFixture, ReadsTheLayoutsOfRealFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Compared exactly, so the reader must arrive at the same single-precision value as the
    // literal.
    float start, step, end;
    std::vector<float> intensities;
    // Given without its padding. After a spaced header the title starts at its first character,
    // while after a header in fixed columns it starts at column 27, with any leading blanks kept.
    std::string title;
  };
  // One-digit counts are the hard case for telling the layouts apart: cut at the fixed columns, 0,
  // 1, 0, 2 in fields of eight would still look like numbers, but each one slot late behind a
  // blank first field.
  const std::vector<Case> cases{
      {"header values of any width, counts in fields of eight",
       {"  15.00000    0.020   15.1800      Tb2BaCoO5  (La Laguna)  Cu-Ka",
        Fields({"586", "581", "605", "566", "576", "534", "571", "581"}), Fields({"610", "576"})},
       15.0F,
       0.02F,
       15.18F,
       {586, 581, 605, 566, 576, 534, 571, 581, 610, 576},
       "Tb2BaCoO5  (La Laguna)  Cu-Ka"},
      {"ten counts a line",
       {"    4.00     .08    5.52       SI3N4  RR     1.470 ANG",
        Fields({"1471", "1394", "1400", "1369", "1329", "1256", "1308", "1239", "1228", "1255"}),
        Fields({"1242", "1146", "1171", "1120", "1155", "1180", "1110", "1179", "1092", "1113"})},
       4.0F,
       0.08F,
       5.52F,
       {1471, 1394, 1400, 1369, 1329, 1256, 1308, 1239, 1228, 1255,
        1242, 1146, 1171, 1120, 1155, 1180, 1110, 1179, 1092, 1113},
       "     SI3N4  RR     1.470 ANG"},  // a header in its columns: the title from column 27
      {"counts with a decimal point",
       {"    5.0000     .0200    5.2000  HMT Duckworth",
        "   492.    507.    461.    525.    514.    467.    531.    500.",
        "   532.    469.   522.5"},
       5.0F,
       0.02F,
       5.2F,
       {492, 507, 461, 525, 514, 467, 531, 500, 532, 469, 522.5F},
       "HMT Duckworth"},
      {"one-digit counts in fields of eight",
       {"  10.000   1.000  19.000", Fields({"0", "1", "0", "2", "0", "0", "3", "1"}),
        Fields({"4", "5"})},
       10.0F,
       1.0F,
       19.0F,
       {0, 1, 0, 2, 0, 0, 3, 1, 4, 5},
       ""},
      {"a spaced header before fixed counts",
       {"  15.00000    0.020   15.0600  spaced", DataLine({"1", "2", "3", "4"})},
       15.0F,
       0.02F,
       15.06F,
       {1, 2, 3, 4},
       "spaced"},
      {"labels after spaced counts are not read",
       {"  15.0000   1.0000  24.0000",
        Fields({"1", "2", "3", "4", "5", "6", "7", "8"}) + "  22.000",
        Fields({"9", "10"}) + "  T=293K"},
       15.0F,
       1.0F,
       24.0F,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       ""},
      // Slots past the last point are not converted, in fixed fields as in spaced ones.
      {"a label in the last line's empty slots",
       {"  10.000   1.000  19.000", DataLine({"1", "2", "3", "4", "5", "6", "7", "8"}),
        DataLine({"9", "10"}) + "  99.999  T=293K"},
       10.0F,
       1.0F,
       19.0F,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.intensities.fill(-9.0F);
    ASSERT_EQ(read(CrLf(c.lines)), ConversionStatus::success);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    // The pattern holds its title blank-padded to 60 characters.
    EXPECT_EQ(p.title.view(), Padded(c.title, 60));
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    for (std::size_t k = 0; k < c.intensities.size(); ++k)
      EXPECT_EQ(p.intensities[k], c.intensities[k]) << k;
    // The slot after the last point keeps its mark, even where the file's line goes on with a
    // label or other text.
    EXPECT_EQ(p.intensities[c.intensities.size()], -9.0F);
  }
}

TEST_F(DbwFixture, ReadsTheHeaderAndAsksForTheWavelengths) {
  const std::string title = std::string(50, 'T') + "beyond column 76";
  // A count time left from an earlier scan; the read must reset it to 0, as checked below.
  p.countTime = 7.0F;
  // The answers are queued before the read because the dialog opens in the middle of it.
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
    u.type(wavelength_dialog::kAlpha1, "0.70930");
    u.type(wavelength_dialog::kAlpha2, "0.71359");
    u.type(wavelength_dialog::kRatio, "0.52");
    u.press(1);
  });
  // From 10 to 10.1 by 0.02 gives 5 + 1 = 6 points, so one data line is enough and the third line
  // is not needed. The 7 and the 99999999 touch, so only the column positions separate them. The
  // title is cut after column 76, that is 26 + 50.
  ASSERT_EQ(
      read(CrLf({"  10.000   0.020  10.100  " + title,
                 DataLine({"12345", "-6", "", "7", "99999999", "0", "1", "2"}), "      3      4"})),
      ConversionStatus::success);
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.twoThetaEnd, 10.1F);
  EXPECT_EQ(p.title.view(), std::string(50, 'T') + std::string(10, ' '));
  EXPECT_EQ(p.countTime, 0.0F);
  EXPECT_EQ(p.pointCount, 6);
  // 99999999 has no exact single-precision form: the literal and the value read both round to
  // 100000000.
  const std::vector<float> expected{12345.0F, -6.0F, 0.0F, 7.0F, 99999999.0F, 0.0F};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(p.intensities[k], expected[k]) << k;
  EXPECT_EQ(p.intensities[6], 0.0F);  // the file's seventh value lies past the scan
  EXPECT_FLOAT_EQ(p.wavelength1, 0.7093F);
  EXPECT_FLOAT_EQ(p.wavelength2, 0.71359F);
  EXPECT_FLOAT_EQ(p.intensityRatio, 0.52F);
  EXPECT_EQ(wavelengthQuestions(), 1);
}

TEST_F(DbwFixture, EveryReadFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::string text;
    ConversionStatus status;
    // 0 is the header and 1 the first data line; -1 means that the failure names no line, since
    // the field is set to -1 before each read.
    std::int32_t errorLine;
    int questions;  // the wavelength question comes only after an accepted header
  };
  const std::string header = "  10.000   1.000  25.000";  // 16 points: two lines
  const std::string full = DataLine({"1", "2", "3", "4", "5", "6", "7", "8"});
  const std::vector<Case> cases{
      {"empty file", "", ConversionStatus::unexpectedEnd, -1, 0},
      {"a letter in the header", CrLf({"  10.0x0   1.000  25.000"}),
       ConversionStatus::conversionError, 0, 0},
      {"a step of 0", CrLf({"  10.000   0.000  25.000", full, full}),
       ConversionStatus::conversionError, 0, 0},
      {"a negative step", CrLf({"  25.000  -1.000  10.000", full, full}),
       ConversionStatus::conversionError, 0, 0},
      // A range of no point is no scan: refused, the count named.
      {"an end below the start", CrLf({"  25.000   1.000  10.000", full, full}),
       ConversionStatus::notThisFormat, -1, 0},
      {"a step far too small for any count", CrLf({"   0.000   1E-30 100.000"}),
       ConversionStatus::tooManyPoints, -1, 0},
      {"no data line", CrLf({header}), ConversionStatus::unexpectedEnd, -1, 1},
      {"the last line missing", CrLf({header, full}), ConversionStatus::unexpectedEnd, -1, 1},
      {"a decimal point in the second data line", CrLf({header, full, DataLine({"1", "2."})}),
       ConversionStatus::conversionError, 2, 1},
      {"letters in the first data line", CrLf({header, "  abc"}), ConversionStatus::conversionError,
       1, 1},
      {"a spaced header of two numbers", CrLf({"  15.00000    0.020"}),
       ConversionStatus::conversionError, 0, 0},
      {"a spaced header with letters for its end", CrLf({"  15.00000    0.020   end"}),
       ConversionStatus::conversionError, 0, 0},
      {"a spaced header with a step of 0", CrLf({"  15.00000    0.000   25.0000", full, full}),
       ConversionStatus::conversionError, 0, 0},
      {"a spaced header with its end below its start", CrLf({"  25.00000    1.000   10.0000"}),
       ConversionStatus::notThisFormat, -1, 0},
      {"a spaced header beyond single precision", CrLf({"  15.00000    1E40   25.0000"}),
       ConversionStatus::conversionError, 0, 0},
      // The file ends inside the counts: no count stands in for those missing.
      {"spaced counts short of the last point",
       CrLf({header, Fields({"1", "2", "3", "4", "5", "6", "7", "8"}), Fields({"9", "10"})}),
       ConversionStatus::unexpectedEnd, -1, 1},
      {"spaced counts short of their line before further lines",
       CrLf({header, Fields({"1", "2", "3", "4", "5", "6", "7"}),
             Fields({"9", "10", "11", "12", "13", "14", "15", "16"})}),
       ConversionStatus::conversionError, 1, 1},
      {"letters among spaced counts",
       CrLf({header, Fields({"1", "2", "3", "4", "5", "6", "7", "8"}),
             Fields({"9", "10", "11", "x12", "13", "14", "15", "16"})}),
       ConversionStatus::conversionError, 2, 1},
      {"a spaced count beyond single precision",
       CrLf({header, Fields({"1", "2", "3", "4", "5", "6", "7", "1E39"})}),
       ConversionStatus::conversionError, 1, 1},
      {"spaced counts, the last line missing",
       CrLf({header, Fields({"1", "2", "3", "4", "5", "6", "7", "8"})}),
       ConversionStatus::unexpectedEnd, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dialogs and error line are reset for each case, or the counts of the previous read would be
    // added to this one.
    t.toolkit.clearShown();
    p.errorLine = -1;
    EXPECT_EQ(read(c.text), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
    EXPECT_EQ(wavelengthQuestions(), c.questions);
  }
}

TEST_F(DbwFixture, NothingIsStoredPastTheMaximum) {
  // Both sides of the limit: 10 to 26 by 1 is 17 points and is refused before a count is stored or
  // the wavelengths are asked for; 10 to 25 is exactly 16 and is read. The file holds 24 values
  // both times, so a lack of data plays no part.
  p.maxPoints = 16;
  p.intensities.fill(-9.0F);
  EXPECT_EQ(read(DbwFile("  10.000   1.000  26.000", 24)), ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[0], -9.0F);
  EXPECT_EQ(wavelengthQuestions(), 0);
  EXPECT_EQ(read(DbwFile("  10.000   1.000  25.000", 24)), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 16);
  EXPECT_EQ(p.intensities[16], -9.0F);
}

TEST_F(DbwFixture, RoundTripKeepsWholeCountsAndLosesSigmas) {
  scan(11);
  // 0.25 and 12.5 are exact in binary and in three decimals, so the angles can be compared exactly
  // after the trip: 10 + 10 * 0.25 = 12.5 for 11 points.
  p.twoThetaStep = 0.25F;
  p.twoThetaEnd = 12.5F;
  p.intensities[0] = 123.9F;
  p.intensities[1] = -1.7F;
  p.sigmas[0] = 4.0F;
  ASSERT_EQ(write(), ConversionStatus::success);
  const PowderPattern before = p;
  // The pattern starts afresh, so what is compared below can have come only from the file. The
  // limit on points goes with the rest and has to be set again before reading.
  p = PowderPattern();
  p.maxPoints = 100000;
  ASSERT_EQ(read(written()), ConversionStatus::success);
  EXPECT_EQ(p.title, before.title);
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaStep, 0.25F);
  EXPECT_EQ(p.twoThetaEnd, 12.5F);
  EXPECT_EQ(p.pointCount, 11);
  EXPECT_EQ(p.intensities[0], 123.0F);
  EXPECT_EQ(p.intensities[1], -1.0F);
  for (std::size_t k = 2; k < 11; ++k) EXPECT_EQ(p.intensities[k], before.intensities[k]) << k;
  EXPECT_EQ(p.sigmas[0], 0.0F);
}

TEST(DbwBatch, UxdToDbwToUxdWithTheWavelengthsTyped) {
  TempDir dir;
  const auto fields = [](const std::vector<std::string>& values) {
    std::string line;
    for (const std::string& v : values) line += std::string(8 - v.size(), ' ') + v;
    return line;
  };
  // The fractions in 100.9, 12.7 and 17.5 are there to be lost in DBW. UXD gives a start, a step
  // and a count but no end, so the 10.180 expected in the DBW header is 10 + 9 * 0.02.
  WriteFile(dir.file("scan.uxd"),
            CrLf({"_SAMPLE='Quartz run 7'", "_WL1=0.70930", "_STEPTIME=2.000", "_STEPSIZE=0.02",
                  "_START=10.000", "_STEPCOUNT=10", "_COUNTS",
                  fields({"100.9", "200.", "300.", "12.7", "5.", "99999.", "1000.", "2."}),
                  fields({"17.5", "18."})}));
  const Console quiet{[](std::string_view) {}, [](std::string_view) {}};
  const std::vector<std::string> there{dir.file("scan.uxd"), dir.file("scan.dbw")};
  ASSERT_EQ(RunBatchConverter(there, quiet), kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("scan.dbw")),
            CrLf({"  10.000   0.020  10.180  " + Padded("Quartz run 7", 50),
                  "    100     200     300      12       5   99999    1000       2   10.139",
                  "     17      18       0       0       0       0       0       0   10.298"}));
  // DBW carries no wavelengths, so the 0.70930 of the first file is gone and the way back takes
  // them from the options; 1.54059801 is then written with five decimals as 1.54060. The count
  // time is lost as well, 2.000 returning as 0.000.
  const std::vector<std::string> back{
      "--alpha1", "1.54059801", "--alpha2",           "1.54439",
      "--ratio",  "0.5",        dir.file("scan.dbw"), dir.file("back.uxd")};
  ASSERT_EQ(RunBatchConverter(back, quiet), kExitConverted);
  const std::string uxd = ReadFile(dir.file("back.uxd"));
  // Checked first because substr throws when its start lies beyond the end of the text.
  ASSERT_GT(uxd.size(), 82U);
  EXPECT_EQ(uxd.substr(82),  // after the line naming the input file
            CrLf({"_SAMPLE='Quartz run 7'", "_WL1= 1.54060", "_WL2= 1.54439", "_WLRATIO= 0.50000",
                  "_STEPTIME=  0.000", "_STEPSIZE= 0.0200", "_START= 10.000", "_STEPCOUNT=   10",
                  "_COUNTS", fields({"100.", "200.", "300.", "12.", "5.", "99999.", "1000.", "2."}),
                  fields({"17.", "18."})}));
}

// Files written for refinement programs: blank or comment lines before the header line, and
// blank lines between the lines of counts.
TEST_F(DbwFixture, BlankAndCommentLinesAroundTheCounts) {
  const std::string header = "  10.000   1.000  19.000  Corundum";
  const std::string eight = "      1       2       3       4       5       6       7       8";
  // In fixed columns an empty line could also pass for eight blank fields, that is eight zeros.
  // Finding 10 in the tenth slot shows that such lines are skipped and take up no slots.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"! made for refinement", "", "# ten points", header, eight,
                                 "      9      10"},
        std::vector<std::string>{header, "", eight, "", "", "      9      10", ""}}) {
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, 10);
    EXPECT_EQ(p.intensities[0], 1.0F);
    EXPECT_EQ(p.intensities[9], 10.0F);
  }
}

}  // namespace
}  // namespace kavit
