/*
 * Checks the reader and the detection of the PSI DMC layout, and the search for a wavelength in
 * free text. Lines() builds a whole file of title, wavelength line, range line, intensities,
 * sigmas and a closing line, and the tests cut or alter it by line index. The wavelength comes
 * from the second line or, if none is stated there, from a dialog, so reads that may ask need an
 * answer queued beforehand. The session and the toolkit outlive a single read, which is why notes
 * are cleared and dialogs are counted by difference.
 */
#include "formats/psi_dmc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "formats/support/sample_lines.h"
#include "formats/support/stated_wavelength.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;

// Values ten to a line, each right-aligned in eight columns as `format` prints it.
std::vector<std::string> Block(const std::vector<double>& values, const char* format) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A new line is begun before each tenth value, so twelve values make one line of ten and one
    // of two.
    if (i % 10 == 0) lines.emplace_back();
    char field[32];
    // The format sets the column width: "%7.0f." prints seven columns and a point, "%8.1f" prints
    // eight columns.
    std::snprintf(field, sizeof field, format, values[i]);
    lines.back() += field;
  }
  return lines;
}

// Twelve values, as many as the default range describes: (3.498 - 2.948) / 0.05 + 1 = 12. The
// sigmas below must match them in number.
const std::vector<double> kCounts{7444, 7639, 7731, 7762, 7479, 7818,
                                  7720, 7861, 7945, 8090, 7844, 7970};
const std::vector<double> kSigmas{81.5, 82.5, 90.0, 88.1, 86.5, 88.4,
                                  87.9, 88.7, 89.1, 89.9, 88.6, 89.3};

std::vector<std::string> Lines(const std::string& second = "lambda=  1.49400, T=   0.000",
                               const std::string& range = "   2.948   0.050   3.498 18000000.") {
  // Line indexes the tests rely on: 0 title, 1 wavelength, 2 range, 3 and 4 intensities, 5 and 6
  // sigmas, 7 the closing line.
  std::vector<std::string> lines{"HRPT, quartz,a4=3.0,N18", second, range + ", sample=\"quartz\""};
  for (const auto& block : {Block(kCounts, "%7.0f."), Block(kSigmas, "%8.1f")}) {
    lines.insert(lines.end(), block.begin(), block.end());
  }
  lines.emplace_back(" Filelist='HRPT/2001/2455-2490'");
  return lines;
}

class PsiDmcFixture : public test::CodecFixture {
 protected:
  PsiDmcFixture() : CodecFixture(ReadPsiDmc, nullptr) {}
  ConversionStatus read(const std::string& text) {
    // Notes and refusal would otherwise carry over from the read before, and a check on them could
    // pass or fail for the wrong reason.
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    return CodecFixture::read(text);
  }
  // Counts over the whole life of the toolkit, so a test with several reads compares the numbers
  // before and after each one.
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown())
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    return shown;
  }
};

TEST_F(PsiDmcFixture, ReadsIntensitiesSigmasAndTheWavelength) {
  ASSERT_EQ(read(CrLf(Lines())), ConversionStatus::success);
  ASSERT_EQ(p.pointCount, 12);
  for (std::size_t i = 0; i < kCounts.size(); ++i) {
    EXPECT_EQ(p.intensities[i], static_cast<float>(kCounts[i])) << i;
    EXPECT_EQ(p.sigmas[i], static_cast<float>(kSigmas[i])) << i;
  }
  EXPECT_FLOAT_EQ(p.twoThetaStart, 2.948F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.05F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 3.498F);
  EXPECT_EQ(p.title.trimmed(), "HRPT, quartz,a4=3.0,N18");
  EXPECT_FLOAT_EQ(p.wavelength1, 1.494F);
  EXPECT_EQ(p.wavelength2, 0.0F);
  EXPECT_EQ(wavelengthQuestions(), 0);
  EXPECT_EQ(t.session->readingNotes,
            (std::vector<std::string>{"no counting time per step in the file: 0 taken",
                                      "the wavelength 1.494 stated in the second line is taken"}));
}

TEST_F(PsiDmcFixture, TheWavelengthWhereTheFileStatesIt) {
  struct Case {
    std::string second;
    float wavelength;  // 0: asked (and answered 0.7093)
  };
  const std::vector<Case> cases{
      {"lambda=  1.49400, T=   0.000", 1.494F},
      {"T=1.5K, WL: 1.7013", 1.7013F},
      {"wavelength = 2.4500 A", 2.45F},
      {"T=1.5K, 4 detectors", 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    // An answer is queued for each case, even where no question is expected. Unused ones stay
    // waiting, which does no harm because they are all alike.
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
      u.type(wavelength_dialog::kAlpha1, "0.70930");
      u.press(1);
    });
    const int before = wavelengthQuestions();
    ASSERT_EQ(read(CrLf(Lines(c.second))), ConversionStatus::success);
    EXPECT_EQ(wavelengthQuestions(), before + (c.wavelength == 0.0F ? 1 : 0));
    EXPECT_FLOAT_EQ(p.wavelength1, c.wavelength == 0.0F ? 0.7093F : c.wavelength);
  }
}

