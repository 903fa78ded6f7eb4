/*
 * Checks the reader and writer of UXD text files by comparing exact bytes, statuses and stored
 * values. scan() fills the shared pattern p and the input path, write() turns them into text that
 * written() returns, and read() takes lines joined by CrLf and puts their content back into p.
 * Many tests walk a table of cases and name the running one with SCOPED_TRACE. The pattern, the
 * options and the session live through all cases of a test, so values left by one case are reset
 * where they could hide a failure in the next.
 */
#include "formats/siemens_uxd.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;

// Passes both conversion directions to the base fixture, so that a test can write a pattern, read
// text, or do one after the other on the same p.
class UxdFixture : public test::CodecFixture {
 protected:
  UxdFixture() : CodecFixture(ReadSiemensUxd, WriteSiemensUxd) {}

  // Describes the scan whose text WritesEveryLineByteForByte spells out, and is called again to
  // undo a case's changes. Counts run 10, 20, 30 and so on, so that a value from the wrong place
  // shows. Intensities past the given number of points stay as they were, and twoThetaEnd is not
  // set.
  void scan(std::int32_t points) {
    // The blank in the path matters: the first line of the output keeps the path up to and
    // including its first blank, here "/data/scan ".
    chosen.inputPath.assign("/data/scan one.uxd");
    p.title.assign("Quartz");
    p.wavelength1 = 1.54056F;
    p.wavelength2 = 1.54439F;
    p.intensityRatio = 0.5F;
    p.countTime = 1.0F;
    p.twoThetaStep = 0.02F;
    p.twoThetaStart = 10.0F;
    p.pointCount = points;
    for (std::int32_t i = 0; i < points; ++i)
      p.intensities[static_cast<std::size_t>(i)] = 10.0F * static_cast<float>(i + 1);
  }
};

// resize also shortens: a text longer than width would lose its end, so width has to be at least
// the length of the text.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST_F(UxdFixture, WritesEveryLineByteForByte) {
  scan(17);
  ASSERT_EQ(write(), ConversionStatus::success);
  // The first line is filled to 80 columns, the numbers have fixed widths, and the counts stand
  // eight to a line in eight columns each. 17 points therefore give two full lines and a third
  // with 170. alone, which is not filled up with blanks.
  EXPECT_EQ(written(),
            CrLf({Padded(";  converted from /data/scan ", 80), "_SAMPLE='Quartz'", "_WL1= 1.54056",
                  "_WL2= 1.54439", "_WLRATIO= 0.50000", "_STEPTIME=  1.000", "_STEPSIZE= 0.0200",
                  "_START= 10.000", "_STEPCOUNT=   17", "_COUNTS",
                  "     10.     20.     30.     40.     50.     60.     70.     80.",
                  "     90.    100.    110.    120.    130.    140.    150.    160.", "    170."}));
}

