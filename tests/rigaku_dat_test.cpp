/*
 * Checks the reader and the detector for Rigaku text files made of *KEY = value lines and *BEGIN
 * to *END scan blocks. Small builders produce keys, counts, scans and whole files, and a test then
 * removes, replaces or cuts pieces to make its variant. The fixture's read sets the scan number
 * and empties the session's notes and refusal before it runs the reader. Results are then judged
 * by status, pattern values, notes or refusal text, and by how often the wavelength dialog
 * appeared. Several tests address keys by their position in the builders' lists, so that order
 * matters.
 */
#include "formats/rigaku_dat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/support/sample_lines.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::CrLf;

// `*KEY = value`, the key padded as the instruments pad it.
std::string Key(const std::string& key, const std::string& value) {
  std::string line = "*" + key;
  // The larger of the two sizes is taken because resize would otherwise cut a key longer than 16
  // characters. "*TYPE" grows from 5 to 16 columns before the equals sign.
  line.resize(std::max<std::size_t>(line.size(), 16), ' ');
  return line + "=  " + value;
}

// The counts of a scan, comma-and-blank separated, four to a line.
std::vector<std::string> CountLines(const std::vector<int>& counts) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The separator goes only between counts of the same line, so no line ends in a comma. Six
    // counts give "120, 135, 129, 140" and "8501, 133".
    if (i % 4 == 0) lines.emplace_back();
    lines.back() += (i % 4 == 0 ? "" : ", ") + std::to_string(counts[i]);
  }
  return lines;
}

// One scan block: *BEGIN, its keys, *COUNT and the counts, *END.
std::vector<std::string> Scan(const std::vector<std::string>& keys,
                              const std::vector<int>& counts) {
  std::vector<std::string> lines{"*BEGIN"};
  lines.insert(lines.end(), keys.begin(), keys.end());
  // The stated count is taken from the data and so agrees with it. Tests that need a *COUNT at
  // odds with the numbers write their lines out by hand.
  lines.push_back(Key("COUNT", std::to_string(counts.size())));
  const std::vector<std::string> data = CountLines(counts);
  lines.insert(lines.end(), data.begin(), data.end());
  lines.emplace_back("*END");
  return lines;
}

std::vector<std::string> Header() {
  // The two wavelengths sit at indexes 2 and 3, where a later test erases them; a key inserted
  // before them would make it erase the wrong lines.
  return {Key("TYPE", "Raw"),
          Key("GROUP_COUNT", "1"),
          Key("WAVE_LENGTH1", "1.54056"),
          Key("WAVE_LENGTH2", "1.5444"),
          Key("XUNIT", "deg."),
          Key("YUNIT", "cps"),
          Key("SCAN_MODE", "CONTINUOUS"),
          Key("MEAS_MODE", "FT")};
}

std::vector<std::string> ScanKeys() {
  // *START, *STOP and *STEP are at indexes 0, 1 and 2, which tests use to drop or replace them.
  // With six counts the range is consistent: 10 + 5 * 0.02 = 10.1.
  return {Key("START", "10.000"), Key("STOP", "10.100"), Key("STEP", "0.020"),
          Key("SPEED", "2.000"),  Key("KV", "40"),       Key("MA", "30")};
}

// 8501 opens the second count line and 133 ends it. The failure cases search the file for these
// digits to find where to cut, so neither may turn up earlier in the file.
const std::vector<int> kSix{120, 135, 129, 140, 8501, 133};

std::string File(std::vector<std::string> header,
                 const std::vector<std::vector<std::string>>& scans, bool eof = true) {
  // The header comes in by value and is extended in place, so the caller's list stays as it was.
  // Without eof the file ends after the last *END.
  for (const auto& scan : scans) header.insert(header.end(), scan.begin(), scan.end());
  if (eof) header.emplace_back("*EOF");
  return CrLf(header);
}

class RigakuDatFixture : public test::CodecFixture {
 protected:
  RigakuDatFixture() : CodecFixture(ReadRigakuDat, nullptr) {}

