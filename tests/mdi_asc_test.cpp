/*
 * Feeds ReadMdiAsc small files built line by line and checks the pattern fields, the status and
 * the error line that come back. A case joins header lines, a DATA line and count lines into one
 * text and passes it to the fixture's read. The pattern lives on between the reads of a test, so a
 * field that a file does not set still holds what an earlier read or the test itself put there;
 * loops therefore reset the fields they check before each read. The last test takes such a file
 * through the command-line converter and compares parts of the UXD text.
 */
#include "formats/mdi_asc.h"

#include <gtest/gtest.h>

#include <functional>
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

// A data line: the 2-theta in columns 1-7 (not read), the count in columns 8-15.
std::string Count(const std::string& count) {
  // The 2-theta text is seven characters long and the padding brings the count to eight, so "100"
  // gets five blanks and ends in column 15. The min keeps the unsigned subtraction from wrapping
  // round for a longer count, which then gets no blanks and runs past column 15.
  return " 10.000" + std::string(8 - std::min<std::size_t>(8, count.size()), ' ') + count;
}

// Both lists are taken by value, so the shared constants passed in stay unchanged for the next
// test.
std::vector<std::string> Scan(std::vector<std::string> header, std::vector<std::string> data) {
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

// The three blanks before "run 4" end the title. The numbers agree with each other: 10.000 to
// 10.060 in steps of 0.020 makes 4 points.
const std::vector<std::string> kHeader{
    "IDEN=Quartz standard   run 4",
    "DATE=03-07-99",
    "XRAY  CU KALPHA",
    "XBEG 10.000",
    "XEND 10.060",
    "XINC  0.020",
    "NPTS 4",
    "DATA",
};
// The fifth line lies past NPTS 4. Its columns 8-15 hold "t read", which is no number, so a reader
// that went one line too far would fail instead of passing unnoticed.
const std::vector<std::string> kCounts{Count("100"), Count("250"), Count("-3"), Count("7"),
                                       "12.3 not read"};

class AscFixture : public test::CodecFixture {
 protected:
  AscFixture() : CodecFixture(ReadMdiAsc, nullptr) {}
};

TEST_F(AscFixture, ReadsAScan) {
  // Set before the read, so that the check below can tell a value left alone from one overwritten.
  p.countTime = 2.5F;
  ASSERT_EQ(read(CrLf(Scan(kHeader, kCounts))), ConversionStatus::success);
  // The title is padded with blanks to 60 characters: 15 of text and 45 blanks.
  EXPECT_EQ(p.title.view(), "Quartz standard" + std::string(45, ' '));
  // The header states no wavelength; CU on the XRAY line alone brings in both wavelengths and the
  // ratio.
  EXPECT_EQ(p.wavelength1, 1.5405F);
  EXPECT_EQ(p.wavelength2, 1.54434F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaEnd, 10.06F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.countTime, 2.5F);  // the format has none
  ASSERT_EQ(p.pointCount, 4);
  EXPECT_EQ((std::vector<float>(p.intensities.begin(), p.intensities.begin() + 4)),
            (std::vector<float>{100.0F, 250.0F, -3.0F, 7.0F}));
}

TEST_F(AscFixture, KeywordsByTheirRules) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  const std::vector<Case> cases{
      {"two words with one blank between them",
       {"IDEN=Quartz standard"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "Quartz standard"); }},
      {"three blanks end the title",
       {"IDEN=Quartz   standard"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "Quartz"); }},
      {"the title starts in column 6 wherever the keyword stands",
       {"  IDEN=Quartz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "N=Quartz"); }},
      {"three blanks before column 6 leave the title blank",
       {"   IDEN=Quartz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), ""); }},
      // Decided: a title that runs to the end of the 60 columns is kept, not lost.
      {"a title with no run of three blanks fills columns 6-60",
       {"IDEN=" + std::string(60, 'q')},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.view(), std::string(55, 'q') + "     "); }},
      {"IDEN= decides: the rest of its line is title",
       {"IDEN=XBEG 99.0"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "XBEG 99.0");
         // Still the -1 set before the read: XBEG inside a title is not taken as a keyword.
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"a copper tube ends the line",
       {"XRAY CU XBEG 99.0"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.wavelength2, 1.54434F);
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"another tube zeroes the wavelengths and the line goes on",
       {"XBEG 12.5 XRAY MO"},
       [](const PowderPattern& q) {
         // The values were -1 before the read, so 0 shows that they were written and not merely
         // kept.
         EXPECT_EQ(q.wavelength1, 0.0F);
         EXPECT_EQ(q.wavelength2, 0.0F);
         EXPECT_EQ(q.intensityRatio, 0.0F);
         EXPECT_EQ(q.twoThetaStart, 12.5F);
       }},
      {"keywords in comment lines count",
       {"# XRAY tube: CU", ";    12.0 is XBEG"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.wavelength1, 1.5405F);
         // The 1 of 12.0 stands in column 6, so the value is found although its keyword comes
         // after it.
         EXPECT_EQ(q.twoThetaStart, 12.0F);
       }},
      {"lower case does not match",
       {"xbeg 5.0", "XRAY cu", "Iden=Lower"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaStart, -1.0F);
         // XRAY itself is in capitals and matches, but "cu" does not count as copper. The line is
         // therefore treated as another tube and gives 0, not the earlier -1.
         EXPECT_EQ(q.wavelength1, 0.0F);
         EXPECT_EQ(q.title.trimmed(), "previous");
       }},
      {"two keywords on a line read the same columns",
       {"XBEG 20.0 XEND"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaStart, 20.0F);
         EXPECT_EQ(q.twoThetaEnd, 20.0F);
       }},
      {"column 5 is skipped even when it holds a digit",
       {"XBEG12.5"},
       [](const PowderPattern& q) { EXPECT_EQ(q.twoThetaStart, 2.5F); }},
      {"a value ends at column 20",
       {"XBEG" + std::string(11, ' ') + "10.5678"},
       [](const PowderPattern& q) { EXPECT_EQ(q.twoThetaStart, 10.56F); }},
      {"values free-format: an exponent, a comma",
       {"XEND 8.0E1,", "XINC 2e-2"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaEnd, 80.0F);
         EXPECT_EQ(q.twoThetaStep, 0.02F);
       }},
      {"DATA ends the header after the values of its line",
       {"NPTS 1 DATA"},
       [](const PowderPattern& q) { EXPECT_EQ(q.pointCount, 1); }},
      {"missing keywords keep the previous values",
       {},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "previous");
         EXPECT_EQ(q.wavelength1, -1.0F);
         EXPECT_EQ(q.wavelength2, -1.0F);
         EXPECT_EQ(q.intensityRatio, -1.0F);
         EXPECT_EQ(q.twoThetaStart, -1.0F);
         EXPECT_EQ(q.pointCount, 2);  // and the previous count decides how many lines are read
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.title.assign("previous");
    p.wavelength1 = p.wavelength2 = p.intensityRatio = -1.0F;
    p.twoThetaStart = p.twoThetaEnd = p.twoThetaStep = -1.0F;
    // Two points fit the two count lines added below, for the headers that state no NPTS.
    p.pointCount = 2;
    std::vector<std::string> lines = c.header;
    // The empty test comes first because back() on an empty vector is undefined. A header that
    // already ends in DATA gets no second one, which would be taken for a count line with blank
    // columns 8-15.
    if (lines.empty() || !lines.back().ends_with("DATA")) lines.push_back("DATA");
    lines.insert(lines.end(), {Count("1"), Count("2")});
    EXPECT_EQ(read(CrLf(lines)), ConversionStatus::success);
    c.check(p);
  }
}

