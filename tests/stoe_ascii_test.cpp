/*
 * Checks the reader of STOE text reports on reports built in memory, and one conversion to UXD
 * through real files. Small helpers lay text out in fixed columns: RangeBlock and IntensityBlock
 * make the two blocks a report needs, and Joined puts them together with header lines. A read goes
 * through the fixture into the pattern p, which previous() fills with marks, so that values set by
 * the report can be told from those it leaves alone. The last test does without the fixture and
 * runs the batch converter in a temporary directory.
 */
#include "formats/stoe_ascii.h"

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

// The text may not be longer than width: the unsigned difference would wrap and the std::string
// constructor would throw. A text of exactly that width gets no blank.
std::string Right(const std::string& text, std::size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// After `skip` blanks, each text right-justified in a field of the given width.
std::string Fields(std::size_t skip, std::size_t width, const std::vector<std::string>& texts) {
  std::string line(skip, ' ');
  for (const std::string& text : texts) line += Right(text, width);
  return line;
}

// A "Range 1" block: start, end and step in columns 34-60; time in 18-24, point count in 58-63.
std::vector<std::string> RangeBlock(const std::string& start, const std::string& end,
                                    const std::string& step, const std::string& time,
                                    const std::string& points,
                                    const std::string& marker = "Range 1") {
  // The order matters, because EveryFailureHasItsStatusAndLine replaces lines by position: start,
  // end and step at index 2, time and point count at the end. The last line is 17 + 7 + 33 + 6
  // columns wide, which puts the final digit of the count in column 63.
  return {"  " + marker + " :  2Theta scan",
          "                                 2Theta begin   end     step",
          Fields(33, 9, {start, end, step}),
          "  Scan mode    : Transmission, moving PSD",
          "  Time/step (s)                                      No. of steps",
          Fields(17, 7, {time}) + std::string(33, ' ') + Right(points, 6)};
}

// The "Intensities" line, the line after it, then lines of ten counts from `first` on, each
// line labelled in columns 1-9 with the number of its first point.
std::vector<std::string> IntensityBlock(int lines, int first = 1) {
  std::vector<std::string> block{"  Intensities", "  -----------"};
  for (int k = 0; k < lines; ++k) {
    std::vector<std::string> counts;
    for (int i = 0; i < 10; ++i) counts.push_back(std::to_string(first + 10 * k + i));
    // Eight columns of label and a blank put the first count in columns 10-16. The argument first
    // changes the counts and not the labels: with first = 101 and k = 2 the line is labelled 21
    // and holds 121 to 130.
    block.push_back(Right(std::to_string(10 * k + 1), 8) + " " + Fields(0, 7, counts));
  }
  return block;
}

// The first vector is taken by value and extended, so the vectors passed in stay as they were and
// can be joined again in other cases.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// maxPoints starts at the pattern's capacity of 100000 points.
class StoeAsciiFixture : public test::CodecFixture {
 protected:
  // The base gets no writer, so the tests of this fixture call read and not write.
  StoeAsciiFixture() : CodecFixture(ReadStoeAscii, nullptr) {}

  // The lines of the input file, each ended by CR LF.
  ConversionStatus read(const std::vector<std::string>& lines) {
    // The class name is needed because this read hides the one of the base class, which takes the
    // joined text.
    return CodecFixture::read(CrLf(lines));
  }
  // Stands for what an earlier conversion left in the pattern. No report here gives -1, so a field
  // that still holds it was not set. The count is 50 and not 0, so that a reader relying on the
  // old count is caught when the report gives none. Intensities are left alone.
  void previous() {
    p.title.assign("previous");
    p.wavelength1 = p.wavelength2 = p.intensityRatio = -1.0F;
    p.twoThetaStart = p.twoThetaEnd = p.twoThetaStep = p.countTime = -1.0F;
    p.pointCount = 50;
  }
};

TEST_F(StoeAsciiFixture, ReadsTheFirstRangeOfAReport) {
  // 25 points take three lines of ten; all thirty counts are stored. The second range and the
  // line that is no intensity line after the first block are never read.
  const std::vector<std::string> lines = Joined(
      Joined(
          Joined({"  STOE Powder Diffraction System          05-Mar-03",
                  "Title  : Quartz standard   (capillary)", "  Wavelength: 1.540598  Cu K alpha1"},
                 RangeBlock("10.000", "10.480", "0.020", "20.0", "25")),
          IntensityBlock(3, 101)),
      Joined({"  1234567 12.5 not counts"},
             Joined(RangeBlock("50.000", "60.000", "0.050", "1.0", "201", "Range 2"),
                    IntensityBlock(1))));
  previous();
  ASSERT_EQ(read(lines), ConversionStatus::success);
  // The three blanks end the title, so the word in brackets after them is dropped.
  EXPECT_EQ(p.title.trimmed(), "Quartz standard");
  EXPECT_FLOAT_EQ(p.wavelength1, 1.540598F);
  // The wavelength line puts 0 here and in the ratio, over the -1 from previous().
  EXPECT_EQ(p.wavelength2, 0.0F);
  EXPECT_EQ(p.intensityRatio, 0.0F);
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.48F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.countTime, 20.0F);
  // Had the second range been read too, its count of 201 would stand here and its start of 50
  // above.
  EXPECT_EQ(p.pointCount, 25);
  EXPECT_EQ(p.intensities[0], 101.0F);
  EXPECT_EQ(p.intensities[24], 125.0F);
  EXPECT_EQ(p.intensities[29], 130.0F);
  // A count from the second range's block would show up here as 1.
  EXPECT_EQ(p.intensities[30], 0.0F);
  EXPECT_EQ(p.sigmas[0], 0.0F);
}