  // The scan number is set on every call, so a read without the argument goes back to scan 1 even
  // after another scan was asked for.
  ConversionStatus read(const std::string& text, std::int32_t scan = 1) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.session->scanNumber = scan;
    return CodecFixture::read(text);
  }
  const std::vector<std::string>& notes() const { return t.session->readingNotes; }
  // Counts over all dialogs the fixture's toolkit has shown, which read does not reset. After a
  // second read, an unchanged number therefore means that the read asked nothing.
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown())
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    return shown;
  }
  std::vector<float> intensities() const {
    // Copies only the first pointCount values. The lower bound of 0 keeps a negative count from
    // producing a reversed iterator range.
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

TEST_F(RigakuDatFixture, ReadsAScanAsTheInstrumentWritesIt) {
  ASSERT_EQ(read(File(Header(), {Scan(ScanKeys(), kSix)})), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 6);
  EXPECT_EQ(intensities(), (std::vector<float>{120, 135, 129, 140, 8501, 133}));
  EXPECT_FLOAT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.02F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.1F);
  EXPECT_FLOAT_EQ(p.wavelength1, 1.54056F);
  EXPECT_FLOAT_EQ(p.wavelength2, 1.5444F);
  EXPECT_FLOAT_EQ(p.intensityRatio, 0.5F);
  EXPECT_FLOAT_EQ(p.countTime, 0.6F);  // 60 s * 0.02 degrees / 2 degrees a minute
  // Compares the whole list, so a complete file may give this one note and no other.
  EXPECT_EQ(notes(), std::vector<std::string>{
                         "the file states no K-alpha2/K-alpha1 intensity ratio: 0.5 taken"});
  EXPECT_EQ(wavelengthQuestions(), 0);
}

TEST_F(RigakuDatFixture, LayoutVariants) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<float> counts;
    float start;
    float step;
    float countTime;
    std::string note;  // a note the reading must give; empty: none asked for
  };
  std::vector<std::string> noStep = ScanKeys();
  // Removes *STEP, which leaves the step to be derived: (10.1 - 10.0) / (6 - 1) = 0.02.
  noStep.erase(noStep.begin() + 2);
  std::vector<std::string> wrongStop = ScanKeys();
  // With *START, *STEP and six counts the scan ends at 10.1, so a *STOP of 11 contradicts them.
  // The reader keeps the step of 0.02 and reports the mismatch.
  wrongStop[1] = Key("STOP", "11.000");
  const std::vector<Case> cases{
      {"line feeds only, no *EOF line",
       [] {
         // The lambda is called on the spot, as erasing the carriage returns takes more than one
         // expression. This shows that bare line feeds are accepted and that *EOF may be absent,
         // though *END may not.
         std::string text = File(Header(), {Scan(ScanKeys(), kSix)}, false);
         text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
         return text;
       }(),
       {120, 135, 129, 140, 8501, 133},
       10.0F,
       0.02F,
       0.6F,
       ""},
      {"counts with decimals, separated by blanks only",
       CrLf({Key("TYPE", "Raw"), "*BEGIN", Key("START", "5"), Key("STEP", "0.5"), Key("COUNT", "3"),
             "1.5   2.5", "3.5", "*END", "*EOF"}),
       {1.5F, 2.5F, 3.5F},
       5.0F,
       0.5F,
       0.0F,
       "no counting time per step in the file: 0 taken"},
      {"no *STEP: the step from *START, *STOP and the count",
       File(Header(), {Scan(noStep, kSix)}),
       {120, 135, 129, 140, 8501, 133},
       10.0F,
       0.02F,
       0.6F,
       "the scan states no *STEP: taken from *START, *STOP and *COUNT"},
      {"a *STOP that disagrees is noted, the step kept",
       File(Header(), {Scan(wrongStop, kSix)}),
       {120, 135, 129, 140, 8501, 133},
       10.0F,
       0.02F,
       0.6F,
       "*STOP is 11; *START, *STEP and *COUNT end the scan at 10.1"},
      {"numbers past the count before *END",
       CrLf({Key("TYPE", "Raw"), "*BEGIN", Key("START", "5"), Key("STEP", "0.5"), Key("COUNT", "2"),
             "7, 8", "9, 10", "*END"}),
       {7, 8},
       5.0F,
       0.5F,
       0.0F,
       "numbers past the *COUNT of the scan are not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hand-written variants state no wavelengths, so the reader may ask for them; this play
    // closes the dialog.
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) { u.press(1); });
    ASSERT_EQ(read(c.file), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(intensities(), c.counts);
    EXPECT_FLOAT_EQ(p.twoThetaStart, c.start);
    EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
    EXPECT_FLOAT_EQ(p.countTime, c.countTime);
    if (!c.note.empty()) {
      // Looks for the note anywhere in the list, since a variant can give others as well, such as
      // the one about the assumed intensity ratio.
      EXPECT_NE(std::find(notes().begin(), notes().end(), c.note), notes().end())
          << testing::PrintToString(notes());
    }
  }
}

