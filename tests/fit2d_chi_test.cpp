/*
 * Builds small chi texts in memory, reads them through the library's public calls and checks the
 * scan, status, notes or refusal that comes back. One helper assembles the header and rows, and
 * another reads the text with the format named, so detection plays no part until the last test,
 * which leaves the format to be found from the content. No test touches the disk or depends on
 * another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavit/kavit.h"

namespace kavit {
namespace {

// The rows follow four header lines: title, x label, y label and point count. The expected line
// numbers below depend on this layout.
std::string Chi(const std::string& xLabel, const std::string& count,
                const std::vector<std::string>& rows) {
  std::string text = "rr_0001.chi: Azimuth/2-theta\n" + xLabel + "\nIntensity\n" + count + "\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// The positions are evenly spaced: 0.72662117 - 0.71955997 and 0.73368237 - 0.72662117 are both
// 0.0070612.
const std::vector<std::string> kRows{"  7.1955997E-01  1.7697741E+01",
                                     "  7.2662117E-01  1.8500000E+01",
                                     "  7.3368237E-01  2.0250000E+03"};

ReadResult ReadChi(const std::string& text) {
  return ReadScanFromMemory(text, "scan.chi", {.format = "chi"});
}

TEST(Fit2dChi, ReadsAProfileOverTwoTheta) {
  const ReadResult read = ReadChi(Chi("2-Theta Angle (Degrees)", "         3", kRows));
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan.title, "rr_0001.chi: Azimuth/2-theta");
  EXPECT_EQ(read.scan.intensities, (std::vector<float>{17.697741F, 18.5F, 2025.0F}));
  EXPECT_TRUE(read.scan.sigmas.empty());
  EXPECT_EQ(read.scan.twoThetaStart, 0.71955997F);
  EXPECT_EQ(read.scan.twoThetaEnd, 0.73368237F);
  // The step is derived, not stated in the text, so it is compared within a few units in the last
  // place, while the start and end must match exactly.
  EXPECT_FLOAT_EQ(read.scan.twoThetaStep, 0.0070612F);
  // No wavelength in the file: the question's answer, as for the other formats without one.
  EXPECT_EQ(read.scan.alpha1, 1.5405F);
  ASSERT_FALSE(read.notes.empty());
  EXPECT_NE(read.notes[0].find("constant step of 0.0070612"), std::string::npos);
}

TEST(Fit2dChi, AProfileOverAnotherAxisIsRefusedSayingWhich) {
  struct Case {
    std::string label;
    std::string axis;
  };
  // Each axis text carries its own article, since it is set straight into the reason. The empty
  // label leaves the second header line blank.
  for (const Case& c : std::vector<Case>{{"Q (Inverse Nanometres)", "Q"},
                                         {"Radial distance (mm)", "A RADIUS"},
                                         {"Azimuthal angle (Degrees)", "AN AZIMUTH"},
                                         {"", "NOT NAMED"}}) {
    SCOPED_TRACE(c.label);
    const ReadResult read = ReadChi(Chi(c.label, "3", kRows));
    EXPECT_EQ(read.status, Status::notThisFormat);
    EXPECT_EQ(read.reason, "THE X AXIS IS " + c.axis + ", NOT 2-THETA");
  }
}

TEST(Fit2dChi, TheStatedCountIsReadAndNoMore) {
  struct Case {
    const char* what;
    std::string count;
    std::vector<std::string> rows;
    Status status;
    // Lines before the faulty one: a bad count on the fourth line gives 3, a bad second row on the
    // sixth gives 5. Compared for conversion errors only.
    std::int32_t line;
  };
  const std::vector<Case> cases{
      {"a file cut short", "4", kRows, Status::unexpectedEnd, 0},
      {"a row of one number",
       "3",
       {kRows[0], "  7.2662117E-01", kRows[2]},
       Status::conversionError,
       5},
      {"a row that is no number",
       "3",
       {kRows[0], kRows[1], "  7.33E-01  1.x"},
       Status::conversionError,
       6},
      {"no count", "three", kRows, Status::conversionError, 3},
      {"a count of no point", "0", kRows, Status::notThisFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult read = ReadChi(Chi("2-Theta Angle (Degrees)", c.count, c.rows));
    EXPECT_EQ(read.status, c.status);
    if (c.status == Status::conversionError) {
      EXPECT_EQ(read.line, c.line);
    }
  }
  // Rows past the count (a second copy, another curve) are not read, and the notes say so.
  std::vector<std::string> more = kRows;
  // This row continues the same step (0.73368237 + 0.0070612 = 0.74074357), so only the stated
  // count keeps it out.
  more.push_back("  7.4074357E-01  2.0697741E+01");
  const ReadResult read = ReadChi(Chi("2-Theta Angle (Degrees)", "3", more));
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan.size(), 3U);
  EXPECT_EQ(read.notes.back(), "1 line after the stated points not read");
}

TEST(Fit2dChi, ToldByItsContent) {
  const std::string text = Chi("2-Theta Angle (Degrees)", "3", kRows);
  // The .dat name does not point to chi, so the answer has to come from the text.
  EXPECT_EQ(DetectFormatInMemory(text, "profile.dat").format, "chi");
  EXPECT_EQ(DetectFormatInMemory(text, "profile.chi").certainty, Certainty::certain);
  const ReadResult read = ReadScanFromMemory(text, "profile.dat");
  EXPECT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.format, "chi");
}

}  // namespace
}  // namespace kavit