TEST_F(StoeAsciiFixture, FindsMarkersByTheirRules) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  // "Title  : " fills columns 1 to 9. In "  Sample Title: Quartz" column 10 is the T of the
  // marker, which so becomes part of the title. In "Title    Quartz" the first three blanks are
  // columns 6 to 8, before the title's start, and nothing is left. 51 letters reach column 60
  // without three blanks, which gives a blank title as well; the UXD reader keeps such a title.
  const std::vector<Case> cases{
      {"the title runs from column 10 to the first three blanks",
       {"Title  : Quartz  SiO2   (run 2)"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "Quartz  SiO2"); }},
      {"the title starts in column 10 wherever the marker stands",
       {"  Sample Title: Quartz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "Title: Quartz"); }},
      {"three blanks before column 11 give a blank title",
       {"Title    Quartz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), ""); }},
      {"a title filling the 60 columns without three blanks is blank",
       {"Title  : " + std::string(51, 'q') + "beyond"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), ""); }},
      {"a line with both Title and Wavelength sets only the title",
       {"Title  : Wavelength: 1.540598"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "Wavelength: 1.540598");
         // Title is looked for before Wavelength and one marker is used per line, so the number
         // inside the title is not taken.
         EXPECT_EQ(q.wavelength1, -1.0F);
       }},
      {"markers match in their own case only",
       {"TITLE  : Corundum", "wavelength: 1.540598"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "previous");
         EXPECT_EQ(q.wavelength1, -1.0F);
       }},
      {"a wavelength without a point takes six decimals",
       {"Wavelength: 1540598"},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.wavelength1, 1.540598F); }},
      {"the wavelength is read two columns after the word, wherever it stands",
       {"# Anode Mo  Wavelength  0.709300"},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.wavelength1, 0.7093F); }},
      {"a wavelength clears the second one and the ratio",
       {"Wavelength: 0.709300"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.wavelength2, 0.0F);
         EXPECT_EQ(q.intensityRatio, 0.0F);
       }},
      // The marker in columns 45-54 puts the value in columns 57-65; only 57-60 are read.
      {"a wavelength beyond column 60 reads as blanks",
       {std::string(44, ' ') + "Wavelength  0.709300"},
       [](const PowderPattern& q) {
         // The text is 0.709300, but columns 57 to 60 hold just 0.70.
         EXPECT_FLOAT_EQ(q.wavelength1, 0.7F);
         EXPECT_EQ(q.wavelength2, 0.0F);
       }},
      {"a wavelength with nothing in its columns is 0",
       {std::string(50, ' ') + "Wavelength"},
       [](const PowderPattern& q) { EXPECT_EQ(q.wavelength1, 0.0F); }},
      {"missing markers keep the previous values",
       {"  Date : 05-Mar-03"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "previous");
         EXPECT_EQ(q.wavelength1, -1.0F);
         EXPECT_EQ(q.wavelength2, -1.0F);
         EXPECT_EQ(q.intensityRatio, -1.0F);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // A header alone would not read successfully, so a small range follows it: three points, taken
    // from a line of ten counts.
    const std::vector<std::string> body =
        Joined(RangeBlock("5.000", "5.100", "0.050", "1.0", "3"), IntensityBlock(1));
    ASSERT_EQ(read(Joined(c.header, body)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, 3);
    c.check(p);
  }
}

