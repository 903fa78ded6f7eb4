/*
 * Checks reading, writing and detection of GSAS FXYE powder scans with tables of small texts and
 * the results they must give. A reading case builds its text with Lines or CrLf, passes it through
 * readAfterAnotherScan, and compares the scan in p, the notes or refusal in the session, and the
 * dialogs shown. Writing cases fill p by hand and look at the returned status or the text
 * produced; detection needs only a sample of the text. Positions and steps are in hundredths of a
 * degree in the files and in degrees in p, so 1000 in a BANK line is expected as 10.0.
 */
#include "formats/gsas_fxye.h"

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

constexpr float kUnread = -7.0F;  // stands for values left by an earlier scan

// Lines joined with LF, as the beamline files have them.
std::string Lines(const std::vector<std::string>& lines) {
  // The last line gets its LF too, and an empty list gives an empty text, which the empty file
  // case relies on.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lines of a written file, without their CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    out.push_back(text.substr(from, end - from));
    // Steps over both characters of the CR LF, so a text that ends with one gives no empty entry
    // at the end, while an empty line inside it is kept as an empty string.
    from = end + 2;
  }
  return out;
}

// Ties the FXYE reader and writer to the shared codec fixture and adds the preparation that the
// reading cases have in common. Tests of one table run in the same fixture object, so whatever a
// case changes is still there for the next one unless it is reset.
class FxyeFixture : public test::CodecFixture {
 protected:
  FxyeFixture() : CodecFixture(ReadGsasFxye, WriteGsasFxye) {}

  void SetUp() override {
    CodecFixture::SetUp();
    // Read as the driver reads a file chosen as FXYE: a refusal names the format that the
    // content shows.
    chosen.inputFormat = FormatByBatchId("fxye", FormatList::input).value();
  }

  // A read after an earlier scan: every field the reader must set holds something else.
  ConversionStatus readAfterAnotherScan(const std::string& text) {
    // Filling the arrays before the read shows two things afterwards: which points the reader
    // stored, and that it left the element after the last point alone.
    p.intensities.fill(kUnread);
    p.sigmas.fill(kUnread);
    p.twoThetaStart = p.twoThetaStep = p.twoThetaEnd = kUnread;
    p.wavelength1 = p.wavelength2 = p.intensityRatio = kUnread;
    p.countTime = 5.0F;
    // No valid scan has a negative count, so a count that the reader forgot to set cannot match an
    // expected one.
    p.pointCount = -1;
    // Notes and refusals are compared as a whole, so leftovers of the previous case would make the
    // next one fail.
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    // Without this, wavelengthQuestions would also count the dialogs of earlier cases.
    t.toolkit.clearShown();
    return read(text);
  }

  // Counts only the dialogs built from the wavelength template, so other dialogs do not disturb
  // the result. Valid for the latest read only, as readAfterAnotherScan empties the list first.
  int wavelengthQuestions() const {
    return static_cast<int>(std::count_if(
        t.toolkit.shown().begin(), t.toolkit.shown().end(),
        [](const ShownDialog& d) { return d.templateId == wavelength_dialog::kTemplate; }));
  }
};

// ---- reading ----------------------------------------------------------------------------------

const std::string kListedNote =
    "the 2-theta positions are listed point by point: taken as a constant step of ";

