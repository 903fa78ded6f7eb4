/*
 * Checks the GSAS reader and writer through real files, column by column, along with the status,
 * the error line and what is left in the pattern `p`. In the writing tests `scan()` fills `p`,
 * `write()` runs the writer into "out", and `written()` cut up by `Lines()` is compared with text
 * built by `Pair()`. In the reading tests a text goes to `read()` and `p` is examined afterwards.
 * Answers to a dialog must be queued before the call that opens it. The last tests run the same
 * codec through the conversion driver and the batch converter, where one session or one file
 * carries data from step to step.
 */
#include "formats/gsas.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "app/batch_converter.h"
#include "core/conversion_driver.h"
#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr float kUnread = -7.0F;  // stands for values left by an earlier scan

// Cuts as well as pads: a text longer than `width` loses its tail, so the result has exactly
// `width` characters.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Expects the last line to end in CR LF like the others, because the next search starts two
// characters past the terminator just found. The final CR LF adds no empty element, so the size of
// the result is the number of lines, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    out.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return out;
}

// One data pair as written: intensity in eight columns, esd in eight.
std::string Pair(const std::string& intensity, const std::string& esd) {
  // Neither text may exceed eight characters, since the blank count is an unsigned subtraction.
  // `Pair("100.", "10.00")` gives four blanks, "100.", three blanks and "10.00": 16 columns, so
  // that five pairs fill a record of 80.
  return std::string(8 - intensity.size(), ' ') + intensity + std::string(8 - esd.size(), ' ') +
         esd;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// What the writer puts into a slot of the last record that has no point.
const std::string kZeroPair = Pair("0.", "0.00");

// A BANK line with each count right-justified in six columns, as the windows expect them.
std::string Bank(const std::string& points, const std::string& records, const std::string& rest) {
  // Holds for texts of up to six characters; bank lines with wider counts are spelled out by hand
  // in the tests. With "BANK 1" taking columns 1 to 6, the point count lies in columns 7 to 12 and
  // the record count in 13 to 18.
  const auto six = [](const std::string& text) { return std::string(6 - text.size(), ' ') + text; };
  return "BANK 1" + six(points) + six(records) + " CONST " + rest;
}

// Hides the base class `write()` with one that also prepares the output file, and adds a standard
// scan and helpers for the dialogs.
class GsasFixture : public test::CodecFixture {
 protected:
  GsasFixture() : CodecFixture(ReadGsas, WriteGsas) {}

  // The output file as the main dialog leaves it: chosen, opened, possibly holding an old file.
  ConversionStatus write(const std::optional<std::string>& oldContent = std::nullopt) {
    const std::string out = dir.file("out");
    // Done before the writer runs, so that a test can tell whether old content survives, and for
    // how long. With no old content given, nothing is created here.
    if (oldContent) WriteFile(out, *oldContent);
    chosen.outputPath.assign(out);
    return CodecFixture::write();
  }
  // Call it before the `write()` it is meant for. It serves one dialog: a later `write()` with
  // nothing queued leaves the box unticked.
  void renormaliseNextWrite() {
    t.toolkit.queuePlay(slit_dialog::kTemplate, [](MemoryUser& u) {
      u.tick(slit_dialog::kRenormalise, true);
      u.press(1);
    });
  }
  // The count runs on from one `read()` or `write()` to the next, so loops over cases call
  // `clearShown()` before each turn.
  int shownCount(int templateId) const {
    return static_cast<int>(
        std::count_if(t.toolkit.shown().begin(), t.toolkit.shown().end(),
                      [&](const ShownDialog& d) { return d.templateId == templateId; }));
  }
  // Gives intensities of 100, 200, 300 and so on from 10 degrees in steps of 0.02. Sigmas are
  // zero, which makes the writer work out the esds itself. Slots from `points` onwards are left as
  // they were, so a test that depends on them has to set them.
  void scan(std::int32_t points) {
    p.title.assign("Quartz");
    p.twoThetaStart = 10.0F;
    p.twoThetaStep = 0.02F;
    p.pointCount = points;
    for (std::int32_t i = 0; i < points; ++i) {
      p.intensities[static_cast<std::size_t>(i)] = static_cast<float>(100 * (i + 1));
      p.sigmas[static_cast<std::size_t>(i)] = 0;
    }
  }
};

// ---- writing ----------------------------------------------------------------------------------

TEST_F(GsasFixture, WritesTitleBankLineAndRecordsOfEightyColumns) {
  // 3501 is 700 full records of five points and one point more, which shows both a full record and
  // a nearly empty one.
  scan(3501);
  ASSERT_EQ(write(), ConversionStatus::success);
  const std::vector<std::string> lines = Lines(written());
  ASSERT_EQ(lines.size(), 2U + 701U);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80U);
  EXPECT_EQ(lines[0], Padded("   Quartz", 80));
  // Start and step are written in hundredths of a degree, ten columns each: 10.0 becomes
  // 1000.00000 and 0.02 becomes 2.00000. The pieces add up to 71 columns, and nine blanks bring
  // the line to 80.
  const std::string bank = std::string("BANK  1      ") + "  3501" + "    " + "   701" + "  CONST" +
                           "   " + "1000.00000" + "   2.00000" + " 0.0 0.0 ESD" +
                           std::string(9, ' ');
  EXPECT_EQ(lines[1], bank);
  EXPECT_EQ(lines[2], Pair("100.", "10.00") + Pair("200.", "14.14") + Pair("300.", "17.32") +
                          Pair("400.", "20.00") + Pair("500.", "22.36"));
  // Point 3501 alone in the last record.
  EXPECT_EQ(lines.back(), Pair("350100.", "591.69") + Repeat(kZeroPair, 4));
}