TEST_F(UxdFixture, WritingVariants) {
  struct Case {
    const char* name;
    std::function<void(PowderPattern&)> change;
    // Returns nothing because the ASSERT macros of GoogleTest need a void function. A failed one
    // leaves this function and not the test around it.
    std::function<void(const std::string&)> check;
  };
  // Splits at CR LF and drops it; an empty line gives an empty string. The text has to end with CR
  // LF: without it find returns npos, end + 2 wraps to 1 and the loop starts over near the front.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find("\r\n", from);
      out.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return out;
  };
  // Each change is applied on top of scan(17). The path case ignores its argument and sets
  // chosen.inputPath instead, which is why its lambda captures this. In the title case "SiO2  run
  // 4   rest" the two blanks stay and the three blanks end the text.
  const std::vector<Case> cases{
      {"no alpha2: no _WL2 and _WLRATIO lines", [](PowderPattern& q) { q.wavelength2 = 0; },
       [&](const std::string& s) {
         EXPECT_EQ(s.find("_WL2"), std::string::npos);
         EXPECT_EQ(s.find("_WLRATIO"), std::string::npos);
       }},
      {"16 points end with an empty line", [](PowderPattern& q) { q.pointCount = 16; },
       [&](const std::string& s) {
         const auto l = lines(s);
         // Ten header lines (0 to 9), two data lines of 8 * 8 = 64 columns (10 and 11) and the
         // empty one make 13. The size is asserted first because the indexes below rely on it.
         ASSERT_EQ(l.size(), 13U);
         EXPECT_EQ(l[11].size(), 64U);
         EXPECT_EQ(l[12], "");
       }},
      {"no points: one empty line after _COUNTS", [](PowderPattern& q) { q.pointCount = 0; },
       [&](const std::string& s) { EXPECT_TRUE(s.ends_with("_COUNTS\r\n\r\n")); }},
      {"title cut at the first run of three blanks",
       [](PowderPattern& q) { q.title.assign("SiO2  run 4   rest"); },
       [&](const std::string& s) { EXPECT_EQ(lines(s)[1], "_SAMPLE='SiO2  run 4'"); }},
      {"a title starting with three blanks is written whole",
       [](PowderPattern& q) { q.title.assign("   indented"); },
       [&](const std::string& s) {
         // Cutting at the first three blanks would leave nothing of this title, so it is written
         // at its full width of 60 columns, blanks included, before the closing apostrophe.
         EXPECT_EQ(lines(s)[1], "_SAMPLE='" + Padded("   indented", 60) + "'");
       }},
      {"path without a blank keeps one blank; at most 62 characters",
       [this](PowderPattern&) { chosen.inputPath.assign("/" + std::string(70, 'd')); },
       [&](const std::string& s) {
         // The words before the path take 18 of the 80 columns and leave 62 for it: the slash and
         // 61 of the 70 letters.
         EXPECT_EQ(lines(s)[0], ";  converted from /" + std::string(61, 'd'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds pattern and path, because the cases change them in place.
    scan(17);
    c.change(p);
    ASSERT_EQ(write(), ConversionStatus::success);
    c.check(written());
  }
}

// A step count of 100000 has six digits for a field of five. The write stops there: the lines up
// to _START stay in the output, and the _STEPCOUNT line is missing as a whole.
TEST_F(UxdFixture, ANumberTooWideForItsFieldEndsTheWriteInsteadOfWritingAsterisks) {
  scan(17);
  p.pointCount = 100000;
  EXPECT_EQ(write(), ConversionStatus::conversionError);
  const std::string s = written();
  EXPECT_TRUE(s.ends_with("_START= 10.000\r\n")) << s;
  EXPECT_EQ(s.find('*'), std::string::npos);

  // Brings the point count back to 17, so that the wide intensity is the one reason for the second
  // failure.
  scan(17);
  p.intensities[3] = 12345678.0F;  // nine characters in F8.0
  EXPECT_EQ(write(), ConversionStatus::conversionError);
  EXPECT_EQ(written().find('*'), std::string::npos);
}

// Keys are found anywhere in a line, but a title is then taken by column: "_SAMPLE='" fills
// columns 1 to 9, so the title starts in column 10. In "; _SAMPLE=xyzabcdefgh" the key ends in
// column 9, and the equals sign in column 10 becomes part of the title. The 55 letters of the long
// title are cut at column 60, which leaves 60 - 9 = 51.
TEST_F(UxdFixture, ReadsTheHeaderKeysByTheirRules) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::function<void(const PowderPattern&)> check;
  };
  const std::vector<Case> cases{
      {"title from column 10 without its apostrophe",
       {"_SAMPLE='Quartz'"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.view(), Padded("Quartz", 60)); }},
      {"title ends before three blanks",
       {"_SAMPLE='a  b   c'"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "a  b"); }},
      {"title taken from column 10 wherever the key stands",
       {"; _SAMPLE=xyzabcdefgh"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), "=xyzabcdefgh"); }},
      {"only 60 columns of a header line count",
       {"_SAMPLE='" + std::string(55, 'q') + "TAIL"},
       [](const PowderPattern& q) { EXPECT_EQ(q.title.trimmed(), std::string(51, 'q')); }},
      {"a value without a point takes the layout's decimals",
       {"_STEPTIME=1", "_START=5"},
       [](const PowderPattern& q) {
         // "1" with one implied decimal is 0.1, and "5" with three is 0.005. Text from the writer
         // carries its decimal point and does not depend on this rule.
         EXPECT_FLOAT_EQ(q.countTime, 0.1F);
         EXPECT_FLOAT_EQ(q.twoThetaStart, 0.005F);
       }},
      {"a point decides",
       {"_STEPTIME=1.", "_START=5.0"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.countTime, 1.0F);
         EXPECT_EQ(q.twoThetaStart, 5.0F);
       }},
      {"blanks around the equals sign",
       {"_START = 5.000"},
       [](const PowderPattern& q) { EXPECT_EQ(q.twoThetaStart, 5.0F); }},
      {"keys found in comment lines; lower case does not match",
       {"; measured with _WL1=0.70930", "_wl2=9.9"},
       [](const PowderPattern& q) {
         EXPECT_FLOAT_EQ(q.wavelength1, 0.7093F);
         EXPECT_EQ(q.wavelength2, -1.0F);
       }},
      {"the first key of the list decides: _STEPSIZE before _START",
       {"_START _STEPSIZE=0.05"},
       [](const PowderPattern& q) {
         // The line names two keys but one value is taken: _STEPSIZE is looked for before _START,
         // although _START stands first in the line. The 0.05 also replaces the 0.02 that the loop
         // below puts in front of the header.
         EXPECT_FLOAT_EQ(q.twoThetaStep, 0.05F);
         EXPECT_EQ(q.twoThetaStart, -1.0F);
       }},
      {"missing keys keep their values",
       {"_WL1=1.54056"},
       [](const PowderPattern& q) {
         EXPECT_EQ(q.wavelength2, -1.0F);
         EXPECT_EQ(q.intensityRatio, -1.0F);
         EXPECT_EQ(q.title.trimmed(), "previous");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.title.assign("previous");
    // Marks for fields that are not read: a missing key leaves -1 here and "previous" in the
    // title, which tells it apart from a key whose value was read as 0 or as blanks.
    p.wavelength1 = p.wavelength2 = p.intensityRatio = p.twoThetaStart = p.twoThetaStep = -1.0F;
    std::vector<std::string> lines{"_STEPSIZE=0.02"};  // a file without a step is refused
    lines.insert(lines.end(), c.header.begin(), c.header.end());
    // Two counts in eight-column fields complete the file; a header alone would be refused for
    // lack of a block of counts.
    lines.insert(lines.end(), {"_STEPCOUNT=2", "_COUNTS", "      1.      2."});
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    c.check(p);
  }
}

