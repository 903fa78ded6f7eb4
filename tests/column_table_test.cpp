/*
 * Feeds small tables to the reader as text in memory and checks which columns it takes for
 * 2-theta, intensity and sigma, how it splits rows into scans, and how it refuses what it cannot
 * read. The column-table tests go through ReadTable, which fixes the format; the csv and detection
 * tests leave the format to be worked out from the text and a file name. The csv test also writes
 * a scan and reads its own output back.
 */
#include "formats/column_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavit/kavit.h"

namespace kavit {
namespace {

// Naming the format keeps detection out of these tests: a text that is no such table comes back as
// notThisFormat instead of being read as something else.
ReadResult ReadTable(const std::string& text, ReadAnswers answers = {}) {
  return ReadScanFromMemory(text, "table.tsv", {.format = "column-table", .answers = answers});
}

TEST(ColumnTable, ReadsTheColumnsItsNamesTellWhateverSeparatesThem) {
  struct Case {
    const char* what;
    std::string text;
  };
  // All four texts hold the same three points, so one set of expectations serves them. The first
  // also has a date column, whose cells are no numbers and must not stop the read.
  for (const Case& c : std::vector<Case>{
           {"blanks, with text cells",
            "n  2Theta  dspacing  Intensity  date\n"
            "1  10.00  8.84  5.5  07/07/2022\n"
            "2  10.02  8.82  6.5  07/07/2022\n"
            "3  10.04  8.80  7.5  07/07/2022\n"},
           {"tabs", "2theta\tintensity\n10.00\t5.5\n10.02\t6.5\n10.04\t7.5\n"},
           {"commas and quotes", "\"Two Theta\",\"Counts\"\n10.00,5.5\n10.02,6.5\n10.04,7.5\n"},
           {"semicolons and blank lines", "angle; cps\n\n10.00; 5.5\n10.02; 6.5\n\n10.04; 7.5\n"},
       }) {
    SCOPED_TRACE(c.what);
    const ReadResult read = ReadTable(c.text);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.scan.intensities, (std::vector<float>{5.5F, 6.5F, 7.5F}));
    EXPECT_EQ(read.scan.twoThetaStart, 10.0F);
    // The match is exact. In single precision 10.02F - 10.0F is about 0.0200005, which is not
    // 0.02F, so a step taken as that plain difference would fail here.
    EXPECT_EQ(read.scan.twoThetaStep, 0.02F);
    EXPECT_TRUE(read.scan.sigmas.empty());
  }
}

TEST(ColumnTable, ScansAreSplitByTheirColumnOrWhere2ThetaStartsAgain) {
  const std::string byColumn =
      "imagenum twotheta twotheta_cuka intensity\n"
      "0 10.00 12.4 1\n0 10.02 12.5 2\n1 10.00 12.4 3\n1 10.02 12.5 4\n1 10.04 12.6 5\n";
  // There is no scan column here: 2-theta falls from 12 back to 10 after the third row, which
  // gives scans of three and two points.
  const std::string restarting = "2theta intensity esd\n10 1 1\n11 2 1\n12 3 1\n10 4 2\n11 5 2\n";
  struct Case {
    const std::string* text;
    std::int32_t scan;
    std::vector<float> intensities;
  };
  for (const Case& c : std::vector<Case>{{&byColumn, 1, {1, 2}},
                                         {&byColumn, 2, {3, 4, 5}},
                                         {&restarting, 1, {1, 2, 3}},
                                         {&restarting, 2, {4, 5}}}) {
    SCOPED_TRACE(c.scan);
    // The answer counts scans from 1 whatever the scan column holds: scan 1 is the rows with
    // imagenum 0.
    const ReadResult read = ReadTable(*c.text, {.scan = c.scan});
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.scan.intensities, c.intensities);
    EXPECT_NE(std::find(read.notes.begin(), read.notes.end(),
                        "the file holds 2 scans: scan " + std::to_string(c.scan) + " is read"),
              read.notes.end());
  }
  EXPECT_EQ(ReadTable(restarting, {.scan = 2}).scan.sigmas, (std::vector<float>{2, 2}));
  // A number past the last scan is refused with its own reason; no other scan is read in its
  // place.
  const ReadResult third = ReadTable(byColumn, {.scan = 3});
  EXPECT_EQ(third.status, Status::notThisFormat);
  EXPECT_EQ(third.reason, "NO SCAN 3: THE FILE HOLDS 2 SCANS");
}

