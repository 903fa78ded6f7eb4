/*
 * Feeds lines of text to the UDF reader and compares the pattern, the status and the error line it
 * leaves. The inputs are put together from header lines, a "RawScan" line and count lines, so the
 * number of points that the range and step give decides how many counts are read. The fixture's
 * pattern lives on between the reads of one test, and marker values such as -1, -7 or 77 set
 * beforehand show what a read left alone. One test goes through the batch converter instead and
 * checks the UXD file it writes.
 */
#include "formats/philips_udf.h"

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

// The first list is taken by value and extended as a copy, so shared lists such as kHeader stay
// unchanged and calls can be nested to join three or four parts in order.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Count lines as the instrument writes them: eight counts a line, each right-justified in eight
// columns and followed by a comma; the last line ends with a slash. Counts run from `first` on.
std::vector<std::string> CountLines(int points, int first = 1) {
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < points; ++i) {
    const std::string count = std::to_string(first + i);
    // The padding needs counts of at most eight characters: the length is unsigned, so a longer
    // count would wrap around to a huge number of blanks.
    line += std::string(8 - count.size(), ' ') + count + (i + 1 == points ? "/" : ",");
    // A line is closed after its eighth count and after the last one. When both fall together, as
    // with 3504 points, one line is added and no empty line follows it.
    if ((i + 1) % 8 == 0 || i + 1 == points) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

// Element 7 is the DataAngleRange line, which a test below replaces by its index, so an entry
// added before it would break that test.
const std::vector<std::string> kHeader{
    "HeaderStart,/",           "SampleIdent,Quartz standard ,/",
    "Title1,Scan of quartz,/", "Anode,Cu,/",
    "LabdaAlpha1,1.54060,/",   "LabdaAlpha2,1.54439,/",
    "RatioAlpha21,0.50000,/",  "DataAngleRange,  10.0000,  80.0000,/",
    "ScanStepSize,0.020,/",    "ScanStepTime,  2.000,/",
    "ScanType,STEPSCAN,/",
};

// maxPoints starts at the pattern's capacity of 100000 points.
class UdfFixture : public test::CodecFixture {
 protected:
  UdfFixture() : CodecFixture(ReadPhilipsUdf, nullptr) {}

  // The lines of the input file, each ended by CR LF.
  ConversionStatus read(const std::vector<std::string>& lines) {
    // The base class is named because this function hides its read of the same name.
    return CodecFixture::read(CrLf(lines));
  }
  // Every scan field at -1 and a title of "previous": a range of one point.
  void previous() {
    p.title.assign("previous");
    p.wavelength1 = p.wavelength2 = p.intensityRatio = -1.0F;
    // Start and end are equal, so their difference is 0 and a step of any size other than 0 gives
    // 0 + 1 = 1 point. Header lines that state just a step, or no scan field at all, therefore
    // still describe a scan that one count completes.
    p.twoThetaStart = p.twoThetaEnd = p.twoThetaStep = p.countTime = -1.0F;
  }
};

TEST_F(UdfFixture, ReadsAScanOf3501Points) {
  // 10 to 80 by 0.02 is 3501 points: 437 full lines and one line of five counts.
  previous();
  // The counts run from 11 to 3511. The "12.5" after them would fail as a count, because counts
  // with a decimal point are refused, so success shows that reading stops at the last count.
  ASSERT_EQ(read(Joined(Joined(kHeader, {"RawScan"}), Joined(CountLines(3501, 11), {"12.5"}))),
            ConversionStatus::success);
  // The title is padded to 60 columns: 15 characters and 45 blanks.
  EXPECT_EQ(p.title.view(), std::string("Quartz standard") + std::string(45, ' '));
  // Decimal values such as 1.5406 are compared with a tolerance of a few units in the last place;
  // 0.5, 10, 80 and 2 have exact binary forms and are compared exactly.
  EXPECT_FLOAT_EQ(p.wavelength1, 1.5406F);
  EXPECT_FLOAT_EQ(p.wavelength2, 1.54439F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_EQ(p.twoThetaEnd, 80.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_EQ(p.countTime, 2.0F);
  EXPECT_EQ(p.pointCount, 3501);
  EXPECT_EQ(p.intensities[0], 11.0F);
  // Index 3495 is the last count of the 437th full line, since 437 * 8 = 3496, and index 3500 is
  // the last count of the short line. Together they check the change from full lines to the last
  // one.
  EXPECT_EQ(p.intensities[3495], 3506.0F);
  EXPECT_EQ(p.intensities[3500], 3511.0F);
  EXPECT_EQ(p.sigmas[0], 0.0F);
}

TEST_F(UdfFixture, ACountThatIsAMultipleOfEightEndsWithItsLastFullLine) {
  // 10 to 80.07 by 0.02 is 3504 points: 438 full lines, and nothing after them is read.
  std::vector<std::string> header = kHeader;
  // 70.07 / 0.02 is 3503.5, and with the first point added 3504.5; the fraction is dropped, which
  // leaves 3504, a multiple of eight.
  header[7] = "DataAngleRange,  10.0000,  80.0700,/";
  const std::vector<std::string> file = Joined(Joined(header, {"RawScan"}), CountLines(3504));
  ASSERT_EQ(read(file), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 3504);
  EXPECT_EQ(p.intensities[3503], 3504.0F);
  ASSERT_EQ(read(Joined(file, {"HeaderEnd anything 12.5"})), ConversionStatus::success);
  EXPECT_EQ(p.intensities[3503], 3504.0F);
}

TEST_F(UdfFixture, FindsKeysByTheirRules) {
  // The header lines of a case leave out "RawScan" and the count, which the loop below adds to
  // each of them.
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  // The title starts in column 13 and ends two columns before the first slash, which normally
  // drops the comma in front of it. In "SampleIdent,Quartz/SiO2 ,/" the slash stands in column 19,
  // so columns 13 to 17 give "Quart". With the key moved right by two blanks, column 13 holds the
  // last letter of the key and the title becomes "t,Quartz". A slash in column 15 leaves column 13
  // alone, and one further left leaves nothing.
  const std::vector<Case> cases{
      {"the title ends two columns before the first slash",
       {"SampleIdent,Quartz/SiO2 ,/"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "Quart"); }},
      {"the title is taken from column 13 wherever the key stands",
       {"  SampleIdent,Quartz,/"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "t,Quartz"); }},
      {"a title line without a slash gives a blank title",
       {"SampleIdent,Quartz"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), ""); }},
      {"a slash before column 15 gives a blank title",
       {"SampleIdent,X/"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), ""); }},
      {"a slash in column 15 leaves one character",
       {"SampleIdent,XY/"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "X"); }},
      {"the first key decides: a title holding RawScan is a title",
       {"SampleIdent,RawScan test ,/"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "RawScan test"); }},
      {"the first key decides: the step with its comma before the range",
       {"ScanStepSize,0.040,DataAngleRange,/"},
       [](const PowderPattern& q) {
         // The line holds two keys and just the step is taken from it: the start is still the -1
         // set before the read.
         EXPECT_FLOAT_EQ(q.twoThetaStep, 0.04F);
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"the step key without its comma is read from column 15",
       {"ScanStepSize = 0.05"},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.twoThetaStep, 0.05F); }},
      {"values without a point take the layouts' decimals",
       {"ScanStepSize,20,/", "LabdaAlpha1,154060,/", "ScanStepTime,  1500,/"},
       [](const PowderPattern& q) {
         // Without a decimal point the last digits count as decimals, three for the step and the
         // time and five for the wavelength: 20 is 0.020, 1500 is 1.500 and 154060 is 1.54060.
         EXPECT_FLOAT_EQ(q.twoThetaStep, 0.02F);
         EXPECT_FLOAT_EQ(q.wavelength1, 1.5406F);
         EXPECT_FLOAT_EQ(q.countTime, 1.5F);
       }},
      {"a key anywhere in the line; its value where a key in column 1 puts it",
       {"*LabdaAlpha1 1.5406 (measured)"},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.wavelength1, 1.5406F); }},
      {"keys match in their own case only",
       {"labdaalpha1,1.60000,/", "SAMPLEIDENT,Other,/"},
       [](const PowderPattern& q) {
         // A key in another case is no error. Its line is passed over and the earlier values stay.
         EXPECT_EQ(q.wavelength1, -1.0F);
         EXPECT_EQ(q.title.trimmed(), "previous");
       }},
      {"a second wavelength of 0 clears the ratio",
       {"LabdaAlpha2,0.00000,/", "RatioAlpha21,0.50000,/"},
       [](const PowderPattern& q) {
         // The ratio of 0.5 stands in the file after the second wavelength and still ends as 0,
         // because a ratio has no meaning without a second line.
         EXPECT_EQ(q.wavelength2, 0.0F);
         EXPECT_EQ(q.intensityRatio, 0.0F);
       }},
      {"a ratio with a second wavelength is kept",
       {"LabdaAlpha2,1.54439,/", "RatioAlpha21,0.48000,/"},
       [](const PowderPattern& q) { EXPECT_FLOAT_EQ(q.intensityRatio, 0.48F); }},
      {"missing keys keep the previous values",
       {"Anode,Cu,/"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.title.trimmed(), "previous");
         EXPECT_EQ(q.wavelength1, -1.0F);
         EXPECT_EQ(q.wavelength2, -1.0F);
         EXPECT_EQ(q.intensityRatio, -1.0F);
         EXPECT_EQ(q.countTime, -1.0F);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pattern is shared by the cases, so it is set back before each one; otherwise a value
    // read in one case could pass for a value kept in the next.
    previous();
    // One count is enough: the range of -1 to -1 gives a single point whatever step the case
    // states.
    ASSERT_EQ(read(Joined(c.header, {"RawScan", "       7/"})), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, 1);
    EXPECT_EQ(p.intensities[0], 7.0F);
    c.check(p);
  }
}

