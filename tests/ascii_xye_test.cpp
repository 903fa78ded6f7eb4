/*
 * Checks the reader, the writer and the format detection for plain-text scans that hold one point
 * a line: position, intensity and, optionally, sigma. Most tests walk a table of cases over one
 * shared fixture whose scan `p` and session `t` outlive each case, so every case first has to
 * overwrite what the last one left. Reading goes through a helper that plants stale values, which
 * lets a field the reader forgot to set show up as a mismatch. Writing tests fill `p` by hand and
 * compare the text produced, and detection works on text samples without the fixture.
 */
#include "formats/ascii_xye.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;

// No case contains this value, so a slot that still holds it after a read was not written by the
// reader.
constexpr float kUnread = -7.0F;  // stands for values left by an earlier scan

// Ends each line in a bare LF, the last included; an empty list gives an empty text, which serves
// as the empty file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Relies on CR LF after every line, the last included. The terminators are dropped and a blank
// line comes out as an empty string.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    out.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return out;
}

class XyeFixture : public test::CodecFixture {
 protected:
  XyeFixture() : CodecFixture(ReadAsciiXye, WriteAsciiXye) {}

  void SetUp() override {
    CodecFixture::SetUp();
    chosen.inputFormat = FormatByBatchId("xye", FormatList::input).value();
  }

  // Spoils the scan's fields and empties the notes, the refusal and the list of shown dialogs, so
  // later checks concern this read alone. It leaves maxPoints and errorLine as they are: a test
  // that depends on them sets them before the call.
  ConversionStatus readAfterAnotherScan(const std::string& text) {
    p.intensities.fill(kUnread);
    p.sigmas.fill(kUnread);
    p.twoThetaStart = p.twoThetaStep = p.twoThetaEnd = kUnread;
    p.wavelength1 = p.wavelength2 = p.intensityRatio = kUnread;
    p.title.assign("an earlier scan");
    p.countTime = 5.0F;
    p.pointCount = -1;
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.toolkit.clearShown();
    return read(text);
  }

  // Counts by template, so other dialogs don't matter; the count starts from the clearing in
  // readAfterAnotherScan.
  int wavelengthQuestions() const {
    return static_cast<int>(std::count_if(
        t.toolkit.shown().begin(), t.toolkit.shown().end(),
        [](const ShownDialog& d) { return d.templateId == wavelength_dialog::kTemplate; }));
  }
};

// The step follows as text, as in "0.01". A single point has no step, so its case expects no such
// note.
const std::string kListedNote =
    "the 2-theta positions are listed point by point: taken as a constant step of ";
const std::string kWavelengthNote = "the number alone before the data is taken as the wavelength: ";

