/*
 * Builds small D1B texts in memory and checks what ReadIllD1b and DetectIllD1b make of them. The
 * header states how many points follow, so many cases set that count against the points really
 * held. Lines takes the count, the points and the range line as arguments, which lets a case
 * change one and keep the others whole. The fixture's read queues an answer to the wavelength
 * dialog before it starts the reader, since the header gives no wavelength.
 */
#include "formats/ill_d1b.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Points ten to a line, (I2, F8): cells and intensity.
std::vector<std::string> PointLines(const std::vector<int>& counts) {
  // Each field takes 2 + 8 = 10 characters, so ten points fill 100 columns. Thirteen counts make
  // one full line and one of three points.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i % 10 == 0) lines.emplace_back();
    char field[32];
    std::snprintf(field, sizeof field, "%2d%8d", 1, counts[i]);
    lines.back() += field;
  }
  return lines;
}

const std::vector<int> kCounts{8539, 8539, 8150, 7823,  7916,  7773, 7739,
                               7601, 7493, 7436, 20185, 15969, 15969};

// The start, 10.010, ends in column 31 and the step, 0.200, stands in columns 77-85. The fields
// touch without separators of their own, so adding or dropping one blank moves all that follow.
const std::string kRangeLine =
    "     1572452.     600.   10.010  -69.110    0.000    0.000    0.000    0.000    0.200"
    "    1.400    1.488    1.422";

std::vector<std::string> Lines(const std::string& count = "  13",
                               const std::vector<int>& counts = kCounts,
                               const std::string& range = kRangeLine) {
  // Five lines come before the points: the title is the second, the range line the fourth, and the
  // count opens the fifth in columns 1-4. With the default counts lines[5] and lines[6] hold the
  // points and lines[7] is the -1000 line.
  std::vector<std::string> lines{"    1", " 12-OCT-90 15:55:51  REGINOJUAN  Ho2BaNiO5 SLOW HEATING",
                                 "  1  11039    11040", range,
                                 count + " 0.000E+00 0.000E+00 CALIBRATED WITH VANA"};
  const std::vector<std::string> points = PointLines(counts);
  lines.insert(lines.end(), points.begin(), points.end());
  lines.insert(lines.end(), {"     -1000", "    -10000"});
  return lines;
}

class IllD1bFixture : public test::CodecFixture {
 protected:
  IllD1bFixture() : CodecFixture(ReadIllD1b, nullptr) {}
  ConversionStatus read(const std::string& text) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    // Queued anew for each reading, as a test may read several texts. Clearing the notes and the
    // refusal keeps an earlier text from satisfying a later check.
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
      u.type(wavelength_dialog::kAlpha1, "1.28000");
      u.press(1);
    });
    return CodecFixture::read(text);
  }
  std::vector<float> intensities() const {
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

// The end follows from the count: 10.01 + 12 x 0.2 = 12.41 for thirteen points.
TEST_F(IllD1bFixture, ReadsThePointsTheFileStates) {
  ASSERT_EQ(read(CrLf(Lines())), ConversionStatus::success);
  EXPECT_EQ(intensities(), std::vector<float>(kCounts.begin(), kCounts.end()));
  EXPECT_FLOAT_EQ(p.twoThetaStart, 10.01F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.2F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 12.41F);
  EXPECT_EQ(p.title.trimmed(), "12-OCT-90 15:55:51  REGINOJUAN  Ho2BaNiO5 SLOW HEATING");
  // No wavelength in the header: asked.
  EXPECT_FLOAT_EQ(p.wavelength1, 1.28F);
  EXPECT_EQ(t.toolkit.shown().size(), 1U);
  // Fewer points than the lines hold: the rest is not read.
  ASSERT_EQ(read(CrLf(Lines("  12"))), ConversionStatus::success);
  // The last of the twelve is the second point of the second line, so reading stops in the middle
  // of a line without an error.
  EXPECT_EQ(p.pointCount, 12);
  EXPECT_EQ(p.intensities[11], 15969.0F);
}

TEST_F(IllD1bFixture, EveryFailureHasItsStatus) {
  const std::vector<std::string> whole = Lines();
  const auto first = [&whole](std::size_t n) {
    return CrLf(std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(n)));
  };
  std::vector<std::string> bad = whole;
  // whole[6] is the second line of points; its first intensity turns from 20185 to 20x85.
  bad[6].replace(2, 8, "   20x85");
  struct Case {
    const char* name;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
  };
  // first(7) holds all thirteen points, yet without the -1000 line it still counts as cut short.
  // With 14 stated, the error line is 6, as for the bad number in whole[6]: the missing point is
  // looked for on the short line of three, not on the -1000 line after it. Cutting the range line
  // to 60 characters leaves nothing in columns 77-85.
  const std::vector<Case> cases{
      {"cut before the -1000 line", first(7), ConversionStatus::unexpectedEnd, 0},
      {"cut inside the last line", first(6) + " 1   20185 1", ConversionStatus::unexpectedEnd, 0},
      {"more points stated than held", CrLf(Lines("  14")), ConversionStatus::conversionError, 6},
      {"an intensity that is no number", CrLf(bad), ConversionStatus::conversionError, 6},
      {"a count of 0", CrLf(Lines("   0")), ConversionStatus::notThisFormat, 0},
      {"no step in columns 77-85", CrLf(Lines("  13", kCounts, kRangeLine.substr(0, 60))),
       ConversionStatus::notThisFormat, 0},
      {"no count in columns 1-4", CrLf(Lines("text")), ConversionStatus::notThisFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(c.file), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    if (c.status == ConversionStatus::notThisFormat) {
      EXPECT_FALSE(t.session->refusal.empty());
    }
  }
}

TEST(IllD1bDetection, TellsTheLayoutThroughout) {
  const std::vector<std::string> lines = Lines();
  struct Case {
    const char* name;
    std::string text;
    Likeness likeness;
  };
  // The stated count weighs in detection too: 14 against thirteen held is enough to rule the
  // format out, though the rest of the text is unchanged.
  const std::vector<Case> cases{
      {"the file", CrLf(lines), Likeness::likely},
      {"more points stated than held", CrLf(Lines("  14")), Likeness::none},
      {"no -1000 line", CrLf({lines.begin(), lines.begin() + 7}), Likeness::none},
      {"x-y lines", CrLf({"10.0 100", "10.5 101", "11.0 102", "11.5 103", "12.0 1", "12.5 2"}),
       Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectIllD1b(SampleOf(c.text, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