TEST(ColumnTable, TheColumnsChosenByNameOrNumber) {
  const std::string text = "a b c d\n10.00 1 7 0.5\n10.02 2 8 0.5\n10.04 3 9 0.5\n";
  struct Case {
    std::string columns;
    Status status;
    std::vector<float> intensities;
    std::vector<float> sigmas;
    std::string reason;
  };
  // The answer lists 2-theta, the intensity and, if wanted, the sigma, by name or by a number
  // counted from 1. So "1,2,4" takes columns a, b and d: intensities 1, 2, 3 and sigmas of 0.5.
  // Case and the blank after a comma do not matter.
  for (const Case& c : std::vector<Case>{
           {"a,c", Status::success, {7, 8, 9}, {}, ""},
           {"1,2,4", Status::success, {1, 2, 3}, {0.5F, 0.5F, 0.5F}, ""},
           {"A, C", Status::success, {7, 8, 9}, {}, ""},
           {"a,e", Status::notThisFormat, {}, {}, "NO INTENSITY COLUMN AMONG a, b, c, d"},
           {"9,2", Status::notThisFormat, {}, {}, "NO 2-THETA COLUMN AMONG a, b, c, d"},
           {"b,b", Status::notThisFormat, {}, {}, "2-THETA AND THE INTENSITY ARE ONE COLUMN"},
       }) {
    SCOPED_TRACE(c.columns);
    const ReadResult read = ReadTable(text, {.columns = c.columns});
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.scan.intensities, c.intensities);
    EXPECT_EQ(read.scan.sigmas, c.sigmas);
    EXPECT_EQ(read.reason, c.reason);
  }
  // Without an answer, names that tell nothing are refused, saying what the names are.
  EXPECT_EQ(ReadTable(text).reason, "NO 2-THETA COLUMN AMONG a, b, c, d");
  ReadAnswers read;
  WriteAnswers write;
  // SetAnswer returns a value for an answer it refuses and none for one it takes. No table is at
  // hand, so only the form is judged here: one name is too few, and a gap between commas is no
  // name.
  EXPECT_TRUE(SetAnswer(read, write, "columns", "a").has_value());
  EXPECT_TRUE(SetAnswer(read, write, "columns", "a,,c").has_value());
  EXPECT_FALSE(SetAnswer(read, write, "columns", "twotheta,intensity,esd").has_value());
}

TEST(ColumnTable, ARowThatIsNotOneIsAnErrorInItsLine) {
  struct Case {
    const char* what;
    std::string text;
    Status status;
    std::int32_t line;
  };
  // The bad rows are the third line of their text and the second row below the names, and are
  // reported as 2. Where no single row is at fault, the line is 0.
  for (const Case& c : std::vector<Case>{
           {"a cell that is no number", "2theta intensity\n10 1\n11 x\n", Status::conversionError,
            2},
           {"a row too short", "2theta intensity\n10 1\n11\n", Status::conversionError, 2},
           {"names and no rows", "2theta intensity\n", Status::unexpectedEnd, 0},
           {"no names", "10 1\n11 2\n", Status::notThisFormat, 0},
       }) {
    SCOPED_TRACE(c.what);
    const ReadResult read = ReadTable(c.text);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.line, c.line);
  }
}

TEST(Csv, WritesEveryPointAndSigmaAsTheShortestTextAndReadsThemBack) {
  Scan scan;
  scan.twoThetaStart = 10.0F;
  scan.twoThetaStep = 0.0125F;
  scan.twoThetaEnd = 10.025F;
  scan.intensities = {1.5F, 1e7F, 0.1F};
  // A sigma of 0 means the point has none, so the writer puts the square root of its intensity
  // there: 1e7 gives 3162.2776.
  scan.sigmas = {0.5F, 0.0F, 0.25F};
  const WriteResult written = WriteScanToMemory(scan, "csv");
  ASSERT_TRUE(written.ok()) << written.message;
  // The point without a sigma gets the counting one, as the notes say.
  EXPECT_EQ(written.bytes,
            "2theta,intensity,sigma\r\n10.0000,1.5,0.5\r\n10.0125,1e+07,3162.2776\r\n"
            "10.0250,0.1,0.25\r\n");
  const ReadResult read = ReadScanFromMemory(written.bytes, "scan.csv");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.format, "csv");
  EXPECT_EQ(read.scan.intensities, scan.intensities);
  // The filled-in sigma comes back as a real one, so the sigmas differ from the scan's own at the
  // second point.
  EXPECT_EQ(read.scan.sigmas, (std::vector<float>{0.5F, 3162.2776F, 0.25F}));
  EXPECT_EQ(read.scan.twoThetaStart, scan.twoThetaStart);
  EXPECT_EQ(read.scan.twoThetaStep, scan.twoThetaStep);

  // With no sigmas at all, the column is left out rather than filled with square roots.
  scan.sigmas.clear();
  const WriteResult plain = WriteScanToMemory(scan, "csv");
  EXPECT_TRUE(plain.bytes.starts_with("2theta,intensity\r\n10.0000,1.5\r\n")) << plain.bytes;
}

TEST(ColumnTable, ToldByItsNamesLine) {
  EXPECT_EQ(DetectFormatInMemory("imagenum twotheta intensity date\n0 10.0 5 07/07/2022\n"
                                 "0 10.02 6 07/07/2022\n",
                                 "data.dat")
                .format,
            "column-table");
  // The name ends in .dat as above, so it is the text that makes this one csv.
  EXPECT_EQ(DetectFormatInMemory("2theta,intensity\n10,1\n10.5,2\n", "scan.dat").format, "csv");
  // Names that tell no 2-theta column are only possibly a table: a title over x-y lines.
  EXPECT_EQ(DetectFormatInMemory("a b\n10 1\n11 2\n", "scan.txt").format, "ascii-xy");
}

}  // namespace
}  // namespace kavit