TEST_F(AscFixture, DataLines) {
  struct Case {
    const char* name;
    std::string npts;
    std::vector<std::string> data;
    std::vector<float> counts;  // the first intensities afterwards
  };
  // In the first line columns 8-13 are blank and 14-15 hold "12"; the 345 after them is cut off.
  // In the second, eight digits fill columns 8-15 and the 999 is dropped. 12345678 is below 2^24,
  // so a float holds it exactly.
  const std::vector<Case> cases{
      {"only columns 8-15 count",
       "NPTS 2",
       {"1234567      12345", "       12345678999"},
       {12.0F, 12345678.0F}},
      {"lines after the last point are not read",
       "NPTS 1",
       {Count("42"), "END", "junk"},
       {42.0F, -1.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With -1 everywhere, an intensity beyond the last point shows whether anything was stored
    // there.
    p.intensities.fill(-1.0F);
    EXPECT_EQ(read(CrLf(Scan({c.npts, "DATA"}, c.data))), ConversionStatus::success);
    EXPECT_EQ(
        (std::vector<float>(p.intensities.begin(),
                            p.intensities.begin() + static_cast<std::ptrdiff_t>(c.counts.size()))),
        c.counts);
  }
}

// A count the file does not hold is never stored as 0, and a file of no points is no scan.
TEST_F(AscFixture, ABlankCountLineOrACountBelowOneIsNoScan) {
  struct Case {
    const char* name;
    std::string npts;
    std::vector<std::string> data;
    ConversionStatus status;
  };
  // The blank line stands between two good counts, so skipping it would also change the result.
  // NPTS 0 reads well as a number and is refused for its value, hence a different status.
  const std::vector<Case> cases{
      {"a blank count line",
       "NPTS 3",
       {Count("5"), "", Count("6")},
       ConversionStatus::conversionError},
      {"a count of 0", "NPTS 0", {Count("42"), "END"}, ConversionStatus::notThisFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(CrLf(Scan({c.npts, "DATA"}, c.data))), c.status);
  }
}

TEST_F(AscFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  const std::vector<Case> cases{
      {"no DATA line", {"IDEN=x", "XBEG 1.0", "NPTS 2"}, ConversionStatus::unexpectedEnd, -1},
      {"the file ends in the data", Scan({"NPTS 3", "DATA"}, {Count("1"), Count("2")}),
       ConversionStatus::unexpectedEnd, -1},
      {"END before the last count", Scan({"NPTS 3", "DATA"}, {Count("1"), "END", Count("2")}),
       ConversionStatus::unexpectedEnd, -1},
      {"a count that is no whole number",
       Scan({"NPTS 3", "DATA"}, {Count("1"), Count("2.5"), Count("3")}),
       ConversionStatus::conversionError, 3},
      {"a point count that is no whole number",
       {"IDEN=x", "NPTS 3.0", "DATA"},
       ConversionStatus::conversionError,
       1},
      // Decided: a keyword value that cannot be read as a number is a read error of its line.
      {"a keyword value that is no number",
       {"XBEG 1.0", "XEND ten", "DATA"},
       ConversionStatus::conversionError,
       1},
      {"a keyword without a value",
       {"XBEG 1.0", "XINC", "DATA"},
       ConversionStatus::conversionError,
       1},
      {"a value past column 20",
       {"XINC" + std::string(16, ' ') + " 0.02", "DATA"},
       ConversionStatus::conversionError,
       0},
      {"one point more than the maximum",
       {"NPTS 100001", "DATA", Count("1")},
       ConversionStatus::tooManyPoints,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.pointCount = 0;
    // Reset for each case, or the line of an earlier failure would still be there when the next
    // one sets none.
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(c.lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(AscFixture, TheLargestScanIsReadAndNothingIsStoredPastTheMaximum) {
  // 100000 is the largest count accepted; the failure table above has 100001 refused.
  std::vector<std::string> lines{"NPTS 100000", "DATA"};
  lines.insert(lines.end(), 100000, Count("3"));
  // A last count unlike the others shows that the final point came from the final line.
  lines.back() = Count("9");
  ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 100000);
  EXPECT_EQ(p.intensities[99999], 9.0F);

  // A limit of 2 against NPTS 3 makes index 2 the first place past the maximum.
  p.maxPoints = 2;
  p.intensities[0] = p.intensities[2] = -1.0F;
  EXPECT_EQ(read(CrLf(Scan({"NPTS 3", "DATA"}, {Count("1"), Count("2"), Count("3")}))),
            ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[0], -1.0F);  // refused before the first data line
  EXPECT_EQ(p.intensities[2], -1.0F);
}

// A second file of the same run without title or tube keeps what the first one set.
TEST_F(AscFixture, FieldsAFileLacksKeepThePreviousConversionsValues) {
  ASSERT_EQ(read(CrLf(Scan(kHeader, kCounts))), ConversionStatus::success);
  // There is no NPTS here, so the 4 of the first file decides how many count lines are read, and
  // four are given. XINC is missing too, which leaves the step at 0.02.
  ASSERT_EQ(read(CrLf({"XBEG 20.0", "DATA", Count("8"), Count("9"), Count("10"), Count("11")})),
            ConversionStatus::success);
  EXPECT_EQ(p.title.trimmed(), "Quartz standard");
  EXPECT_EQ(p.wavelength1, 1.5405F);
  EXPECT_EQ(p.twoThetaStart, 20.0F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.pointCount, 4);
  EXPECT_EQ(p.intensities[3], 11.0F);
}

// An ".asc" file is read as MDI asc without naming the format.
TEST(MdiAscBatch, KavitConvertReadsAnAscFile) {
  TempDir dir;
  WriteFile(dir.file("scan.asc"),
            CrLf(Scan(kHeader, {Count("100"), Count("250"), Count("3"), Count("7")})));
  std::vector<std::string> out;
  std::vector<std::string> err;
  const Console console{[&](std::string_view l) { out.emplace_back(l); },
                        [&](std::string_view l) { err.emplace_back(l); }};
  const std::vector<std::string> args{"--quiet", dir.file("scan.asc"), dir.file("scan.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted);
  EXPECT_TRUE(err.empty());
  const std::string uxd = ReadFile(dir.file("scan.uxd"));
  EXPECT_NE(
      uxd.find(
          "_SAMPLE='Quartz standard'\r\n_WL1= 1.54050\r\n_WL2= 1.54434\r\n_WLRATIO= 0.50000\r\n"),
      std::string::npos)
      << uxd;
  // Each count is written eight characters wide with a trailing point, as in "    100.".
  EXPECT_NE(uxd.find("_STEPSIZE= 0.0200\r\n_START= 10.000\r\n_STEPCOUNT=    4\r\n_COUNTS\r\n"
                     "    100.    250.      3.      7.\r\n"),
            std::string::npos)
      << uxd;
}

}  // namespace
}  // namespace kavit
