#include "formats/rigaku_rasx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "formats/catalog/detection.h"
#include "formats/support/xml_elements.h"
#include "formats/support/zip_archive.h"
#include "tests/test_support.h"
#include "tests/zip_files.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::ZipMember;
using test::ZipOf;

// ---- files -------------------------------------------------------------------------------------

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What a conditions document states, as texts; a continuous 2-theta/theta scan of five points
// from 10 degrees in steps of 0.02 at 2 degrees a minute.
struct Conditions {
  std::string sample = "Quartz";
  std::string waveType = "Ka";
  std::string alpha1 = "1.540593";
  std::string alpha2 = "1.544414";
  std::string axis = "TwoThetaTheta";
  std::string mode = "CONTINUOUS";
  std::string start = "10.0000";
  std::string step = "0.0200";
  std::string speed = "2.0000";
  std::string speedUnit = "deg/min";
  std::string count = "5";
  std::string prefix;  // a namespace prefix on every element, "r:"
};

std::string ConditionsXml(const Conditions& c) {
  const auto element = [&](const std::string& name, const std::string& value) {
    return "<" + c.prefix + name + ">" + value + "</" + c.prefix + name + ">\r\n";
  };
  const auto open = [&](const std::string& name) { return "<" + c.prefix + name + ">\r\n"; };
  const auto close = [&](const std::string& name) { return "</" + c.prefix + name + ">\r\n"; };
  const std::string space = c.prefix.empty() ? std::string()
                                             : " xmlns:" + c.prefix.substr(0, c.prefix.size() - 1) +
                                                   "=\"urn:conditions\"";
  return std::string(kBom) + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<" + c.prefix +
         "MeasurementConditions xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"" + space + ">\r\n" +
         open("GeneralInformation") + element("Operator", "Administrator") +
         element("SampleName", c.sample) + close("GeneralInformation") + open("HWConfigurations") +
         open("XrayGenerator") + element("TargetName", "Cu") + element("WaveType", c.waveType) +
         element("WavelengthKbeta", "1.392246") + element("WavelengthKalpha1", c.alpha1) +
         element("WavelengthKalpha2", c.alpha2) + close("XrayGenerator") +
         close("HWConfigurations") + open("ScanInformation") + element("AxisName", c.axis) +
         element("Mode", c.mode) + element("Start", c.start) + element("Stop", "10.0800") +
         element("Step", c.step) + element("Speed", c.speed) + element("SpeedUnit", c.speedUnit) +
         element("IntensityUnit", "counts") + element("DataCount", c.count) +
         close("ScanInformation") + open("RASHeader") +
         "<Pair><string>*MEAS_SCAN_AXIS_X</string><string>" + c.axis + "</string></Pair>\r\n" +
         close("RASHeader") + close("MeasurementConditions");
}

// A profile as the instruments write it: a byte order mark, then "x<TAB>y<TAB>factor" lines
// ended by CR LF; counts 100, 101, ...
std::string Profile(int points, double start = 10.0, double step = 0.02) {
  std::string text(kBom);
  for (int i = 0; i < points; ++i) {
    char x[32];
    std::snprintf(x, sizeof x, "%.4f", start + i * step);
    text += std::string(x) + "\t" + std::to_string(100 + i) + "\t1\r\n";
  }
  return text;
}

const std::string kRoot =
    std::string(kBom) + "<Root Version=\"1.1.0.0\"><Data0 Type=\"Profile\" /></Root>";

// One group, as a diffractometer writes it.
std::vector<ZipMember> Group(const Conditions& conditions = {},
                             const std::string& profile = Profile(5)) {
  return {{"Data0/Profile0.txt", profile},
          {"Data0/MesurementConditions0.xml", ConditionsXml(conditions)},
          {"root.xml", kRoot}};
}

class RasxFixture : public test::CodecFixture {
 protected:
  RasxFixture() : CodecFixture(ReadRigakuRasx, nullptr) {}