// The step count chooses between two modes. Counted: 20 points take three lines with 8, 8 and 4
// values, and the line after them is not looked at. Counting, when the step count is missing, 0 or
// 1: lines before the last count as eight, and the last one by its filled fields, so 8 + 8 + 3 =
// 19.
TEST_F(UxdFixture, ReadsCountedAndCountingData) {
  const std::string full = "       1       2       3       4       5       6       7       8";
  const std::string three = "       9      10      11";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::int32_t points;
    float last;
  };
  // With a blank line at the end, the line of three is no longer the last and counts as eight: 8 +
  // 8 + 8 + 0 = 24, its empty fields reading as 0. A comment or key line after the counts ends the
  // block instead, and the line of three keeps its 3.
  const std::vector<Case> cases{
      {"counted: a fourth data line is ignored",
       {"_STEPCOUNT=20", "_COUNTS", full, full, "     1.5     2.5     3.5     4.5", "bad line"},
       20,
       4.5F},
      {"counting: 8, 8 and 3 values", {"_COUNTS", full, full, three}, 19, 11.0F},
      {"counting: a blank last line counts none, the line before counts eight",
       {"_COUNTS", full, full, three, ""},
       24,
       0.0F},
      {"counting: a point count of 1 is ignored", {"_STEPCOUNT=1", "_COUNTS", three}, 3, 11.0F},
      {"counting: a point count of 0 is ignored", {"_STEPCOUNT=0", "_COUNTS", three}, 3, 11.0F},
      {"counting: header and comment lines after the counts end them",
       {"_COUNTS", full, full, three, "; end of the scan", "_END", ""},
       19,
       11.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 77 fits none of the cases, so a reader that kept the old count would be caught.
    p.pointCount = 77;
    std::vector<std::string> lines{"_STEPSIZE=0.02"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, c.points);
    if (c.points > 0) {
      EXPECT_EQ(p.intensities[static_cast<std::size_t>(c.points - 1)], c.last);
    }
  }
}