TEST_F(RigakuDatFixture, AsksForTheWavelengthsOnlyWhenTheFileHasNone) {
  std::vector<std::string> header = Header();
  // Erases both wavelength lines, since a single one left in the file would be enough to suppress
  // the question.
  header.erase(header.begin() + 2, header.begin() + 4);
  // The typed ratio of 0.52 differs from the 0.5 taken when a file states only its wavelengths, so
  // the check below shows that the answer was used.
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
    u.type(wavelength_dialog::kAlpha1, "0.70930");
    u.type(wavelength_dialog::kAlpha2, "0.71359");
    u.type(wavelength_dialog::kRatio, "0.52");
    u.press(1);
  });
  ASSERT_EQ(read(File(header, {Scan(ScanKeys(), kSix)})), ConversionStatus::success);
  EXPECT_EQ(wavelengthQuestions(), 1);
  EXPECT_FLOAT_EQ(p.wavelength1, 0.7093F);
  EXPECT_FLOAT_EQ(p.intensityRatio, 0.52F);
  // One line alone: no alpha2, no ratio.
  header.push_back(Key("WAVE_LENGTH1", "0.70930"));
  ASSERT_EQ(read(File(header, {Scan(ScanKeys(), kSix)})), ConversionStatus::success);
  // Still 1 from the first read: one stated wavelength is enough to keep the reader from asking
  // again.
  EXPECT_EQ(wavelengthQuestions(), 1);
  EXPECT_FLOAT_EQ(p.wavelength1, 0.7093F);
  EXPECT_EQ(p.wavelength2, 0.0F);
  EXPECT_EQ(p.intensityRatio, 0.0F);
}

