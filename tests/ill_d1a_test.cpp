/*
 * Builds small D1A texts in memory and checks what ReadIllD1a and DetectIllD1a make of them. Lines
 * puts together a whole file, and the cases then swap, cut or spoil one part of it, so that each
 * result can be traced to that part. The fixture's read passes a text to the reader, after which
 * the tests compare the status, the points and angles, and the notes or refusal kept in the
 * session. Detection works without the fixture: it gets a sample of such a text and answers with a
 * likeness.
 */
#include "formats/ill_d1a.h"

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

// Points ten to a line, (I2, I6): detectors and intensity.
std::vector<std::string> PointLines(const std::vector<int>& counts, int detectors = 1) {
  // Each field takes 2 + 6 = 8 characters, so ten points fill 80 columns, and a new line begins at
  // points 0, 10, 20. An empty list gives no line. A count above 999999 would widen its field and
  // shift the ones after it out of their columns.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i % 10 == 0) lines.emplace_back();
    char field[32];
    std::snprintf(field, sizeof field, "%2d%6d", detectors, counts[i]);
    lines.back() += field;
  }
  return lines;
}

const std::vector<int> kCounts{220, 214, 219, 224, 198, 229, 224, 216, 202, 229, 413, 415, 450};

std::vector<std::string> Lines(const std::vector<std::string>& points = PointLines(kCounts),
                               const std::string& title = " PbSO4 D1A(ILL) 1.909 A") {
  // The step stands in columns 17-24 of the second line, the start in columns 1-8 of the third.
  // Four lines precede the points, so the first line of points is lines[4]; the tests below cut
  // and replace by these indexes.
  std::vector<std::string> lines{title, "     100       0   0.050      10       0       0",
                                 "  10.000", "  10000.      0.    0.00    0.00"};
  lines.insert(lines.end(), points.begin(), points.end());
  lines.insert(lines.end(), {"   -1000", "  -10000"});
  return lines;
}

class IllD1aFixture : public test::CodecFixture {
 protected:
  IllD1aFixture() : CodecFixture(ReadIllD1a, nullptr) {}
  ConversionStatus read(const std::string& text) {
    // One test may read several texts in the same session. Without clearing, a note or refusal
    // left by an earlier text could satisfy the check on a later one.
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    return CodecFixture::read(text);
  }
  std::vector<float> intensities() const {
    // Only the first pointCount entries are compared; a negative count gives an empty vector
    // instead of a range that ends before it begins.
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

TEST_F(IllD1aFixture, ReadsEveryPointUpToTheEndLine) {
  ASSERT_EQ(read(CrLf(Lines())), ConversionStatus::success);
  EXPECT_EQ(intensities(), std::vector<float>(kCounts.begin(), kCounts.end()));
  EXPECT_FLOAT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.05F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.6F);  // 13 points, the last line partial
  EXPECT_FLOAT_EQ(p.wavelength1, 1.909F);
  EXPECT_EQ(p.title.trimmed(), "PbSO4 D1A(ILL) 1.909 A");
}

TEST_F(IllD1aFixture, LayoutVariants) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<float> counts;
    std::string note;  // a note the reading must give; empty: none asked for
  };
  std::vector<std::string> noTenThousand = Lines();
  noTenThousand.pop_back();
  const std::vector<float> all(kCounts.begin(), kCounts.end());
  // In the six-column case the line splits as " 1", "123456", " 1", "999999", so blanks cannot be
  // relied on to part a count from its intensity. With two detectors the intensities stay 10 and
  // 20, not halved to 5 and 10.
  const std::vector<Case> cases{
      {"no -10000 line", noTenThousand, all, ""},
      {"a full last line",
       Lines(PointLines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       ""},
      {"intensities filling their six columns", Lines({" 1123456 1999999"}), {123456, 999999}, ""},
      {"points of two detectors",
       Lines(PointLines({10, 20}, 2)),
       {10, 20},
       "2 points sum more than one detector: the intensities are kept as the file states them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(CrLf(c.lines)), ConversionStatus::success);
    EXPECT_EQ(intensities(), c.counts);
    if (!c.note.empty()) {
      EXPECT_NE(std::find(t.session->readingNotes.begin(), t.session->readingNotes.end(), c.note),
                t.session->readingNotes.end());
    }
  }
}

TEST_F(IllD1aFixture, AsksForTheWavelengthWhenTheTitleStatesNone) {
  // The 1992 in this title must not pass for a wavelength. The play is queued before the reading
  // because the dialog opens while the file is read.
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
    u.type(wavelength_dialog::kAlpha1, "1.90900");
    u.press(1);
  });
  ASSERT_EQ(read(CrLf(Lines(PointLines(kCounts), " PbSO4 D1A(ILL) Round Robin 1992"))),
            ConversionStatus::success);
  EXPECT_FLOAT_EQ(p.wavelength1, 1.909F);
  EXPECT_EQ(t.toolkit.shown().size(), 1U);
}

TEST_F(IllD1aFixture, EveryFailureHasItsStatus) {
  const std::vector<std::string> whole = Lines();
  const auto first = [&whole](std::size_t n) {
    return CrLf(std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(n)));
  };
  std::vector<std::string> bad = whole;
  // whole[5] is the second line of points, and its first intensity turns from 413 to 41x3. The
  // error line expected is 5, the number of lines before it.
  bad[5].replace(2, 6, "  41x3");
  struct Case {
    const char* name;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
  };
  // Lines({}) passes an empty list of points, not the default one, so -1000 follows the header
  // directly.
  const std::vector<Case> cases{
      {"cut before the -1000 line", first(6), ConversionStatus::unexpectedEnd, 0},
      {"cut inside the last line", first(5) + " 1   413 1   4", ConversionStatus::unexpectedEnd, 0},
      {"an intensity that is no number", CrLf(bad), ConversionStatus::conversionError, 5},
      {"no point before the -1000 line", CrLf(Lines({})), ConversionStatus::notThisFormat, 0},
      {"no step in columns 17-24", CrLf({"title", "1 2", "10.0", "1", " 1   100", "   -1000"}),
       ConversionStatus::notThisFormat, 0},
      {"no start in columns 1-8", CrLf({"title", whole[1], "start", "1", " 1   100", "   -1000"}),
       ConversionStatus::notThisFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some of these titles state no wavelength, so an answer is ready in case the dialog opens
    // before the failure.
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

TEST(IllD1aDetection, TellsTheLayoutThroughout) {
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> shortInside = Lines(PointLines(kCounts));
  shortInside.insert(shortInside.begin() + 4, " 1   100");  // a short line before full ones
  struct Case {
    const char* name;
    std::string text;
    Likeness likeness;
  };
  // Only the last line of points may be short, and the end line must be there: lines.begin() + 6
  // stops just before -1000.
  const std::vector<Case> cases{
      {"the file", CrLf(lines), Likeness::likely},
      {"a short line before full ones", CrLf(shortInside), Likeness::none},
      {"no -1000 line", CrLf({lines.begin(), lines.begin() + 6}), Likeness::none},
      {"x-y lines", CrLf({"10.0 100", "10.5 101", "11.0 102", "11.5 103", "12.0 1"}),
       Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectIllD1a(SampleOf(c.text, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