// Accepted variants of the layout. Where the BANK line and the listed positions differ by no more
// than printing, the step of the BANK line stands; where they disagree, or the BANK line gives
// none, the listed positions win and a note says so.
TEST_F(FxyeFixture, ReadsTheLayoutsThatWritersUse) {
  struct Case {
    const char* name;
    std::string text;
    std::string title;
    // In degrees, a hundredth of the numbers in the text: 49.900 with a step of 0.100 gives 0.499
    // and 0.001, and the third point ends the scan at 0.501.
    float start, step, end;
    std::vector<float> intensities, sigmas;
    std::optional<float> wavelength;  // nothing: asked
    std::vector<std::string> notes;
  };
  // Some cases turn on small differences. In the first, the quoted 0.590374463 also stands beside
  // the word wavelength, but the mean of 0.589183 must be taken. With a stated step of 0.099987
  // the fourth point lies at 5000.299961 and is printed as 5000.3, which is close enough to keep
  // the stated step without a note. A BANK line saying 1000 and 2 over positions 4990, 5000, 5010
  // is overruled: start 49.9, step 0.1. Blank and comment lines between points count neither as
  // points nor as surplus data lines.
  const std::vector<Case> cases{
      {"a beamline's file: comments, the mean wavelength, blanks around every number",
       Lines({"GSAS input created by BIN11BM from feb09/11bmb_0842.asc",
              "# Calibration from: /data/feb09/11bmb_0821.calib",
              "# Mean wavelength is:     0.589183",
              "# Extra PV 62: 11bma:LambdaCalc, wavelength, \"0.590374463\", A",
              "BANK 1   3  3 CONS       49.900       0.100  0 0 FXYE ",
              "      49.900    36.1980        6.17527    ",
              "      50.000    26.9190        5.32574    ",
              "      50.100    27.5737        5.39229    "}),
       "GSAS input created by BIN11BM from feb09/11bmb_0842.asc",
       0.499F,
       0.001F,
       0.501F,
       {36.198F, 26.919F, 27.5737F},
       {6.17527F, 5.32574F, 5.39229F},
       0.589183F,
       {"the wavelength is taken from a comment line: 0.589183"}},
      {"the calibrated wavelength, six decimals everywhere",
       Lines({"From jun10/11bmb_6231.mda processed @ 10-06-11 14:18 ",
              "# Start 2theta (deg) =    -6.0 ", "# Calibrated wavelength = 0.413529 ",
              "BANK 1 3 3 CONS 50.000000 0.100000  0 0 FXYE", " 50.000000 387.774303 28.806587 ",
              " 50.100000 413.941190 29.782814 ", " 50.200000 419.633262 30.008580 "}),
       "From jun10/11bmb_6231.mda processed @ 10-06-11 14:18",
       0.5F,
       0.001F,
       0.502F,
       {387.774303F, 413.94119F, 419.633262F},
       {28.806587F, 29.782814F, 30.00858F},
       0.413529F,
       {"the wavelength is taken from a comment line: 0.413529"}},
      {"x-y records without esds, an instrument line, tabs and CR LF",
       CrLf({"Si", "Instrument parameter file: inst.prm", "bank1 3 3 const 1000 2 0 0 fxy",
             "1000\t100", "1002\t200.5", "1004\t300"}),
       "Si",
       10.0F,
       0.02F,
       10.04F,
       {100, 200.5F, 300},
       {0, 0, 0},
       std::nullopt,
       {}},
      {"positions printed coarser than the step the BANK line states",
       Lines({"NAC", "BANK 1 4 4 CONS 5000.0 0.099987 0 0 FXYE", "5000 10 1", "5000.1 11 1",
              "5000.2 12 1", "5000.3 13 1"}),
       "NAC",
       50.0F,
       0.00099987F,
       50.003F,
       {10, 11, 12, 13},
       {1, 1, 1, 1},
       std::nullopt,
       {}},
      {"positions that do not follow the BANK line",
       Lines({"t", "BANK 1 3 3 CONS 1000 2 0 0 FXYE", "4990 10 1", "5000 11 1", "5010 12 1"}),
       "t",
       49.9F,
       0.1F,
       50.1F,
       {10, 11, 12},
       {1, 1, 1},
       std::nullopt,
       {kListedNote + "0.1"}},
      {"a BANK line without start and step",
       Lines({"t", "BANK 1 2 2 CONS FXYE", "4990 10 1", "5000 11 1"}),
       "t",
       49.9F,
       0.1F,
       50.0F,
       {10, 11},
       {1, 1},
       std::nullopt,
       {kListedNote + "0.1"}},
      {"a data line past the points of the bank, blank and comment lines among them",
       Lines({"t", "BANK 1 2 2 CONS 4990 10 0 0 FXYE", "4990 10 1", "", "# the next", "5000 11 1",
              "5998.93 205.538 43.1", ""}),
       "t",
       49.9F,
       0.1F,
       50.0F,
       {10, 11},
       {1, 1},
       std::nullopt,
       {"the bank lists 1 more data line than its 2 points: not read"}},
      {"a falling scan, a zero intensity with an esd",
       Lines({"t", "BANK 1 3 3 CONS 7199.3 -0.1 0 0 FXYE", "7199.3 0.000000 8.032901",
              "7199.2 9.191601 9.742584", "7199.1 6.221885 9.1"}),
       "t",
       71.993F,
       -0.001F,
       71.991F,
       {0, 9.191601F, 6.221885F},
       {8.032901F, 9.742584F, 9.1F},
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT leaves the whole test at the first refused text, since the fields checked below mean
    // nothing then. The refusal is printed to show why.
    ASSERT_EQ(readAfterAnotherScan(c.text), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.title.trimmed(), c.title);
    // Must hold before the loop below, which takes the number of points from the expected list.
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    // Compared exactly, without a tolerance: the scaling from hundredths must land on the same
    // float as the decimal literal in the table.
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    for (std::size_t k = 0; k < c.intensities.size(); ++k) {
      EXPECT_EQ(p.intensities[k], c.intensities[k]) << k;
      EXPECT_EQ(p.sigmas[k], c.sigmas[k]) << k;
    }
    EXPECT_EQ(p.intensities[c.intensities.size()], kUnread);  // nothing stored past the scan
    // The preparation put 5 here, so the reader has to reset the count time itself.
    EXPECT_EQ(p.countTime, 0.0F);
    // A wavelength found in a comment line must suppress the question; without one the user is
    // asked exactly once.
    EXPECT_EQ(wavelengthQuestions(), c.wavelength ? 0 : 1);
    if (c.wavelength) {
      EXPECT_EQ(p.wavelength1, *c.wavelength);
      EXPECT_EQ(p.wavelength2, 0.0F);
      EXPECT_EQ(p.intensityRatio, 0.0F);
    }
    // Compares the full list, so a surplus note fails as surely as a missing one.
    EXPECT_EQ(t.session->readingNotes, c.notes);
  }
}

// Banks one after another: --scan picks one, the others are passed over.
TEST_F(FxyeFixture, ABankOfSeveralIsChosenByItsNumber) {
  // The wavelength comment stands before the first bank, yet holds for both: scan 2 is expected
  // with 0.5 as well. The banks differ in length, start and step, so a mix-up of the two shows in
  // every field.
  const std::string text = Lines(
      {"two banks", "# Calibrated wavelength = 0.5", "BANK 1 2 2 CONS 1000 2 0 0 FXYE", "1000 10 1",
       "1002 11 1", "BANK 2 3 3 CONS 2000 5 0 0 FXYE", "2000 20 2", "2005 21 2", "2010 22 2"});
  struct Case {
    std::int32_t scan;
    ConversionStatus status;
    std::vector<float> intensities;
    float start, step;
    std::string said;  // the note on the scans, or the refusal
  };
  const std::vector<Case> cases{
      {1,
       ConversionStatus::success,
       {10, 11},
       10.0F,
       0.02F,
       "the file holds 2 scans: scan 1 is read"},
      {2,
       ConversionStatus::success,
       {20, 21, 22},
       20.0F,
       0.05F,
       "the file holds 2 scans: scan 2 is read"},
      {3, ConversionStatus::notThisFormat, {}, 0, 0, "NO SCAN 3: THE FILE HOLDS 2 SCANS"},
      {0, ConversionStatus::notThisFormat, {}, 0, 0, "NO SCAN 0: THE FILE HOLDS 2 SCANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    // Set before the read because the preparation does not touch the scan number. Numbers count
    // from 1, so 0 is refused just like 3.
    t.session->scanNumber = c.scan;
    ASSERT_EQ(readAfterAnotherScan(text), c.status);
    if (c.status != ConversionStatus::success) {
      EXPECT_EQ(t.session->refusal, c.said);
      // A scan number out of range must be refused before any point is stored.
      EXPECT_EQ(p.intensities[0], kUnread);
      continue;
    }
    ASSERT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    for (std::size_t k = 0; k < c.intensities.size(); ++k)
      EXPECT_EQ(p.intensities[k], c.intensities[k]);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.wavelength1, 0.5F);
    // Only the first note is compared, as the wavelength taken from the comment line leaves a note
    // of its own.
    EXPECT_EQ(t.session->readingNotes.front(), c.said);
  }
}

// All of these give the same status, so the refusal text is what tells them apart. It names the
// other GSAS format where the BANK line shows one, and otherwise says what is missing. The binning
// outweighs the record type: FXYE records under TIME_MAP or SLOG are still refused as
// time-of-flight. In the uneven case the gaps are 1 and 4, so no constant step fits.
TEST_F(FxyeFixture, BanksOfOtherLayoutsAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"counts ten to a record",
       {"t", "BANK 1 3 1 CONST 1000 2 0 0 STD", "     100     200     300"},
       "IT LOOKS LIKE A GSAS CW DATA FILE"},
      {"intensity and esd pairs",
       {"t", "BANK 1 2 1 CONST 1000 2 0 0 ESD", "    100.   10.00    200.   14.14"},
       "IT LOOKS LIKE A GSAS CW DATA FILE"},
      {"ALT records",
       {"t", "BANK 1 4 1 CONST 2000 5 0 0 ALT", "  64000.  213.8  3.3"},
       "IT LOOKS LIKE A GSAS ALT FILE"},
      {"a time-of-flight bank of FXYE records",
       {"t", "BANK 1 2 2 TIME_MAP 1 0 0 0 FXYE", "1000 1 1", "1001 2 1"},
       "IT LOOKS LIKE A GSAS TIME-OF-FLIGHT FILE"},
      {"another binning",
       {"t", "BANK 1 2 2 SLOG 1000 2 0 0 FXYE", "1000 1 1", "1002 2 1"},
       "IT LOOKS LIKE A GSAS TIME-OF-FLIGHT FILE"},
      {"no record type",
       {"t", "BANK 1 2 2 CONS 1000 2 0 0", "1000 1 1", "1002 2 1"},
       "THE BANK LINE NAMES NO FXYE RECORDS"},
      {"no BANK line", {"title", "# a comment", "49.9 1 2"}, "NO BANK LINE AFTER THE TITLE"},
      {"a title alone", {"title"}, "NO BANK LINE AFTER THE TITLE"},
      {"uneven positions",
       {"t", "BANK 1 3 3 CONS FXYE", "1000 1 1", "1001 2 1", "1005 3 1"},
       "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAfterAnotherScan(Lines(c.lines)), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
    // The refusal has to come before the user is troubled with a question about the wavelength.
    EXPECT_EQ(wavelengthQuestions(), 0);
  }
}