TEST_F(RigakuDatFixture, ReadsTheScanTheSessionNames) {
  // States no *STOP, so the end has to be computed from the count: three points from 20.0 in steps
  // of 0.1 end at 20.2.
  const std::vector<std::string> second{Key("START", "20.00"), Key("STEP", "0.10")};
  const std::string file =
      File(Header(), {Scan(ScanKeys(), kSix), Scan(second, {7, 8, 9}), Scan(second, {1})});
  struct Case {
    std::int32_t scan;
    ConversionStatus status;
    std::vector<float> counts;
    std::string said;  // the note naming the scan, or the refusal
  };
  // Scans count from 1, so with three in the file both 0 and 4 are refused, and the refusal names
  // the number asked for.
  const std::vector<Case> cases{
      {1,
       ConversionStatus::success,
       {120, 135, 129, 140, 8501, 133},
       "the file holds 3 scans: scan 1 is read"},
      {2, ConversionStatus::success, {7, 8, 9}, "the file holds 3 scans: scan 2 is read"},
      {4, ConversionStatus::notThisFormat, {}, "NO SCAN 4: THE FILE HOLDS 3 SCANS"},
      {0, ConversionStatus::notThisFormat, {}, "NO SCAN 0: THE FILE HOLDS 3 SCANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    ASSERT_EQ(read(file, c.scan), c.status);
    if (c.status != ConversionStatus::success) {
      EXPECT_EQ(t.session->refusal, c.said);
      // A refused read has only its refusal to check; the counts and notes below apply to
      // successful reads.
      continue;
    }
    EXPECT_EQ(intensities(), c.counts);
    ASSERT_FALSE(notes().empty());
    // The note on the number of scans has to come first, ahead of others such as the assumed
    // ratio.
    EXPECT_EQ(notes().front(), c.said);
  }
  // Each scan's own range, whatever the scans after it state.
  ASSERT_EQ(read(file, 1), ConversionStatus::success);
  EXPECT_FLOAT_EQ(p.twoThetaStart, 10.0F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.02F);
  ASSERT_EQ(read(file, 2), ConversionStatus::success);
  EXPECT_FLOAT_EQ(p.twoThetaStart, 20.0F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 20.2F);
}

TEST_F(RigakuDatFixture, EveryFailureHasItsStatus) {
  const std::string whole = File(Header(), {Scan(ScanKeys(), kSix)});
  std::vector<std::string> noStart = ScanKeys();
  noStart.erase(noStart.begin());
  struct Case {
    const char* name;
    std::string file;
    ConversionStatus status;
    std::int32_t errorLine;  // with a conversion error
    std::string refusal;     // with a refusal
  };
  // A cut in 133 still leaves six readable numbers, so only the broken end of the file tells that
  // 13 is not the real value. Cutting at 8501 leaves four of the six counts. Error lines count
  // from 0: in the case "7, x8" the bad line is the sixth and is reported as 5. An empty refusal
  // on a notThisFormat case means that its wording is not checked.
  const std::vector<Case> cases{
      {"cut inside the last count (133 read as 13)", whole.substr(0, whole.find("133") + 2),
       ConversionStatus::unexpectedEnd, 0, ""},
      {"cut before *END", whole.substr(0, whole.find("*END")), ConversionStatus::unexpectedEnd, 0,
       ""},
      {"cut inside the first line", "*TYPE", ConversionStatus::unexpectedEnd, 0, ""},
      {"fewer counts than *COUNT, then the end",
       File(Header(), {Scan(ScanKeys(), kSix)}).substr(0, whole.find("8501")),
       ConversionStatus::unexpectedEnd, 0, ""},
      {"a count that is no number",
       CrLf({Key("TYPE", "Raw"), "*BEGIN", Key("START", "5"), Key("STEP", "0.5"), Key("COUNT", "2"),
             "7, x8", "*END"}),
       ConversionStatus::conversionError, 5, ""},
      {"a start that is no number",
       CrLf({Key("TYPE", "Raw"), "*BEGIN", Key("START", "five"), Key("STEP", "0.5"),
             Key("COUNT", "1"), "7", "*END"}),
       ConversionStatus::conversionError, 2, ""},
      {"a *COUNT of no points",
       CrLf({Key("TYPE", "Raw"), "*BEGIN", Key("START", "5"), Key("STEP", "0.5"), Key("COUNT", "0"),
             "*END", "*EOF"}),
       ConversionStatus::notThisFormat, 0, "THE FILE STATES 0 POINTS"},
      {"numbers outside a scan", CrLf({Key("TYPE", "Raw"), "1, 2, 3"}),
       ConversionStatus::conversionError, 1, ""},
      {"no *START", File(Header(), {Scan(noStart, kSix)}), ConversionStatus::notThisFormat, 0,
       "THE SCAN STATES NO *START"},
      {"no scan at all", CrLf({Key("TYPE", "Raw"), "*EOF"}), ConversionStatus::notThisFormat, 0,
       "NO *BEGIN SCAN IN THE FILE"},
      {"a RAS file", CrLf({"*RAS_DATA_START", "*RAS_HEADER_START", "*RAS_HEADER_END"}),
       ConversionStatus::notThisFormat, 0, ""},
      {"a file of numbers", CrLf({"Quartz", "1 2 3 4"}), ConversionStatus::notThisFormat, 0,
       "NO *KEY = VALUE LINE AT THE START"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1, so an error line left over from the case before cannot pass for one set
    // by this read.
    p.errorLine = -1;
    ASSERT_EQ(read(c.file), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    if (c.status == ConversionStatus::notThisFormat) {
      EXPECT_FALSE(t.session->refusal.empty());
      if (!c.refusal.empty()) {
        EXPECT_EQ(t.session->refusal, c.refusal);
      }
    }
  }
}

TEST(RigakuDatDetection, TellsTheFileByItsKeys) {
  struct Case {
    const char* name;
    std::string text;
    Likeness likeness;
  };
  // The likeness falls step by step: *TYPE first is certain, another key followed by *BEGIN is
  // likely, and keys without a scan are only possible. A RAS file also starts its lines with an
  // asterisk but has to give none, so the asterisk alone decides nothing.
  const std::vector<Case> cases{
      {"*TYPE first", CrLf({Key("TYPE", "Raw"), Key("GROUP_COUNT", "1")}), Likeness::certain},
      {"another key first, then a scan", CrLf({Key("GROUP_COUNT", "1"), "*BEGIN"}),
       Likeness::likely},
      {"keys without a scan in sight", CrLf({Key("GROUP_COUNT", "1")}), Likeness::possible},
      {"a RAS file", CrLf({"*RAS_DATA_START", "*RAS_HEADER_START"}), Likeness::none},
      {"numbers", CrLf({"10.0 0.02 12.0", "1 2 3 4"}), Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectRigakuDat(SampleOf(c.text, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
