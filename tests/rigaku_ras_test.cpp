#include "formats/rigaku_ras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/batch_converter.h"
#include "formats/catalog/detection.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ---- files -------------------------------------------------------------------------------------

// The keys of a header block, `*KEY "value"` each; a value of kGone leaves the key out.
using Keys = std::vector<std::pair<std::string, std::string>>;
const std::string kGone = "(gone)";

// A continuous 2-theta/theta scan of five points from 10 degrees in steps of 0.02 at 2 degrees a
// minute, as a diffractometer writes its header (in part).
Keys ScanKeys() {
  return {{"FILE_COMMENT", ""},
          {"FILE_SAMPLE", "Quartz"},
          {"HW_XG_TARGET_NAME", "Cu"},
          {"HW_XG_WAVE_LENGTH_ALPHA1", "1.540593"},
          {"HW_XG_WAVE_LENGTH_ALPHA2", "1.544414"},
          {"HW_XG_WAVE_LENGTH_BETA", "1.392246"},
          {"MEAS_COND_XG_WAVE_TYPE", "Ka"},
          {"MEAS_DATA_COUNT", "5"},
          {"MEAS_SCAN_AXIS_X", "TwoThetaTheta"},
          {"MEAS_SCAN_AXIS_X_INTERNAL", "TwoThetaTheta"},
          {"MEAS_SCAN_MODE", "CONTINUOUS"},
          {"MEAS_SCAN_SPEED", "2.0000"},
          {"MEAS_SCAN_SPEED_UNIT", "deg/min"},
          {"MEAS_SCAN_START", "10.0000"},
          {"MEAS_SCAN_STEP", "0.0200"},
          {"MEAS_SCAN_STOP", "10.0800"},
          {"MEAS_SCAN_UNIT_X", "deg"},
          {"MEAS_SCAN_UNIT_Y", "counts"}};
}

// The keys with some values changed, added or left out.
Keys With(Keys keys, const Keys& changes) {
  for (const auto& [key, value] : changes) {
    bool found = false;
    for (auto& entry : keys) {
      if (entry.first == key) {
        entry.second = value;
        found = true;
      }
    }
    if (!found) keys.emplace_back(key, value);
  }
  std::erase_if(keys, [](const auto& entry) { return entry.second == kGone; });
  return keys;
}

// Data lines "x intensity factor" as the instruments write them; counts 100, 101, ...
std::vector<std::string> DataLines(int points, double start = 10.0, double step = 0.02,
                                   const std::string& factor = " 1.0000") {
  std::vector<std::string> lines;
  for (int i = 0; i < points; ++i) {
    char x[32];
    std::snprintf(x, sizeof x, "%.4f", start + i * step);
    lines.push_back(std::string(x) + " " + std::to_string(100 + i) + ".0000" + factor);
  }
  return lines;
}

struct RasScan {
  Keys keys = ScanKeys();
  std::vector<std::string> data = DataLines(5);
};