TEST_F(StoeAsciiFixture, ReadsTheRangeBlockByItsColumns) {
  struct Case {
    const char* name;
    std::vector<std::string> block;
    float start, end, step, time;
    std::int32_t points;
  };
  // Without a point the last digits are decimals, three for the angles and one for the time: 2000
  // is 2.000, 500 is 0.500 and 45 is 4.5. In the last case seven points from 10 in steps of 0.01
  // would end at 10.06, but the 99 of the file stands.
  const std::vector<Case> cases{
      {"values with their points", RangeBlock("2.000", "3.000", "0.500", "4.5", "3"), 2.0F, 3.0F,
       0.5F, 4.5F, 3},
      {"values without a point take the layouts' decimals",
       RangeBlock("2000", "3000", "500", "45", "3"), 2.0F, 3.0F, 0.5F, 4.5F, 3},
      {"a marker inside a comment still opens the block",
       RangeBlock("1.0", "2.0", "1.0", "1.0", "2", "* Range 1 follows"), 1.0F, 2.0F, 1.0F, 1.0F, 2},
      {"the end is taken as written, not computed",
       RangeBlock("10.000", "99.000", "0.010", "1.0", "7"), 10.0F, 99.0F, 0.01F, 1.0F, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // One line of ten counts is enough, as the cases ask for seven points at most.
    ASSERT_EQ(read(Joined(c.block, IntensityBlock(1))), ConversionStatus::success);
    EXPECT_FLOAT_EQ(p.twoThetaStart, c.start);
    EXPECT_FLOAT_EQ(p.twoThetaEnd, c.end);
    EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
    EXPECT_FLOAT_EQ(p.countTime, c.time);
    EXPECT_EQ(p.pointCount, c.points);
  }
}

// A count of 0, below 0 or blank states no scan. Intensities without a range before them are
// refused too, although previous() has left 50 in pointCount: the count has to come from the
// report itself.
TEST_F(StoeAsciiFixture, AReportOfNoPointIsRefusedAndTenPointsFillOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
  };
  using S = ConversionStatus;
  const std::vector<Case> cases{
      {"a point count of 0", Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "0"), IntensityBlock(1)),
       S::notThisFormat},
      {"a negative point count",
       Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "-49"), IntensityBlock(1)), S::notThisFormat},
      {"intensities before any range", IntensityBlock(1), S::notThisFormat},
      {"a range without a count",
       Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", ""), IntensityBlock(1)), S::notThisFormat},
      {"ten points fill one line",
       Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "10"), IntensityBlock(1)), S::success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // Index 9 is the last count of the first line and index 10 the first beyond it. A refused
    // report must leave index 9 alone, and ten points must fill it without touching index 10.
    p.intensities[9] = -1.0F;
    p.intensities[10] = -1.0F;
    // A line after the one needed would end the read with an error.
    ASSERT_EQ(read(Joined(c.lines, {"       12.5"})), c.status);
    if (c.status != S::success) {
      EXPECT_EQ(p.intensities[9], -1.0F);
      continue;
    }
    EXPECT_EQ(p.pointCount, 10);
    EXPECT_EQ(p.intensities[9], 10.0F);
    EXPECT_EQ(p.intensities[10], -1.0F);
  }
}

TEST_F(StoeAsciiFixture, AFileWithoutTitleOrWavelengthKeepsThePreviousConversions) {
  ASSERT_EQ(read(Joined(Joined({"Title  : Corundum", "Wavelength: 1.540598"},
                               RangeBlock("20.000", "20.100", "0.050", "2.0", "3")),
                        IntensityBlock(1))),
            ConversionStatus::success);
  p.wavelength2 = 1.54439F;  // as a wavelength question would have left it
  p.intensityRatio = 0.5F;
  // This report has no wavelength line, which is what would clear the second wavelength and the
  // ratio, so the values set above stay. Range and counts are replaced: the block starts at 7, and
  // so does the first intensity.
  ASSERT_EQ(read(Joined(RangeBlock("30.000", "30.050", "0.050", "1.0", "2"), IntensityBlock(1, 7))),
            ConversionStatus::success);
  EXPECT_EQ(p.title.trimmed(), "Corundum");
  EXPECT_FLOAT_EQ(p.wavelength1, 1.540598F);
  EXPECT_FLOAT_EQ(p.wavelength2, 1.54439F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.twoThetaStart, 30.0F);
  EXPECT_EQ(p.pointCount, 2);
  EXPECT_EQ(p.intensities[0], 7.0F);
}

