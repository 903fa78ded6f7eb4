#include "formats/riet7.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/support/sample_lines.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;

// Lays values out in fields of 8 columns, ten to a line. A new line starts at indexes 0, 10, 20
// and so on, so the 12 values used here give a line of ten and a line of two.
std::vector<std::string> Block(const std::vector<double>& values) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i % 10 == 0) lines.emplace_back();
    char field[32];
    std::snprintf(field, sizeof field, "%8.2f", values[i]);
    lines.back() += field;
  }
  return lines;
}

// Twelve values, to match the default header: from -10.0 to -8.9 in steps of 0.1 is 11 steps,
// hence 12 points. kSigmas needs the same length.
const std::vector<double> kCounts{0.8, 0.3, 0.3, 0.7, 0.3, 0.7, 0.6, 1.0, 0.9, 0.7, 161.2, 152.7};
const std::vector<double> kSigmas{0.58, 0.3, 0.22, 0.4, 0.3, 0.4, 0.4, 0.5, 0.5, 0.4, 7.41, 7.35};

// The defaults give nine lines: indexes 0 to 4 are the header, 5 and 6 the intensities, 7 and 8
// the sigmas. Tests address lines by these indexes, so a longer header or block would shift them.
std::vector<std::string> Lines(const std::string& title = "D1A5 Title: 1.9114 A  quartz",
                               const std::string& count = "    12",
                               const std::string& range = "  -10.0000    0.1000   -8.9000") {
  std::vector<std::string> lines{title, "     Ident:           14113 to  14122",
                                 "1.9114 A  quartz      2theta",
                                 count + "     -1.000   100.018    1  100000.0       0.0", range};
  for (const auto& block : {Block(kCounts), Block(kSigmas)}) {
    lines.insert(lines.end(), block.begin(), block.end());
  }
  return lines;
}

class Riet7Fixture : public test::CodecFixture {
 protected:
  Riet7Fixture() : CodecFixture(ReadRiet7, nullptr) {}
  ConversionStatus read(const std::string& text) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    return CodecFixture::read(text);
  }
};

TEST_F(Riet7Fixture, ReadsIntensitiesSigmasAndANegativeStart) {
  ASSERT_EQ(read(CrLf(Lines())), ConversionStatus::success);
  ASSERT_EQ(p.pointCount, 12);
  for (std::size_t i = 0; i < kCounts.size(); ++i) {
    EXPECT_FLOAT_EQ(p.intensities[i], static_cast<float>(kCounts[i])) << i;
    EXPECT_FLOAT_EQ(p.sigmas[i], static_cast<float>(kSigmas[i])) << i;
  }
  EXPECT_FLOAT_EQ(p.twoThetaStart, -10.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.1F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, -8.9F);
  EXPECT_EQ(p.title.trimmed(), "D1A5 Title: 1.9114 A  quartz");
  EXPECT_FLOAT_EQ(p.wavelength1, 1.9114F);
}

TEST_F(Riet7Fixture, EveryFailureHasItsStatus) {
  const std::vector<std::string> whole = Lines();
  const auto first = [&whole](std::size_t n) {
    return CrLf(std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(n)));
  };
  std::vector<std::string> badSigma = whole;
  // Overwrites exactly the first 8-column field of the first sigma line, leaving the other fields
  // in their columns.
  badSigma[7].replace(0, 8, "    0.5x");
  struct Case {
    const char* name;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
  };
  // Six lines hold ten of the 12 intensities, and eight lines hold all intensities but ten of the
  // 12 sigmas. The error line counts from 0, so the bad sigma on the eighth line is reported as 7.
  // A count of 13 is refused because the range places 12 points.
  const std::vector<Case> cases{
      {"cut in the intensities", first(6), ConversionStatus::unexpectedEnd, 0},
      {"cut in the sigmas", first(8), ConversionStatus::unexpectedEnd, 0},
      {"a sigma that is no number", CrLf(badSigma), ConversionStatus::conversionError, 7},
      {"a count the range does not place", CrLf(Lines("t", "    13")),
       ConversionStatus::notThisFormat, 0},
      {"a count of 0", CrLf(Lines("t", "     0")), ConversionStatus::notThisFormat, 0},
      {"no count on line 4", CrLf({"a", "b", "c", "text", "1 2 3"}),
       ConversionStatus::notThisFormat, 0},
      {"no range on line 5", CrLf({"a", "b", "c", "12", "text", "1 2 3"}),
       ConversionStatus::notThisFormat, 0},
      {"cut in line 5", CrLf({"a", "b", "c", "12"}) + "  -10.0", ConversionStatus::unexpectedEnd,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers the wavelength question should a read ask it, since titles such as "t" state no
    // wavelength.
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) { u.press(1); });
    ASSERT_EQ(read(c.file), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    if (c.status == ConversionStatus::notThisFormat) {
      EXPECT_FALSE(t.session->refusal.empty());
    }
  }
}

TEST(Riet7Detection, TellsTheLayoutThroughout) {
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> wrongCount = Lines("t", "    20");
  struct Case {
    const char* name;
    std::string text;
    Likeness likeness;
  };
  // The first seven lines are a complete header and intensity block, yet without sigmas they do
  // not count as this layout. The wrong count of 20 is rejected against the 12 points of the
  // range.
  const std::vector<Case> cases{
      {"the file", CrLf(lines), Likeness::likely},
      {"a count the range does not place", CrLf(wrongCount), Likeness::none},
      {"the sigmas missing", CrLf({lines.begin(), lines.begin() + 7}), Likeness::none},
      {"x-y lines", CrLf({"10.0 100", "10.5 101", "11.0 102", "11.5 103", "12.0 1", "12.5 2"}),
       Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectRiet7(SampleOf(c.text, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