std::vector<std::string> ScanLines(const RasScan& scan) {
  std::vector<std::string> lines{"*RAS_HEADER_START"};
  for (const auto& [key, value] : scan.keys) lines.push_back("*" + key + " \"" + value + "\"");
  lines.emplace_back("*RAS_HEADER_END");
  lines.emplace_back("*RAS_INT_START");
  lines.insert(lines.end(), scan.data.begin(), scan.data.end());
  lines.emplace_back("*RAS_INT_END");
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A whole file of scans, its lines ended as given.
std::string RasFile(const std::vector<RasScan>& scans, const std::string& end = "\r\n") {
  std::vector<std::string> lines{"*RAS_DATA_START"};
  for (const RasScan& scan : scans) {
    const std::vector<std::string> more = ScanLines(scan);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  lines.emplace_back("*RAS_DATA_END");
  return Joined(lines, end);
}

std::string RasFile(const Keys& keys, const std::vector<std::string>& data) {
  return RasFile({RasScan{keys, data}});
}

class RasFixture : public test::CodecFixture {
 protected:
  RasFixture() : CodecFixture(ReadRigakuRas, nullptr) {}

  ConversionStatus read(const std::string& text, std::int32_t scan = 1) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.session->scanNumber = scan;
    return CodecFixture::read(text);
  }
  const std::vector<std::string>& notes() const { return t.session->readingNotes; }
  const std::string& refusal() const { return t.session->refusal; }
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown())
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    return shown;
  }
  std::vector<float> intensities() const {
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

const std::string kRatioNote = "the file states no K-alpha2/K-alpha1 intensity ratio: 0.5 taken";

// ---- reading -----------------------------------------------------------------------------------

TEST_F(RasFixture, ReadsThePositionsAndCountsOfEachLayout) {
  struct Case {
    std::string what;
    std::string file;
    float start, step, end;
    std::vector<float> counts;
    std::vector<std::string> notes;
  };
  const std::vector<float> plain{100, 101, 102, 103, 104};
  std::vector<std::string> attenuated = DataLines(5);
  attenuated[2] = "10.0400 102.0000 8.5000";  // counted behind an attenuator of factor 8.5
  std::vector<std::string> spaced = DataLines(5);
  spaced[1] = "  10.0200\t101  1.0  ";
  spaced.insert(spaced.begin() + 3, "   ");
  std::vector<std::string> twoColumns;
  for (int i = 0; i < 5; ++i) {
    twoColumns.push_back(std::to_string(10 + 2 * i) + " " + std::to_string(100 + i));
  }
  const std::vector<Case> cases{
      {"as the instruments write it, CR LF",
       RasFile(ScanKeys(), DataLines(5)),
       10.0F,
       0.02F,
       10.08F,
       plain,
       {kRatioNote}},
      {"LF line ends, header numbers with ten decimals",
       RasFile({RasScan{With(ScanKeys(), {{"MEAS_SCAN_START", "10.0000000000"},
                                          {"MEAS_SCAN_STEP", "0.0200000000"},
                                          {"MEAS_DATA_COUNT", "5.0000000000"}}),
                        DataLines(5)}},
               "\n"),
       10.0F,
       0.02F,
       10.08F,
       plain,
       {kRatioNote}},
      {"blanks, tabs and a blank line among the data",
       RasFile(ScanKeys(), spaced),
       10.0F,
       0.02F,
       10.08F,
       plain,
       {kRatioNote}},
      {"an attenuator factor other than 1",
       RasFile(ScanKeys(), attenuated),
       10.0F,
       0.02F,
       10.08F,
       {100, 101, 867, 103, 104},
       {"attenuator factors applied to the counts of 1 point", kRatioNote}},
      {"factors of 0: none recorded",
       RasFile(ScanKeys(), DataLines(5, 10.0, 0.02, " 0.0000")),
       10.0F,
       0.02F,
       10.08F,
       plain,
       {"5 points have an attenuator factor of 0 or less: their counts are taken as stored",
        kRatioNote}},
      {"no attenuator column",
       RasFile(With(ScanKeys(), {{"MEAS_SCAN_STEP", "2"}, {"MEAS_SCAN_START", "10"}}), twoColumns),
       10.0F,
       2.0F,
       18.0F,
       plain,
       {kRatioNote}},
      {"a falling scan",
       RasFile(With(ScanKeys(), {{"MEAS_SCAN_START", "10.08"}, {"MEAS_SCAN_STEP", "-0.02"}}),
               DataLines(5, 10.08, -0.02)),
       10.08F,
       -0.02F,
       10.0F,
       plain,
       {kRatioNote}},
      {"positions off the stated step, evenly stepped",
       RasFile(ScanKeys(), DataLines(5, 10.0, 0.025)),
       10.0F,
       0.025F,
       10.1F,
       plain,
       {"the 2-theta positions are listed point by point: taken as a constant step of 0.025",
        kRatioNote}},
      {"no start or step stated",
       RasFile(With(ScanKeys(), {{"MEAS_SCAN_START", kGone}, {"MEAS_SCAN_STEP", kGone}}),
               DataLines(5)),
       10.0F,
       0.02F,
       10.08F,
       plain,
       {"the 2-theta positions are listed point by point: taken as a constant step of 0.02",
        kRatioNote}},
      {"a point count other than the lines",
       RasFile(ScanKeys(), DataLines(4)),
       10.0F,
       0.02F,
       10.06F,
       {100, 101, 102, 103},
       {"the header states 5 points; the file holds 4", kRatioNote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.intensities.fill(-9.0F);
    ASSERT_EQ(read(c.file), ConversionStatus::success) << refusal();
    EXPECT_FLOAT_EQ(p.twoThetaStart, c.start);
    EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
    EXPECT_FLOAT_EQ(p.twoThetaEnd, c.end);
    EXPECT_EQ(intensities(), c.counts);
    EXPECT_EQ(p.intensities[c.counts.size()], -9.0F);  // nothing stored past the scan
    EXPECT_EQ(notes(), c.notes);
  }
}

TEST_F(RasFixture, TakesTimeWavelengthsAndTitleFromTheHeader) {
  struct Case {
    std::string what;
    Keys changes;
    float countTime;
    float wavelength1, wavelength2, ratio;
    std::string title;
    std::vector<float> counts;
    std::vector<std::string> notes;
  };
  const std::vector<float> plain{100, 101, 102, 103, 104};
  const std::vector<Case> cases{
      {"continuous: 60 s x step / speed",
       {},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       "Quartz",
       plain,
       {kRatioNote}},
      {"continuous, no unit stated",
       {{"MEAS_SCAN_SPEED_UNIT", kGone}},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       "Quartz",
       plain,
       {kRatioNote}},
      {"step scan: seconds at each step",
       {{"MEAS_SCAN_MODE", "STEP"}, {"MEAS_SCAN_SPEED", "12.00"}, {"MEAS_SCAN_SPEED_UNIT", "sec"}},
       12.0F,
       1.540593F,
       1.544414F,
       0.5F,
       "Quartz",
       plain,
       {kRatioNote}},
      {"no speed",
       {{"MEAS_SCAN_SPEED", kGone}},
       0.0F,
       1.540593F,
       1.544414F,
       0.5F,
       "Quartz",
       plain,
       {"no counting time per step in the file: 0 taken", kRatioNote}},
      {"counts per second made counts",
       {{"MEAS_SCAN_UNIT_Y", "cps"}, {"MEAS_SCAN_SPEED", "0.6"}},
       2.0F,
       1.540593F,
       1.544414F,
       0.5F,
       "Quartz",
       {200, 202, 204, 206, 208},
       {"counts per second multiplied by the counting time per step", kRatioNote}},
      {"K-alpha1 behind a monochromator",
       {{"MEAS_COND_XG_WAVE_TYPE", "Ka1"}},
       0.6F,
       1.540593F,
       0.0F,
       0.0F,
       "Quartz",
       plain,
       {}},
      {"K-beta",
       {{"MEAS_COND_XG_WAVE_TYPE", "Kb"}},
       0.6F,
       1.392246F,
       0.0F,
       0.0F,
       "Quartz",
       plain,
       {}},
      {"no K-alpha2",
       {{"HW_XG_WAVE_LENGTH_ALPHA2", ""}},
       0.6F,
       1.540593F,
       0.0F,
       0.0F,
       "Quartz",
       plain,
       {}},
      // "ア" and "表" in Shift-JIS end in the bytes of "A" and "\".
      {"a Shift-JIS sample name",
       {{"FILE_SAMPLE", "\x83\x41\x95\x5C|Si 640c"}},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       "|Si 640c",
       plain,
       {kRatioNote}},
      {"a UTF-8 sample name",
       {{"FILE_SAMPLE", "Fe\xE2\x82\x82O\xE2\x82\x83 at 2\xCE\xB8"}},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       "FeO at 2Theta",
       plain,
       {kRatioNote}},
      {"a sample name longer than a title",
       {{"FILE_SAMPLE", std::string(70, 'Q')}},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       std::string(60, 'Q'),
       plain,
       {kRatioNote}},
      {"no sample name",
       {{"FILE_SAMPLE", kGone}},
       0.6F,
       1.540593F,
       1.544414F,
       0.5F,
       "",
       plain,
       {kRatioNote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.title.assign("left from before");
    p.countTime = 99.0F;
    ASSERT_EQ(read(RasFile(With(ScanKeys(), c.changes), DataLines(5))), ConversionStatus::success);
    EXPECT_FLOAT_EQ(p.countTime, c.countTime);
    EXPECT_FLOAT_EQ(p.wavelength1, c.wavelength1);
    EXPECT_FLOAT_EQ(p.wavelength2, c.wavelength2);
    EXPECT_FLOAT_EQ(p.intensityRatio, c.ratio);
    EXPECT_EQ(p.title.trimmed(), c.title);
    EXPECT_EQ(intensities(), c.counts);
    EXPECT_EQ(notes(), c.notes);
  }
  EXPECT_EQ(wavelengthQuestions(), 0);
}

TEST_F(RasFixture, AsksForTheWavelengthsOnlyWhenTheFileHasNone) {
  for (const std::string& alpha1 : {std::string(kGone), std::string(""), std::string("unknown")}) {
    SCOPED_TRACE(alpha1);
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
      u.type(wavelength_dialog::kAlpha1, "0.70930");
      u.type(wavelength_dialog::kAlpha2, "0.71359");
      u.type(wavelength_dialog::kRatio, "0.52");
      u.press(1);
    });
    const int before = wavelengthQuestions();
    ASSERT_EQ(read(RasFile(With(ScanKeys(), {{"HW_XG_WAVE_LENGTH_ALPHA1", alpha1}}), DataLines(5))),
              ConversionStatus::success);
    EXPECT_EQ(wavelengthQuestions(), before + 1);
    EXPECT_FLOAT_EQ(p.wavelength1, 0.7093F);
    EXPECT_FLOAT_EQ(p.wavelength2, 0.71359F);
    EXPECT_FLOAT_EQ(p.intensityRatio, 0.52F);
  }
}

// ---- the scan axis -----------------------------------------------------------------------------

TEST_F(RasFixture, ReadsTwoThetaScansAndRefusesOthers) {
  struct Case {
    std::string internal;  // kGone: no such key
    std::string shown;
    std::string refusal;  // empty: read
  };
  const std::vector<Case> cases{
      {"TwoThetaTheta", "TwoThetaTheta", ""},
      {"TwoThetaOmega", "TwoThetaOmega", ""},
      {"TwoTheta", "TwoTheta", ""},
      {kGone, "2\x83\xC6/\x83\xC6", ""},  // 2θ/θ in Shift-JIS
      {kGone, "2\xCE\xB8/\xCF\x89", ""},  // 2θ/ω in UTF-8
      {kGone, "2\x83\xC6", ""},           // 2θ
      {kGone, "TwoThetaTheta", ""},
      {"TwoThetaTheta", "Omega", ""},  // the id decides
      {"Omega", "Omega", "THE SCAN AXIS IS OMEGA, NOT 2-THETA"},
      {"Omega", "2\x83\xC6/\x83\xC6", "THE SCAN AXIS IS OMEGA, NOT 2-THETA"},
      {kGone, "\x83\xD6", "THE SCAN AXIS IS OMEGA, NOT 2-THETA"},  // ω in Shift-JIS
      {"TwoThetaChi", "2\x83\xC6\x83\xD4", "THE SCAN AXIS IS TWOTHETACHI, NOT 2-THETA"},
      {"Phi", "Phi", "THE SCAN AXIS IS PHI, NOT 2-THETA"},
      {kGone, "\x8E\x9E\x8A\xD4", "THE SCAN AXIS IS NOT 2-THETA"},  // "time" in kanji
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.internal + " / " + c.shown);
    const std::string file = RasFile(With(ScanKeys(), {{"MEAS_SCAN_AXIS_X_INTERNAL", c.internal},
                                                       {"MEAS_SCAN_AXIS_X", c.shown}}),
                                     DataLines(5));
    if (c.refusal.empty()) {
      EXPECT_EQ(read(file), ConversionStatus::success);
      EXPECT_EQ(p.pointCount, 5);
    } else {
      EXPECT_EQ(read(file), ConversionStatus::notThisFormat);
      EXPECT_EQ(refusal(), c.refusal);
    }
  }
  // A file that names no axis at all is read, saying so.
  ASSERT_EQ(read(RasFile(With(ScanKeys(),
                              {{"MEAS_SCAN_AXIS_X_INTERNAL", kGone}, {"MEAS_SCAN_AXIS_X", kGone}}),
                         DataLines(5))),
            ConversionStatus::success);
  EXPECT_EQ(notes(),
            (std::vector<std::string>{"the file names no scan axis: read as 2-theta", kRatioNote}));
}

// ---- several scans -----------------------------------------------------------------------------

TEST_F(RasFixture, ReadsTheChosenScanOfSeveral) {
  // A 2-theta scan, a rocking curve, another 2-theta scan; temperatures logged after the first.
  const RasScan first;
  const RasScan rocking{With(ScanKeys(), {{"MEAS_SCAN_AXIS_X_INTERNAL", "Omega"}}),
                        DataLines(7, 15.0, 0.01)};
  const RasScan third{With(ScanKeys(), {{"MEAS_SCAN_START", "20"},
                                        {"MEAS_SCAN_STEP", "0.5"},
                                        {"MEAS_DATA_COUNT", "3"},
                                        {"FILE_SAMPLE", "third"}}),
                      DataLines(3, 20.0, 0.5)};
  std::vector<std::string> lines{"*RAS_DATA_START"};
  for (const RasScan* scan : {&first, &rocking, &third}) {
    const std::vector<std::string> more = ScanLines(*scan);
    lines.insert(lines.end(), more.begin(), more.end());
    if (scan == &first) {
      lines.insert(lines.end(), {"*RAS_TEMPERATURE_START", "10.0000 25.000", "10.0200 25.000",
                                 "*RAS_TEMPERATURE_END"});
    }
  }
  lines.insert(lines.end(), {"*RAS_DATA_END", "*DSC_DATA_END"});
  const std::string file = Joined(lines, "\r\n");

  struct Case {
    std::int32_t scan;
    ConversionStatus status;
    std::int32_t points;
    float start;
    std::string title;
    std::string said;  // the note naming the scan, or the refusal
  };
  const std::vector<Case> cases{
      {1, ConversionStatus::success, 5, 10.0F, "Quartz", "the file holds 3 scans: scan 1 is read"},
      {3, ConversionStatus::success, 3, 20.0F, "third", "the file holds 3 scans: scan 3 is read"},
      {2, ConversionStatus::notThisFormat, 0, 0, "", "THE SCAN AXIS IS OMEGA, NOT 2-THETA"},
      {4, ConversionStatus::notThisFormat, 0, 0, "", "NO SCAN 4: THE FILE HOLDS 3 SCANS"},
      {0, ConversionStatus::notThisFormat, 0, 0, "", "NO SCAN 0: THE FILE HOLDS 3 SCANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    ASSERT_EQ(read(file, c.scan), c.status);
    if (c.status != ConversionStatus::success) {
      EXPECT_EQ(refusal(), c.said);
      continue;
    }
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.title.trimmed(), c.title);
    ASSERT_FALSE(notes().empty());
    EXPECT_EQ(notes().front(), c.said);
  }
  // A file of one scan says nothing of scans.
  ASSERT_EQ(read(RasFile({first})), ConversionStatus::success);
  EXPECT_EQ(notes(), std::vector<std::string>{kRatioNote});
}

// ---- failures ----------------------------------------------------------------------------------

TEST_F(RasFixture, EveryFailureHasItsStatus) {
  struct Case {
    std::string what;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // for a conversion error
    std::string refusal;     // for a refusal
  };
  const std::string whole = RasFile(ScanKeys(), DataLines(5));
  const auto cutAfter = [&](const std::string& text) {
    return whole.substr(0, whole.find(text) + text.size());
  };
  const std::size_t headerLines = ScanKeys().size() + 3;  // data start, header start and end
  const auto dataLine = [&](std::size_t k) {
    return static_cast<std::int32_t>(headerLines + 1 + k);
  };
  std::vector<std::string> letter = DataLines(5);
  letter[3] = "10.0600 1O3.0000 1.0000";
  std::vector<std::string> oneNumber = DataLines(5);
  oneNumber[0] = "10.0000";
  std::vector<std::string> huge = DataLines(5);
  huge[4] = "10.0800 1.0E39 1.0000";
  std::vector<std::string> hugeFactor = DataLines(5);
  hugeFactor[1] = "10.0200 101.0000 1.0E38";
  std::vector<std::string> uneven = DataLines(5);
  uneven[2] = "10.0500 102.0000 1.0000";
  const std::vector<Case> cases{
      {"an empty file", "", ConversionStatus::unexpectedEnd, 0, ""},
      {"blank lines only", "\r\n  \r\n", ConversionStatus::unexpectedEnd, 0, ""},
      {"another format", "_SAMPLE='Quartz'\r\n", ConversionStatus::notThisFormat, 0,
       "NO *RAS_DATA_START LINE"},
      {"no scans", "*RAS_DATA_START\r\n*RAS_DATA_END\r\n", ConversionStatus::notThisFormat, 0,
       "NO SCAN IN THE FILE"},
      {"a scan without points", RasFile(ScanKeys(), {}), ConversionStatus::notThisFormat, 0,
       "THE SCAN HOLDS NO POINTS"},
      {"cut after the first line", cutAfter("*RAS_DATA_START\r\n"), ConversionStatus::unexpectedEnd,
       0, ""},
      {"cut in the header", cutAfter("*MEAS_SCAN_MODE"), ConversionStatus::unexpectedEnd, 0, ""},
      {"cut in the data", cutAfter("10.0400 102.0000 1.0000\r\n"), ConversionStatus::unexpectedEnd,
       0, ""},
      {"cut in a data line", cutAfter("10.0400"), ConversionStatus::conversionError, dataLine(2),
       ""},
      {"cut before *RAS_INT_END", cutAfter("10.0800 104.0000 1.0000\r\n"),
       ConversionStatus::unexpectedEnd, 0, ""},
      {"a letter in a count", RasFile(ScanKeys(), letter), ConversionStatus::conversionError,
       dataLine(3), ""},
      {"a line of one number", RasFile(ScanKeys(), oneNumber), ConversionStatus::conversionError,
       dataLine(0), ""},
      {"a count beyond single precision", RasFile(ScanKeys(), huge),
       ConversionStatus::conversionError, dataLine(4), ""},
      {"a factor that takes a count beyond single precision", RasFile(ScanKeys(), hugeFactor),
       ConversionStatus::conversionError, dataLine(1), ""},
      {"positions of no constant step", RasFile(ScanKeys(), uneven),
       ConversionStatus::notThisFormat, 0, "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.errorLine = -1;
    EXPECT_EQ(read(c.file), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    EXPECT_EQ(refusal(), c.refusal);
  }
  // The chosen scan whole, the file broken off after it: what it holds is read.
  ASSERT_EQ(read(cutAfter("*RAS_INT_END\r\n")), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 5);
}

TEST_F(RasFixture, StoresNoPointPastMaxPoints) {
  for (const std::int32_t points : {3, 4, 5}) {
    SCOPED_TRACE(points);
    p.maxPoints = 4;
    p.intensities.fill(-9.0F);
    const ConversionStatus status = read(RasFile(ScanKeys(), DataLines(points)));
    if (points <= 4) {
      EXPECT_EQ(status, ConversionStatus::success);
      EXPECT_EQ(p.pointCount, points);
    } else {
      EXPECT_EQ(status, ConversionStatus::tooManyPoints);
    }
    EXPECT_EQ(p.intensities[4], -9.0F);
  }
}

// ---- through the batch converter ---------------------------------------------------------------

TEST(RasBatch, TheScanOptionPicksTheScanAndTheNoteNamesIt) {
  TempDir dir;
  const RasScan first;
  const RasScan second{
      With(ScanKeys(),
           {{"MEAS_SCAN_START", "20"}, {"MEAS_SCAN_STEP", "0.5"}, {"MEAS_DATA_COUNT", "2"}}),
      {"20.0 7 1", "20.5 8 1"}};
  WriteFile(dir.file("two.ras"), RasFile({first, second}));
  std::vector<std::string> printed;
  const Console console{[&](std::string_view line) { printed.emplace_back(line); },
                        [&](std::string_view line) { printed.emplace_back(line); }};
  const std::vector<std::string> args{
      "--scan",           "2", "--no-title-line", "--to", "ascii-xy", dir.file("two.ras"),
      dir.file("two.dat")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("two.dat")), "   20.000,     7.000\r\n   20.500,     8.000\r\n");
  EXPECT_NE(
      std::find(printed.begin(), printed.end(), "  note: the file holds 2 scans: scan 2 is read"),
      printed.end());
}

// ---- detection ---------------------------------------------------------------------------------

TEST(RasDetection, TheFirstMarkerTellsTheFormat) {
  struct Case {
    std::string bytes;
    bool whole;
    Likeness likeness;
  };
  const std::vector<Case> cases{
      {"*RAS_DATA_START\r\n*RAS_HEADER_START\r\n", true, Likeness::certain},
      {"\xEF\xBB\xBF*RAS_DATA_START\n", true, Likeness::certain},
      {"\r\n*RAS_HEADER_START  \r\n*FILE_SAMPLE \"x\"", false, Likeness::certain},
      {"*RAS_DATA_START", false, Likeness::none},  // a first line the window may have cut
      {"*RAS_DATA\r\n", true, Likeness::none},
      {"*RAS_TEMPERATURE_START\r\n", true, Likeness::none},
      {"Quartz\r\n*RAS_DATA_START\r\n", true, Likeness::none},
      {"", true, Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DetectRigakuRas(SampleOf(c.bytes, c.whole)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