TEST(StatedWavelength, FindsTheNumberThatIsTheWavelength) {
  struct Case {
    std::string text;
    std::optional<float> wavelength;
  };
  // A number counts when a label such as "lambda" or "WL:" stands before it or a unit such as "A"
  // after it. Bare numbers, dates and "a4=3.0" do not, and a labelled 99.0 is refused for its
  // size.
  const std::vector<Case> cases{
      {"D1A5 Title: 1.9114 A  LaNi2Mn3Dx 13.9.01", 1.9114F},
      {"lambda=  1.49400, T=   0.000", 1.494F},
      {"NdNi4 WL: 1.7013", 1.7013F},
      {"Ho2BaNiO5 at 1.28 Angstrom", 1.28F},
      {"PbSO4 D1A(ILL)(Rietveld Refinement Round Robin, R.J. Hill, JApC 25, 589 (1992)",
       std::nullopt},
      {"Date=2001-06-16 06:25:59 a4=3.0", std::nullopt},
      {"lambda= 99.0", std::nullopt},  // no diffractometer's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WavelengthInText(c.text), c.wavelength);
  }
}

TEST_F(PsiDmcFixture, EveryFailureHasItsStatus) {
  const std::vector<std::string> whole = Lines();
  // Keeps the first n lines: 4 ends within the intensities, 5 right after them and 6 within the
  // sigmas.
  const auto first = [&whole](std::size_t n) {
    return CrLf(std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(n)));
  };
  std::vector<std::string> badCount = whole;
  // Eight characters replace eight, so the neighbouring columns keep their places and just this
  // one value is bad. The same holds for the sigma below, the second value of its line.
  badCount[4].replace(0, 8, "   x44. ");
  std::vector<std::string> badSigma = whole;
  badSigma[6].replace(8, 8, "  82..5 ");
  struct Case {
    const char* name;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
  };
  const std::vector<Case> cases{
      {"cut in the intensities", first(4), ConversionStatus::unexpectedEnd, 0},
      {"cut before the sigmas", first(5), ConversionStatus::unexpectedEnd, 0},
      {"cut in the sigmas", first(6), ConversionStatus::unexpectedEnd, 0},
      {"an intensity that is no number", CrLf(badCount), ConversionStatus::conversionError, 4},
      {"a sigma that is no number", CrLf(badSigma), ConversionStatus::conversionError, 6},
      {"a step of 0", CrLf(Lines("", "   2.948   0.000   3.498")),
       ConversionStatus::conversionError, 2},
      {"an end below the start", CrLf(Lines("", "   2.948   0.050   1.000")),
       ConversionStatus::notThisFormat, 0},
      {"no range on line 3", CrLf({"title", "text", "more text", "1 2 3"}),
       ConversionStatus::notThisFormat, 0},
      {"numbers from the first line", CrLf({"10.0 100", "10.5 101", "11.0 1 11.0", "1 2"}),
       ConversionStatus::notThisFormat, 0},
      {"cut in line 3", CrLf({"title", "text"}) + "   2.9", ConversionStatus::unexpectedEnd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases with an empty second line state no wavelength, so an answer waits in case the
    // question is put before the failure is found.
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

TEST(PsiDmcDetection, TellsTheLayoutThroughout) {
  const std::vector<std::string> lines = Lines();
  // Five lines end after the intensities, so the range promises values for which no sigmas follow.
  const std::vector<std::string> noSigmas(lines.begin(), lines.begin() + 5);
  std::vector<std::string> ragged = lines;
  ragged[4] += "   7000.";  // eleven to a line
  struct Case {
    const char* name;
    std::string text;
    Likeness likeness;
  };
  const std::vector<Case> cases{
      {"the file", CrLf(lines), Likeness::likely},
      {"eleven numbers on a line", CrLf(ragged), Likeness::none},
      {"the sigmas missing", CrLf(noSigmas), Likeness::none},
      {"x-y lines", CrLf({"10.0 100", "10.5 101", "11.0 102", "11.5 103"}), Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectPsiDmc(SampleOf(c.text, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
