/*
 * Reads small powder-scan texts from memory in the fullprof-xys layout and checks the title,
 * angles, intensities and sigmas, or the status of a refusal. A shared header and shared rows are
 * joined into the good texts and cut short or altered for the bad ones. The last test checks that
 * the format is also recognised from the text when the caller does not name it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavit/kavit.h"

namespace kavit {
namespace {

const std::string kHeader =
    "XYDATA  Quartz standard\n  measured in 2003\n# not counted among the header lines\n"
    "  at room temperature\n  one more line\nINTER   1.0   2.0   0  0\nTEMP  300.0\n";
const std::string kRows =
    "   10.000    100    00010\n   10.020    101    00011\n"
    "   10.040    102    00012\n";

ReadResult ReadXys(const std::string& text) {
  return ReadScanFromMemory(text, "scan.xys", {.format = "fullprof-xys"});
}

TEST(FullprofXys, ReadsTheXyDataLayoutWithItsFactors) {
  const ReadResult read = ReadXys(kHeader + kRows);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan.title, "Quartz standard");
  // INTER's second factor multiplies the intensities and their sigmas.
  EXPECT_EQ(read.scan.intensities, (std::vector<float>{200, 202, 204}));
  // The sigma column is decimal despite its leading zeros: 00010 is 10, and times 2 it gives 20.
  EXPECT_EQ(read.scan.sigmas, (std::vector<float>{20, 22, 24}));
  EXPECT_EQ(read.scan.twoThetaStart, 10.0F);
  EXPECT_EQ(read.scan.twoThetaStep, 0.02F);
}

// With no XYDATA header there are no factors to apply, and the title is the first comment line
// without its mark.
TEST(FullprofXys, ReadsRowsAfterCommentLines) {
  const ReadResult read =
      ReadXys("! quartz, 40 kV\n# second comment\n 20.00 5.5 1.5\n 20.05 6.5 2.5\n");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan.title, "quartz, 40 kV");
  EXPECT_EQ(read.scan.intensities, (std::vector<float>{5.5F, 6.5F}));
  EXPECT_EQ(read.scan.sigmas, (std::vector<float>{1.5F, 2.5F}));
}

TEST(FullprofXys, WhatIsNotATwoThetaScanOfThisLayoutIsRefused) {
  struct Case {
    const char* what;
    std::string text;
    Status status;
    std::string reason;
    std::int32_t line;
  };
  const std::vector<Case> cases{
      {"a time of flight",
       kHeader + "   3001.589    27430    00238\n   3003.090    27454    00238\n",
       Status::notThisFormat, "X RUNS FROM 3001.589 TO 3003.09: A TIME OF FLIGHT, NOT 2-THETA", 0},
      {"a row of two numbers", kHeader + "   10.000    100\n", Status::conversionError, "", 7},
      {"factors that are no numbers", "XYDATA q\na\nb\nc\nINTER x y\nTEMP 1\n" + kRows,
       Status::conversionError, "", 4},
      {"a header and no rows", kHeader, Status::unexpectedEnd, "", 0},
      {"a header cut short", "XYDATA q\na\nb\n", Status::unexpectedEnd, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult read = ReadXys(c.text);
    EXPECT_EQ(read.status, c.status);
    if (!c.reason.empty()) {
      EXPECT_EQ(read.reason, c.reason);
    }
    // The line given for the other statuses is a filler and is not compared.
    if (c.status == Status::conversionError) {
      EXPECT_EQ(read.line, c.line);
    }
  }
}

TEST(FullprofXys, ToldByItsXyDataLine) {
  EXPECT_EQ(DetectFormatInMemory(kHeader + kRows, "cecoal.dat").format, "fullprof-xys");
  // Without the XYDATA line the rows are x-y-e rows, read as such.
  EXPECT_NE(DetectFormatInMemory("! q\n 20.00 5.5 1.5\n 20.05 6.5 2.5\n", "q.dat").format,
            "fullprof-xys");
}

}  // namespace
}  // namespace kavit