// Separates numbers that cannot be used, which give a conversion error with a line, from texts
// that stop too early and banks that are too long.
TEST_F(FxyeFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
  };
  using S = ConversionStatus;
  const std::string bank = "BANK 1 3 3 CONS 1000 2 0 0 FXYE";
  // The bank of 100001 points has no data lines at all, so its count must be judged before the
  // missing lines are noticed. A position of 1E39 is refused although a hundredth of it, 1E37,
  // would fit a float. Under FXYE each point needs exactly three numbers: two or four are errors,
  // whereas two are right for the fxy records above. A new BANK line ends the current bank, so it
  // counts as an early end and not as an unreadable number.
  const std::vector<Case> cases{
      {"an empty file", {}, S::unexpectedEnd, 0},
      {"a point count that is no number",
       {"t", "BANK 1 x 3 CONS 1000 2 0 0 FXYE"},
       S::conversionError,
       1},
      {"no points", {"t", "BANK 1 0 0 CONS 1000 2 0 0 FXYE"}, S::conversionError, 1},
      {"a start that is no number",
       {"t", "BANK 1 3 3 CONS 1.0.0 2 0 0 FXYE"},
       S::conversionError,
       1},
      {"more points than a scan holds",
       {"t", "BANK 1 100001 100001 CONS 1000 2 0 0 FXYE"},
       S::tooManyPoints,
       0},
      {"an esd that is no number", {"t", bank, "1000 1 1", "1002 2 x"}, S::conversionError, 3},
      {"an intensity beyond single precision", {"t", bank, "1000 1E39 1"}, S::conversionError, 2},
      {"a position beyond single precision",
       {"t", bank, "1000 1 1", "1E39 1 1"},
       S::conversionError,
       3},
      {"no esd", {"t", bank, "1000 1 1", "1002 2"}, S::conversionError, 3},
      {"a number too many", {"t", bank, "1000 1 1 1"}, S::conversionError, 2},
      {"fewer lines than points", {"t", bank, "1000 1 1", "1002 2 1"}, S::unexpectedEnd, 0},
      {"the next bank before the last point",
       {"t", bank, "1000 1 1", "1002 2 1", "BANK 2 1 1 CONS 1000 2 0 0 FXYE", "1000 1 1"},
       S::unexpectedEnd,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preparation leaves this field alone. Neighbouring cases often expect the same line, so a
    // value left by the previous one could hide that the reader set nothing.
    p.errorLine = -1;
    EXPECT_EQ(readAfterAnotherScan(Lines(c.lines)), c.status);
    if (c.status == S::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    EXPECT_EQ(wavelengthQuestions(), 0);
  }
}

// ---- writing ----------------------------------------------------------------------------------

TEST_F(FxyeFixture, WritesTitleWavelengthBankLineAndAPointALine) {
  struct Case {
    const char* name;
    float wavelength;
    std::string title;
    std::vector<std::string> lines;
  };
  // A wavelength of 0 leaves out the comment line. An empty title still takes up the first line,
  // because the reader treats that line as the title and looks for the BANK line after it.
  const std::vector<Case> cases{
      {"with a wavelength",
       1.54056F,
       "Quartz standard",
       {"Quartz standard", "# Calibrated wavelength = 1.54056", "BANK 1 3 3 CONS 1000 2 0 0 FXYE",
        "        1000             400              20",
        "        1002          36.198             1.5",
        "        1004               0               1"}},
      {"without one, without a title",
       0.0F,
       "",
       {"", "BANK 1 3 3 CONS 1000 2 0 0 FXYE", "        1000             400              20",
        "        1002          36.198             1.5",
        "        1004               0               1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.title.assign(c.title);
    p.wavelength1 = c.wavelength;
    p.twoThetaStart = 10.0F;
    p.twoThetaStep = 0.02F;
    p.pointCount = 3;
    // A point without a sigma gets the square root of its intensity, and 1 for nothing counted.
    const std::vector<float> counts{400, 36.198F, 0};
    // One value for each rule: 0 with 400 counts becomes 20, 1.5 is kept, and 0.0009 is small
    // enough to pass for no sigma, so with an intensity of 0 it is written as 1.
    const std::vector<float> sigmas{0, 1.5F, 0.0009F};
    std::copy(counts.begin(), counts.end(), p.intensities.begin());
    std::copy(sigmas.begin(), sigmas.end(), p.sigmas.begin());
    ASSERT_EQ(write(), ConversionStatus::success);
    EXPECT_EQ(SplitLines(written()), c.lines);
  }
}

// The writer must report a conversion error for numbers that the reader would refuse or could not
// parse, and for a scan without points.
TEST_F(FxyeFixture, AScanThatCannotBeReadBackIsNotWritten) {
  struct Case {
    const char* name;
    std::int32_t points;
    float start, step, intensity, sigma;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // In the last case start and step are both finite, but the second point would lie at 6e38, above
  // the float limit of about 3.4e38. Checking the two fields alone would not find it.
  const std::vector<Case> cases{
      {"no points", 0, 10, 0.02F, 1, 1},
      {"an infinite intensity", 2, 10, 0.02F, inf, 1},
      {"an infinite sigma", 2, 10, 0.02F, 1, inf},
      {"a NaN intensity", 2, 10, 0.02F, std::nanf(""), 1},
      {"an infinite start", 2, inf, 0.02F, 1, 1},
      {"positions beyond single precision", 3, 3e38F, 3e38F, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.pointCount = c.points;
    p.twoThetaStart = c.start;
    p.twoThetaStep = c.step;
    p.intensities.fill(1.0F);
    p.sigmas.fill(1.0F);
    // The bad value goes into the second point, so looking at the first one is not enough. The
    // fills above have already removed what the previous case put here.
    p.intensities[1] = c.intensity;
    p.sigmas[1] = c.sigma;
    EXPECT_EQ(write(), ConversionStatus::conversionError);
  }
}

// ---- detection --------------------------------------------------------------------------------

TEST(FxyeDetection, TheBankLineNamesTheRecords) {
  struct Case {
    std::string bank;
    Likeness likeness;
  };
  // Case and the blank after BANK do not matter, so bank1 with const and fxy is certain, but BANKS
  // is another word. Both the binning and the record type must fit: constant steps with STD or ESD
  // records are not enough, nor are FXYE records with a time-of-flight binning.
  const std::vector<Case> cases{
      {"BANK 1 23699 23699 CONS 49.900 0.100 0 0 FXYE", Likeness::certain},
      {"bank1 2 2 const 1000 2 0 0 fxy", Likeness::certain},
      {"BANK 1 2 2 SLOG 1000 2 0 0 FXYE", Likeness::none},  // a logarithmic time-of-flight bank
      {"BANK 1 2 2 TIME_MAP 1 0 0 0 FXYE", Likeness::none},
      {"BANK 1 2 2 RALF 1000 32 1000 0.0005 FXYE", Likeness::none},
      {"BANK 1 3 1 CONST 1000 2 0 0 STD", Likeness::none},
      {"BANK 1 3 1 CONST 1000 2 0 0 ESD", Likeness::none},
      {"BANKS 1 2 2 CONS 1000 2 0 0 FXYE", Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    // The BANK line comes third, behind a comment, so detection has to look past comment lines to
    // find it.
    const std::string text = Lines({"title", "# comment", c.bank, "1000 1 1", "1002 2 1"});
    EXPECT_EQ(DetectGsasFxye(SampleOf(text, true)), c.likeness);
  }
  // The first line is the title, whatever it holds.
  EXPECT_EQ(DetectGsasFxye(SampleOf(Lines({"BANK 1 2 2 CONS 1000 2 0 0 FXYE", "1000 1 1"}), true)),
            Likeness::none);
}

}  // namespace
}  // namespace kavit
