/*
 * Builds the text of a column-bound scan file, runs the reader on it and checks the pattern it
 * fills. A struct renders seven header records, helpers add the point records, and the tests alter
 * single pieces before reading. The reader works out the point count from the header's range and
 * step, then scales each rate per minute to the counts of one step. The pattern is carried from
 * one reading to the next within a test, which some checks rely on. The last test goes through the
 * command-line converter to an output file.
 */
#include "formats/scintag_ard.h"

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

// Text longer than the width comes back unchanged, and would push later columns to the right. The
// min keeps the unsigned subtraction from wrapping round.
std::string Right(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

// The seven header records, each value in its own columns.
struct ArdHeader {
  std::string title = "Quartz standard";
  std::string start = "10.0";
  std::string end = "80.0";
  std::string step = "0.02";
  std::string countTime = "30.0";
  std::string wavelength = "1.5406";
  std::string date = "   3   7  99";
  std::string time = "  14   5   0";

  // The second record holds four numbers in columns 1-48, eleven columns of filler, and the
  // wavelength right-aligned to column 72. With seven records here, the first point stands at
  // index 7 of a file's lines.
  std::vector<std::string> lines() const {
    return {title,
            Right(start, 12) + Right(end, 12) + Right(step, 12) + Right(countTime, 12) +
                "   not read" + Right(wavelength, 13),
            "Detector 1",
            date,
            time,
            "",
            "   angle    rate   sigma"};
  }
};

// One point record: columns 1-10 (the angle) are skipped, the rate and its sigma follow.
std::string Point(const std::string& rate, const std::string& sigma) {
  // The angle is the same in each record, which does no harm because positions come from the
  // header.
  return "  10.0200 " + Right(rate, 8) + Right(sigma, 8);
}

std::vector<std::string> File(const ArdHeader& header, std::size_t points) {
  std::vector<std::string> lines = header.lines();
  // A rate of twice the index makes each point recognisable: at the default 30 seconds its count
  // equals its index.
  for (std::size_t i = 0; i < points; ++i) lines.push_back(Point(std::to_string(2 * i), "2."));
  return lines;
}

class ArdFixture : public test::CodecFixture {
 protected:
  ArdFixture() : CodecFixture(ReadScintagArd, nullptr) {}
};

TEST_F(ArdFixture, ReadsAWholeScanAndScalesRatesToCountsPerStep) {
  ArdHeader header;
  header.title = "Quartz standard, batch 7, run 12, second half";  // 46 characters
  std::vector<std::string> lines = File(header, 3501);
  // 120 per minute over 30 seconds is 60 counts, and the sigma of 11 shrinks alike to 5.5.
  lines[7] = Point("120.", "11.");
  lines.push_back(Point("not", "read"));  // after the last point
  ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);

  // The first 30 characters come from the title and the next 30 hold date and time. Date numbers
  // are padded with zeros, time numbers with blanks, and the third time number is left out.
  EXPECT_EQ(p.title.view(), "Quartz standard, batch 7, run  Date:03-07-99  Time: 14: 5   ");
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaEnd, 80.0F);
  EXPECT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.countTime, 30.0F);
  EXPECT_EQ(p.wavelength1, 1.5406F);
  // Neither this nor the ratio stands in the file: both are set because the first wavelength is
  // that of copper.
  EXPECT_EQ(p.wavelength2, 1.54434F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.pointCount, 3501);
  EXPECT_EQ(p.intensities[0], 60.0F);
  EXPECT_EQ(p.sigmas[0], 5.5F);
  // The last point: a rate of 7000 per minute counted for half a minute.
  EXPECT_EQ(p.intensities[3500], 3500.0F);
  EXPECT_EQ(p.sigmas[3500], 1.0F);
}

