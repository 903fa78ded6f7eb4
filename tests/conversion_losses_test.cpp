// What a conversion loses into each output format, worked out from the format's description,
// and checked against what the format's own reader gets back from the written file.

#include "core/conversion_losses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using Kind = ConversionLoss::Kind;

const FormatInfo& Format(std::string_view batchId) {
  return FormatAt(FormatByBatchId(batchId, FormatList::input).value());
}

std::vector<std::string> Texts(const std::vector<ConversionLoss>& losses) {
  std::vector<std::string> texts;
  for (const ConversionLoss& loss : losses) texts.push_back(loss.text);
  return texts;
}

// Five points that every format keeps whole: a short title, whole counts, a step of 0.02.
void PlainScan(PowderPattern& p) {
  p.title.assign("Quartz");
  p.twoThetaStart = 10.0F;
  p.twoThetaStep = 0.02F;
  p.twoThetaEnd = 10.08F;
  p.pointCount = 5;
  const float counts[] = {100, 200, 300, 400, 500};
  std::copy(std::begin(counts), std::end(counts), p.intensities.begin());
  std::fill(p.sigmas.begin(), p.sigmas.begin() + 5, 0.0F);
  p.wavelength1 = p.wavelength2 = p.intensityRatio = p.countTime = 0.0F;
}

// Something of everything a format may not hold: sigmas, fractions of counts, a start and a
// step with four decimals, a long title with a run of three blanks in it, both wavelengths with
// their ratio, a count time.
void RichScan(PowderPattern& p) {
  PlainScan(p);
  p.title.assign("Quartz standard   coupled scan, Cu K-alpha, 40 kV 30 mA");
  p.twoThetaStart = 10.0625F;
  p.twoThetaStep = 0.0125F;
  p.twoThetaEnd = 10.1125F;
  const float counts[] = {100.5F, 200, 300.25F, 400, 500.0004F};
  std::copy(std::begin(counts), std::end(counts), p.intensities.begin());
  p.sigmas[0] = 10.0F;
  p.sigmas[2] = 0.5F;
  p.wavelength1 = 1.54056F;
  p.wavelength2 = 1.54439F;
  p.intensityRatio = 0.5F;
  p.countTime = 2.0F;
}

// Changes made to a scan for one case; what is left out stays as it is.
struct Edit {
  std::optional<std::int32_t> points{};
  std::optional<std::string> title{};
  std::optional<float> step{};
  std::optional<float> wavelength1{};
  std::optional<float> countTime{};
  std::vector<std::pair<std::size_t, float>> counts{};  // point, intensity
  std::vector<std::pair<std::size_t, float>> sigmas{};  // point, sigma
};

void Apply(const Edit& edit, PowderPattern& p) {
  if (edit.points) p.pointCount = *edit.points;
  if (edit.title) p.title.assign(*edit.title);
  if (edit.step) p.twoThetaStep = *edit.step;
  if (edit.wavelength1) p.wavelength1 = *edit.wavelength1;
  if (edit.countTime) p.countTime = *edit.countTime;
  for (const auto& [k, count] : edit.counts) p.intensities[k] = count;
  for (const auto& [k, sigma] : edit.sigmas) p.sigmas[k] = sigma;
}