TEST_F(XyeFixture, ReadsPointsAfterTheirHeaderLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string title;
    float start, step, end;
    std::vector<float> intensities, sigmas;
    std::optional<float> wavelength;  // nothing: asked
    std::vector<std::string> notes;
  };
  // A lone number is taken as the wavelength and not as the title, but "0" is not accepted and the
  // question is asked instead. The first comment line loses its "#" and becomes the title. A point
  // without a sigma gets 0, even when its neighbours have one, as "11.0 300" does. One point gives
  // step 0 and an end equal to its start.
  const std::vector<Case> cases{
      {"the wavelength alone on the first line, three columns",
       Lines({"1.5285", "      8.0100   2085.5161     40.0839",
              "      8.0200   2037.0797     39.5867", "      8.0300   2044.1649     39.5900", "",
              ""}),
       "",
       8.01F,
       0.01F,
       8.03F,
       {2085.5161F, 2037.0797F, 2044.1649F},
       {40.0839F, 39.5867F, 39.59F},
       1.5285F,
       {kListedNote + "0.01", kWavelengthNote + "1.5285"}},
      {"two columns separated by tabs",
       Lines({"1.78897", "7.00\t3690", "7.02\t3816", "7.04\t3772"}),
       "",
       7.0F,
       0.02F,
       7.04F,
       {3690, 3816, 3772},
       {0, 0, 0},
       1.78897F,
       {kListedNote + "0.02", kWavelengthNote + "1.78897"}},
      {"comment lines, the first the title; blank lines among the points; CR LF",
       CrLf({"# Quartz standard", "# 2theta counts esd", "", "10.0 100 10", "10.5 200 14.1", "",
             "11.0 300"}),
       "Quartz standard",
       10.0F,
       0.5F,
       11.0F,
       {100, 200, 300},
       {10, 14.1F, 0},
       std::nullopt,
       {kListedNote + "0.5"}},
      {"a number alone that is no wavelength",
       Lines({"0", "10 1", "11 2"}),
       "",
       10.0F,
       1.0F,
       11.0F,
       {1, 2},
       {0, 0},
       std::nullopt,
       {kListedNote + "1"}},
      {"one point",
       Lines({"Si", "1.5406", "28.44 1000 31.6"}),
       "Si",
       28.44F,
       0.0F,
       28.44F,
       {1000},
       {31.6F},
       1.5406F,
       {kWavelengthNote + "1.5406"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(readAfterAnotherScan(c.text), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.title.trimmed(), c.title);
    // Has to stop the test on a mismatch, because the loop below indexes the scan by the expected
    // count.
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    EXPECT_EQ(p.twoThetaStart, c.start);
    // Exact on purpose: floats near 8 lie 2^-20 apart, so 8.02F - 8.01F cannot equal 0.01F. A step
    // obtained by subtracting the stored single-precision positions would fail here.
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    for (std::size_t k = 0; k < c.intensities.size(); ++k) {
      EXPECT_EQ(p.intensities[k], c.intensities[k]) << k;
      EXPECT_EQ(p.sigmas[k], c.sigmas[k]) << k;
    }
    // The slot just past the last point must stay untouched.
    EXPECT_EQ(p.intensities[c.intensities.size()], kUnread);
    // None of these texts gives a count time, so the 5 planted before the read must be replaced by
    // 0.
    EXPECT_EQ(p.countTime, 0.0F);
    // The question comes exactly once when the text gives no usable wavelength, and not at all
    // otherwise.
    EXPECT_EQ(wavelengthQuestions(), c.wavelength ? 0 : 1);
    if (c.wavelength) {
      EXPECT_EQ(p.wavelength1, *c.wavelength);
      // One wavelength in the text means the second one and the ratio are reset to 0, not left at
      // the earlier scan's values.
      EXPECT_EQ(p.wavelength2, 0.0F);
      EXPECT_EQ(p.intensityRatio, 0.0F);
    }
    EXPECT_EQ(t.session->readingNotes, c.notes);
  }
}

TEST_F(XyeFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::int32_t maxPoints;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
    std::string refusal;
  };
  using S = ConversionStatus;
  // Error lines count from 0: in "10 1", "10.5 2", "end" the bad line is 2. 1E39 is a valid number
  // but exceeds the largest float, about 3.4E38. The uneven case steps by 0.5 and then by 1, and
  // is the only one that leaves a refusal text.
  const std::vector<Case> cases{
      {"an empty file", {}, 100, S::unexpectedEnd, 0, ""},
      {"header lines only", {"# Quartz", "1.5406"}, 100, S::unexpectedEnd, 0, ""},
      {"a sigma that is no number", {"10 1 1", "10.5 2 x"}, 100, S::conversionError, 1, ""},
      {"a position alone", {"10 1", "10.5"}, 100, S::conversionError, 1, ""},
      {"four numbers", {"10 1", "10.5 2 3 4"}, 100, S::conversionError, 1, ""},
      {"text after the points", {"10 1", "10.5 2", "end"}, 100, S::conversionError, 2, ""},
      {"an intensity beyond single precision",
       {"10 1", "10.5 1E39"},
       100,
       S::conversionError,
       1,
       ""},
      {"a position beyond single precision", {"10 1", "1E39 1"}, 100, S::conversionError, 1, ""},
      {"more points than maxPoints", {"10 1", "10.5 2", "11 3"}, 2, S::tooManyPoints, 0, ""},
      {"uneven positions",
       {"10 1", "10.5 2", "11.5 3"},
       100,
       S::notThisFormat,
       0,
       "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.maxPoints = c.maxPoints;
    // No line has this number, so a reader that reports a conversion error without setting the
    // line is caught.
    p.errorLine = -1;
    EXPECT_EQ(readAfterAnotherScan(Lines(c.lines)), c.status);
    // For the other statuses the 0 in the table is a filler and the line is not checked.
    if (c.status == S::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    EXPECT_EQ(t.session->refusal, c.refusal);
    // The first slot beyond the limit: with maxPoints 2, the third point must be refused before it
    // is stored.
    EXPECT_EQ(p.intensities[static_cast<std::size_t>(c.maxPoints)], kUnread);
    // A failed read must not bother the user with the wavelength question, even where the header
    // gives none.
    EXPECT_EQ(wavelengthQuestions(), 0);
  }
}

// The sigma column only where the scan knows sigmas; the wavelength alone on the first line.
TEST_F(XyeFixture, WritesAPointALine) {
  struct Case {
    const char* name;
    float wavelength;
    std::vector<float> sigmas;
    std::vector<std::string> lines;
  };
  // Columns are right-aligned in 12, 16 and 16 characters. If one sigma counts as known, every
  // line gets the column and the gaps are filled with the square root of the intensity: 400 gives
  // 20, while an intensity of 0 gives 1. A sigma of 0.0009 is too small to count, so that case has
  // no third column.
  const std::vector<Case> cases{
      {"sigmas and a wavelength",
       1.54056F,
       {20, 1.5F, 3},
       {"1.54056", "       10.00             400              20",
        "       10.02          36.198             1.5",
        "       10.04               0               3"}},
      {"no sigma at all, no wavelength",
       0.0F,
       {0, 0.0009F, 0},
       {"       10.00             400", "       10.02          36.198",
        "       10.04               0"}},
      {"some sigmas: the others from counting statistics",
       0.0F,
       {0, 1.5F, 0},
       {"       10.00             400              20",
        "       10.02          36.198             1.5",
        "       10.04               0               1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set although no expected line contains it: the title must not reach the output.
    p.title.assign("Quartz");
    p.wavelength1 = c.wavelength;
    p.twoThetaStart = 10.0F;
    // Positions are rebuilt from start and step: 10.00, 10.02, 10.04.
    p.twoThetaStep = 0.02F;
    p.pointCount = 3;
    const std::vector<float> counts{400, 36.198F, 0};
    std::copy(counts.begin(), counts.end(), p.intensities.begin());
    std::copy(c.sigmas.begin(), c.sigmas.end(), p.sigmas.begin());
    ASSERT_EQ(write(), ConversionStatus::success);
    EXPECT_EQ(SplitLines(written()), c.lines);
  }
}

TEST_F(XyeFixture, AScanThatCannotBeReadBackIsNotWritten) {
  struct Case {
    const char* name;
    std::int32_t points;
    float start, intensity, sigma;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases{
      {"no points", 0, 10, 1, 1},
      {"an infinite intensity", 2, 10, inf, 1},
      {"an infinite sigma", 2, 10, 1, inf},
      {"a NaN start", 2, std::nanf(""), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.pointCount = c.points;
    p.twoThetaStart = c.start;
    p.twoThetaStep = 0.02F;
    // Both arrays are refilled for each case, or the infinite intensity of one case would still be
    // there in the next and hide what that case tests.
    p.intensities.fill(1.0F);
    p.sigmas.fill(1.0F);
    // Index 1 is the last of the two points, so a writer that looked only at the first would fail.
    p.intensities[1] = c.intensity;
    p.sigmas[1] = c.sigma;
    EXPECT_EQ(write(), ConversionStatus::conversionError);
  }
}

// Blank-separated lines of two or three numbers, as an x-y file's: the two formats find them
// alike, and lines with commas are x-y only.
TEST(XyeDetection, LinesOfTwoOrThreeNumbersSeparatedByBlanks) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Likeness likeness;
  };
  // Two regular points after at most one header line are enough for likely. A single point, three
  // header lines or a position that goes back, as 7.02 to 7.01, lower it to possible. Commas or a
  // fourth column rule the format out.
  const std::vector<Case> cases{
      {"a wavelength, then x, y, sigma",
       {"1.5285", "8.01 2085.5 40.1", "8.02 2037.1 39.6"},
       Likeness::likely},
      {"tabs, two columns", {"7.00\t3690", "7.02\t3816"}, Likeness::likely},
      {"commas", {"7.00, 3690", "7.02, 3816"}, Likeness::none},
      {"four columns", {"7.00 3690 1 2", "7.02 3816 1 2"}, Likeness::none},
      {"a single point after a title", {"Quartz", "7.00 3690 60"}, Likeness::possible},
      {"points after several header lines",
       {"a", "b", "c", "7.00 3690", "7.02 3816"},
       Likeness::possible},
      {"2-theta turning back", {"7.00 1", "7.02 2", "7.01 3", "7.03 4"}, Likeness::possible},
      {"text", {"lorem ipsum", "dolor sit amet"}, Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectAsciiXye(SampleOf(Lines(c.lines), true)), c.likeness);
  }
  // The length 7 is given explicitly because the literal would otherwise end at its NUL; that byte
  // alone must rule the format out.
  EXPECT_EQ(DetectAsciiXye(SampleOf(std::string("7.0 1\0\n", 7), true)), Likeness::none);
}

}  // namespace
}  // namespace kavit