TEST_F(UxdFixture, ComputesTheEndOfTheScan) {
  // 1001 points fill 125 lines of eight and one field of another, hence the 126 lines inserted
  // below. The end lies points - 1 steps after the start: 10 + 1000 * 0.02 = 30, where 1001 steps
  // would give 30.02.
  std::vector<std::string> lines{"_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT= 1001", "_COUNTS"};
  lines.insert(lines.end(), 126,
               "       1       2       3       4       5       6       7       8");
  ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
  // Compared exactly: adding 0.02F a thousand times in float could pile up rounding errors and
  // miss 30.
  EXPECT_EQ(p.twoThetaEnd, 30.0F);
}

// The status tells apart a file that ends too soon, text that is no number or stands where it does
// not belong, a scan larger than maxPoints, and a file that holds no usable scan.
TEST_F(UxdFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    // Index of the failing line counted from 0, the same as its position in lines: after three
    // header lines the first data line is 3. It stays -1 where no single line is at fault, as at
    // the end of the file.
    std::int32_t errorLine;
  };
  const std::string eight(64, ' ');
  const std::string counts = "      1.      2.      3.      4.      5.      6.      7.      8.";
  // Counted data has to be complete: 17 points need three lines, and 10 points need two values in
  // the second line. If the file ends first the status is unexpectedEnd; if another range begins
  // first, its key line is the one in error, as with four of five separated counts followed by
  // _COUNTS at index 4.
  const std::vector<Case> cases{
      {"an empty file", {}, ConversionStatus::unexpectedEnd, -1},
      {"end of file before the counted lines",
       {"_STEPSIZE=0.02", "_STEPCOUNT=17", "_COUNTS", counts, counts},
       ConversionStatus::unexpectedEnd,
       -1},
      // A line of blanks holds no count: counted lines do not stand in zeros for it.
      {"a blank counted data line before further lines",
       {"_STEPSIZE=0.02", "_STEPCOUNT=16", "_COUNTS", eight, counts},
       ConversionStatus::conversionError,
       3},
      {"a last counted line cut short",
       {"_STEPSIZE=0.02", "_STEPCOUNT=10", "_COUNTS", counts, "      9."},
       ConversionStatus::unexpectedEnd,
       -1},
      {"a negative step count states no scan",
       {"_STEPSIZE=0.02", "_STEPCOUNT=-49", "_COUNTS", counts},
       ConversionStatus::notThisFormat,
       -1},
      {"counting: no line after _COUNTS is no scan",
       {"_STEPSIZE=0.02", "_COUNTS"},
       ConversionStatus::notThisFormat,
       -1},
      {"a bad counted data line",
       {"_STEPSIZE=0.02", "_STEPCOUNT=9", "_COUNTS", counts, "     1.x"},
       ConversionStatus::conversionError,
       4},
      {"a decimal point in counting mode",
       {"_STEPSIZE=0.02", "_COUNTS", eight, "   1234."},
       ConversionStatus::conversionError,
       3},
      {"a header value that is no number",
       {";", "_START=abc"},
       ConversionStatus::conversionError,
       1},
      // Read whole, not in the layout's five columns: more points than the data set holds.
      {"a six-digit step count",
       {"_STEPSIZE=0.02", "_STEPCOUNT=100001", "_COUNTS"},
       ConversionStatus::tooManyPoints,
       -1},
      {"separated counts cut short by the next range",
       {"_STEPSIZE=0.02", "_STEPCOUNT=5", "_COUNTS", "\t10\t20\t30\t40", "_COUNTS"},
       ConversionStatus::conversionError,
       4},
      {"separated counts cut short by the end of the file",
       {"_STEPSIZE=0.02", "_STEPCOUNT=5", "_COUNTS", "\t10\t20\t30\t40"},
       ConversionStatus::unexpectedEnd,
       -1},
      {"counts after a comment line that opens no range",
       {"_STEPSIZE=0.02", "_COUNTS", "      10      20", "; a comment", "", "      30"},
       ConversionStatus::conversionError,
       5},
      {"a line of three numbers among pairs",
       {"_2THETACOUNTS", "10.00 1", "10.02 2 3"},
       ConversionStatus::conversionError,
       2},
      {"fewer pairs than the step count",
       {"_STEPCOUNT=3", "_2THETACOUNTS", "10.00 1", "10.02 2"},
       ConversionStatus::unexpectedEnd,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, a case that expects -1 could see the line number of an earlier case.
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(c.lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

// With room for 16 points, index 16 is the first place that has to stay untouched. The files below
// hold no -5, so a write there shows. The first read is refused on its step count of 17, without a
// data line in the file.
TEST_F(UxdFixture, NothingIsStoredPastTheMaximum) {
  p.maxPoints = 16;
  p.intensities[16] = -5.0F;
  EXPECT_EQ(read(CrLf({"_STEPSIZE=0.02", "_STEPCOUNT=17", "_COUNTS"})),
            ConversionStatus::tooManyPoints);

  p.intensities[16] = -5.0F;
  const std::string full = "       1       2       3       4       5       6       7       8";
  // Sixteen values and a trailing blank line fit: the correction brings the count back.
  EXPECT_EQ(read(CrLf({"_STEPSIZE=0.02", "_COUNTS", full, full, ""})), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 16);
  // The third line brings a 17th value. That is an error and not a silent cut at 16.
  EXPECT_EQ(read(CrLf({"_STEPSIZE=0.02", "_COUNTS", full, full, "       9"})),
            ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[16], -5.0F);

  // Separated counts and pairs stop at the maximum too.
  const std::string tens = "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10";
  // Two lines of ten are 20 values, so the limit is passed in the middle of the second line.
  EXPECT_EQ(read(CrLf({"_STEPSIZE=0.02", "_COUNTS", tens, tens})), ConversionStatus::tooManyPoints);
  std::vector<std::string> pairs{"_2THETACOUNTS"};
  // 17 pairs, from 10 and 0 up to 26 and 16, are one more than fits.
  for (int i = 0; i < 17; ++i) pairs.push_back(std::to_string(10 + i) + "\t" + std::to_string(i));
  EXPECT_EQ(read(CrLf(pairs)), ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[16], -5.0F);
}

// Other programs write the counts of "_COUNTS" in columns of other widths, or separated by
// tabs; the first line after "_COUNTS" shows it, and the whole block is then read as numbers.
TEST_F(UxdFixture, ReadsCountsSeparatedByBlanksOrTabs) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<float> counts;
  };
  // Seven counts of ten columns each. Fields of eight columns would cut through the numbers: the
  // first would hold 27 instead of 2782.
  const std::string ten = "      2782      2696      2836      2911      3010      2999      3104";
  // In the separated layout numbers are taken one after the other across lines: a step count of 8
  // uses seven from the first line and one from the second. In the column layout a blank inside a
  // field drops out, so "     1 2" is 12 and not two counts.
  const std::vector<Case> cases{
      {"ten columns, counted to the end of the file",
       {"_COUNTS", ten, "      3177      3205", ""},
       {2782, 2696, 2836, 2911, 3010, 2999, 3104, 3177, 3205}},
      {"ten columns, as many as the step count; the rest is not read",
       {"_STEPCOUNT=    8", "_COUNTS", ten, "      3177      3205", "not read"},
       {2782, 2696, 2836, 2911, 3010, 2999, 3104, 3177}},
      {"tabs", {"_COUNTS", "12\t13\t14", "15"}, {12, 13, 14, 15}},
      {"one blank between small counts",
       {"_COUNTS", "1 2 3 4 5 6 7 8 9 10"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // Decided per file: a file whose first line stands in the columns is read by them.
      {"a later line of the columns' layout keeps its rules",
       {"_STEPCOUNT=   16", "_COUNTS",
        "       1       2       3       4       5       6       7       8",
        "     1 2       2       3       4       5       6       7       8"},
       {1, 2, 3, 4, 5, 6, 7, 8, 12, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"_START=10.0", "_STEPSIZE=0.02"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    // Asserted, because the comparison below covers as many values as counts has; after a shorter
    // read it would look at old values.
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.counts.size()));
    EXPECT_EQ(
        std::vector<float>(p.intensities.begin(),
                           p.intensities.begin() + static_cast<std::ptrdiff_t>(c.counts.size())),
        c.counts);
    // n points span n - 1 steps: nine counts end at 10 + 8 * 0.02 = 10.16.
    EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.0F + 0.02F * static_cast<float>(c.counts.size() - 1));
  }
}

// "_2THETACOUNTS" and "_2THETACPS" blocks: a 2-theta and its intensity on each line. The
// points give the start, the end and the step; rates per second become counts per step.
TEST_F(UxdFixture, ReadsTwoThetaAndIntensityPairs) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Expected from the pairs and not from the header. The first case states _START=99.0 and
    // _STEPSIZE=0.5, yet its three points give start 5, end 5.04 and step 0.04 / 2 = 0.02.
    float start, end, step;
    std::vector<float> counts;
  };
  // Rates are multiplied by the step time: 260.5 * 0.5 = 130.25. The step time is read whole:
  // 0.00250 turns 4000 into 10, where its first five columns, 0.002, would give 8. One pair has no
  // neighbour to take a distance from, so the header's 0.05 is its step.
  const std::vector<Case> cases{
      {"counts, tab or blank separated",
       {"_START=99.0", "_STEPSIZE=0.5", "_2THETACOUNTS", "5.0000\t2552", "5.0200 2575",
        "  5.0400   3106", ""},
       5.0F,
       5.04F,
       0.02F,
       {2552, 2575, 3106}},
      {"no header step needed",
       {"_2THETACOUNTS", "5.0\t10", "5.5\t11"},
       5.0F,
       5.5F,
       0.5F,
       {10, 11}},
      {"counts per second times the step time",
       {"_STEPTIME=0.500000", "_2THETACPS", "10.00\t240.0", "10.02\t260.5"},
       10.0F,
       10.02F,
       0.02F,
       {120.0F, 130.25F}},
      {"a step time longer than its five columns",
       {"_STEPTIME=0.00250", "_2THETACPS", "10.00\t4000", "10.02\t8000"},
       10.0F,
       10.02F,
       0.02F,
       {10.0F, 20.0F}},
      {"the step count ends the pairs",
       {"_STEPCOUNT=    2", "_2THETACOUNTS", "10.00 1", "10.02 2", "10.04 3"},
       10.0F,
       10.02F,
       0.02F,
       {1, 2}},
      {"one pair takes the header's step",
       {"_STEPSIZE=0.05", "_2THETACOUNTS", "20.0 7"},
       20.0F,
       20.0F,
       0.05F,
       {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the notes of the case before, so that the check for none at the end speaks of this
    // read.
    t.session->readingNotes.clear();
    ASSERT_EQ(read(CrLf(c.lines)), ConversionStatus::success);
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.counts.size()));
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    // Exact on purpose of the rule that the step is the float nearest to its decimal value. Plain
    // float arithmetic on 5.04F and 5.0F would keep the rounding of 5.04F and miss 0.02F by
    // several float spacings.
    EXPECT_EQ(p.twoThetaStep, c.step);
    for (std::size_t i = 0; i < c.counts.size(); ++i)
      EXPECT_FLOAT_EQ(p.intensities[i], c.counts[i]);
    EXPECT_TRUE(t.session->readingNotes.empty());
  }
}

