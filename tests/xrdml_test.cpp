#include "formats/xrdml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/catalog/detection.h"
#include "formats/support/xml_elements.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::ReadFile;

// ---- files ------------------------------------------------------------------------------------

std::string Range(const std::string& start, const std::string& end) {
  return "<startPosition>" + start + "</startPosition><endPosition>" + end + "</endPosition>";
}
std::string Positions(const std::string& axis, const std::string& inside) {
  return "<positions axis=\"" + axis + "\" unit=\"deg\">" + inside + "</positions>";
}
std::string Common(const std::string& value) {
  return "<commonPosition>" + value + "</commonPosition>";
}
std::string Listed(const std::string& values) {
  return "<listPositions>" + values + "</listPositions>";
}

// A word `count` times, separated by blanks.
std::string Repeated(const std::string& word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + word;
  return text;
}

// Lines joined by a line end; empty pieces leave no line.
std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    if (!line.empty()) text += line + end;
  }
  return text;
}

// One scan element, each of its parts replaceable.
struct Scan {
  std::string axis = "Gonio";
  std::string twoTheta = Positions("2Theta", Range("10.00", "10.06"));
  std::string otherAxes =
      Positions("Omega", Range("5.00", "5.03")) + "\r\n" + Positions("Phi", Common("0.00"));
  std::string time = "<commonCountingTime unit=\"seconds\">2.50</commonCountingTime>";
  std::string countsName = "counts";
  std::string counts = "100 200 300 400";
  std::string afterCounts;  // attenuation factors and the like
  int dataPoints = 1;       // data points elements, each a scan of the file
};

std::string ScanElement(const Scan& s) {
  std::vector<std::string> lines{"<scan appendNumber=\"0\" mode=\"Continuous\" scanAxis=\"" +
                                 s.axis + "\" status=\"Completed\">"};
  for (int k = 0; k < s.dataPoints; ++k) {
    lines.insert(lines.end(),
                 {"<dataPoints>", s.twoTheta, s.otherAxes, s.time,
                  "<" + s.countsName + " unit=\"counts\">" + s.counts + "</" + s.countsName + ">",
                  s.afterCounts, "</dataPoints>"});
  }
  lines.emplace_back("</scan>");
  return Joined(lines);
}

const std::string kWavelengths =
    "<usedWavelength intended=\"K-Alpha\"><kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>"
    "<kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2><kBeta unit=\"Angstrom\">1.3922500</kBeta>"
    "<ratioKAlpha2KAlpha1>0.5000</ratioKAlpha2KAlpha1></usedWavelength>";

struct Measurement {
  std::string attributes = "measurementType=\"Scan\" status=\"Completed\"";
  std::string wavelengths = kWavelengths;
  std::vector<Scan> scans{Scan{}};
};

// A whole file, each of its parts replaceable.
struct File {
  std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  std::string version = "2.1";
  std::string prefix;  // "x:" for prefixed element names
  std::string sample =
      "<sample type=\"To be analyzed\"><id>Q-17</id><name>Quartz powder</name></sample>";
  std::vector<Measurement> measurements{Measurement{}};
  std::string lineEnd = "\r\n";
};

std::string Text(const File& f) {
  const std::string root = f.prefix + "xrdMeasurements";
  const std::string ns = f.prefix.empty() ? "xmlns" : "xmlns:" + f.prefix.substr(0, 1);
  std::vector<std::string> lines{f.prolog,
                                 "<" + root + " " + ns + "=\"http://www.xrdml.com/XRDMeasurement/" +
                                     f.version + "\" status=\"Completed\">",
                                 f.sample};
  for (const Measurement& m : f.measurements) {
    lines.push_back("<xrdMeasurement " + m.attributes + ">");
    lines.push_back(m.wavelengths);
    for (const Scan& s : m.scans) lines.push_back(ScanElement(s));
    lines.emplace_back("</xrdMeasurement>");
  }
  lines.push_back("</" + root + ">");
  std::string text = Joined(lines);
  // Element names with the prefix, as a writer that prefixes every element writes them.
  if (!f.prefix.empty()) {
    for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
      const std::size_t name = text[at + 1] == '/' ? at + 2 : at + 1;
      if (text[name] != '?' && text.compare(name, f.prefix.size(), f.prefix) != 0) {
        text.insert(name, f.prefix);
      }
    }
  }
  if (f.lineEnd != "\r\n") {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
      text.replace(at, 2, f.lineEnd);
    }
  }
  return text;
}

