/*
 * Checks ReadMdiMdi on files made of a title line, seven free-format header values and lines of
 * whole counts. File and CountLines build such text with the counts 1, 2, 3 and so on, so a stored
 * intensity tells its own place in the file. The pattern is kept between the reads of a test and a
 * value missing from a file leaves the old one standing, so cases first set marker values in
 * fields whose change they check. The last test runs the command-line converter and looks for
 * parts of the UXD text.
 */
#include "formats/mdi_mdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Counts first, first + 1, ... in I8 columns, eight to a line; a last, shorter line holds the
// rest when the number is no multiple of eight.
std::vector<std::string> CountLines(int first, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // A new line starts at i = 0, 8, 16 and so on, so back() has a line to add to from the first
    // count on. Eleven counts give a line of eight and a line of three; a count of 0 gives no
    // lines.
    if (i % 8 == 0) lines.emplace_back();
    const std::string digits = std::to_string(first + i);
    // Needs numbers of at most eight digits: with more, the unsigned subtraction would wrap round
    // to a huge length.
    lines.back() += std::string(8 - digits.size(), ' ') + digits;
  }
  return lines;
}

// The number of counts written is separate from the number stated in the header, so a test can
// state 17 and supply 16. The lines in after follow the last count line.
std::vector<std::string> File(const std::string& header, int points,
                              std::vector<std::string> after = {}) {
  std::vector<std::string> lines{"Quartz standard, 3 hours", header};
  const std::vector<std::string> data = CountLines(1, points);
  lines.insert(lines.end(), data.begin(), data.end());
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

class MdiFixture : public test::CodecFixture {
 protected:
  MdiFixture() : CodecFixture(ReadMdiMdi, nullptr) {}
};

TEST_F(MdiFixture, ReadsAScanOfFullLinesAndALastShortOne) {
  p.countTime = 4.0F;
  // 3501 counts are 437 full lines and a last line of five. The end agrees with them: 10 + 3500 x
  // 0.02 = 80.
  ASSERT_EQ(read(CrLf(File("10.0 0.02 1 CU 1.5406 80.0 3501", 3501, {"not read"}))),
            ConversionStatus::success);
  EXPECT_EQ(p.title.view(), "Quartz standard, 3 hours" + std::string(36, ' '));
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.twoThetaEnd, 80.0F);
  // The header gives 1.5406, yet 1.5405 is expected: the tube name and wavelength only decide that
  // it is copper, and fixed values are stored.
  EXPECT_EQ(p.wavelength1, 1.5405F);
  EXPECT_EQ(p.wavelength2, 1.54434F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.countTime, 4.0F);  // the format has none: the previous conversion's value stays
  ASSERT_EQ(p.pointCount, 3501);
  // Stops at the first wrong count, where going on could print thousands of failures.
  for (std::size_t i = 0; i < 3501; ++i)
    ASSERT_EQ(p.intensities[i], static_cast<float>(i + 1)) << i;
}