// Without a step time there is no factor to turn rates into counts. The read still succeeds and
// stores 240.5 as it stands; the note is what tells a caller that the values are rates.
TEST_F(UxdFixture, RatesWithoutAStepTimeAreKeptAndSaidSo) {
  ASSERT_EQ(read(CrLf({"_2THETACPS", "10.00\t240.5", "10.02\t260"})), ConversionStatus::success);
  EXPECT_EQ(p.intensities[0], 240.5F);
  EXPECT_EQ(t.session->readingNotes,
            std::vector<std::string>{"no step time: counts per second kept"});
}

// Of several ranges the first is read, and a note says so; whatever follows it is not data.
TEST_F(UxdFixture, OfSeveralRangesTheFirstIsRead) {
  // Start and step differ from those of the first range: had they replaced 10 and 0.02, three
  // points would end at 40 + 2 * 0.05 = 40.1 instead of 10.04.
  const std::vector<std::string> second{"; (Data for Range number 2)", "_STEPSIZE=0.050000",
                                        "_START=40.000000", "_COUNTS", "      40      50"};
  struct Case {
    const char* name;
    std::vector<std::string> first;
  };
  // The first block ends by its step count in some cases and at the comment line of the next range
  // in the others. Either way its three values must stand without 40 and 50 joining them.
  const std::vector<Case> cases{
      {"counted", {"_STEPCOUNT=    3", "_COUNTS", "     10.     20.     30."}},
      {"counting", {"_COUNTS", "      10      20      30"}},
      {"separated", {"_COUNTS", "10\t20\t30"}},
      {"separated and counted", {"_STEPCOUNT=3", "_COUNTS", "10\t20\t30"}},
      {"pairs", {"_2THETACOUNTS", "10.00 10", "10.02 20", "10.04 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"_START=10.0", "_STEPSIZE=0.02"};
    lines.insert(lines.end(), c.first.begin(), c.first.end());
    t.session->readingNotes.clear();
    // The first range is read alone before the second is added, which shows that the note comes
    // from the second range.
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    EXPECT_TRUE(t.session->readingNotes.empty()) << "a single range";
    lines.insert(lines.end(), second.begin(), second.end());
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    ASSERT_EQ(p.pointCount, 3);
    EXPECT_EQ(p.intensities[2], 30.0F);
    EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.04F);
    EXPECT_EQ(t.session->readingNotes,
              std::vector<std::string>{"several ranges: the first is read"});
  }
}

TEST_F(UxdFixture, AStepCountWiderThanItsColumnsIsReadWhole) {
  // Five columns would read no count at all here, and the file in counting mode: ten points.
  ASSERT_EQ(read(CrLf({"_STEPSIZE=0.02", "_STEPCOUNT=      9", "_COUNTS",
                       "     10.     20.     30.     40.     50.     60.     70.     80.",
                       "     90.    100."})),
            ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 9);
  // Five columns would read 10000.
  p.maxPoints = 99999;
  // The maximum lies between the two readings: 100000 is above 99999 and refused, while 10000
  // would be within it.
  EXPECT_EQ(read(CrLf({"_STEPSIZE=0.02", "_STEPCOUNT=100000", "_COUNTS"})),
            ConversionStatus::tooManyPoints);
}

// A file of lines without a block of counts, or counts that no step places, is no UXD scan.
TEST_F(UxdFixture, FilesWithoutAScanAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // The exact text expected in the session's refusal; it tells apart files that share the status
    // notThisFormat.
    const char* reason;
  };
  // The file of another format has neither a block nor a step, and the missing block is the reason
  // given. A step of 0 counts as none, since it would put the points on one angle.
  const std::vector<Case> cases{
      {"no block of counts",
       {"_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT=2"},
       "no _COUNTS block"},
      {"a block of another layout",
       {"_STEPSIZE=0.02", "_CPS", "      10      20"},
       "no _COUNTS block"},
      {"another format",
       {"BANK 1 100 10 CONST 1000.0 2.0 0 0 STD", "  100  200"},
       "no _COUNTS block"},
      {"no step size", {"_START=10.000", "_COUNTS", "      10      20"}, "no step size"},
      {"a zero step", {"_STEPSIZE=0.0", "_COUNTS", "      10      20"}, "no step size"},
      {"a single pair and no step", {"_2THETACOUNTS", "10.0 5"}, "no step size"},
      {"no pairs",
       {"_STEPSIZE=0.02", "_2THETACOUNTS", "", "_END"},
       "no points in the block of counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reason left by the case before could otherwise match by chance, since several cases share
    // one.
    t.session->refusal.clear();
    EXPECT_EQ(read(CrLf(c.lines)), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

TEST_F(UxdFixture, RoundTripKeepsThePattern) {
  scan(17);
  ASSERT_EQ(write(), ConversionStatus::success);
  // Copied before p is replaced by a fresh pattern, so that nothing left from scan() can stand in
  // for a value the file lacks.
  const PowderPattern before = p;
  p = PowderPattern();
  // Replacing the pattern replaced its limit too, so it is set again before the read.
  p.maxPoints = 100000;
  ASSERT_EQ(read(written()), ConversionStatus::success);
  EXPECT_EQ(p.title, before.title);
  // Equality holds because the written decimals are enough for these values, such as five for
  // 1.54056 and four for 0.02. A wavelength of 1.540598 would come back as 1.54060.
  EXPECT_EQ(p.wavelength1, before.wavelength1);
  EXPECT_EQ(p.wavelength2, before.wavelength2);
  EXPECT_EQ(p.intensityRatio, before.intensityRatio);
  EXPECT_EQ(p.countTime, before.countTime);
  EXPECT_EQ(p.twoThetaStep, before.twoThetaStep);
  EXPECT_EQ(p.twoThetaStart, before.twoThetaStart);
  EXPECT_EQ(p.pointCount, 17);
  // The file does not state the end; it follows from start, step and count as 10 + 16 * 0.02 =
  // 10.32. scan() does not set it, so before has no value to compare with.
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.32F);
  for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(p.intensities[i], before.intensities[i]);
}

}  // namespace
}  // namespace kavit