  ConversionStatus read(const std::string& bytes, std::int32_t scan = 1) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.session->scanNumber = scan;
    return CodecFixture::read(bytes);
  }
  ConversionStatus read(const std::vector<ZipMember>& members, std::int32_t scan = 1) {
    const std::string bytes = ZipOf(members);
    EXPECT_FALSE(bytes.empty());
    return read(bytes, scan);
  }
  const std::vector<std::string>& notes() const { return t.session->readingNotes; }
  const std::string& refusal() const { return t.session->refusal; }
  std::vector<float> intensities() const {
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

const std::string kRatioNote = "the file states no K-alpha2/K-alpha1 intensity ratio: 0.5 taken";
const std::vector<float> kCounts{100, 101, 102, 103, 104};

// ---- reading -----------------------------------------------------------------------------------

TEST_F(RasxFixture, ReadsAScanOfEachLayout) {
  struct Case {
    std::string what;
    std::vector<ZipMember> members;
    float step;
    float countTime;
    float wavelength2, ratio;
    std::string title;
    std::vector<float> counts;
    std::vector<std::string> notes;
  };
  Conditions prefixed;
  prefixed.prefix = "r:";
  Conditions monochromated;
  monochromated.waveType = "Ka1";
  monochromated.sample = "";
  Conditions stepped;  // a step scan of an area detector, as in reciprocal-space maps
  stepped.axis = "TwoTheta";
  stepped.mode = "STEP";
  stepped.speed = "1.20";
  stepped.speedUnit = "sec";
  Conditions utf8;
  utf8.axis = "2\xCE\xB8/\xCF\x89";
  utf8.sample = "\xE8\xA9\xA6\xE6\x96\x99 A-7";  // "sample" in kanji, then its number
  std::vector<ZipMember> rightSpelling = Group();
  rightSpelling[1].first = "Data0/MeasurementConditions0.xml";
  std::string lf(kBom);
  lf += "10.0000\t100\t1\n10.0200\t101\t1\n10.0400\t51\t2\n10.0600\t103\t1\n10.0800\t104\t1";
  const std::vector<Case> cases{
      {"as the instruments write it",
       Group(),
       0.02F,
       0.6F,
       1.544414F,
       0.5F,
       "Quartz",
       kCounts,
       {kRatioNote}},
      {"elements with a namespace prefix",
       Group(prefixed),
       0.02F,
       0.6F,
       1.544414F,
       0.5F,
       "Quartz",
       kCounts,
       {kRatioNote}},
      {"the conditions' name spelt right",
       rightSpelling,
       0.02F,
       0.6F,
       1.544414F,
       0.5F,
       "Quartz",
       kCounts,
       {kRatioNote}},
      {"K-alpha1 alone, no sample name",
       Group(monochromated),
       0.02F,
       0.6F,
       0.0F,
       0.0F,
       "",
       kCounts,
       {}},
      {"a step scan",
       Group(stepped),
       0.02F,
       1.2F,
       1.544414F,
       0.5F,
       "Quartz",
       kCounts,
       {kRatioNote}},
      {"UTF-8 axis and sample",
       Group(utf8),
       0.02F,
       0.6F,
       1.544414F,
       0.5F,
       "A-7",
       kCounts,
       {kRatioNote}},
      {"LF line ends, no last line end, an attenuator factor",
       Group({}, lf),
       0.02F,
       0.6F,
       1.544414F,
       0.5F,
       "Quartz",
       {100, 101, 102, 103, 104},
       {"attenuator factors applied to the counts of 1 point", kRatioNote}},
      {"positions off the stated step",
       Group({}, Profile(5, 10.0, 0.025)),
       0.025F,
       0.75F,
       1.544414F,
       0.5F,
       "Quartz",
       kCounts,
       {"the 2-theta positions are listed point by point: taken as a constant step of 0.025",
        kRatioNote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.intensities.fill(-9.0F);
    ASSERT_EQ(read(c.members), ConversionStatus::success) << refusal();
    EXPECT_EQ(p.twoThetaStart, 10.0F);
    EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
    EXPECT_FLOAT_EQ(p.twoThetaEnd, 10.0F + 4 * c.step);
    EXPECT_FLOAT_EQ(p.countTime, c.countTime);
    EXPECT_FLOAT_EQ(p.wavelength1, 1.540593F);
    EXPECT_FLOAT_EQ(p.wavelength2, c.wavelength2);
    EXPECT_FLOAT_EQ(p.intensityRatio, c.ratio);
    EXPECT_EQ(p.title.trimmed(), c.title);
    EXPECT_EQ(intensities(), c.counts);
    EXPECT_EQ(p.intensities[5], -9.0F);
    EXPECT_EQ(notes(), c.notes);
  }
}

TEST_F(RasxFixture, AProfileWithoutConditionsIsReadAsTwoThetaAskingForTheWavelengths) {
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
    u.type(wavelength_dialog::kAlpha1, "1.54056");
    u.type(wavelength_dialog::kAlpha2, "");
    u.press(1);
  });
  ASSERT_EQ(read({{"Data0/Profile0.txt", Profile(5)}}), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 5);
  EXPECT_FLOAT_EQ(p.wavelength1, 1.54056F);
  EXPECT_EQ(p.countTime, 0.0F);
  EXPECT_EQ(notes(),
            (std::vector<std::string>{
                "no measurement conditions beside Data0/Profile0.txt",
                "the 2-theta positions are listed point by point: taken as a constant step of 0.02",
                "the file names no scan axis: read as 2-theta",
                "no counting time per step in the file: 0 taken"}));
}

// Groups are numbered; the archive may list them in any order, and Data10 comes after Data2.
TEST_F(RasxFixture, ReadsTheChosenProfileInTheOrderOfTheirNumbers) {
  std::vector<ZipMember> members;
  for (const int n : {10, 0, 2, 1, 3, 4, 5, 6, 7, 8, 9}) {
    Conditions c;
    c.start = std::to_string(10 + n) + ".0000";
    c.sample = "group " + std::to_string(n);
    const std::string group = "Data" + std::to_string(n) + "/";
    members.push_back(
        {group + "MesurementConditions" + std::to_string(n) + ".xml", ConditionsXml(c)});
    members.push_back({group + "Profile" + std::to_string(n) + ".txt", Profile(5, 10.0 + n)});
  }
  members.push_back({"root.xml", kRoot});
  const std::string bytes = ZipOf(members);
  struct Case {
    std::int32_t scan;
    std::string title;  // empty: refused
    std::string said;   // the note naming the scan, or the refusal
  };
  const std::vector<Case> cases{
      {1, "group 0", "the file holds 11 scans: scan 1 is read"},
      {3, "group 2", "the file holds 11 scans: scan 3 is read"},
      {11, "group 10", "the file holds 11 scans: scan 11 is read"},
      {12, "", "NO SCAN 12: THE FILE HOLDS 11 SCANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    if (c.title.empty()) {
      EXPECT_EQ(read(bytes, c.scan), ConversionStatus::notThisFormat);
      EXPECT_EQ(refusal(), c.said);
      continue;
    }
    ASSERT_EQ(read(bytes, c.scan), ConversionStatus::success);
    EXPECT_EQ(p.title.trimmed(), c.title);
    EXPECT_EQ(p.twoThetaStart, static_cast<float>(10 + c.scan - 1));
    EXPECT_EQ(notes(), (std::vector<std::string>{c.said, kRatioNote}));
  }
}

// ---- failures ----------------------------------------------------------------------------------

TEST_F(RasxFixture, EveryFailureHasItsStatus) {
  struct Case {
    std::string what;
    std::string bytes;
    ConversionStatus status;
    std::int32_t errorLine;  // for a conversion error
    std::string refusal;     // for a refusal
  };
  const std::string whole = ZipOf(Group());
  Conditions omega;
  omega.axis = "Omega";
  std::vector<ZipMember> brokenXml = Group();
  brokenXml[1].second = "<MeasurementConditions><ScanInformation>";
  std::string badLine = Profile(5);
  badLine.replace(badLine.find("102"), 3, "1O2");
  std::string oneNumber = Profile(5);
  oneNumber.replace(oneNumber.find("10.0000\t100\t1"), 13, "10.0000");
  const std::vector<Case> cases{
      {"an empty file", "", ConversionStatus::unexpectedEnd, 0, ""},
      {"a text file", "*RAS_DATA_START\r\n", ConversionStatus::notThisFormat, 0,
       "NOT A ZIP ARCHIVE"},
      {"an archive broken off", whole.substr(0, whole.size() / 2), ConversionStatus::unexpectedEnd,
       0, ""},
      {"an archive of other files", ZipOf({{"readme.txt", "hello"}, {"root.xml", kRoot}}),
       ConversionStatus::notThisFormat, 0, "IT LOOKS LIKE A ZIP ARCHIVE FILE"},
      {"a rocking curve", ZipOf(Group(omega)), ConversionStatus::notThisFormat, 0,
       "THE SCAN AXIS IS OMEGA, NOT 2-THETA"},
      {"conditions that are no XML", ZipOf(brokenXml), ConversionStatus::conversionError, 0, ""},
      {"a letter in a count", ZipOf(Group({}, badLine)), ConversionStatus::conversionError, 2, ""},
      {"a line of one number", ZipOf(Group({}, oneNumber)), ConversionStatus::conversionError, 0,
       ""},
      {"an empty profile", ZipOf(Group({}, std::string(kBom))), ConversionStatus::notThisFormat, 0,
       "THE SCAN HOLDS NO POINTS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.errorLine = -1;
    EXPECT_EQ(read(c.bytes), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, c.errorLine);
    }
    EXPECT_EQ(refusal(), c.refusal);
  }
}

TEST_F(RasxFixture, RefusesAnArchiveThatWouldHoldMoreThanAScanNeeds) {
  const std::string whole = ZipOf(Group());
  const auto stated = static_cast<std::uint32_t>(kMostMemberBytes) + 1;
  std::vector<ZipMember> tooMuchMarkup = Group();
  std::string& conditions = tooMuchMarkup[1].second;
  std::string emptyElements;
  for (std::size_t i = 0; i < kMostXmlMarkup; ++i) emptyElements += "<a/>";
  conditions.insert(conditions.rfind("</"), emptyElements);
  struct Case {
    std::string what;
    std::string bytes;
    ConversionStatus status;
  };
  const std::vector<Case> cases{
      {"the bounds kept", whole, ConversionStatus::success},
      {"a profile stating more than a member may unpack to",
       test::WithStatedSize(whole, "Data0/Profile0.txt", stated), ConversionStatus::inputTooLarge},
      {"conditions stating as much",
       test::WithStatedSize(whole, "Data0/MesurementConditions0.xml", stated),
       ConversionStatus::inputTooLarge},
      {"conditions of more markup than a scan needs", ZipOf(tooMuchMarkup),
       ConversionStatus::inputTooLarge},
      {"a directory stating more members than an archive may hold",
       test::With64BitEnd(whole, kMostMembers + 1), ConversionStatus::inputTooLarge},
      {"a profile stating less than it unpacks to",
       test::WithStatedSize(whole, "Data0/Profile0.txt", 10), ConversionStatus::conversionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    p.errorLine = -1;
    EXPECT_EQ(read(c.bytes), c.status);
    EXPECT_EQ(refusal(), "");  // the file is what it says it is, only too large
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, 0);
    }
    if (c.status == ConversionStatus::success) {
      EXPECT_EQ(intensities(), kCounts);
    }
  }
}

