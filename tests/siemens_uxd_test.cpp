#include "formats/siemens_uxd.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;

class UxdFixture : public test::CodecFixture {
 protected:
  UxdFixture() : CodecFixture(ReadSiemensUxd, WriteSiemensUxd) {}

  void scan(std::int32_t points) {
    p.inputPath.assign("/data/scan one.uxd");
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

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST_F(UxdFixture, WritesEveryLineByteForByte) {
  scan(17);
  ASSERT_EQ(write(), ConversionStatus::success);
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
    std::function<void(const std::string&)> check;
  };
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find("\r\n", from);
      out.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return out;
  };
  const std::vector<Case> cases{
      {"no alpha2: no _WL2 and _WLRATIO lines", [](PowderPattern& q) { q.wavelength2 = 0; },
       [&](const std::string& s) {
         EXPECT_EQ(s.find("_WL2"), std::string::npos);
         EXPECT_EQ(s.find("_WLRATIO"), std::string::npos);
       }},
      {"16 points end with an empty line", [](PowderPattern& q) { q.pointCount = 16; },
       [&](const std::string& s) {
         const auto l = lines(s);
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
         EXPECT_EQ(lines(s)[1], "_SAMPLE='" + Padded("   indented", 60) + "'");
       }},
      {"path without a blank keeps one blank; at most 62 characters",
       [](PowderPattern& q) { q.inputPath.assign("/" + std::string(70, 'd')); },
       [&](const std::string& s) {
         EXPECT_EQ(lines(s)[0], ";  converted from /" + std::string(61, 'd'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scan(17);
    c.change(p);
    ASSERT_EQ(write(), ConversionStatus::success);
    c.check(written());
  }
}

TEST_F(UxdFixture, ANumberTooWideForItsFieldEndsTheWriteInsteadOfWritingAsterisks) {
  scan(17);
  p.pointCount = 100000;
  EXPECT_EQ(write(), ConversionStatus::conversionError);
  const std::string s = written();
  EXPECT_TRUE(s.ends_with("_START= 10.000\r\n")) << s;
  EXPECT_EQ(s.find('*'), std::string::npos);

  scan(17);
  p.intensities[3] = 12345678.0F;  // nine characters in F8.0
  EXPECT_EQ(write(), ConversionStatus::conversionError);
  EXPECT_EQ(written().find('*'), std::string::npos);
}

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
    p.wavelength1 = p.wavelength2 = p.intensityRatio = p.twoThetaStart = p.twoThetaStep = -1.0F;
    std::vector<std::string> lines = c.header;
    lines.insert(lines.end(), {"_STEPCOUNT=2", "_COUNTS", "      1.      2."});
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    c.check(p);
  }
}

TEST_F(UxdFixture, ReadsCountedAndCountingData) {
  const std::string full = "       1       2       3       4       5       6       7       8";
  const std::string three = "       9      10      11";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::int32_t points;
    float last;
  };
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
      {"counting: no line after _COUNTS", {"_COUNTS"}, 0, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.pointCount = 77;
    ASSERT_EQ(read(CrLf(c.lines)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, c.points);
    if (c.points > 0) {
      EXPECT_EQ(p.intensities[static_cast<std::size_t>(c.points - 1)], c.last);
    }
  }
}

TEST_F(UxdFixture, ComputesTheEndOfTheScan) {
  std::vector<std::string> lines{"_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT= 1001", "_COUNTS"};
  lines.insert(lines.end(), 126, std::string(64, ' '));
  ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
  EXPECT_EQ(p.twoThetaEnd, 30.0F);
}

TEST_F(UxdFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  const std::string eight(64, ' ');
  const std::vector<Case> cases{
      {"end of file in the header",
       {"_START=10.000", "_STEPCOUNT=2"},
       ConversionStatus::unexpectedEnd,
       -1},
      {"end of file before the counted lines",
       {"_STEPCOUNT=17", "_COUNTS", eight, eight},
       ConversionStatus::unexpectedEnd,
       -1},
      {"a bad counted data line",
       {"_STEPCOUNT=9", "_COUNTS", eight, "     1.x"},
       ConversionStatus::conversionError,
       3},
      {"a decimal point in counting mode",
       {"_COUNTS", eight, "   1234."},
       ConversionStatus::conversionError,
       2},
      {"a header value that is no number",
       {";", "_START=abc"},
       ConversionStatus::conversionError,
       1},
      // Only five columns are read: 100001 is a count of 10000, and the data lines are missing.
      {"a six-digit step count",
       {"_STEPCOUNT=100001", "_COUNTS"},
       ConversionStatus::unexpectedEnd,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.errorLine = -1;
    EXPECT_EQ(read(CrLf(c.lines)), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(UxdFixture, NothingIsStoredPastTheMaximum) {
  p.maxPoints = 16;
  p.intensities[16] = -5.0F;
  EXPECT_EQ(read(CrLf({"_STEPCOUNT=17", "_COUNTS"})), ConversionStatus::tooManyPoints);

  p.intensities[16] = -5.0F;
  const std::string full = "       1       2       3       4       5       6       7       8";
  // Sixteen values and a trailing blank line fit: the correction brings the count back.
  EXPECT_EQ(read(CrLf({"_COUNTS", full, full, ""})), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 16);
  EXPECT_EQ(read(CrLf({"_COUNTS", full, full, "       9"})), ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[16], -5.0F);
}

TEST_F(UxdFixture, RoundTripKeepsThePattern) {
  scan(17);
  ASSERT_EQ(write(), ConversionStatus::success);
  const PowderPattern before = p;
  p = PowderPattern();
  p.maxPoints = 100000;
  ASSERT_EQ(read(written()), ConversionStatus::success);
  EXPECT_EQ(p.title, before.title);
  EXPECT_EQ(p.wavelength1, before.wavelength1);
  EXPECT_EQ(p.wavelength2, before.wavelength2);
  EXPECT_EQ(p.intensityRatio, before.intensityRatio);
  EXPECT_EQ(p.countTime, before.countTime);
  EXPECT_EQ(p.twoThetaStep, before.twoThetaStep);
  EXPECT_EQ(p.twoThetaStart, before.twoThetaStart);
  EXPECT_EQ(p.pointCount, 17);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.32F);
  for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(p.intensities[i], before.intensities[i]);
}

}  // namespace
}  // namespace kavit