TEST_F(GsasFixture, RecordCountIsAlwaysOneMoreThanTheFullRecords) {
  struct Case {
    std::int32_t points;
    std::size_t records;
    std::size_t pointsInLast;
  };
  // The count is points / 5 in whole numbers, plus one. So 3500 points give 701 records, the last
  // holding zero pairs alone, 4 points give one record, and an empty scan still gets one.
  const std::vector<Case> cases{{3500, 701, 0}, {3501, 701, 1}, {4, 1, 4}, {5, 2, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    scan(c.points);
    ASSERT_EQ(write(), ConversionStatus::success);
    const std::vector<std::string> lines = Lines(written());
    ASSERT_EQ(lines.size(), 2 + c.records);
    // The record count sits in six columns from offset 23, after the 13 columns of the bank
    // number, the six of the point count and four blanks.
    EXPECT_EQ(std::stoi(lines[1].substr(23, 6)), static_cast<int>(c.records));
    // Skips 16 columns for each real point in the last record; what remains must be zero pairs up
    // to column 80.
    EXPECT_EQ(lines.back().substr(16 * c.pointsInLast), Repeat(kZeroPair, 5 - c.pointsInLast));
  }
}

TEST_F(GsasFixture, SlotsPastTheLastPointAreZerosNeverAnOlderScan) {
  scan(7);
  // Seven points leave indices 7 to 9 in the second record without a point, and 10 and 11 lie
  // beyond it. Both arrays are filled with leftovers, so either one leaking into the file would
  // show as 999. or 5.00.
  for (std::size_t k = 7; k < 12; ++k) {
    p.intensities[k] = 999.0F;
    p.sigmas[k] = 5.0F;
  }
  ASSERT_EQ(write(), ConversionStatus::success);
  EXPECT_EQ(Lines(written()).back(),
            Pair("600.", "24.49") + Pair("700.", "26.46") + Repeat(kZeroPair, 3));
}

TEST_F(GsasFixture, EsdIsTheSigmaOrCountingStatistics) {
  struct Case {
    const char* name;
    float intensity;
    float sigma;
    std::string pair;
  };
  // A given sigma is written as it stands, but 0.0009 counts as not given. Without one, the esd is
  // the square root of an intensity above 0.001, and 1.00 for anything at or below that, which
  // also keeps a negative intensity away from the square root.
  const std::vector<Case> cases{
      {"sigma given", 100.0F, 5.0F, Pair("100.", "5.00")},
      {"no sigma: square root", 100.0F, 0.0F, Pair("100.", "10.00")},
      {"a sigma below 0.001 is none", 400.0F, 0.0009F, Pair("400.", "20.00")},
      {"no sigma and almost no counts", 0.0005F, 0.0F, Pair("0.", "1.00")},
      {"no sigma and exactly 0.001", 0.001F, 0.0F, Pair("0.", "1.00")},
      {"no sigma and a negative intensity", -4.0F, 0.0F, Pair("-4.", "1.00")},
  };
  scan(static_cast<std::int32_t>(cases.size()));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    p.intensities[k] = cases[k].intensity;
    p.sigmas[k] = cases[k].sigma;
  }
  ASSERT_EQ(write(), ConversionStatus::success);
  const std::vector<std::string> lines = Lines(written());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    // Finds the pair of case k: record k / 5, slot k % 5. The sixth case (k = 5) is therefore at
    // the start of `lines[3]`.
    EXPECT_EQ(lines[2 + k / 5].substr(16 * (k % 5), 16), cases[k].pair);
  }
}

TEST_F(GsasFixture, RenormalisationDividesIntensityAndEsdByFiveSinTheta) {
  // Points at 2-theta 0, 60 and 10 degrees, each with 1000 counts and no sigma.
  scan(3);
  p.twoThetaStart = 0.0F;
  p.twoThetaStep = 60.0F;
  p.intensities = {};
  // The third point, at 120 degrees, keeps zero counts and is not checked.
  p.intensities[0] = p.intensities[1] = 1000.0F;
  renormaliseNextWrite();
  ASSERT_EQ(write(), ConversionStatus::success);
  const std::string record = Lines(written())[2];
  // The sine is zero here, so dividing would give no finite number; the point is written
  // undivided.
  EXPECT_EQ(record.substr(0, 16), Pair("1000.", "31.62")) << "2-theta 0 has no factor: as measured";
  // At 60 degrees the factor is 5 x sin 30 = 2.5, so 1000 becomes 400 and the esd 31.62 becomes
  // 12.65. The esd is taken from the measured intensity and then divided; taken from the
  // renormalised 400 it would be 20.00.
  EXPECT_EQ(record.substr(16, 16), Pair("400.", "12.65"));
  // The pattern keeps the renormalised intensities.
  EXPECT_EQ(p.intensities[0], 1000.0F);
  EXPECT_EQ(p.intensities[1], 400.0F);

  // Below 2-theta of about 23 degrees the factor is below 1 and the intensities grow.
  scan(1);
  // `scan(1)` has put the start back to 10 degrees and the step to 0.02, and this replaces its
  // intensity of 100.
  p.intensities[0] = 1000.0F;
  renormaliseNextWrite();
  ASSERT_EQ(write(), ConversionStatus::success);
  // Dividing by 360 instead of 180 halves 2-theta to theta while turning degrees into radians.
  const double factor = 5.0 * std::sin(10.0 * std::numbers::pi / 360.0);  // 0.4358
  EXPECT_NEAR(p.intensities[0], 1000.0 / factor, 0.01);
  // Both values grow by the same factor: 1000 / 0.4358 is about 2295 and 31.62 / 0.4358 about
  // 72.57.
  EXPECT_EQ(Lines(written())[2].substr(0, 16), Pair("2295.", "72.57"));

  // Left unticked, nothing changes.
  scan(1);
  // No answer is queued this time, so the dialog runs with its box unticked.
  ASSERT_EQ(write(), ConversionStatus::success);
  EXPECT_EQ(Lines(written())[2].substr(0, 16), Pair("100.", "10.00"));
  EXPECT_EQ(p.intensities[0], 100.0F);
}