TEST_F(ArdFixture, HeaderFieldsByTheirColumns) {
  struct Case {
    const char* name;
    std::function<void(ArdHeader&)> change;
    std::function<void(const PowderPattern&)> check;
  };
  const std::vector<Case> cases{
      {"numbers without a point take the layout's decimals",
       [](ArdHeader& h) {
         // A field without a decimal point takes the layout's: 200000 with seven implied decimals
         // is 0.02, and below, 3000000000 with eight is 30.
         h.step = "200000";           // F12.7
         h.countTime = "3000000000";  // F12.8
         h.wavelength = "154060000";  // F12.8
       },
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaStep, 0.02F);
         EXPECT_EQ(q.countTime, 30.0F);
         EXPECT_EQ(q.wavelength1, 1.5406F);
         EXPECT_EQ(q.pointCount, 3501);
       }},
      {"a quotient a hair below a whole number is that number",
       [](ArdHeader& h) { h.step = "0.05"; },
       [](const PowderPattern& q) { EXPECT_EQ(q.pointCount, 1401); }},
      {"a title line of 40 characters loses its characters 31-40",
       [](ArdHeader& h) { h.title = std::string(30, 't') + "0123456789"; },
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.view().substr(0, 31), std::string(30, 't') + " ");
       }},
      {"date and time numbers as the instrument wrote them",
       [](ArdHeader& h) {
         h.date = "  12   0   5";
         h.time = "   9  30  59";
       },
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.view().substr(30), " Date:12-00-05  Time:  9:30   ");
       }},
      {"numbers too wide for two columns show asterisks",
       [](ArdHeader& h) {
         // The fields are four columns wide, so this is -5, 7 and 1999. The first still fits two
         // columns; 1999 does not and turns into asterisks.
         h.date = "  -5   71999";
         h.time = " 100  -3";
       },
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.view().substr(30), " Date:-5-07-**  Time: **:-3   ");
       }},
      {"a short date record reads blanks as zeros", [](ArdHeader& h) { h.date = "   1"; },
       [](const PowderPattern& q) { EXPECT_EQ(q.title.view().substr(30, 14), " Date:01-00-00"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArdHeader header;
    c.change(header);
    p.maxPoints = 100000;
    EXPECT_EQ(read(CrLf(File(header, 3501))), ConversionStatus::success);
    c.check(p);
  }
}

// Fields the file does not give keep what the previous conversion of the run left in them.
TEST_F(ArdFixture, OnlyACopperAlpha1BringsTheSecondWavelength) {
  struct Case {
    const char* wavelength;
    float alpha2;
    float ratio;
  };
  // Row order matters, as the pattern is carried over: 0.7093 expects zeros in the first row and
  // the copper values in the third. 1.5418 lies 0.0012 from 1.5406, so it counts as copper.
  const std::vector<Case> cases{
      {"0.7093", 0.0F, 0.0F},  // nothing before: the values of program start
      {"1.5406", 1.54434F, 0.5F},
      {"0.7093", 1.54434F, 0.5F},  // kept from the conversion before
      {"1.5418", 1.54434F, 0.5F},  // within 0.01 of the copper alpha1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wavelength);
    ArdHeader header;
    header.wavelength = c.wavelength;
    ASSERT_EQ(read(CrLf(File(header, 3501))), ConversionStatus::success);
    EXPECT_EQ(p.wavelength2, c.alpha2);
    EXPECT_EQ(p.intensityRatio, c.ratio);
  }
  // A value the rows above could not have left tells a kept field from one set again to 1.54434.
  p.wavelength2 = 7.0F;
  ArdHeader cobalt;
  cobalt.wavelength = "1.7890";
  ASSERT_EQ(read(CrLf(File(cobalt, 3501))), ConversionStatus::success);
  EXPECT_EQ(p.wavelength1, 1.789F);
  EXPECT_EQ(p.wavelength2, 7.0F);
}

TEST_F(ArdFixture, AnEndBelowTheStartIsRefusedNamingTheCount) {
  ArdHeader header;
  header.start = "80.0";
  header.end = "10.0";
  std::vector<std::string> lines = header.lines();
  lines.push_back(Point("120.", "12."));
  p.intensities[0] = -1.0F;
  ASSERT_EQ(read(CrLf(lines)), ConversionStatus::notThisFormat);
  // The message quotes the count as computed: (10 - 80) / 0.02 + 1 = -3499.
  EXPECT_EQ(t.session->refusal, "THE 2-THETA RANGE GIVES -3499 POINTS");
  EXPECT_EQ(p.intensities[0], -1.0F);
}

TEST_F(ArdFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  // Replaces the prepared lines with a file built from an edited header. The edit is captured by
  // copy because the callable sits in the table and runs later.
  const auto header = [](std::function<void(ArdHeader&)> edit) {
    return [edit](std::vector<std::string>& lines) {
      ArdHeader h;
      edit(h);
      lines = File(h, 3501);
    };
  };
  const std::vector<Case> cases{
      {"an empty file", [](std::vector<std::string>& l) { l.clear(); },
       ConversionStatus::unexpectedEnd, -1},
      {"the file ends in the header", [](std::vector<std::string>& l) { l.resize(6); },
       ConversionStatus::unexpectedEnd, -1},
      {"fewer points than the range needs", [](std::vector<std::string>& l) { l.resize(7 + 3500); },
       ConversionStatus::unexpectedEnd, -1},
      {"a letter in the scan record", header([](ArdHeader& h) { h.end = "80.0x"; }),
       ConversionStatus::conversionError, 1},
      {"a point in a date number", header([](ArdHeader& h) { h.date = "   3   7 99."; }),
       ConversionStatus::conversionError, 3},
      {"a letter in the unused time number", header([](ArdHeader& h) { h.time = "  14   5   s"; }),
       ConversionStatus::conversionError, 4},
      {"a letter in a point record",
       [](std::vector<std::string>& l) { l[10] = Point("12.", "3x"); },
       ConversionStatus::conversionError, 10},
      // Decided: a zero step gives no count; the scan record (line 2) is at fault.
      {"a zero step", header([](ArdHeader& h) { h.step = "0.0"; }),
       ConversionStatus::conversionError, 1},
      {"a zero step over an empty range", header([](ArdHeader& h) {
         // End equals start and a blank step reads as zero, so the quotient is 0 / 0 rather than
         // an infinity; it must still end as a conversion error.
         h.end = "10.0";
         h.step = "";
       }),
       ConversionStatus::conversionError, 1},
      // Decided: a count below the 32-bit range is never converted.
      {"a count far below the range", header([](ArdHeader& h) {
         // (-80 - 10) / 1e-30 is about -9e31, far under the smallest 32-bit integer, -2147483648.
         h.end = "-80.0";
         h.step = "1.0E-30";
       }),
       ConversionStatus::conversionError, 1},
      // Decided: a rate that counts more than a single-precision real can hold.
      {"a count per step beyond single precision",
       [](std::vector<std::string>& l) {
         ArdHeader h;
         h.countTime = "1.0E35";
         l = File(h, 3501);
         // Each number fits a float on its own, but 1e30 * 1e35 / 60 is about 1.7e63 and does not.
         l[9] = Point("1.0E30", "1.");
       },
       ConversionStatus::conversionError, 9},
      {"one point more than the maximum", header([](ArdHeader& h) { h.end = "2010.0"; }),
       ConversionStatus::tooManyPoints, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base file holds (80 - 10) / 0.02 + 1 = 3501 points. The row ending at 2010 needs 100001
    // and is refused for its count although the file has far fewer records.
    std::vector<std::string> lines = File(ArdHeader(), 3501);
    c.change(lines);
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(ArdFixture, ATooLongScanStoresNothing) {
  struct Case {
    const char* name;
    const char* step;
    std::int32_t pointCount;  // what the pattern holds afterwards
  };
  const std::vector<Case> cases{
      {"the computed count is kept", "0.5", 141},
      // Decided: a count no 32-bit integer holds leaves the pattern's count as it was.
      {"a count beyond 32 bits is never converted", "1.0E-30", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A step of 0.5 gives 70 / 0.5 + 1 = 141 points, one over this limit; 1e-30 gives about 7e31.
    p.maxPoints = 140;
    p.pointCount = 77;
    p.intensities[0] = -1.0F;
    ArdHeader header;
    header.step = c.step;
    EXPECT_EQ(read(CrLf(File(header, 141))), ConversionStatus::tooManyPoints);
    EXPECT_EQ(p.pointCount, c.pointCount);
    EXPECT_EQ(p.intensities[0], -1.0F);
  }
  // A count equal to the limit is accepted. The last rate, 280 per minute, makes 140 counts in 30
  // seconds.
  p.maxPoints = 141;
  ArdHeader header;
  header.step = "0.5";
  EXPECT_EQ(read(CrLf(File(header, 141))), ConversionStatus::success);
  EXPECT_EQ(p.intensities[140], 140.0F);
}

// The header is chosen so that the output can be checked by eye: 10 to 10.1 by 0.02 is six points,
// matching the six rates, and a count time of 60 seconds leaves the rates unchanged as counts. The
// title has 29 characters, so padding it to 30 yields two blanks before Date.
TEST(ArdBatch, KavitConvertReadsAnArdFile) {
  TempDir dir;
  ArdHeader header;
  header.title = "Quartz standard, batch 7, run";
  header.end = "10.1";
  header.countTime = "60.0";
  std::vector<std::string> lines = header.lines();
  for (const char* rate : {"100.", "200.", "300.", "400.", "500.", "600."})
    lines.push_back(Point(rate, "10."));
  WriteFile(dir.file("scan.txt"), CrLf(lines));
  std::vector<std::string> out;
  std::vector<std::string> err;
  const Console console{[&](std::string_view l) { out.emplace_back(l); },
                        [&](std::string_view l) { err.emplace_back(l); }};
  const std::vector<std::string> args{"--quiet", "--from", "ard", dir.file("scan.txt"),
                                      dir.file("scan.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted);
  EXPECT_TRUE(err.empty());
  const std::string uxd = ReadFile(dir.file("scan.uxd"));
  EXPECT_NE(
      uxd.find(
          "_SAMPLE='Quartz standard, batch 7, run  Date:03-07-99  Time: 14: 5'\r\n_WL1= 1.54060\r\n"
          "_WL2= 1.54434\r\n_WLRATIO= 0.50000\r\n_STEPTIME= 60.000\r\n_STEPSIZE= 0.0200\r\n"
          "_START= 10.000\r\n_STEPCOUNT=    6\r\n_COUNTS\r\n"
          "    100.    200.    300.    400.    500.    600.\r\n"),
      std::string::npos)
      << uxd;
}

}  // namespace
}  // namespace kavit