TEST_F(UdfFixture, AFileWithoutTitleOrSecondWavelengthKeepsThePreviousConversions) {
  ASSERT_EQ(read(Joined(Joined(kHeader, {"RawScan"}), CountLines(3501))),
            ConversionStatus::success);
  // The range of 0.1 by steps of 0.05 gives 2 + 1 = 3 points. Title, second wavelength, ratio and
  // counting time are left out on purpose, and the checks below expect them from the first file.
  const std::vector<std::string> second{
      "LabdaAlpha1,0.70930,/", "DataAngleRange,  20.0000,  20.1000,/", "ScanStepSize,0.050,/",
      "RawScan", "     100,     200,     300/"};
  ASSERT_EQ(read(second), ConversionStatus::success);
  EXPECT_EQ(p.title.trimmed(), "Quartz standard");
  EXPECT_FLOAT_EQ(p.wavelength1, 0.7093F);
  EXPECT_FLOAT_EQ(p.wavelength2, 1.54439F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
  EXPECT_EQ(p.countTime, 2.0F);
  EXPECT_EQ(p.pointCount, 3);
  EXPECT_EQ(p.intensities[2], 300.0F);
}

TEST_F(UdfFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    // Lines are counted from 0. A value of -1 means that the read must leave the field as the loop
    // set it.
    std::int32_t errorLine;
  };
  const auto eof = ConversionStatus::unexpectedEnd;
  const auto bad = ConversionStatus::conversionError;
  const auto scan = [](const char* start, const char* end, const char* step) {
    return std::vector<std::string>{std::string("DataAngleRange,") + start + "," + end + ",/",
                                    std::string("ScanStepSize,") + step + ",/", "RawScan"};
  };
  // A range of 1 to 20 needs count lines of 8, 8 and 4, and one of 1 to 10 needs 8 and 2, so a
  // single full line ends each file at a different stage. For the maximum, 1 to 100001 by 1 gives
  // 100001 points, one above the capacity.
  const std::vector<Case> cases{
      {"no RawScan line", kHeader, eof, -1},
      {"the file ends in the full count lines",
       Joined(scan("   1.0000", "  20.0000", "1.000"), CountLines(8)), eof, -1},
      {"the file ends before the last count line",
       Joined(scan("   1.0000", "  10.0000", "1.000"), CountLines(8)), eof, -1},
      {"a count with a decimal point",
       Joined(scan("   1.0000", "  10.0000", "1.000"), {"       1,    12.5"}), bad, 3},
      {"a header value that is no number", {"Anode,Cu,/", "ScanStepTime, abc,/"}, bad, 1},
      {"a range value that is no number", {"DataAngleRange,  10.0000, 80.0O00,/"}, bad, 0},
      // The "RawScan" line is the one at which a range that describes no scan is reported.
      {"a zero step", Joined(scan("   1.0000", "  10.0000", "0.000"), CountLines(10)), bad, 2},
      {"a step too small to count", Joined(scan("   1.0000", "  10.0000", "1E-30"), CountLines(10)),
       ConversionStatus::tooManyPoints, -1},
      {"a count below the smallest integer",
       Joined(scan("  10.0000", "   1.0000", "1E-30"), CountLines(10)), bad, 2},
      {"one point more than the maximum",
       Joined(scan("   1.0000", "100001.00", "1.000"), CountLines(10)),
       ConversionStatus::tooManyPoints, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    p.errorLine = -1;
    p.intensities[0] = -7.0F;
    EXPECT_EQ(read(c.lines), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
    // Too many points must be noticed before the first count is stored. The check is limited to
    // this status, since other failures can come after counts have been read.
    if (c.status == ConversionStatus::tooManyPoints) {
      EXPECT_EQ(p.intensities[0], -7.0F);
    }
  }
}

TEST_F(UdfFixture, AMissingStepIsRefusedAndNothingIsStoredPastTheMaximum) {
  // At program start every field is 0: a file without a step describes no scan.
  EXPECT_EQ(read({"SampleIdent,Empty ,/", "RawScan", "       1/"}),
            ConversionStatus::conversionError);
  EXPECT_EQ(p.errorLine, 1);

  p.maxPoints = 8;
  // The array itself is larger than the lowered maximum, so a store past the maximum would land
  // here and be seen.
  p.intensities[8] = -7.0F;
  const std::vector<std::string> nine{"DataAngleRange,   1.0000,   9.0000,/",
                                      "ScanStepSize,1.000,/", "RawScan"};
  EXPECT_EQ(read(Joined(nine, CountLines(9))), ConversionStatus::tooManyPoints);
  const std::vector<std::string> eight{"DataAngleRange,   1.0000,   8.0000,/",
                                       "ScanStepSize,1.000,/", "RawScan"};
  // The range gives exactly the maximum of eight points, which is accepted. The ninth count stands
  // on a second line and must not reach the marker.
  ASSERT_EQ(read(Joined(eight, Joined(CountLines(9), {""}))), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 8);
  EXPECT_EQ(p.intensities[7], 8.0F);
  EXPECT_EQ(p.intensities[8], -7.0F);
}

TEST_F(UdfFixture, ARangeOfNoPointIsRefusedNamingItsCount) {
  // The count is (end - start) / step + 1 with the fraction dropped. From 10 to 1 by 0.0525 that
  // is -171.4 + 1 = -170.4, so -170; from 10 to 9.9475 it is -1 + 1 = 0; from 5.02626 to 4 it is
  // -19.5 + 1 = -18.5, so -18.
  for (const char* range : {"DataAngleRange,  10.0000,   1.0000,/",   // -170 points
                            "DataAngleRange,  10.0000,   9.9475,/",   // 0
                            "DataAngleRange,   5.02626,   4.0,/"}) {  // read whole: -18
    SCOPED_TRACE(range);
    // These markers must survive: the refusal comes before the point count, the error line or a
    // count is stored.
    p.pointCount = 77;
    p.errorLine = -1;
    p.intensities[0] = -7.0F;
    EXPECT_EQ(read({"Anode,Cu,/", range, "ScanStepSize,    0.0525,/", "RawScan", "      12/"}),
              ConversionStatus::notThisFormat);
    EXPECT_TRUE(t.session->refusal.starts_with("THE 2-THETA RANGE GIVES ")) << t.session->refusal;
    EXPECT_EQ(p.errorLine, -1);
    EXPECT_EQ(p.pointCount, 77);
    EXPECT_EQ(p.intensities[0], -7.0F);
  }
}

TEST_F(UdfFixture, ValuesOutsideTheirColumnsAreReadWholeFromTheirFields) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  const std::vector<Case> cases{
      {"five decimals and a long step, as newer instruments write them",
       {"DataAngleRange,   5.02626,  79.97391,/", "ScanStepSize,    0.05252112726,/"},
       [](const PowderPattern& q) {
         // The comparison is exact on purpose. Near 80 the tolerance of EXPECT_FLOAT_EQ is about
         // 0.00003, so it would also accept 79.9739, a value cut short by one digit.
         EXPECT_EQ(q.twoThetaStart, 5.02626F);
         EXPECT_EQ(q.twoThetaEnd, 79.97391F);
         EXPECT_EQ(q.twoThetaStep, 0.05252112726F);
         // 74.94765 / 0.05252112726 is just above 1427, and the first point makes 1428. A start,
         // end or step cut short could change this count.
         EXPECT_EQ(q.pointCount, 1428);
       }},
      {"unpadded values",
       {"DataAngleRange,10.0000,80.0000,/", "ScanStepSize,0.0500,/", "ScanStepTime,1.5,/",
        "LabdaAlpha1,1.5405980,/"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.twoThetaStart, 10.0F);
         EXPECT_EQ(q.twoThetaEnd, 80.0F);
         EXPECT_EQ(q.countTime, 1.5F);
         EXPECT_EQ(q.wavelength1, 1.540598F);
         EXPECT_EQ(q.pointCount, 1401);
       }},
      {"keys after blanks, a blank before the comma, whole numbers read whole",
       {" LabdaAlpha1,1.54060,/", "RatioAlpha21 ,0.5,/", "LabdaAlpha2,  1.544390,/",
        "DataAngleRange,10,80,/", "ScanStepSize,        2,/"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.wavelength1, 1.5406F);
         EXPECT_EQ(q.wavelength2, 1.54439F);
         EXPECT_EQ(q.intensityRatio, 0.5F);
         EXPECT_EQ(q.twoThetaStart, 10.0F);
         EXPECT_EQ(q.twoThetaEnd, 80.0F);
         EXPECT_EQ(q.twoThetaStep, 2.0F);
         // 70 / 2 + 1 = 36. The step of 2 stands to the right of its usual columns and is read as
         // 2, not as 0.002.
         EXPECT_EQ(q.pointCount, 36);
       }},
      {"values within their columns keep the columns' reading, implied decimals included",
       {"LabdaAlpha2,154439,/", "ScanStepSize,20000,/", "ScanStepTime, 2,/",
        "DataAngleRange,-100.0000,  -1.0000,/"},
       [](const PowderPattern& q) {
         EXPECT_FLOAT_EQ(q.wavelength2, 1.54439F);
         EXPECT_EQ(q.twoThetaStep, 20.0F);
         // The same digit within its columns takes the three implied decimals and becomes 0.002.
         EXPECT_FLOAT_EQ(q.countTime, 0.002F);
         EXPECT_EQ(q.twoThetaStart, -100.0F);
         // 99 / 20 + 1 = 5.95, and dropping the fraction leaves 5.
         EXPECT_EQ(q.pointCount, 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    // 1428 counts serve the largest case. The others need 1401, 36 and 5 of them and leave the
    // rest unread.
    ASSERT_EQ(read(Joined(Joined(c.header, {"RawScan"}), Joined(CountLines(1428), {""}))),
              ConversionStatus::success);
    c.check(p);
    EXPECT_EQ(p.intensities[0], 1.0F);
  }
}

TEST_F(UdfFixture, FieldsThatCannotBeReadWholeFail) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::int32_t errorLine;
  };
  // Error lines are counted from 0. The value 1e39 is a well-formed number but lies above the
  // largest float, about 3.4e38, and must fail rather than become infinity.
  const std::vector<Case> cases{
      {"a range of one value", {"Anode,Cu,/", "DataAngleRange,   5.02626,/"}, 1},
      {"a range value that is no number", {"DataAngleRange,   5.02626,  79.9x391,/"}, 0},
      {"a step that is no number", {"ScanStepSize,    0.05252112726e,/"}, 0},
      {"a wavelength beyond single precision", {"Anode,Cu,/", "LabdaAlpha1,      1e39,/"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previous();
    p.errorLine = -1;
    EXPECT_EQ(read(Joined(c.lines, {"RawScan", "       1/"})), ConversionStatus::conversionError);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST(PhilipsUdfBatch, ConvertsAUdfFileToUxd) {
  TempDir dir;
  // 28.0 to 28.1 by 0.05 gives the three counts of the last line. The second wavelength of 0 makes
  // the stated ratio of 0.5 drop out.
  WriteFile(dir.file("si.txt"),
            CrLf({"SampleIdent,Silicon ,/", "LabdaAlpha1,1.54060,/", "LabdaAlpha2,0.00000,/",
                  "RatioAlpha21,0.50000,/", "DataAngleRange,  28.0000,  28.1000,/",
                  "ScanStepSize,0.050,/", "ScanStepTime,  2.000,/", "RawScan",
                  "     300,     301,     302/"}));
  std::vector<std::string> out;
  std::vector<std::string> err;
  // The lines arrive as views and are copied into strings, so they can be looked at after the run.
  const Console console{[&](std::string_view line) { out.emplace_back(line); },
                        [&](std::string_view line) { err.emplace_back(line); }};
  const std::vector<std::string> args{"--quiet",          "--from",          "udf", "--to", "uxd",
                                      dir.file("si.txt"), dir.file("si.uxd")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted) << (err.empty() ? "" : err[0]);
  const std::string uxd = ReadFile(dir.file("si.uxd"));
  // The expected text is one unbroken piece, so it also shows that no line for a second wavelength
  // or a ratio stands between _WL1 and _STEPTIME.
  EXPECT_NE(
      uxd.find("_SAMPLE='Silicon'\r\n_WL1= 1.54060\r\n_STEPTIME=  2.000\r\n_STEPSIZE= 0.0500\r\n"
               "_START= 28.000\r\n_STEPCOUNT=    3\r\n_COUNTS\r\n    300.    301.    302.\r\n"),
      std::string::npos)
      << uxd;
}

// Counts written without padding or separated by blanks are read whole, of any width; a slash
// or the end of the file before the last count is an early end, never a count of 0.
TEST_F(UdfFixture, CountsOfAnyWidthAndSeparator) {
  struct Case {
    const char* name;
    std::vector<std::string> counts;
    ConversionStatus status;
  };
  using S = ConversionStatus;
  const std::vector<Case> cases{
      {"unpadded, comma-separated", {"1,2,3/"}, S::success},
      {"blank-separated", {"1 2 3"}, S::success},
      {"over two lines", {"1, 2,", "3/"}, S::success},
      {"a slash before the last count", {"1,2/"}, S::unexpectedEnd},
      {"the file ends before the last count", {"1 2"}, S::unexpectedEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful case leaves 3 in this place, so the marker is set again each time. After an
    // early end it must still be there, which shows that no 0 was stored for the missing third
    // count.
    p.intensities[2] = -7.0F;
    const std::vector<std::string> head{"DataAngleRange,   1.0000,   3.0000,/",
                                        "ScanStepSize,1.000,/", "RawScan"};
    ASSERT_EQ(read(Joined(head, c.counts)), c.status);
    if (c.status != S::success) {
      EXPECT_EQ(p.intensities[2], -7.0F);
      continue;
    }
    EXPECT_EQ(p.pointCount, 3);
    EXPECT_EQ(std::vector<float>(p.intensities.begin(), p.intensities.begin() + 3),
              (std::vector<float>{1.0F, 2.0F, 3.0F}));
  }
}

}  // namespace
}  // namespace kavit