TEST_F(GsasFixture, KeepsTheOlderFileWhileAskingAboutTheSlitsAndReplacesItWhole) {
  scan(2);
  std::optional<std::uintmax_t> sizeWhenAsked;
  // The lambda runs while the slit dialog is open, which makes it the one place to look at the
  // output file between the start of `write()` and the writing itself.
  t.toolkit.queuePlay(slit_dialog::kTemplate, [&](MemoryUser& u) {
    // The file chosen in the main dialog held an old scan: it stays until the new one is whole.
    sizeWhenAsked = std::filesystem::file_size(dir.file("out"));
    u.press(1);
  });
  ASSERT_EQ(write(std::string(5000, 'x')), ConversionStatus::success);
  // The size is an optional, so this also fails if the dialog never came up.
  EXPECT_EQ(sizeWhenAsked, 5000U);
  // Title, BANK line and one record for two points. Any remainder of the 5000 old characters would
  // make the text longer than these three lines.
  EXPECT_EQ(Lines(written()).size(), 3U);
}

TEST_F(GsasFixture, ANumberTooWideForItsFieldEndsTheWriteWithoutAsterisks) {
  struct Case {
    const char* name;
    std::function<void(PowderPattern&)> change;
    std::size_t linesWritten;
  };
  // The writer stops at the line holding the bad number and puts out no part of it. 100 degrees is
  // 10000.00000, eleven characters for ten columns, so the title alone is written.
  // `intensities[6]` belongs to the second record, so title, BANK line and first record precede
  // it.
  const std::vector<Case> cases{
      {"a start of 100 degrees needs eleven columns",
       [](PowderPattern& q) { q.twoThetaStart = 100.0F; }, 1},
      {"a point count of a million", [](PowderPattern& q) { q.pointCount = 1000000; }, 1},
      {"an intensity of nine digits", [](PowderPattern& q) { q.intensities[6] = 123456789.0F; }, 3},
      {"an esd of ten characters", [](PowderPattern& q) { q.sigmas[0] = 1000000.0F; }, 2},
      {"an intensity that is no number", [](PowderPattern& q) { q.intensities[0] = std::nanf(""); },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets anew whatever the last case changed (start, point count, one intensity or sigma), so
    // the cases do not affect one another. Seven points make two records.
    scan(7);
    c.change(p);
    EXPECT_EQ(write(std::string(5000, 'x')), ConversionStatus::conversionError);
    const std::string s = written();
    EXPECT_EQ(Lines(s).size(), c.linesWritten);
    EXPECT_EQ(s.find('*'), std::string::npos);
    // The old file is gone even though the write failed: what is left is the new file's first
    // lines.
    EXPECT_EQ(s.find('x'), std::string::npos);
  }
}

TEST_F(GsasFixture, AnOutputFileThatCannotBeCreatedIsAWriteError) {
  std::filesystem::create_directory(dir.file("gone"));
  const std::string out = dir.file("gone/out.gsa");
  chosen.outputPath.assign(out);
  // The channel is opened while the directory still exists, and the directory is removed
  // afterwards. The failure therefore comes up inside the writer and not when the file is chosen.
  ASSERT_TRUE(t.session->outputChannel.openForWriting(out));
  std::filesystem::remove_all(dir.file("gone"));
  scan(2);
  ConversionStatus status = ConversionStatus::success;
  // Called directly because the fixture's `write()` would point the output path back to "out",
  // which can be created.
  status = WriteGsas(*t.session);
  EXPECT_EQ(status, ConversionStatus::conversionError);
  // The writer must find out that it has no file before it puts the slit question to the user.
  EXPECT_EQ(shownCount(slit_dialog::kTemplate), 0);
}

// ---- reading ----------------------------------------------------------------------------------

TEST_F(GsasFixture, ReadsTheBankLineByItsWindowsAndTokens) {
  // The last three fields matter for successful cases only; the failing ones leave them at zero
  // and the loop skips them.
  struct Case {
    const char* name;
    std::string bank;
    std::vector<std::string> data;
    ConversionStatus status;
    std::int32_t points = 0;
    float start = 0, step = 0;
  };
  using S = ConversionStatus;
  const std::string pairs = Pair("10.", "1.5") + Pair("20.", "2.5");
  // Start and step are read as hundredths of a degree, so "1000 5" means 10.0 and 0.05. A point
  // count of zero or less is refused as another format, one above 100000 as too many points, and
  // one that cannot be read as a conversion error. In "BANK 1 12 2 CONST" the counts are out of
  // their columns, so the two words before CONST are taken: 12 points, 2 records.
  const std::vector<Case> cases{
      {"the writer's own form",
       "BANK  1      " + std::string("     2    ") +
           "     1  CONST   1000.00000   2.00000 0.0 0.0 ESD",
       {pairs},
       S::success,
       2,
       10.0F,
       0.02F},
      {"lower case is upper-cased first",
       "bank 1     2     1 const 1000 2 0 0 esd",
       {pairs},
       S::success,
       2,
       10.0F,
       0.02F},
      {"whole-number tokens",
       Bank("2", "1", "1000 5 0 0"),
       {"     10.     20."},
       S::success,
       2,
       10.0F,
       0.05F},
      {"tokens with points and exponents",
       Bank("2", "1", "2.5E3 0.25E1"),
       {""},
       S::success,
       2,
       25.0F,
       0.025F},
      {"only ten characters of a token count",
       Bank("2", "1", "1000.000009 2"),
       {""},
       S::success,
       2,
       10.0F,
       0.02F},
      {"the bank number is never read",
       "BANK x     2     1 CONST 1000 2",
       {""},
       S::success,
       2,
       10.0F,
       0.02F},
      // The point count decides how many records are read, whatever the record count says.
      {"the largest scan", Bank("100000", "0", "1000 2"), std::vector<std::string>(10000, ""),
       S::success, 100000, 10.0F, 0.02F},
      {"a negative count: no scan", Bank("-3", "0", "1000 2"), {}, S::notThisFormat},
      {"a count of zero: no scan", Bank("0", "1", "1000 2"), {""}, S::notThisFormat},
      {"CONS is no CONST", "BANK 1     2     1 CONS 1000 2", {}, S::notAvailable},
      {"more points than the maximum", Bank("100001", "1", "1000 2"), {}, S::tooManyPoints},
      // Where a window would take in a piece of the other count, the counts are the last two
      // words before CONST, however wide.
      {"counts a single blank apart",
       "BANK 1 12 2 CONST 1000 5 0 0",
       {"", ""},
       S::success,
       12,
       10.0F,
       0.05F},
      {"counts two blanks apart", "BANK 1  6001  2 CONST 1000 2.5 0 0 STD",
       std::vector<std::string>(601, ""), S::success, 6001, 10.0F, 0.025F},
      {"a seven-digit point count", "BANK 1 1000000 2 CONST 1000 2", {}, S::tooManyPoints},
      {"CONST against the record count",
       "BANK 1 2 1CONST 1000 2",
       {""},
       S::success,
       2,
       10.0F,
       0.02F},
      {"no room for the windows", "1 2 CONST 1000 2", {""}, S::success, 1, 10.0F, 0.02F},
      {"two words before CONST are enough",
       "  10 1 CONST 1000 2",
       {""},
       S::success,
       10,
       10.0F,
       0.02F},
      {"one word before CONST", "12 CONST 1000 2", {}, S::conversionError},
      {"a record count beyond 32 bits", "BANK 1 2 4294967297 CONST 1000 2", {}, S::conversionError},
      {"a count window with letters", Bank("2", "1x", "1000 2"), {}, S::conversionError},
      {"a start that is no number", Bank("2", "1", "abc 2"), {}, S::conversionError},
      {"a step that is no number", Bank("2", "1", "1000 2x"), {}, S::conversionError},
      {"no step", Bank("2", "1", "1000"), {}, S::conversionError},
      {"no start", Bank("2", "1", ""), {}, S::conversionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.toolkit.clearShown();
    // Values no read produces, so that a result left over from the case before cannot pass for a
    // new one.
    p.pointCount = -99;
    p.errorLine = -1;
    std::vector<std::string> lines{"title", c.bank};
    // A record left empty here holds ten counts: this test is about the BANK line.
    for (const std::string& record : c.data) {
      // Ten fields of eight columns. The case with 100000 points thus needs 10000 such records,
      // and the one with 12 points needs two.
      lines.push_back(record.empty() ? Repeat("      1.", 10) : record);
    }
    ASSERT_EQ(read(CrLf(lines)), c.status);
    // After a success `errorLine` is the number of lines read: title, BANK line and data. A
    // failure in the BANK line leaves it at 2, the number of that line.
    EXPECT_EQ(p.errorLine,
              c.status == S::success ? 2 + static_cast<std::int32_t>(c.data.size()) : 2);
    // The wavelengths are asked for only once the BANK line is understood.
    EXPECT_EQ(shownCount(wavelength_dialog::kTemplate), c.status == S::success ? 1 : 0);
    if (c.status != S::success) continue;
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
  }
}

TEST_F(GsasFixture, ReadsTheScanFieldsAndAsksForTheWavelengthsBeforeTheData) {
  p.intensities[0] = kUnread;
  p.countTime = 5.0F;
  std::int32_t pointsWhenAsked = 0;
  float firstIntensityWhenAsked = 0;
  // Runs while the wavelength dialog is open and notes what the reader has stored by then: the
  // scan fields already, the intensities not yet.
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [&](MemoryUser& u) {
    pointsWhenAsked = p.pointCount;
    firstIntensityWhenAsked = p.intensities[0];
    u.type(wavelength_dialog::kAlpha1, "0.70930");
    u.type(wavelength_dialog::kAlpha2, "0.71359");
    u.type(wavelength_dialog::kRatio, "0.5");
    u.press(1);
  });
  // 3501 points would need 351 records and the text has one short one, so the read fails after the
  // dialog. The fields checked below must be set all the same.
  ASSERT_EQ(read(CrLf({"Corundum   run 7", Bank("3501", "351", "1000.0 2.0"), "      1."})),
            ConversionStatus::unexpectedEnd);
  EXPECT_EQ(pointsWhenAsked, 3501);
  EXPECT_EQ(firstIntensityWhenAsked, kUnread);
  EXPECT_EQ(p.title.trimmed(), "Corundum   run 7");
  EXPECT_EQ(p.twoThetaEnd, 80.0F);  // 10 + 3500 x 0.02
  // Set to 5 above: the reader clears a count time left from an earlier scan.
  EXPECT_EQ(p.countTime, 0.0F);
  EXPECT_EQ(p.wavelength1, 0.7093F);
  EXPECT_EQ(p.wavelength2, 0.71359F);
  EXPECT_EQ(p.intensityRatio, 0.5F);
}

TEST_F(GsasFixture, ReadsIntensitiesAloneOrWithTheirEsds) {
  const std::string ten =
      "      1.      2.      3.      4.      5.      6.      7.      8.      9.     10.";
  const std::string pairs =
      "     11.     1.1     12.     1.2     13.     1.3     14.     1.4     15.     1.5";
  struct Case {
    const char* name;
    std::string bank;
    std::vector<std::string> data;
    std::int32_t maxPoints;
    std::vector<float> intensities;  // from index 0; then kUnread where nothing was stored
    std::vector<float> sigmas;
  };
  // A record of 80 columns holds ten intensities, or five pairs when the BANK line names ESD.
  // Eight points with esds thus take two records even where the line states one. Without esds the
  // sigmas of the points read are set to zero, not left alone.
  const std::vector<Case> cases{
      {"ten intensities a record, no sigmas",
       Bank("12", "2", "1000 2"),
       {ten, "     11.     12."},
       100000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       std::vector<float>(12, 0.0F)},
      {"ESD anywhere on the line: five pairs a record",
       Bank("5", "1", "1000 2 ESD"),
       {pairs},
       100000,
       {11, 12, 13, 14, 15},
       {1.1F, 1.2F, 1.3F, 1.4F, 1.5F}},
      // A BANK line of a real file states one record too few: the point count decides.
      {"the points of a record more than the record count",
       Bank("8", "1", "1000 2 ESD"),
       {pairs, Pair("16.", "1.6") + Pair("17.", "1.7") + Pair("18.", "1.8")},
       100000,
       {11, 12, 13, 14, 15, 16, 17, 18, kUnread},
       {1.1F, 1.2F, 1.3F, 1.4F, 1.5F, 1.6F, 1.7F, 1.8F, kUnread}},
      {"record count 0: the point count still decides",
       Bank("3", "0", "1000 2"),
       {"      1.      2.      3.", "not data"},
       100000,
       {1, 2, 3, kUnread},
       {0, 0, 0, kUnread}},
      // Twenty values for a maximum of twelve: the rest of the records is read but not stored.
      {"nothing stored past the maximum",
       Bank("12", "2", "1000 2"),
       {ten, ten},
       12,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, kUnread},
       std::vector<float>(12, 0.0F)},
      {"lines after the last record are not read",
       Bank("2", "1", "1000 2"),
       {"      1.      2.", "x"},
       100000,
       {1, 2, kUnread},
       {0, 0, kUnread}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.maxPoints = c.maxPoints;
    // A slot that still holds this value after the read was not touched, which is how the cases
    // show where storing stops.
    p.intensities.fill(kUnread);
    p.sigmas.fill(kUnread);
    std::vector<std::string> lines{"title", c.bank};
    lines.insert(lines.end(), c.data.begin(), c.data.end());
    ASSERT_EQ(read(CrLf(lines)), ConversionStatus::success);
    // Compares as many slots as the case lists; a `kUnread` at the end of a list checks the first
    // slot past the last one stored.
    for (std::size_t k = 0; k < c.intensities.size(); ++k)
      EXPECT_EQ(p.intensities[k], c.intensities[k]) << k;
    for (std::size_t k = 0; k < c.sigmas.size(); ++k) EXPECT_EQ(p.sigmas[k], c.sigmas[k]) << k;
  }
}

// Layouts that instruments and other programs write besides this writer's own.
TEST_F(GsasFixture, ReadsTheLayoutsOfRealFiles) {
  // `counters(220, 10)` gives " 1   220 1   221" and so on up to 229. Each group is eight columns
  // wide, as a plain count is, so the width alone does not tell the two layouts apart.
  const auto counters = [](int from, int n) {  // (I2, F6.0): counter number 1, then the count
    std::string record;
    for (int i = 0; i < n; ++i) {
      const std::string count = std::to_string(from + i);
      record += " 1" + std::string(6 - count.size(), ' ') + count;
    }
    return record;
  };
  const std::string ten = Repeat("     10.", 10);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<float> intensities;  // from index 0
    std::vector<float> sigmas;
  };
  // Lines between title and BANK line are passed over. In the last case the first record has plain
  // fields, so " 1   220" in the second is one field of eight columns and reads as 1220, its
  // blanks ignored. Read as a counter and a count it would be 220.
  const std::vector<Case> cases{
      {"an instrument parameter line before the BANK line",
       {"cualumina", "Instrument parameter file:bt1demo.ins",
        "BANK  1        3        1 CONST     300.00      5.00 0 0 ESD",
        "    119.     17.    149.     19.    141.     19."},
       {119, 149, 141},
       {17, 19, 19}},
      {"comment lines before the BANK line",
       {"title", "# Calibration from: x.calib", "# Scan number = 842", "BANK 1 2 1 CONST 1000 2",
        "     10.     20."},
       {10, 20},
       {0, 0}},
      {"no type keyword: ten counts a record",
       {"PbSO4", "BANK 1 12 2 CONST 1000 5 0 0", ten, "     11.     12."},
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 12},
       {}},
      {"a counter number before each count",
       {"garnet", "BANK 1 13 2 CONST 2400 5 0 0", counters(220, 10), counters(230, 3) + " 0     0"},
       {220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232},
       {0, 0, 0}},
      {"counter numbers other than 1",
       {"t", "BANK 1 3 1 CONST 1000 2 STD", "12 12345 0     0 9    17"},
       {12345, 0, 17},
       {}},
      // The first record decides: one written in eight-column fields keeps them to the end.
      {"a first record without counters",
       {"t", "BANK 1 12 2 CONST 1000 2", ten, " 1   220     7.5"},
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1220, 7.5F},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.toolkit.clearShown();
    p.intensities.fill(kUnread);
    p.sigmas.fill(kUnread);
    ASSERT_EQ(read(CrLf(c.lines)), ConversionStatus::success);
    // The size of the list is also the expected point count, so a case must give the intensity of
    // every point. Sigmas may be left out.
    EXPECT_EQ(p.pointCount, static_cast<std::int32_t>(c.intensities.size()));
    // Header lines before the BANK line count as lines read, too.
    EXPECT_EQ(p.errorLine, static_cast<std::int32_t>(c.lines.size()));
    for (std::size_t k = 0; k < c.intensities.size(); ++k) {
      EXPECT_EQ(p.intensities[k], c.intensities[k]) << k;
    }
    for (std::size_t k = 0; k < c.sigmas.size(); ++k) EXPECT_EQ(p.sigmas[k], c.sigmas[k]) << k;
    EXPECT_EQ(shownCount(wavelength_dialog::kTemplate), 1);
  }
}