TEST_F(StoeAsciiFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    // Counted from 0, so it is the position in lines; -1 means that the failure belongs to no
    // single line.
    std::int32_t errorLine;
  };
  const auto eof = ConversionStatus::unexpectedEnd;
  const auto bad = ConversionStatus::conversionError;
  // 26 points need three intensity lines, so a report with two of them ends too soon. Six range
  // lines, two lines that open the intensities and two lines of counts put the third at index 10,
  // where the bad fraction is expected.
  const std::vector<std::string> range = RangeBlock("1.000", "1.250", "0.010", "1.0", "26");
  std::vector<std::string> cut = range;
  // Takes away the line with the time and the point count, so the file ends inside the block.
  cut.pop_back();
  std::vector<std::string> letter = range;
  // The bad count keeps its six columns, 58-63, so that the letter causes the error and not a
  // shifted field.
  letter.back() = Fields(17, 7, {"1.0"}) + std::string(33, ' ') + "   2x6";
  std::vector<std::string> rangeValue = range;
  rangeValue[2] = Fields(33, 9, {"1.000", "1.2.5", "0.010"});
  std::vector<std::string> fraction = Joined(range, IntensityBlock(2));
  fraction.push_back(Fields(9, 7, {"1", "2", "12.5"}));
  const std::vector<Case> cases{
      {"no intensities", Joined({"Title  : x"}, range), eof, -1},
      {"the file ends inside the range block", cut, eof, -1},
      {"the file ends after the intensities marker", Joined(range, {"  Intensities"}), eof, -1},
      {"the file ends before the last intensity line", Joined(range, IntensityBlock(2)), eof, -1},
      {"a decimal point in a count", fraction, bad, 10},
      {"a letter in the point count", letter, bad, 5},
      {"a range value that is no number", rangeValue, bad, 2},
      {"a wavelength that is no number", {"Header", "Wavelength: 1.54O598"}, bad, 1},
      {"one point more than the maximum",
       Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "100001"), IntensityBlock(1)),
       ConversionStatus::tooManyPoints, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    p.errorLine = -1;
    EXPECT_EQ(read(c.lines), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(StoeAsciiFixture, TheMaximumIsAcceptedAndNothingIsStoredPastIt) {
  // 10000 lines of ten counts fill the capacity exactly. The counts start at 1, so index 99999
  // holds 100000.
  ASSERT_EQ(read(Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "100000"), IntensityBlock(10000))),
            ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 100000);
  EXPECT_EQ(p.intensities[99999], 100000.0F);

  // With room for 25 points the last line's five further counts are dropped.
  p.maxPoints = 25;
  // Marks the first place past the limit. With the larger limit used above, the count 26 would be
  // stored here, as the reader keeps whole lines while there is room.
  p.intensities[25] = -1.0F;
  ASSERT_EQ(read(Joined(RangeBlock("1.0", "1.0", "1.0", "1.0", "25"), IntensityBlock(3))),
            ConversionStatus::success);
  EXPECT_EQ(p.intensities[24], 25.0F);
  EXPECT_EQ(p.intensities[25], -1.0F);
}

TEST(StoeAsciiBatch, ConvertsAStoeAsciiFileToUxd) {
  TempDir dir;
  WriteFile(dir.file("si.asc"),
            CrLf(Joined(Joined({"Title  : Silicon", "Wavelength: 1.540598"},
                               RangeBlock("28.000", "28.100", "0.050", "2.0", "3")),
                        IntensityBlock(1, 300))));
  std::vector<std::string> out;
  std::vector<std::string> err;
  // Collects the converter's lines in vectors; the first error line becomes the message if the
  // exit code is not the expected one.
  const Console console{[&](std::string_view line) { out.emplace_back(line); },
                        [&](std::string_view line) { err.emplace_back(line); }};
  // The formats are given by name, followed by the input path and the output path.
  const std::vector<std::string> args{"--quiet", "--from",           "stoe-ascii",      "--to",
                                      "uxd",     dir.file("si.asc"), dir.file("si.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted) << (err.empty() ? "" : err[0]);
  const std::string uxd = ReadFile(dir.file("si.uxd"));
  // 1.540598 is rounded to the five decimals of _WL1. The report's wavelength line sets the second
  // wavelength to 0, so _WL2 and _WLRATIO are missing before _STEPTIME. Of the ten counts from 300
  // on, the three of the range are written. The text is searched for and not compared whole,
  // because the first line depends on the temporary directory's path.
  EXPECT_NE(
      uxd.find("_SAMPLE='Silicon'\r\n_WL1= 1.54060\r\n_STEPTIME=  2.000\r\n_STEPSIZE= 0.0500\r\n"
               "_START= 28.000\r\n_STEPCOUNT=    3\r\n_COUNTS\r\n    300.    301.    302.\r\n"),
      std::string::npos)
      << uxd;
}

}  // namespace
}  // namespace kavit