TEST(ConversionLosses, EachOutputFormatNamesWhatItCannotHold) {
  struct Case {
    std::string_view format;
    void (*scan)(PowderPattern&);
    Edit edit;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      // A scan that every format holds whole loses nothing anywhere.
      {"ascii-xy", PlainScan, {}, {}},
      {"gsas", PlainScan, {}, {}},
      {"stoe-raw", PlainScan, {}, {}},
      {"uxd", PlainScan, {}, {}},
      {"dbw", PlainScan, {}, {}},
      // The x-y file has a sigma column and a title line on request; it has no header.
      {"ascii-xy",
       RichScan,
       {},
       {"1 intensity is rounded to 3 decimals: Ascii x-y writes each as F10.3",
        "the 2-theta positions are rounded to 3 decimals: Ascii x-y writes each as F7.3",
        "the wavelengths are not written: Ascii x-y has no field for them",
        "the count time is not written: Ascii x-y has no field for it"}},
      // Angles in centidegrees with five decimals keep four decimals of a degree.
      {"gsas",
       RichScan,
       {},
       {"3 intensities are rounded to whole numbers: GSAS cw data writes each as F8.0",
        "the wavelengths are not written: GSAS cw data has no field for them",
        "the count time is not written: GSAS cw data has no field for it"}},
      // Binary reals keep every angle; the ratio has no field.
      {"stoe-raw",
       RichScan,
       {},
       {"the sigmas are not written: Stoe raw has no column for them",
        "3 intensities are truncated to whole numbers: Stoe raw writes each as 32-bit integers",
        "the intensity ratio alpha2/alpha1 0.5 is not written: Stoe raw has no field for it"}},
      {"uxd",
       RichScan,
       {},
       {"the sigmas are not written: Siemens uxd has no column for them",
        "3 intensities are rounded to whole numbers: Siemens uxd writes each as F8.0",
        "the 2-theta start 10.0625 is written as 10.062: Siemens uxd writes it as F7.3",
        "the title is cut at its first three blanks: Siemens uxd ends it there"}},
      {"dbw",
       RichScan,
       {},
       {"the sigmas are not written: DBW has no column for them",
        "3 intensities are truncated to whole numbers: DBW writes each as I7 and I8",
        "the 2-theta start 10.0625 is written as 10.062: DBW writes it as F8.3",
        "the 2-theta step 0.0125 is written as 0.013: DBW writes it as F8.3",
        "the title is cut to 50 characters: DBW writes it as A50",
        "the wavelengths are not written: DBW has no field for them",
        "the count time is not written: DBW has no field for it"}},
      // The shortest decimals keep every number; FXYE has an esd for every point, x-y-e a
      // sigma column only in a scan that knows some, and a wavelength line but no title.
      {"fxye",
       PlainScan,
       {},
       {"5 points have no sigma: GSAS fxye writes the square root of the intensity in its place "
        "(1 where that is 0)"}},
      {"xye", PlainScan, {}, {"the title is not written: Ascii xye has no field for it"}},
      {"xye", PlainScan, {.title = ""}, {}},
      {"fxye", PlainScan, {.sigmas = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}, {}},
      {"fxye",
       RichScan,
       {},
       {"3 points have no sigma: GSAS fxye writes the square root of the intensity in its place "
        "(1 where that is 0)",
        "the alpha2 wavelength 1.54439 is not written: GSAS fxye has no field for it",
        "the intensity ratio alpha2/alpha1 0.5 is not written: GSAS fxye has no field for it",
        "the count time is not written: GSAS fxye has no field for it"}},
      {"xye",
       RichScan,
       {.sigmas = {{1, 2}, {3, 4}, {4, 5}}},
       {"the title is not written: Ascii xye has no field for it",
        "the alpha2 wavelength 1.54439 is not written: Ascii xye has no field for it",
        "the intensity ratio alpha2/alpha1 0.5 is not written: Ascii xye has no field for it",
        "the count time is not written: Ascii xye has no field for it"}},
      {"xye",
       RichScan,
       {.title = ""},
       {"3 points have no sigma: Ascii xye writes the square root of the intensity in its place "
        "(1 where that is 0)",
        "the alpha2 wavelength 1.54439 is not written: Ascii xye has no field for it",
        "the intensity ratio alpha2/alpha1 0.5 is not written: Ascii xye has no field for it",
        "the count time is not written: Ascii xye has no field for it"}},
      {"fxye",
       PlainScan,
       {.counts = {{0, 12.1875F}, {1, 0.0625F}},
        .sigmas = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
       {}},
      // Nothing is written in a format without a writer, so nothing is lost to it.
      {"ard", RichScan, {}, {}},
      // The point counts at the edge of what a format can count.
      {"uxd", PlainScan, {.points = 99999}, {}},
      {"uxd",
       PlainScan,
       {.points = 100000},
       {"the scan's 100000 points are too many: Siemens uxd holds at most 99999 (_STEPCOUNT, I5)"}},
      {"stoe-raw", PlainScan, {.points = 32767}, {}},
      {"stoe-raw",
       PlainScan,
       {.points = 32768},
       {"the scan's 32768 points are too many: Stoe raw holds at most 32767 (a 16-bit point "
        "count)"}},
      // A sigma below 0.001 is none; a NaN count is refused by the write, not noted.
      {"dbw", PlainScan, {.counts = {{3, std::nanf("")}}, .sigmas = {{1, 0.0009F}}}, {}},
      // The sample name of a UXD file ends at three blanks, unless it starts with them; trailing
      // blanks are no loss. DBW keeps the first 50 characters whatever they are.
      {"uxd", PlainScan, {.title = "   Quartz   standard"}, {}},
      {"uxd", PlainScan, {.title = "Quartz standard     "}, {}},
      {"dbw", PlainScan, {.title = std::string(50, 'Q')}, {}},
      {"dbw",
       PlainScan,
       {.title = std::string(51, 'Q')},
       {"the title is cut to 50 characters: DBW writes it as A50"}},
      // Stoe raw keeps a wavelength without a ratio, and the count time.
      {"stoe-raw", PlainScan, {.wavelength1 = 1.54056F, .countTime = 1.0F}, {}},
      // Fractions that F10.3 holds exactly are kept; one digit more is not.
      {"ascii-xy", PlainScan, {.counts = {{0, 12.125F}}}, {}},
      {"ascii-xy",
       PlainScan,
       {.counts = {{0, 12.1875F}, {1, 0.0625F}}},
       {"2 intensities are rounded to 3 decimals: Ascii x-y writes each as F10.3"}},
      // Whole counts up to the largest single precision keeps whole are kept by whole-number
      // fields; a half just below 2^23, or a negative half, is a fraction all the same.
      {"uxd", PlainScan, {.counts = {{0, 8388608.0F}, {1, -3.0F}, {2, -0.0F}}}, {}},
      {"gsas",
       PlainScan,
       {.counts = {{0, 8388607.5F}, {1, -0.5F}, {2, 8388608.0F}}},
       {"2 intensities are rounded to whole numbers: GSAS cw data writes each as F8.0"}},
      // GSAS keeps a step of 0.0001 degree, not one of a hundredth of that.
      {"gsas", PlainScan, {.step = 0.0001F}, {}},
      {"gsas",
       PlainScan,
       {.step = 0.00000125F},
       {"the 2-theta step 1.25e-06 is written as 1.2e-06: GSAS cw data writes it as F10.5 "
        "centidegrees"}},
  };
  for (const Case& c : cases) {
    auto pattern = std::make_unique<PowderPattern>();
    c.scan(*pattern);
    Apply(c.edit, *pattern);
    SCOPED_TRACE(std::string(c.format) + " " + std::string(pattern->title.trimmed()));
    EXPECT_EQ(Texts(ConversionLosses(*pattern, Format(c.format))), c.notes);
  }
}

TEST(ConversionLosses, EveryFormatThatCanBeWrittenDescribesWhatItKeeps) {
  for (const FormatIndex listed : ListFormats(FormatList::output)) {
    const FormatInfo& format = FormatAt(listed);
    SCOPED_TRACE(format.name);
    if (format.write == nullptr) continue;
    const OutputCapacity& keeps = format.capacity;
    EXPECT_NE(keeps.intensities.form, WrittenNumber::Form::none);
    EXPECT_NE(keeps.twoThetaStart.form, WrittenNumber::Form::none);
    EXPECT_NE(keeps.twoThetaStep.form, WrittenNumber::Form::none);
    EXPECT_EQ(keeps.mostPoints > 0, !keeps.pointCountField.empty());
    EXPECT_FALSE(keeps.alpha1Only && !keeps.wavelengths);
    // A format with no room for a title says so for a scan that has one.
    if (keeps.titleWidth == 0 && !keeps.titleEndsAtThreeBlanks) {
      auto pattern = std::make_unique<PowderPattern>();
      PlainScan(*pattern);
      const std::vector<ConversionLoss> losses = ConversionLosses(*pattern, format);
      EXPECT_TRUE(std::any_of(losses.begin(), losses.end(),
                              [](const ConversionLoss& l) { return l.kind == Kind::title; }));
    }
  }
}

// ---- the notes against the files ----------------------------------------------------------

// The leading number of a note ("3 intensities ..."), 0 without a note.
int CountIn(const std::vector<ConversionLoss>& losses, Kind kind) {
  for (const ConversionLoss& loss : losses) {
    if (loss.kind == kind) return std::stoi(loss.text);
  }
  return 0;
}

// The value a note on the 2-theta start or step says is written; the pattern's own without one.
float WrittenAngle(const std::vector<ConversionLoss>& losses, std::string_view name, float own) {
  const std::string lead = "the 2-theta " + std::string(name) + " ";
  for (const ConversionLoss& loss : losses) {
    if (loss.kind != Kind::twoTheta || !loss.text.starts_with(lead)) continue;
    const std::size_t at = loss.text.find(" is written as ") + 15;
    return std::stof(loss.text.substr(at, loss.text.find(':') - at));
  }
  return own;
}

TEST(ConversionLosses, TheNotesOnNumbersAgreeWithWhatTheFormatsReaderGetsBack) {
  for (const std::string_view id : {"gsas", "stoe-raw", "uxd", "dbw", "ascii-xy", "fxye", "xye"}) {
    SCOPED_TRACE(id);
    const FormatIndex format = FormatByBatchId(id, FormatList::output).value();
    test::TempDir dir;
    const std::string path = dir.file("scan.out");

    test::TestSession writing;
    PowderPattern& written = writing.pattern();
    RichScan(written);
    // A step that every header keeps, so that DBW counts its points again from its range.
    written.twoThetaStep = 0.025F;
    written.twoThetaEnd = 10.1625F;
    writing.selection().outputPath.assign(path);
    const std::vector<ConversionLoss> losses = ConversionLosses(written, FormatAt(format));
    const auto kept = std::make_unique<PowderPattern>(written);
    // An x-y file holds its sigmas when asked to.
    writing.toolkit.setPlayer(ascii_output_dialog::kTemplate, [](MemoryUser& user) {
      user.tick(ascii_output_dialog::kWriteSigma, true);
      user.press(1);
    });
    ASSERT_TRUE(writing.session->outputChannel.openForWriting(path));
    ASSERT_EQ(WriteFormat(format, *writing.session), ConversionStatus::success);
    writing.session->outputChannel.close();

    test::TestSession reading;
    PowderPattern& read = reading.pattern();
    read.maxPoints = PowderPattern::kCapacity;
    reading.selection().inputPath.assign(path);
    // The x-y file starts with its title line.
    reading.toolkit.setPlayer(xy_input_dialog::kTemplate, [](MemoryUser& user) {
      user.type(xy_input_dialog::kHeaderLines, "1");
      user.tick(xy_input_dialog::kReadSigma, true);
      user.press(1);
    });
    ASSERT_TRUE(reading.session->inputChannel.openForReading(path));
    ASSERT_EQ(ReadFormat(format, *reading.session), ConversionStatus::success);
    ASSERT_EQ(read.pointCount, kept->pointCount);

    int changed = 0;
    for (int k = 0; k < kept->pointCount; ++k) {
      changed += read.intensities[static_cast<std::size_t>(k)] !=
                 kept->intensities[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(changed, CountIn(losses, Kind::intensities));
    const bool sigmasLost = std::any_of(losses.begin(), losses.end(),
                                        [](const auto& l) { return l.kind == Kind::sigmas; });
    EXPECT_EQ(read.sigmas[0], sigmasLost ? 0.0F : kept->sigmas[0]);
    if (id == "ascii-xy") {
      // Only the positions are written, each rounded: the first is the start as written.
      const bool positionsLost = std::any_of(
          losses.begin(), losses.end(), [](const auto& l) { return l.kind == Kind::twoTheta; });
      EXPECT_EQ(read.twoThetaStart != kept->twoThetaStart, positionsLost);
    } else {
      EXPECT_EQ(read.twoThetaStart, WrittenAngle(losses, "start", kept->twoThetaStart));
      EXPECT_EQ(read.twoThetaStep, WrittenAngle(losses, "step", kept->twoThetaStep));
    }
  }
}

}  // namespace
}  // namespace kavit