// Two files as instruments wrote them: counter numbers and no type keyword; an instrument
// parameter line before a BANK line with esds.
TEST_F(GsasFixture, ReadsRealFiles) {
  struct Case {
    const char* file;
    std::int32_t points;
    float first, last;
    std::vector<float> head, tail;
  };
  // The last angle follows from the point count: 24 + 2678 x 0.05 = 157.9 for the first file and 3
  // + 3299 x 0.05 = 167.95 for the second.
  const std::vector<Case> cases{
      {"garnet.raw", 2679, 24.0F, 157.9F, {162, 178, 155}, {130, 140, 135}},
      {"al2o3001.gsa", 3300, 3.0F, 167.95F, {119, 149, 141}, {209, 194, 203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(KAVIT_TEST_DATA_DIR) + "/" + c.file;
    ASSERT_EQ(read(ReadFile(path)), ConversionStatus::success);
    // Ends the test if it fails, since the count is used below to index the last three points.
    ASSERT_EQ(p.pointCount, c.points);
    EXPECT_FLOAT_EQ(p.twoThetaStart, c.first);
    EXPECT_NEAR(p.twoThetaEnd, c.last, 1e-3);
    const auto n = static_cast<std::size_t>(c.points);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(p.intensities[k], c.head[k]) << k;
      EXPECT_EQ(p.intensities[n - 3 + k], c.tail[k]) << k;
    }
  }
}

TEST_F(GsasFixture, LayoutsThatAreNotReadAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string reason;
  };
  const std::string data = "  64000.  213.8  3.3  64160.  213.8  3.3";
  // The type word at the end of the BANK line or the word in the place of CONST settles the
  // refusal. ALT wins over an ESD beside it, and lower case is recognised as well. The last case
  // has lines after the title but no BANK line among them; a title alone is an unexpected end
  // instead.
  const std::vector<Case> cases{
      {"ALT records",
       {" Si Std", "BANK 1  5600 1400 CONST   2000.     5.     0.     0. ALT", data},
       "IT LOOKS LIKE A GSAS ALT FILE"},
      {"ALT records with esds named too",
       {"t", "BANK 1 4 1 CONST 2000 5 ALT ESD", data},
       "IT LOOKS LIKE A GSAS ALT FILE"},
      {"FXYE records after comment lines",
       {"GSAS input", "# Mean wavelength is: 0.589", "BANK 1 23699 23699 CONS 49.9 0.1 0 0 FXYE",
        "    2419.600    10.4958        3.19371"},
       "IT LOOKS LIKE A GSAS FXYE FILE"},
      {"FXY records",
       {"t", "bank 1 2 2 cons 49.9 0.1 0 0 fxy", "  49.9  10.5", "  50.0  12.4"},
       "IT LOOKS LIKE A GSAS FXYE FILE"},
      {"a RALF bank",
       {"t", "BANK 1 4000 800 RALF 1000 32 1000 0.0005", data},
       "IT LOOKS LIKE A GSAS RALF FILE"},
      {"a time-of-flight map",
       {"t", "BANK 1 4 1 TIME_MAP 1 0 0 0 STD", "       1       2"},
       "IT LOOKS LIKE A GSAS TIME-OF-FLIGHT FILE"},
      {"log-scaled time of flight",
       {"t", "BANK 1 4 1 LOG6 1000 0.0005 0 0 ESD", data},
       "IT LOOKS LIKE A GSAS TIME-OF-FLIGHT FILE"},
      {"header lines and no BANK line",
       {"title", "Instrument parameter file:x.prm", "data"},
       "no BANK line after the title"},
  };
  // Read as the driver reads a file chosen as GSAS cw data: a refusal names the format (or the
  // look-alike) that the content shows.
  chosen.inputFormat = FormatByBatchId("gsas", FormatList::input).value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.toolkit.clearShown();
    p.intensities.fill(kUnread);
    EXPECT_EQ(read(CrLf(c.lines)), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
    // A refusal comes before any data is stored and before the wavelengths are asked for.
    EXPECT_EQ(p.intensities[0], kUnread);
    EXPECT_EQ(shownCount(wavelength_dialog::kTemplate), 0);
  }
}