TEST_F(RasxFixture, StoresNoPointPastMaxPoints) {
  for (const int points : {3, 4, 5}) {
    SCOPED_TRACE(points);
    p.maxPoints = 4;
    p.intensities.fill(-9.0F);
    const ConversionStatus status = read(Group({}, Profile(points)));
    EXPECT_EQ(status, points <= 4 ? ConversionStatus::success : ConversionStatus::tooManyPoints);
    EXPECT_EQ(p.intensities[4], -9.0F);
  }
}

// ---- real files and the batch converter --------------------------------------------------------

// A file of a diffractometer (tests/data/PROVENANCE.md): a 2-theta/theta scan of 121 points.
TEST_F(RasxFixture, ReadsARealFile) {
  const std::filesystem::path path = std::filesystem::path(KAVIT_TEST_DATA_DIR) / "detection" /
                                     "gsas2_Sample_Repeated_Measurement.rasx";
  ASSERT_EQ(read(ReadFile(path.string())), ConversionStatus::success) << refusal();
  EXPECT_EQ(p.pointCount, 121);
  EXPECT_FLOAT_EQ(p.twoThetaStart, 127.4F);
  EXPECT_FLOAT_EQ(p.twoThetaStep, 0.005F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 128.0F);
  EXPECT_EQ(p.title.trimmed(), "NIST1976c");
  const std::vector<float> counts = intensities();
  EXPECT_EQ(std::vector<float>(counts.begin(), counts.begin() + 3),
            (std::vector<float>{704, 699, 717}));
  EXPECT_EQ(std::vector<float>(counts.end() - 3, counts.end()),
            (std::vector<float>{749, 762, 771}));
}