TEST_F(MdiFixture, TheHeaderValues) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    float alpha1;
    float step;
    float end;
    std::int32_t points;
  };
  // The seven values are start, step, an unused number, tube, wavelength, end and point count. CU,
  // Cu and CuKa all pass for copper. Two commas in a row make a null value that leaves its field
  // alone, and a slash ends the list, so in the last case the end stays at -1 and the count at 3.
  const std::vector<Case> cases{
      {"copper by its average wavelength", {"5 0.05 2 Cu 1.5418 5.1 3"}, 1.5405F, 0.05F, 5.1F, 3},
      {"another tube", {"5 0.05 2 Mo 0.7093 5.1 3"}, 0.0F, 0.05F, 5.1F, 3},
      {"commas, exponents, a long word",
       {"5.0, 5E-2, 2, CuKa, 1.54, 5.1, 3"},
       1.5405F,
       0.05F,
       5.1F,
       3},
      {"values spread over lines",
       {"5 0.05", "2", "", "Cu 1.54 5.1", "3"},
       1.5405F,
       0.05F,
       5.1F,
       3},
      {"values past the seventh are ignored",
       {"5 0.05 2 Cu 1.54 5.1 3 99 junk"},
       1.5405F,
       0.05F,
       5.1F,
       3},
      {"a null value keeps the previous step", {"5,,2,Cu,1.54,5.1,3"}, 1.5405F, -1.0F, 5.1F, 3},
      // Decided: without a wavelength there is no copper tube.
      {"a null wavelength", {"5,0.05,2,Cu,,5.1,3"}, 0.0F, 0.05F, 5.1F, 3},
      {"a slash keeps the rest", {"5 0.05 2 Cu 1.54 / 6.0 9"}, 1.5405F, 0.05F, -1.0F, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.twoThetaStep = p.twoThetaEnd = -1.0F;
    // The slash case never reaches the point count, so this 3 is what makes it read the three
    // counts below.
    p.pointCount = 3;
    p.wavelength1 = -1.0F;
    std::vector<std::string> lines{"title"};
    lines.insert(lines.end(), c.header.begin(), c.header.end());
    // Three counts are fewer than a full line of eight, so they are read as the last short line.
    lines.push_back("       7       8       9");
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    EXPECT_EQ(p.twoThetaStart, 5.0F);
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    EXPECT_EQ(p.wavelength1, c.alpha1);
    // An expected first wavelength of 0 stands for a tube that is not copper, and the second
    // wavelength and the ratio must then be 0 as well.
    EXPECT_EQ(p.wavelength2, c.alpha1 == 0.0F ? 0.0F : 1.54434F);
    EXPECT_EQ(p.intensityRatio, c.alpha1 == 0.0F ? 0.0F : 0.5F);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.intensities[2], 9.0F);
  }
}

TEST_F(MdiFixture, TheLastDataReadTakesALineUnlessTheCountsFilledTheirLastLine) {
  struct Case {
    const char* name;
    int points;
    std::vector<std::string> after;
    ConversionStatus status;
  };
  // 3504 is 438 x 8 and 248 is 31 x 8, so these counts leave no short line over. Whatever follows
  // a full last line does not matter, be it nothing, text or "end".
  const std::vector<Case> cases{
      // A count that is a multiple of eight ends with a full line: the line after it may be
      // missing.
      {"3504 counts and nothing after them", 3504, {}, ConversionStatus::success},
      {"3504 counts and one more line", 3504, {"any content at all"}, ConversionStatus::success},
      // A count of no point states no scan.
      {"no counts and no line", 0, {}, ConversionStatus::notThisFormat},
      {"no counts and one line", 0, {""}, ConversionStatus::notThisFormat},
      {"248 counts and one line", 248, {"end"}, ConversionStatus::success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        read(CrLf(File("10 0.02 1 CU 1.54 80 " + std::to_string(c.points), c.points, c.after))),
        c.status);
    // The test for points above 0 guards the index points - 1.
    if (c.status == ConversionStatus::success && c.points > 0) {
      EXPECT_EQ(p.intensities[static_cast<std::size_t>(c.points - 1)],
                static_cast<float>(c.points));
    }
  }
}