TEST_F(GsasFixture, EveryFailureHasItsStatusAndLine) {
  struct Case {
    const char* name;
    std::string text;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  using S = ConversionStatus;
  const std::string bank = Bank("20", "2", "1000 2");
  const std::string ten = Repeat("     10.", 10);
  // For a data record the line reported is the last one read without trouble, so a bad field in
  // the fourth line gives 3. A record with too few values is an unexpected end when it is the last
  // line of the text, and a conversion error when another line follows. 1E39 fails because single
  // precision ends near 3.4E38.
  const std::vector<Case> cases{
      {"an empty file", "", S::unexpectedEnd, 0},
      {"no BANK line", CrLf({"title"}), S::unexpectedEnd, 1},
      {"a data record missing", CrLf({"title", bank, ten}), S::unexpectedEnd, 3},
      {"a data field that is no number", CrLf({"title", bank, ten, "     1.x"}), S::conversionError,
       3},
      {"a first data field that is no number", CrLf({"title", bank, "  1.5.5"}), S::conversionError,
       2},
      {"a value too large for single precision", CrLf({"title", bank, ten, "   1E39"}),
       S::conversionError, 3},
      {"a data field that is no number after a header line",
       CrLf({"title", "Instrument parameter file:x.prm", bank, "  1.5.5"}), S::conversionError, 3},
      {"a counter number that is no whole number", CrLf({"title", bank, " 1   220 x   214"}),
       S::conversionError, 2},
      // A record of counters holding two counts of the ten the point count needs is short.
      {"a count that is no number after counters",
       CrLf({"title", bank, " 1   220 1   214", " 1   2x0"}), S::conversionError, 2},
      {"a data record missing after counters", CrLf({"title", bank, " 1   220 1   214"}),
       S::unexpectedEnd, 2},
      // The last record holds fewer values than the point count needs: the file was cut.
      {"a last record cut short", CrLf({"title", bank, ten, Repeat("     10.", 9)}),
       S::unexpectedEnd, 3},
      {"a last record cut between an intensity and its esd",
       CrLf({"title", Bank("2", "1", "1000 2 ESD"), Pair("10.", "1.0") + "     20."}),
       S::unexpectedEnd, 2},
      {"a record short of values before further records",
       CrLf({"title", bank, Repeat("     10.", 9), ten}), S::conversionError, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.errorLine = -1;
    EXPECT_EQ(read(c.text), c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(GsasFixture, TheWrittenTitleReadsBackShiftedByThreeBlanks) {
  // Sixty characters fill the title as it is read back, so the three blanks the writer puts in
  // front push the last three characters out.
  const std::string title = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";  // 60
  scan(12);
  p.title.assign(title);
  ASSERT_EQ(write(), ConversionStatus::success);
  EXPECT_EQ(Lines(written())[0], "   " + title + std::string(17, ' '));

  // Copied because `read()` overwrites `p`, and kept on the heap because the pattern holds arrays
  // for up to 100000 points.
  const auto before = std::make_unique<PowderPattern>(p);
  p.intensities.fill(kUnread);
  p.sigmas.fill(kUnread);
  ASSERT_EQ(read(written()), ConversionStatus::success);
  EXPECT_EQ(p.title.view(), "   " + title.substr(0, 57));
  EXPECT_EQ(p.pointCount, 12);
  EXPECT_EQ(p.twoThetaStart, before->twoThetaStart);
  EXPECT_EQ(p.twoThetaStep, before->twoThetaStep);
  for (std::size_t k = 0; k < 12; ++k) {
    // Exact equality works because the intensities are whole hundreds and the file keeps no
    // decimals of them.
    EXPECT_EQ(p.intensities[k], before->intensities[k]);
    // The esds written from counting statistics come back as sigmas, to two decimals.
    EXPECT_NEAR(p.sigmas[k], std::sqrt(before->intensities[k]), 0.005);
  }
  // The three slots past the last point are not read: nothing is stored there.
  EXPECT_EQ(p.intensities[12], kUnread);
}

TEST_F(GsasFixture, AFileWithoutEsdsLeavesNoSigmaFromAnEarlierFile) {
  ASSERT_EQ(
      read(CrLf({"t", Bank("2", "1", "1000 2 ESD"), Pair("100.", "7.5") + Pair("400.", "9.5")})),
      ConversionStatus::success);
  // Makes sure the first file did leave a sigma behind; without it the rest of the test would
  // prove nothing.
  EXPECT_EQ(p.sigmas[1], 9.5F);
  ASSERT_EQ(read(CrLf({"t", Bank("2", "1", "1000 2"), "    100.    400."})),
            ConversionStatus::success);
  ASSERT_EQ(write(), ConversionStatus::success);
  // Esds of 10.00 and 20.00 are the square roots of 100 and 400. Had the sigmas of the first file
  // stayed, 7.50 and 9.50 would stand here.
  EXPECT_EQ(Lines(written())[2].substr(0, 32), Pair("100.", "10.00") + Pair("400.", "20.00"));
}

// ---- whole conversions ------------------------------------------------------------------------

// Answers the driver's list selections and records what it shows.
class ListDialogs final : public DriverDialogs {
 public:
  // Position 3 stands for GSAS in both lists. The test below changes the input to 5 for its UXD
  // file and leaves the output alone.
  FormatIndex input = 3;
  FormatIndex output = 3;
  std::vector<std::string> events;

  FormatIndex inputListSelection() override { return input; }
  FormatIndex outputListSelection() override { return output; }
  void showParameters() override {}
  void showFailure(std::string_view message) override {
    // Takes off trailing blanks so that events compare with plain text. For a message of blanks
    // alone, `find_last_not_of` gives npos, the sum wraps to 0 and the event is empty.
    events.push_back(std::string(message.substr(0, message.find_last_not_of(' ') + 1)));
  }
  void showSuccess() override { events.emplace_back("success"); }
  void resetMainDialog() override {}
};

TEST_F(GsasFixture, WithinOneRunEsdsComeFromTheSecondFilesIntensities) {
  ListDialogs dialogs;
  // One driver and one session serve both conversions, so the pattern filled by the first file is
  // still there when the second is read.
  ConversionDriver driver(*t.session, FormatRegistry(), dialogs);
  // The lambda returns nothing, as the ASSERT macros demand, and a failed one leaves the lambda,
  // not the test. Both channels have to be open and both paths set before `driver.convert()`.
  const auto convert = [&](const std::string& input, FormatIndex format, const std::string& text) {
    WriteFile(dir.file(input), text);
    ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file(input)));
    ASSERT_TRUE(t.session->outputChannel.openForWriting(dir.file("out")));
    chosen.inputPath.assign(dir.file(input));
    chosen.outputPath.assign(dir.file("out"));
    dialogs.input = format;
    driver.convert();
  };
  convert("first.gsa", 3,
          CrLf({"t", Bank("2", "1", "1000 2 ESD"), Pair("100.", "7.5") + Pair("400.", "9.5")}));
  EXPECT_EQ(Lines(written())[2].substr(0, 32), Pair("100.", "7.50") + Pair("400.", "9.50"));
  convert("second.uxd", 5,
          CrLf({"_START=10", "_STEPSIZE=0.02", "_STEPCOUNT=2", "_COUNTS", "    900.   1600."}));
  // The UXD file gives counts alone, so the esds must be the roots of 900 and 1600 and not the 7.5
  // and 9.5 of the first file.
  EXPECT_EQ(Lines(written())[2].substr(0, 32), Pair("900.", "30.00") + Pair("1600.", "40.00"));
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"success", "success"}));
}