// ".rasx" and ".ras" share their extension code: the content picks the reader.
TEST(RasxBatch, TheContentTellsARasxFileFromARasFile) {
  TempDir dir;
  WriteFile(dir.file("scan.rasx"), ZipOf(Group()));
  const Console quiet{[](std::string_view) {}, [](std::string_view) {}};
  const std::vector<std::string> args{"--to", "ascii-xy", "--no-title-line", dir.file("scan.rasx"),
                                      dir.file("scan.dat")};
  ASSERT_EQ(RunBatchConverter(args, quiet), kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("scan.dat")).substr(0, 44),
            "   10.000,   100.000\r\n   10.020,   101.000\r\n");
}

TEST(RasxDetection, AZipArchiveThatNamesAProfileOrItsConditions) {
  struct Case {
    std::string bytes;
    Likeness likeness;
  };
  const std::vector<Case> cases{
      {ZipOf(Group()), Likeness::certain},
      {ZipOf({{"Data0/MesurementConditions0.xml", "<x/>"}}), Likeness::certain},
      {ZipOf({{"readme.txt", "hello"}}), Likeness::none},
      {ZipOf({{"root.xml", kRoot}}), Likeness::none},
      {"Data0/Profile0.txt\r\n", Likeness::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectRigakuRasx(SampleOf(c.bytes, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