TEST_F(MdiFixture, LastCountsAreReadWithoutColumns) {
  struct Case {
    const char* name;
    std::vector<std::string> last;
    std::vector<float> counts;  // the last three intensities; none on a read error
  };
  // The run of 24 digits would split into three counts of eight digits each if columns applied.
  // Here it is one number, far too large for a count, so the read fails. "10." passes because its
  // value is whole; "10.5" does not.
  const std::vector<Case> cases{
      {"separated by commas", {"9,10 , 11"}, {9.0F, 10.0F, 11.0F}},
      {"over two lines", {"       9      10", "      11"}, {9.0F, 10.0F, 11.0F}},
      {"separated by tabs", {"9\t10\t11"}, {9.0F, 10.0F, 11.0F}},
      {"touching counts run together", {"999999991000000011000000"}, {}},
      {"a whole count written with a point", {"9 10. 11"}, {9.0F, 10.0F, 11.0F}},
      {"a count with decimals", {"9 10.5 11"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eleven points take one full line in columns of eight and leave three counts for the last
    // read, at indexes 8 to 10.
    std::vector<std::string> lines{
        "title", "0 1 1 Cu 1.54 10 11",
        "       1       2       3       4       5       6       7       8"};
    lines.insert(lines.end(), c.last.begin(), c.last.end());
    p.errorLine = -1;
    if (c.counts.empty()) {
      EXPECT_EQ(read(CrLf(lines)), ConversionStatus::conversionError);
      // Counted from 0: title, header, full line, then the line at fault.
      EXPECT_EQ(p.errorLine, 3);
    } else {
      ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
      EXPECT_EQ(std::vector<float>(p.intensities.begin() + 8, p.intensities.begin() + 11),
                c.counts);
    }
  }
}

// A slash, or the end of the file, before the last count leaves it unread: the reading fails
// rather than keep a value of the line above for it.
TEST_F(MdiFixture, LastCountsMissingAreAnEarlyEnd) {
  // Three ways to run short: a slash after one count, the end of the file after two, and an empty
  // line with none.
  for (const std::string& last : {std::string("9 /"), std::string("9 10"), std::string("")}) {
    SCOPED_TRACE(last);
    // Index 10 is the eleventh count, the one that is missing in all three cases; the marker shows
    // that nothing was put in its place.
    p.intensities[10] = -5.0F;
    EXPECT_EQ(
        read(CrLf({"title", "0 1 1 Cu 1.54 10 11",
                   "       1       2       3       4       5       6       7       8", last})),
        ConversionStatus::unexpectedEnd);
    EXPECT_EQ(p.intensities[10], -5.0F);
  }
}

// The first full line shows how the counts stand: in their eight columns, or separated by tabs
// or blanks in columns the eight would cut or join, any number of them to a line.
TEST_F(MdiFixture, ReadsCountsSeparatedByTabsOrBlanks) {
  struct Case {
    const char* name;
    std::vector<std::string> data;
  };
  // Cut at every eighth character, the line with ten columns would begin with a blank count, since
  // its 1 stands in column 10. Separated counts need not come eight to a line: the cases put ten,
  // nine and one on a line.
  const std::vector<Case> cases{
      {"tabs, eight to a line", {"1\t2\t3\t4\t5\t6\t7\t8", "9\t10\t11"}},
      {"tabs, ten to a line, no line after them", {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10", "11"}},
      {"ten columns",
       {"         1         2         3         4         5         6         7         8",
        "         9        10        11"}},
      {"blank lines hold none; counts past the last are not read",
       {"1 2 3 4 5 6 7 8 9", "", "10 11 12 13", "not read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"title", "10 0.02 1 CU 1.54 10.2 11"};
    lines.insert(lines.end(), c.data.begin(), c.data.end());
    // Index 11 must keep this -1. In the last case 12 and 13 stand on the same line as the
    // eleventh count, so reading has to stop within the line.
    p.intensities.fill(-1.0F);
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    ASSERT_EQ(p.pointCount, 11);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(p.intensities[i], static_cast<float>(i + 1));
    EXPECT_EQ(p.intensities[11], -1.0F);
  }
}

TEST_F(MdiFixture, SeparatedCountsThatAreNoCountsEndTheRead) {
  struct Case {
    const char* name;
    std::vector<std::string> data;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  // 3000000000 is above 2147483647, the largest signed 32-bit value. The word "end" is a
  // conversion error here, not an early end of the file. Running out of counts gives unexpectedEnd
  // and no line.
  const std::vector<Case> cases{
      {"a count with decimals",
       {"1\t2\t3\t4\t5\t6\t7\t8", "9\t10.5\t11"},
       ConversionStatus::conversionError,
       3},
      {"a word", {"1\t2\t3\t4\t5\t6\t7\t8", "end"}, ConversionStatus::conversionError, 3},
      {"a count beyond 32 bits",
       {"1\t2\t3\t4\t5\t6\t7\t8", "9 10 3000000000"},
       ConversionStatus::conversionError,
       3},
      {"too few counts", {"1\t2\t3\t4\t5\t6\t7\t8", "9 10"}, ConversionStatus::unexpectedEnd, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"title", "10 0.02 1 CU 1.54 10.2 11"};
    lines.insert(lines.end(), c.data.begin(), c.data.end());
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(MdiFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  const std::vector<Case> cases{
      {"an empty file", {}, ConversionStatus::unexpectedEnd, -1},
      {"no header values", {"title"}, ConversionStatus::unexpectedEnd, -1},
      {"too few header values",
       {"title", "10 0.02 1 CU 1.54 80"},
       ConversionStatus::unexpectedEnd,
       -1},
      {"fewer full lines than the count needs", File("10 0.02 1 CU 1.54 80 17", 16),
       ConversionStatus::unexpectedEnd, -1},
      {"a point in the unused number",
       {"title", "10 0.02 1.0 CU 1.54 80 8"},
       ConversionStatus::conversionError,
       1},
      {"a letter in a value on the header's second line",
       {"title", "10 0.02 1", "CU x1.54 80 8"},
       ConversionStatus::conversionError,
       2},
      {"a count of points with a point",
       {"title", "10 0.02 1 CU 1.54 80 8.0"},
       ConversionStatus::conversionError,
       1},
      {"text in a count column of a full line",
       {"title", "10 0.02 1 CU 1.54 80 16",
        "       1       2       3       4       5       6       7       8",
        "       1       2     3.5       4       5       6       7       8", ""},
       ConversionStatus::conversionError,
       3},
      {"one point more than the maximum", File("10 0.02 1 CU 1.54 80 100001", 8),
       ConversionStatus::tooManyPoints, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases that expect -1 rely on this reset, as a failing read may leave the field
    // untouched.
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(c.lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(MdiFixture, NothingIsStoredPastTheMaximum) {
  // 17 points are one too many for this limit, while 16 fill it exactly and must be accepted.
  p.maxPoints = 16;
  p.intensities.fill(-1.0F);
  EXPECT_EQ(read(CrLf(File("10 0.02 1 CU 1.54 80 17", 17))), ConversionStatus::tooManyPoints);
  // The stated count is kept in the pattern even though the file is refused; the intensities are
  // not touched.
  EXPECT_EQ(p.pointCount, 17);
  EXPECT_EQ(p.intensities[0], -1.0F);
  EXPECT_EQ(read(CrLf(File("10 0.02 1 CU 1.54 80 16", 16, {""}))), ConversionStatus::success);
  EXPECT_EQ(p.intensities[15], 16.0F);
  EXPECT_EQ(p.intensities[16], -1.0F);
}

TEST(MdiBatch, KavitConvertReadsAnMdiFile) {
  TempDir dir;
  WriteFile(dir.file("scan.dat"), CrLf(File("10.0 0.02 1 CU 1.5406 10.2 11", 11)));
  std::vector<std::string> out;
  std::vector<std::string> err;
  const Console console{[&](std::string_view l) { out.emplace_back(l); },
                        [&](std::string_view l) { err.emplace_back(l); }};
  // The format is named with --from, so the result does not rest on the ending .dat.
  const std::vector<std::string> args{"--quiet", "--from", "mdi", dir.file("scan.dat"),
                                      dir.file("scan.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted);
  EXPECT_TRUE(err.empty());
  const std::string uxd = ReadFile(dir.file("scan.uxd"));
  // The output has 1.54050 where the header had 1.5406: the stored copper value is written, not
  // the one from the file.
  EXPECT_NE(uxd.find("_SAMPLE='Quartz standard, 3 hours'\r\n_WL1= 1.54050\r\n"), std::string::npos)
      << uxd;
  // Eleven counts come out as a line of eight and a line of three.
  EXPECT_NE(uxd.find("_STEPCOUNT=   11\r\n_COUNTS\r\n"
                     "      1.      2.      3.      4.      5.      6.      7.      8.\r\n"
                     "      9.     10.     11.\r\n"),
            std::string::npos)
      << uxd;
}

}  // namespace
}  // namespace kavit
