/*
 * Checks helpers that take apart a line of text whose values may not stand in the expected
 * columns. They split it at blanks, take a set count of numbers from its front, or cut it at fixed
 * widths, and the pieces are compared. Two further helpers give a verdict: whether fixed fields
 * cut through numbers, and whether words end where the fields end. Tables hold the lines with
 * their expected results, and a loop runs each row under its own trace.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/support/scan_input.h"

namespace kavit {
namespace {

using Texts = std::vector<std::string_view>;

TEST(ColumnsNotKept, WordsBetweenBlanksAndTabs) {
  EXPECT_EQ(WordsIn("BANK 1  6001  601 CONST"), (Texts{"BANK", "1", "6001", "601", "CONST"}));
  EXPECT_EQ(WordsIn("\t a\tb  "), (Texts{"a", "b"}));
  EXPECT_EQ(WordsIn("1,2 3"), (Texts{"1,2", "3"}));  // a comma does not part words
  EXPECT_EQ(WordsIn("   "), Texts{});
}

// The remainder starts directly after the last number taken, so a blank or comma before the next
// item stays in it. Too few numbers, or a word such as x3 among those asked for, is a failure.
TEST(ColumnsNotKept, TheFirstNumbersOfALineAndWhatFollowsThem) {
  struct Case {
    std::string line;
    std::size_t count;
    bool found;
    std::vector<double> values;
    std::string rest;
  };
  const std::vector<Case> cases{
      {"  15.00000    0.020   120.0400      Tb2BaCoO5",
       3,
       true,
       {15, 0.02, 120.04},
       "      Tb2BaCoO5"},
      {"    4.00     .08  139.92       SI3N4  1.470",
       3,
       true,
       {4, 0.08, 139.92},
       "       SI3N4  1.470"},
      {"10.0,0.5,12.0,title", 3, true, {10, 0.5, 12}, ",title"},
      // Slots past the last point are not converted: a label may stand there.
      {"     11      12  99.999", 2, true, {11, 12}, "  99.999"},
      {"     11      12  T=293K", 2, true, {11, 12}, "  T=293K"},
      {"   492.    507.", 2, true, {492, 507}, ""},
      {"   492.    507.", 3, false, {}, ""},
      {"  12 x3 14", 3, false, {}, ""},
      {"", 1, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both outputs start with content no row expects, so a success that appended to the vector or
    // left the remainder alone would show.
    std::vector<double> values{99.0};
    std::string_view rest = "unset";
    EXPECT_EQ(LeadingNumbers(c.line, c.count, values, &rest), c.found);
    if (!c.found) continue;
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(ColumnsNotKept, FixedFieldsAndNumbersTheyCut) {
  constexpr std::array<std::size_t, 3> kThree{8, 8, 8};
  // These widths cover the same 16 columns as two fields of eight, but give " 1" and "   220"
  // where one field of eight holds " 1   220".
  constexpr std::array<std::size_t, 4> kPairs{2, 6, 2, 6};
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::size_t> widths;
    Texts fields;
    bool cut;
  };
  const std::vector<Case> cases{
      {"right-aligned numbers",
       "    4.00     .08  139.92  title",
       {kThree.begin(), kThree.end()},
       {"    4.00", "     .08", "  139.92"},
       false},
      {"numbers that run together fill their fields",
       "1234.5670.02000001234.567",
       {kThree.begin(), kThree.end()},
       {"1234.567", "0.020000", "01234.56"},
       false},
      {"left-aligned numbers",
       "10.0    0.5     12.0",
       {kThree.begin(), kThree.end()},
       {"10.0    ", "0.5     ", "12.0"},
       false},
      {"wider numbers spaced by blanks",
       "  15.00000    0.020   120.0400",
       {kThree.begin(), kThree.end()},
       {"  15.000", "00    0.", "020   12"},
       true},
      {"a comma ends a field early",
       "10.0,0.5,12.0",
       {kThree.begin(), kThree.end()},
       {"10.0", "0.5", "12.0"},
       false},
      {"fields past the end of the line are empty",
       "  1.5",
       {kThree.begin(), kThree.end()},
       {"  1.5", "", ""},
       false},
      {"a counter number before each count",
       " 1   220 1   214",
       {8, 8},
       {" 1   220", " 1   214"},
       true},
      {"the same in the pairs' own columns",
       " 1   220 1   214",
       {kPairs.begin(), kPairs.end()},
       {" 1", "   220", " 1", "   214"},
       false},
      {"a tab between two numbers", "1\t2     ", {8}, {"1\t2     "}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> fields = FixedFields(c.line, c.widths);
    EXPECT_EQ(fields, c.fields);
    // In these rows the verdict is true exactly where one field holds two pieces parted by blanks
    // or a tab: "00    0." does, "0.020000" does not.
    EXPECT_EQ(FieldsCutThroughNumbers(fields), c.cut);
  }
}

// In "    586     581     605" the words end at columns 7, 15 and 23, as the fields do. One more
// blank in front moves them to 8, 16 and 24, and the answer turns false. Text beyond column 23
// does not count against a line.
TEST(ColumnsNotKept, WordsEndingWhereFieldsEnd) {
  constexpr std::array<std::size_t, 3> kFields{7, 8, 8};  // ends after columns 7, 15 and 23
  struct Case {
    const char* name;
    std::string line;
    bool kept;
  };
  const std::vector<Case> cases{
      {"right-aligned", "    586     581     605", true},
      {"running together through full fields", "1234567-1234567       1", true},
      {"blank fields", "      1                1", true},
      {"a label after the last field", "      1       2       3   10.139", true},
      {"a word running past the last field", "      1       2      31234", true},
      {"fields of eight", "     586     581     605", false},
      {"one-digit counts in fields of eight", "       1       2       3", false},
      {"left-aligned", "1      2       3       ", false},
      {"an empty line", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WordsEndWithFields(c.line, kFields), c.kept);
  }
}

}  // namespace
}  // namespace kavit