TEST(GsasBatch, RoundTripUxdToGsasToUxdAnswersBothQuestions) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"),
            CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_STEPTIME=2.000", "_START=30.000",
                  "_STEPSIZE=5.0", "_STEPCOUNT=3", "_COUNTS", "   1000.   1000.   1000."}));
  std::vector<std::string> out, err;
  // Both runs share this console, so the check for an empty `err` further down covers the two of
  // them.
  const Console console{[&](std::string_view l) { out.emplace_back(l); },
                        [&](std::string_view l) { err.emplace_back(l); }};
  // The option stands in for the tick in the slit dialog, as a batch run has no user to ask.
  ASSERT_EQ(RunBatchConverter(std::vector<std::string>{"--renormalise", dir.file("scan.uxd"),
                                                       dir.file("scan.gsa")},
                              console),
            kExitConverted);
  // 2-theta 30, 35 and 40 degrees: 1000 / (5 sin theta) and sqrt(1000) / (5 sin theta).
  const auto renormalised = [](double twoTheta) {
    const double factor = 5.0 * std::sin(twoTheta * std::numbers::pi / 360.0);
    return std::make_pair(std::lround(1000.0 / factor), std::sqrt(1000.0) / factor);
  };
  // Worked out by hand and checked against the formula below before the file is looked at. At 30
  // degrees the factor is 5 x sin 15 = 1.2941, giving 1000 / 1.2941 = 773 and 31.62 / 1.2941 =
  // 24.44.
  const std::vector<std::pair<long, double>> expected{{773, 24.44}, {665, 21.03}, {585, 18.49}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(renormalised(30.0 + 5.0 * static_cast<double>(k)).first, expected[k].first);
    EXPECT_NEAR(renormalised(30.0 + 5.0 * static_cast<double>(k)).second, expected[k].second,
                0.005);
  }
  const std::vector<std::string> gsas = Lines(ReadFile(dir.file("scan.gsa")));
  ASSERT_EQ(gsas.size(), 3U);
  EXPECT_EQ(gsas[1].substr(29, 30), "  CONST   3000.00000 500.00000");  // centidegrees
  EXPECT_EQ(gsas[2], Pair("773.", "24.44") + Pair("665.", "21.03") + Pair("585.", "18.49") +
                         Repeat(kZeroPair, 2));

  // The GSAS file carries no wavelengths, so the way back needs them as options; the 1.54056 of
  // the first UXD file does not come through.
  ASSERT_EQ(RunBatchConverter(
                std::vector<std::string>{"--alpha1", "0.70930", "--alpha2", "0.71359", "--ratio",
                                         "0.5", dir.file("scan.gsa"), dir.file("back.uxd")},
                console),
            kExitConverted);
  EXPECT_TRUE(err.empty());
  const std::string uxd = ReadFile(dir.file("back.uxd"));
  // Shows what the round trip changes: the title moves right by three blanks, the step time of 2
  // seconds comes back as zero, and the counts are the renormalised ones. Start, step and point
  // count return unchanged.
  for (const std::string text :
       {"_SAMPLE='   Quartz", "_WL1= 0.70930\r\n_WL2= 0.71359\r\n_WLRATIO= 0.50000\r\n",
        "_STEPTIME=  0.000\r\n",
        "_STEPSIZE= 5.0000\r\n_START= 30.000\r\n_STEPCOUNT=    3\r\n_COUNTS\r\n    773.    665.    "
        "585.\r\n"}) {
    EXPECT_NE(uxd.find(text), std::string::npos) << text << "\nin\n" << uxd;
  }
}

}  // namespace
}  // namespace kavit