File WithScan(const Scan& scan) {
  File f;
  f.measurements[0].scans = {scan};
  return f;
}

// The lines of a text before the first line on which `marker` stands.
std::int32_t LinesBefore(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return static_cast<std::int32_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

class XrdmlFixture : public test::CodecFixture {
 protected:
  XrdmlFixture() : CodecFixture(ReadXrdml, nullptr) {}

  ConversionStatus read(const std::string& text) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.toolkit.clearShown();
    return CodecFixture::read(text);
  }

  std::vector<float> counts() const {
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown()) {
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    }
    return shown;
  }
  const std::vector<std::string>& notes() const { return t.session->readingNotes; }
};

// ---- reading ----------------------------------------------------------------------------------

TEST_F(XrdmlFixture, ReadsTheScanOfEverySchemaVersion) {
  struct Case {
    std::string what;
    File file;
  };
  std::vector<Case> cases;
  const auto add = [&cases](const std::string& what, const std::function<void(File&)>& edit) {
    File f;
    edit(f);
    cases.push_back({what, f});
  };
  add("2.1, counts", [](File&) {});
  add("1.5, intensities", [](File& f) {
    f.version = "1.5";
    f.measurements[0].scans[0].countsName = "intensities";
  });
  add("1.0, no prolog", [](File& f) {
    f.version = "1.0";
    f.prolog.clear();
  });
  add("2.2, a byte order mark and a prolog without encoding", [](File& f) {
    f.version = "2.2";
    f.prolog = "\xEF\xBB\xBF<?xml version=\"1.0\"?>";
  });
  add("line feeds alone", [](File& f) { f.lineEnd = "\n"; });
  add("every element prefixed", [](File& f) { f.prefix = "x:"; });
  add("2Theta-Omega", [](File& f) { f.measurements[0].scans[0].axis = "2Theta-Omega"; });
  add("Omega-2Theta", [](File& f) { f.measurements[0].scans[0].axis = "Omega-2Theta"; });
  add("2Theta, omega fixed", [](File& f) {
    f.measurements[0].scans[0].axis = "2Theta";
    f.measurements[0].scans[0].otherAxes = Positions("Omega", Common("4.0000"));
  });
  add("counts over several lines",
      [](File& f) { f.measurements[0].scans[0].counts = "\r\n  100\t200\r\n 300\n400 \r\n"; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.countTime = 99.0F;
    ASSERT_EQ(read(Text(c.file)), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.pointCount, 4);
    EXPECT_EQ(counts(), (std::vector<float>{100, 200, 300, 400}));
    EXPECT_EQ(p.twoThetaStart, 10.0F);
    EXPECT_EQ(p.twoThetaEnd, 10.06F);
    EXPECT_EQ(p.twoThetaStep, 0.02F);
    EXPECT_EQ(p.countTime, 2.5F);
    EXPECT_EQ(p.wavelength1, 1.540598F);
    EXPECT_EQ(p.wavelength2, 1.544426F);
    EXPECT_EQ(p.intensityRatio, 0.5F);
    EXPECT_EQ(p.title.trimmed(), "Q-17");
    EXPECT_EQ(wavelengthQuestions(), 0);
    EXPECT_TRUE(notes().empty());
  }
}

TEST_F(XrdmlFixture, TakesTheTwoThetaPositionsAsTheFileGivesThem) {
  struct Case {
    std::string what;
    std::string twoTheta;
    std::string counts;
    float start, end, step;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"a start and an end",
       Positions("2Theta", Range("20.00", "21.50")),
       "1 2 3 4",
       20.0F,
       21.5F,
       0.5F,
       {}},
      {"falling", Positions("2Theta", Range("21.50", "20.00")), "1 2 3 4", 21.5F, 20.0F, -0.5F, {}},
      {"axis name in other case",
       Positions("2THETA", Range("20.00", "21.50")),
       "1 2 3 4",
       20.0F,
       21.5F,
       0.5F,
       {}},
      {"a step near four decimals",
       Positions("2Theta", Range("5.00835563", "5.05848944")),
       "1 2 3 4",
       5.00835563F,
       5.05848944F,
       0.0167F,
       {}},
      {"a long scan whose step is no round number",
       Positions("2Theta", Range("5.00835563", "124.99526689")),
       Repeated("1", 7181),
       5.00835563F,
       124.99526689F,
       0.016711269F,
       {}},
      {"listed evenly",
       Positions("2Theta", Listed("30.0 30.1 30.2 30.3")),
       "1 2 3 4",
       30.0F,
       30.3F,
       0.1F,
       {"the 2-theta positions are listed point by point: taken as a constant step of 0.1"}},
      {"one point at a common position",
       Positions("2Theta", Common("45.5")),
       "7",
       45.5F,
       45.5F,
       0.0F,
       {}},
      {"one point, start and end alike",
       Positions("2Theta", Range("45.5", "45.5")),
       "7",
       45.5F,
       45.5F,
       0.0F,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan s;
    s.twoTheta = c.twoTheta;
    s.counts = c.counts;
    ASSERT_EQ(read(Text(WithScan(s))), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(notes(), c.notes);
  }
}

// Only a scan in which the 2-theta axis moves is a 2-theta scan; the refusal says what moves.
TEST_F(XrdmlFixture, RefusesScansInWhichTwoThetaStaysPut) {
  struct Case {
    std::string what;
    Scan scan;
    std::string reason;
  };
  std::vector<Case> cases;
  const auto add = [&cases](const std::string& what, const std::function<void(Scan&)>& edit,
                            const std::string& reason) {
    Scan s;
    edit(s);
    cases.push_back({what, s, reason});
  };
  add(
      "omega rocking curve",
      [](Scan& s) {
        s.axis = "Omega";
        s.twoTheta = Positions("2Theta", Common("34.42"));
      },
      "THE SCAN MOVES OMEGA, NOT 2-THETA");
  add(
      "phi scan",
      [](Scan& s) {
        s.axis = "Phi";
        s.twoTheta = Positions("2Theta", Common("34.42"));
        s.otherAxes = Positions("Omega", Common("17.2")) + Positions("Phi", Range("0", "270"));
      },
      "THE SCAN MOVES PHI, NOT 2-THETA");
  add(
      "chi and phi together",
      [](Scan& s) {
        s.axis = "Chi-Phi";
        s.twoTheta = Positions("2Theta", Range("34.42", "34.42"));
        s.otherAxes = Positions("Chi", Range("0", "60")) + Positions("Phi", Listed("0 90 180 270"));
      },
      "THE SCAN MOVES CHI/PHI, NOT 2-THETA");
  add(
      "nothing moves, the scan axis says omega",
      [](Scan& s) {
        s.axis = "Omega";
        s.twoTheta = Positions("2Theta", Listed("34.42 34.42 34.42 34.42"));
        s.otherAxes.clear();
      },
      "THE SCAN MOVES OMEGA, NOT 2-THETA");
  add(
      "a coupled scan in which nothing moves",
      [](Scan& s) {
        s.twoTheta = Positions("2Theta", Range("34.42", "34.42"));
        s.otherAxes.clear();
      },
      "2-THETA DOES NOT MOVE IN THE SCAN");
  add(
      "no 2-theta axis", [](Scan& s) { s.twoTheta = Positions("Omega", Range("1", "2")); },
      "THE SCAN HAS NO 2THETA POSITIONS");
  add(
      "2-theta listed unevenly",
      [](Scan& s) { s.twoTheta = Positions("2Theta", Listed("30.0 30.1 30.25 30.3")); },
      "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED");
  add(
      "no counts", [](Scan& s) { s.countsName = "detectorCurrents"; }, "THE SCAN HOLDS NO COUNTS");
  add(
      "counts empty", [](Scan& s) { s.counts = " "; }, "THE SCAN HOLDS NO COUNTS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(Text(WithScan(c.scan))), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

TEST_F(XrdmlFixture, RefusesDocumentsThatHoldNoScan) {
  File noScan;
  noScan.measurements[0].scans.clear();
  File noMeasurement;
  noMeasurement.measurements.clear();
  struct Case {
    std::string what;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a measurement without scans", Text(noScan), "THE FILE HOLDS NO SCAN"},
      {"no measurement", Text(noMeasurement), "NO XRDMEASUREMENT IN THE XML"},
      {"other XML without a prolog", "<Root><counts>1 2</counts></Root>",
       "NO XRDMEASUREMENT IN THE XML"},
      {"other XML with a prolog: named by its look", "<?xml version=\"1.0\"?>\r\n<Root/>\r\n",
       "IT LOOKS LIKE A XML FILE"},
      {"no XML at all", "2theta counts\r\n10.0 100\r\n", "NOT AN XML FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.text), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

// Scans in several scan elements, several data points of one scan and several measurements are
// counted in the file's order; the session's scan number picks one.
TEST_F(XrdmlFixture, ReadsTheScanTheSessionAsksFor) {
  File f;
  Scan second;
  second.counts = "5 6 7 8";
  second.dataPoints = 2;
  Measurement other;
  other.wavelengths = "<usedWavelength><kAlpha1 unit=\"nm\">0.070930</kAlpha1></usedWavelength>";
  other.scans[0].twoTheta = Positions("2Theta", Range("40", "41"));
  other.scans[0].counts = "9 10";
  f.measurements[0].scans.push_back(second);
  f.measurements.push_back(other);
  const std::string text = Text(f);
  struct Case {
    std::int32_t scan;
    std::vector<float> counts;
    float start, wavelength1;
  };
  const std::vector<Case> cases{
      {1, {100, 200, 300, 400}, 10.0F, 1.540598F},
      {2, {5, 6, 7, 8}, 10.0F, 1.540598F},
      {3, {5, 6, 7, 8}, 10.0F, 1.540598F},
      {4, {9, 10}, 40.0F, 0.7093F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scan " + std::to_string(c.scan));
    t.session->scanNumber = c.scan;
    ASSERT_EQ(read(text), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_FLOAT_EQ(p.wavelength1, c.wavelength1);
    EXPECT_EQ(notes(), std::vector<std::string>{"the file holds 4 scans: scan " +
                                                std::to_string(c.scan) + " is read"});
  }
  for (const std::int32_t beyond : {5, 0}) {
    t.session->scanNumber = beyond;
    EXPECT_EQ(read(text), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, "NO SCAN " + std::to_string(beyond) + ": THE FILE HOLDS 4 SCANS");
  }
  // A file of one scan holds no first scan of several, and a second it does not have.
  t.session->scanNumber = 2;
  EXPECT_EQ(read(Text(File{})), ConversionStatus::notThisFormat);
  EXPECT_EQ(t.session->refusal, "NO SCAN 2: THE FILE HOLDS ONE SCAN");
}

// The scans of an area map are each a 2-theta scan at another omega: each is read on its own,
// with a note that says what the file is.
TEST_F(XrdmlFixture, ReadsAScanOfAnAreaMeasurementOnItsOwn) {
  File f;
  f.measurements[0].attributes =
      "measurementType=\"Area measurement\" measurementStepAxis=\"Omega\" status=\"Completed\"";
  Scan s;
  s.axis = "2Theta";
  s.twoTheta = Positions("2Theta", Listed("67.45 67.46 67.47 67.48"));
  s.otherAxes = Positions("Omega", Common("60.9727"));
  Scan next = s;
  next.otherAxes = Positions("Omega", Common("60.9827"));
  next.counts = "41 34 44 40";
  f.measurements[0].scans = {s, next};
  t.session->scanNumber = 2;
  ASSERT_EQ(read(Text(f)), ConversionStatus::success) << t.session->refusal;
  EXPECT_EQ(counts(), (std::vector<float>{41, 34, 44, 40}));
  EXPECT_EQ(p.twoThetaStart, 67.45F);
  EXPECT_EQ(p.twoThetaEnd, 67.48F);
  EXPECT_EQ(notes(),
            (std::vector<std::string>{
                "the file holds 2 scans: scan 2 is read",
                "measurement type \"Area measurement\" stepped in Omega: scan 2 is read as a scan "
                "of its own",
                "the 2-theta positions are listed point by point: taken as a constant step of "
                "0.01"}));
}

// Counts stand in the file as counted through the attenuator: each is multiplied by its factor.
TEST_F(XrdmlFixture, MultipliesCountsByTheirAttenuationFactors) {
  struct Case {
    std::string what;
    std::string factors;
    std::vector<float> counts;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"none", "", {100, 200, 300, 400}, {}},
      {"all 1", "1.00 1.00 1.00 1", {100, 200, 300, 400}, {}},
      {"one of 188",
       "1.00 188.00 1.00 1.00",
       {100, 37600, 300, 400},
       {"beam attenuation factors other than 1 at 1 point: the counts there are multiplied by "
        "them"}},
      {"several, with decimals",
       "8.25 1 1 0.5",
       {825, 200, 300, 200},
       {"beam attenuation factors other than 1 at 2 points: the counts there are multiplied by "
        "them"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan s;
    if (!c.factors.empty()) {
      s.afterCounts = "<beamAttenuationFactors>" + c.factors + "</beamAttenuationFactors>";
    }
    ASSERT_EQ(read(Text(WithScan(s))), ConversionStatus::success);
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(notes(), c.notes);
  }
}

TEST_F(XrdmlFixture, TakesTheWavelengthsAsStatedOrAsksForThem) {
  struct Case {
    std::string what;
    std::string wavelengths;
    float alpha1, alpha2, ratio;
    int questions;
    std::vector<std::string> notes;
  };
  const std::string ka1 = "<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>";
  const std::string ka2 = "<kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2>";
  const auto used = [](const std::string& inside) {
    return "<usedWavelength intended=\"K-Alpha 1\">" + inside + "</usedWavelength>";
  };
  // The wavelength question accepted as it opens.
  const float asked1 = 1.5405F, asked2 = 1.5443F, askedRatio = 0.5F;
  const std::vector<Case> cases{
      {"both lines and their ratio", kWavelengths, 1.540598F, 1.544426F, 0.5F, 0, {}},
      {"a ratio of 0",
       used(ka1 + ka2 + "<ratioKAlpha2KAlpha1>0.0000</ratioKAlpha2KAlpha1>"),
       1.540598F,
       1.544426F,
       0.0F,
       0,
       {}},
      {"no ratio",
       used(ka1 + ka2),
       1.540598F,
       1.544426F,
       0.5F,
       0,
       {"no K-alpha2/K-alpha1 ratio in the file: 0.5 is taken"}},
      {"alpha1 alone", used(ka1), 1.540598F, 0.0F, 0.0F, 0, {}},
      {"in nanometres, no unit",
       used("<kAlpha1 unit=\"nm\">0.07093</kAlpha1><kAlpha2>0.71359</kAlpha2>"
            "<ratioKAlpha2KAlpha1>0.52</ratioKAlpha2KAlpha1>"),
       0.7093F,
       0.71359F,
       0.52F,
       0,
       {}},
      {"no used wavelength", "", asked1, asked2, askedRatio, 1, {}},
      {"no alpha1", used(ka2), asked1, asked2, askedRatio, 1, {}},
      {"alpha1 of an unknown unit",
       used("<kAlpha1 unit=\"eV\">8047.8</kAlpha1>"),
       asked1,
       asked2,
       askedRatio,
       1,
       {}},
      {"alpha1 no number", used("<kAlpha1>Cu</kAlpha1>"), asked1, asked2, askedRatio, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    f.measurements[0].wavelengths = c.wavelengths;
    ASSERT_EQ(read(Text(f)), ConversionStatus::success);
    EXPECT_FLOAT_EQ(p.wavelength1, c.alpha1);
    EXPECT_FLOAT_EQ(p.wavelength2, c.alpha2);
    EXPECT_FLOAT_EQ(p.intensityRatio, c.ratio);
    EXPECT_EQ(wavelengthQuestions(), c.questions);
    EXPECT_EQ(notes(), c.notes);
  }
}

// Intensities are kept as the file stores them, in whatever unit; one other than counts is named.
TEST_F(XrdmlFixture, IntensitiesInTheUnitTheFileStoresThem) {
  struct Case {
    std::string element;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"<counts unit=\"counts\">1.5 2 3 4</counts>", {}},
      {"<intensities>1.5 2 3 4</intensities>", {}},
      {"<intensities unit=\"counts per second\">1.5 2 3 4</intensities>",
       {"the intensities are in counts per second, as the file stores them"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Scan s;
    s.countsName = "unused";
    s.afterCounts = c.element;
    ASSERT_EQ(read(Text(WithScan(s))), ConversionStatus::success);
    EXPECT_EQ(counts(), (std::vector<float>{1.5F, 2, 3, 4}));
    EXPECT_EQ(notes(), c.notes);
  }
}

TEST_F(XrdmlFixture, TitleFromTheSampleIdElseItsName) {
  struct Case {
    std::string sample;
    std::string title;
  };
  const std::vector<Case> cases{
      {"<sample><id>Q-17</id><name>Quartz</name></sample>", "Q-17"},
      {"<sample><id></id><name>  Quartz powder </name></sample>", "Quartz powder"},
      {"<sample><id/><name/></sample>", ""},
      {"", ""},
      {"<sample><id>two\r\nlines</id></sample>", "two  lines"},
      {"<sample><id>&lt;Fe&gt; &amp; Co</id></sample>", "<Fe> & Co"},
      {"<sample><id>" + std::string(70, 'x') + "</id></sample>", std::string(60, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    File f;
    f.sample = c.sample;
    p.title.assign("left from before");
    ASSERT_EQ(read(Text(f)), ConversionStatus::success);
    EXPECT_EQ(p.title.trimmed(), c.title);
  }
}

TEST_F(XrdmlFixture, CountingTimeOfEveryStepOrTheirMean) {
  struct Case {
    std::string time;
    float countTime;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"<commonCountingTime unit=\"seconds\">62.230</commonCountingTime>", 62.23F, {}},
      {"<countingTimes unit=\"seconds\">2 2 2 2</countingTimes>", 2.0F, {}},
      {"<countingTimes unit=\"seconds\">1 2 3 6</countingTimes>",
       3.0F,
       {"the counting time differs from point to point: their mean is taken"}},
      {"", 0.0F, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Scan s;
    s.time = c.time;
    p.countTime = 99.0F;
    ASSERT_EQ(read(Text(WithScan(s))), ConversionStatus::success);
    EXPECT_EQ(p.countTime, c.countTime);
    EXPECT_EQ(notes(), c.notes);
  }
}

// ---- failures ---------------------------------------------------------------------------------

TEST_F(XrdmlFixture, EveryReadFailureHasItsStatusAndLine) {
  struct Case {
    std::string what;
    std::string text;
    ConversionStatus status;
    std::string marker;  // a read error is reported after the lines before the one holding it
  };
  std::vector<Case> cases;
  const auto scan = [&cases](const std::string& what, const std::function<void(Scan&)>& edit,
                             const std::string& marker) {
    Scan s;
    edit(s);
    cases.push_back({what, Text(WithScan(s)), ConversionStatus::conversionError, marker});
  };
  scan(
      "a count that is no number", [](Scan& s) { s.counts = "100 200\r\n30x 400"; }, "30x");
  scan(
      "a count beyond a float", [](Scan& s) { s.counts = "100 1e39 300 400"; }, "<counts");
  scan(
      "a count that is not finite", [](Scan& s) { s.counts = "100 NaN 300 400"; }, "NaN");
  scan(
      "a start that is no number",
      [](Scan& s) { s.twoTheta = Positions("2Theta", Range("ten", "10.06")); }, "<startPosition");
  scan(
      "an end beyond a float",
      [](Scan& s) {
        s.twoTheta =
            "<positions axis=\"2Theta\">\r\n<startPosition>1</startPosition>\r\n"
            "<endPosition>1e40</endPosition></positions>";
      },
      "<endPosition");
  scan(
      "fewer listed positions than counts",
      [](Scan& s) { s.twoTheta = Positions("2Theta", Listed("1 2 3")); }, "<listPositions");
  scan(
      "a listed position that is no number",
      [](Scan& s) { s.twoTheta = Positions("2Theta", Listed("1 2 three 4")); }, "three");
  scan(
      "positions of no known form",
      [](Scan& s) { s.twoTheta = "<positions axis=\"2Theta\" unit=\"deg\"/>"; }, "2Theta");
  scan(
      "more attenuation factors than counts",
      [](Scan& s) { s.afterCounts = "<beamAttenuationFactors>1 1 1 1 1</beamAttenuationFactors>"; },
      "<beamAttenuationFactors");
  scan(
      "a counting time that is no number",
      [](Scan& s) { s.time = "<commonCountingTime>2,5</commonCountingTime>"; },
      "<commonCountingTime");
  const std::string whole = Text(File{});
  std::string mismatched = whole;
  mismatched.replace(whole.find("</scan>"), 7, "</scn>");
  cases.push_back(
      {"tags that do not match", mismatched, ConversionStatus::conversionError, "</scn>"});
  std::string unquoted = whole;
  unquoted.replace(whole.find("appendNumber=\"0\""), 16, "appendNumber=0");
  cases.push_back(
      {"a value without quotes", unquoted, ConversionStatus::conversionError, "appendNumber=0"});
  cases.push_back({"cut in a value", whole.substr(0, whole.find("XRDMeasurement/") + 5),
                   ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"cut in a closing tag", whole.substr(0, whole.find("</dataPoints>") + 4),
                   ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"cut among the counts", whole.substr(0, whole.find("300")),
                   ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"cut after a line end", whole.substr(0, whole.find("<dataPoints>")),
                   ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"cut in the prolog", whole.substr(0, 10), ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"empty", "", ConversionStatus::unexpectedEnd, ""});
  cases.push_back({"blanks and line ends", " \r\n\t\r\n", ConversionStatus::unexpectedEnd, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.errorLine = -1;
    EXPECT_EQ(read(c.text), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, LinesBefore(c.text, c.marker));
    }
  }
}

TEST_F(XrdmlFixture, AScanLongerThanMaxPointsIsRefusedBeforeAnyPointIsStored) {
  p.maxPoints = 3;
  p.intensities.fill(-1.0F);
  EXPECT_EQ(read(Text(File{})), ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[0], -1.0F);
  p.maxPoints = 4;
  EXPECT_EQ(read(Text(File{})), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 4);
}

// ---- bounds -------------------------------------------------------------------------------------

TEST(XmlBounds, CountsEveryTagAndAttributeUpToTheBound) {
  struct Case {
    std::string what;
    std::string text;
    bool within;
  };
  const std::string tags(kMostXmlMarkup, '<');
  const std::vector<Case> cases{
      {"no markup", "100 200 300", true},
      {"tags up to the bound", tags, true},
      {"one tag past the bound", tags + "<", false},
      {"tags and attributes up to the bound", tags.substr(1) + "=", true},
      {"an attribute past the bound", tags + "=", false},
      {"attributes past the bound", std::string(kMostXmlMarkup + 1, '='), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(XmlWithinBounds(c.text), c.within);
  }
}

// A list of counts is split no further than one count past maxPoints: what stands beyond is
// never read, not even a word that is no number.
TEST_F(XrdmlFixture, CountsBeyondMaxPointsEndTheReadingAsTheyAreSplit) {
  struct Case {
    std::string what;
    int counts;
    std::string after;
    ConversionStatus status;
  };
  const int most = PowderPattern::kCapacity;
  const std::vector<Case> cases{
      {"maxPoints counts", most, "", ConversionStatus::success},
      {"maxPoints + 1 counts", most + 1, "", ConversionStatus::tooManyPoints},
      {"a word that is no number past the first count too many", most + 1, " x",
       ConversionStatus::tooManyPoints},
      {"a word that is no number as the last count allowed", most - 1, " x",
       ConversionStatus::conversionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan scan;
    scan.counts = Repeated("7", c.counts) + c.after;
    scan.otherAxes.clear();
    EXPECT_EQ(read(Text(WithScan(scan))), c.status);
    if (c.status == ConversionStatus::success) {
      EXPECT_EQ(p.pointCount, most);
    }
  }
}

TEST_F(XrdmlFixture, ListsLongerThanAScanCanBeAreReadErrorsOnTheirLine) {
  struct Case {
    std::string what;
    std::function<void(Scan&)> edit;
    std::string marker;
  };
  p.maxPoints = 4;
  const std::vector<Case> cases{
      {"positions", [](Scan& s) { s.twoTheta = Positions("2Theta", Listed(Repeated("10.0", 6))); },
       "<listPositions>"},
      {"attenuation factors",
       [](Scan& s) {
         s.afterCounts =
             "<beamAttenuationFactors>" + Repeated("1", 5) + "</beamAttenuationFactors>";
       },
       "<beamAttenuationFactors>"},
      {"counting times",
       [](Scan& s) { s.time = "<countingTimes>" + Repeated("2.5", 5) + "</countingTimes>"; },
       "<countingTimes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan scan;
    c.edit(scan);
    const std::string text = Text(WithScan(scan));
    p.errorLine = -1;
    EXPECT_EQ(read(text), ConversionStatus::conversionError);
    EXPECT_EQ(p.errorLine, LinesBefore(text, c.marker));
  }
}

TEST_F(XrdmlFixture, RefusesADocumentOfMoreMarkupThanAScanNeeds) {
  struct Case {
    std::string what;
    std::size_t emptyElements;
    ConversionStatus status;
  };
  // The file's own markup beside the empty elements added to its sample.
  const std::string plain = Text(File{});
  const auto markup = static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '<') +
                                               std::count(plain.begin(), plain.end(), '='));
  const std::vector<Case> cases{
      {"up to the bound", kMostXmlMarkup - markup, ConversionStatus::success},
      {"one element past it", kMostXmlMarkup - markup + 1, ConversionStatus::inputTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    std::string empty;
    for (std::size_t i = 0; i < c.emptyElements; ++i) empty += "<a/>";
    f.sample.insert(f.sample.find("</sample>"), empty);
    EXPECT_EQ(read(Text(f)), c.status);
    EXPECT_EQ(t.session->refusal, "");
  }
}

// ---- a real file --------------------------------------------------------------------------------

// A coupled scan of version 2.1 without a prolog, whose attenuator was in at one point only
// (tests/data/PROVENANCE.md).
TEST_F(XrdmlFixture, ReadsARealScanWithAnAttenuatedPeak) {
  const std::string path =
      (std::filesystem::path(KAVIT_TEST_DATA_DIR) / "detection" / "fairmat_m54313_om2th_10.xrdml")
          .string();
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(read(ReadFile(path)), ConversionStatus::success) << t.session->refusal;
  EXPECT_EQ(p.pointCount, 1800);
  EXPECT_EQ(p.twoThetaStart, 26.025F);
  EXPECT_EQ(p.twoThetaEnd, 79.995F);
  EXPECT_EQ(p.twoThetaStep, 0.03F);
  EXPECT_EQ(p.countTime, 0.5F);
  // 2-theta 66.105: counted 1877 through a factor of 188, between 14602 and 13749.
  EXPECT_EQ(p.intensities[1335], 14602.0F);
  EXPECT_EQ(p.intensities[1336], 1877.0F * 188.0F);
  EXPECT_EQ(p.intensities[1337], 13749.0F);
  EXPECT_EQ(notes().size(), 1U);
}

// ---- detection ----------------------------------------------------------------------------------

TEST(XrdmlDetection, CertainOfAnXrdmlMeasurementOnly) {
  struct Case {
    std::string what;
    std::string bytes;
    Likeness likeness;
  };
  const std::vector<Case> cases{
      {"as written", Text(File{}), Likeness::certain},
      {"no prolog", "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/2.1\">",
       Likeness::certain},
      {"prefixed", "\xEF\xBB\xBF  <?xml version=\"1.0\"?><p:xrdMeasurements xmlns:p=\"x\">",
       Likeness::certain},
      {"the namespace alone", "<?xml version=\"1.0\"?><!-- www.xrdml.com/XRDMeasurement/1.0 -->",
       Likeness::certain},
      {"other XML", "<?xml version=\"1.0\"?><Root><counts>1</counts></Root>", Likeness::none},
      {"text that names it", "a note on xrdMeasurements\r\n", Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectXrdml(SampleOf(c.bytes, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
