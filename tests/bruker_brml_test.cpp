/*
 * Builds Bruker archives in memory, has ReadBrukerBrml read them, and checks points, header
 * values, notes, refusals and statuses. Small builders give XML fragments; Route and RawData hold
 * them with defaults for one valid four-row scan, RawDataXml joins them and Brml zips the result
 * among the archive's other members. A test changes only the fields it is about, so a failure
 * points there. Cases in a loop share one fixture, whose read clears the session's notes, refusal
 * and dialogs first but leaves settings such as maxPoints alone. The bounds and detection tests
 * also call StatedMemberCount and DetectBrukerBrml directly on bytes.
 */
#include "formats/bruker_brml.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/catalog/detection.h"
#include "formats/support/xml_elements.h"
#include "formats/support/zip_archive.h"
#include "tests/test_support.h"
#include "tests/zip_files.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::ZipMember;
using test::ZipOf;

// ---- files ------------------------------------------------------------------------------------

std::string FixedView(int start, const std::string& logicName) {
  // Start counts columns from 0, while the refusal messages count them from 1: a view with Start 4
  // is "COLUMN 5" in a message.
  return "<RawDataView xsi:type=\"FixedRawDataView\" Start=\"" + std::to_string(start) +
         "\" Length=\"1\" LogicName=\"" + logicName + "\" Unit=\"\" />";
}
// Takes one column per field from start on, so VaryingView(2, {"TwoTheta", "Theta"}) covers
// columns 2 and 3 and the next view starts at 4. The stated Length always matches the number of
// fields.
std::string VaryingView(int start, const std::vector<std::string>& fields) {
  std::string view = "<RawDataView xsi:type=\"VaryingRawDataView\" Start=\"" +
                     std::to_string(start) + "\" Length=\"" + std::to_string(fields.size()) +
                     "\"><Varying xsi:type=\"VaryingStepData2D\" LogicName=\"ScanAxes\">";
  for (const std::string& field : fields) {
    view += "<FieldDefinitions FieldName=\"" + field + "\" AxisId=\"" + field + "\"><VisibleName>" +
            field + "</VisibleName></FieldDefinitions>";
  }
  return view + "<BlankingValue>-9999</BlankingValue></Varying></RawDataView>";
}
// Marks the one column that holds the counts. The tests place it first as well as last, so the
// reader has to go by Start.
std::string RecordedView(int start) {
  return "<RawDataView xsi:type=\"RecordedRawDataView\" Start=\"" + std::to_string(start) +
         "\" Length=\"1\" MeasuredDataIndex=\"0\"><Recording LogicName=\"ScanCounter\">"
         "<Unit Prefix=\"None\" Base=\"Counts\" /></Recording></RawDataView>";
}

// The columns of a position-sensitive detector's scan: time, absorber, 2-theta, theta, counts.
const std::string kFiveColumns = FixedView(0, "MeasuredTime") + FixedView(1, "AbsorptionFactor") +
                                 VaryingView(2, {"TwoTheta", "Theta"}) + RecordedView(4);

// The values are text so that a case can leave them empty. The average is a fixed 1.54184, a value
// no test expects, so a reader that took the wrong element would be noticed.
std::string Tube(const std::string& alpha1, const std::string& alpha2, const std::string& ratio) {
  return "<Instrument><PrimaryTracks><TrackInfoData><MountedOptics><InfoData><Tube>"
         "<WaveLengthAlpha1 Unit=\"\xC3\x85\" Value=\"" +
         alpha1 +
         "\" />"
         "<WaveLengthAlpha2 Unit=\"\xC3\x85\" Value=\"" +
         alpha2 +
         "\" />"
         "<WaveLengthAverage Unit=\"\xC3\x85\" Value=\"1.54184\" />"
         "<WaveLengthRatio Unit=\"\" Value=\"" +
         ratio +
         "\" /><TubeMaterial>Cu</TubeMaterial>"
         "</Tube></InfoData></MountedOptics></TrackInfoData></PrimaryTracks></Instrument>";
}
// Another item stands before the sample's name, so the name must be found by its Name attribute
// and not by its place.
std::string SampleItem(const std::string& name) {
  return "<MethodInformation><InfoData><InfoList><InfoItem Name=\"User\" Value=\"Lab\" Unit=\"\" />"
         "<InfoItem Name=\"SampleName\" Value=\"" +
         name +
         "\" Unit=\"\" /></InfoList></InfoData>"
         "</MethodInformation>";
}

std::string Axis(const std::string& id, const std::string& start, const std::string& stop,
                 const std::string& increment) {
  return "<ScanAxisInfo AxisId=\"" + id + "\" AxisName=\"" + id + "\"><Start>" + start +
         "</Start><Stop>" + stop + "</Stop><Increment>" + increment + "</Increment></ScanAxisInfo>";
}

// The defaults agree with one another: four rows from 10.00 to 10.06 fit the axis's start and its
// increment of 0.02, and the views match the five values of a row. An edit that changes one of
// them usually has to change the others too.
struct Route {
  std::string flag = "Measured";
  std::string scanAxes =
      Axis("TwoTheta", "10.00", "10.06", "0.02") + Axis("Theta", "5.00", "5.03", "0.01");
  // The two times differ by a factor of 192, as 192 x 0.65 = 124.8, so a mix-up cannot go
  // unnoticed.
  std::string scanInformation =
      "<TimePerStep>0.65</TimePerStep><TimePerStepEffective>124.8</TimePerStepEffective>";
  // The first value of each row repeats the effective time. The counting time test replaces its
  // five characters by position.
  std::vector<std::string> data{"124.8,1,10.00,5.00,4471", "124.8,1,10.02,5.01,4545",
                                "124.8,1,10.04,5.02,4595", "124.8,1,10.06,5.03,672"};
  std::string views = kFiveColumns;
};

struct RawData {
  std::vector<Route> routes{Route{}};
  // Holds the title and the wavelengths. With the tube present no wavelength question is asked, so
  // tests about other things see no dialog.
  std::string fixed = SampleItem("TiOF 18F.2") + Tube("1.5406", "1.54439", "0.5");
};

// Laid out as the instrument writes it: the rows of a route before its data views, line ends
// CR LF.
std::string RawDataXml(const RawData& r) {
  std::string xml =
      "<?xml version=\"1.0\"?>\r\n<RawData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n<DataRoutes>\r\n";
  for (const Route& route : r.routes) {
    xml += "<DataRoute RouteFlag=\"" + route.flag +
           "\">\r\n<ScanInformation ScanName=\"LockedCoupled\">" + route.scanInformation +
           "<ScanAxes>" + route.scanAxes + "</ScanAxes></ScanInformation>\r\n";
    // As the rows come before the views, a reader that goes from front to back does not yet know
    // which column is which when it meets them.
    for (const std::string& datum : route.data) xml += "  <Datum>" + datum + "</Datum>\r\n";
    xml += "<DataViews>" + route.views + "</DataViews>\r\n</DataRoute>\r\n";
  }
  return xml + "</DataRoutes>\r\n<FixedInformation>" + r.fixed +
         "</FixedInformation>\r\n</RawData>\r\n";
}

// The order of the list sets the order in which scans are numbered. A name may be listed although
// the archive has no such member.
std::string Container(const std::vector<std::string>& rawData, const std::string& sampleName) {
  std::string xml = "<?xml version=\"1.0\"?>\r\n<DataContainer RawDataLength=\"" +
                    std::to_string(rawData.size()) + "\">\r\n<RawDataReferenceList>";
  for (const std::string& name : rawData) xml += "<string>" + name + "</string>";
  return xml + "</RawDataReferenceList>\r\n<MeasurementInfo SampleName=\"" + sampleName +
         "\" />\r\n</DataContainer>\r\n";
}

// An archive as the instrument writes one: the experiment's containers around its raw data.
std::string Brml(const RawData& r) {
  // The container's sample name is empty, so the title can only come from the raw data.
  return ZipOf({{"Experiment0/MeasurementContainer.xml", "<MeasurementContainer />"},
                {"Experiment0/DataContainer.xml", Container({"Experiment0/RawData0.xml"}, "")},
                {"Experiment0/RawData0.xml", RawDataXml(r)},
                {"experimentCollection.xml", "<ExperimentCollection />"}});
}

RawData WithRoute(const Route& route) {
  // Replaces the default route and does not add a second one; the fixed information stays as it is
  // by default.
  RawData r;
  r.routes = {route};
  return r;
}

class BrmlFixture : public test::CodecFixture {
 protected:
  BrmlFixture() : CodecFixture(ReadBrukerBrml, nullptr) {}

  // Cases of one test share the session, so notes, refusal and dialogs of the case before could
  // otherwise be taken for those of this one. Fields of p are not reset here: a test that changes
  // maxPoints or presets a value sees it carried into the read.
  ConversionStatus read(const std::string& bytes) {
    t.session->readingNotes.clear();
    t.session->refusal.clear();
    t.toolkit.clearShown();
    return CodecFixture::read(bytes);
  }

  // The storage can be longer than the scan, so only the first pointCount values are copied. A
  // negative count is treated as 0, since a range that ends before it begins would be undefined.
  std::vector<float> counts() const {
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
  // Counts wavelength dialogs only, whatever else the toolkit has shown.
  int wavelengthQuestions() const {
    int shown = 0;
    for (const ShownDialog& d : t.toolkit.shown()) {
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    }
    return shown;
  }
  const std::vector<std::string>& notes() const { return t.session->readingNotes; }
};

const std::string kStepNote =
    "the 2-theta positions are listed point by point: taken as a constant step of 0.02";
// Expected wherever the default scan information is used, because its two times differ.
const std::string kEffectiveTimeNote =
    "the counting time is the effective time per step, 124.8 s, the detector's channels together "
    "(0.65 s each)";

// ---- reading ----------------------------------------------------------------------------------

TEST_F(BrmlFixture, ReadsTheColumnsTheDataViewsName) {
  struct Case {
    std::string what;
    Route route;
    std::vector<float> counts;
  };
  std::vector<Case> cases;
  // Starts from the default Route, so an edit names only what is different about its case.
  const auto add = [&cases](const std::string& what, const std::function<void(Route&)>& edit,
                            const std::vector<float>& counts) {
    Route route;
    edit(route);
    cases.push_back({what, route, counts});
  };
  add("a position-sensitive detector: counts in column 5", [](Route&) {}, {4471, 4545, 4595, 672});
  // The absorber factor is in the stored counts already: 213600.5 = 25735 x 8.3.
  add("a point detector: counts in column 8, after the sample position",
      [](Route& r) {
        // Eight columns: time, absorber, two angles, three positions and the count, hence the
        // starts 0, 1, 2, 4 and 7.
        r.views = FixedView(0, "MeasuredTime") + FixedView(1, "AbsorptionFactor") +
                  VaryingView(2, {"TwoTheta", "Theta"}) +
                  VaryingView(4, {"RecSpX", "RecSpY", "RecSpZ"}) + RecordedView(7);
        r.data = {"1,1,10.00,5.00,0.1,0.2,0.3,25", "1,8.3,10.02,5.01,0.1,0.2,0.3,213600.5",
                  "1,1,10.04,5.02,0.1,0.2,0.3,27", "1,1,10.06,5.03,0.1,0.2,0.3,28"};
      },
      {25, 213600.5F, 27, 28});
  add("the views in another order, blanks after the commas",
      [](Route& r) {
        // Here the counts come first and Theta stands before TwoTheta, so neither the order of the
        // views nor the order of the fields within one may be assumed.
        r.views = RecordedView(0) + VaryingView(1, {"Theta", "TwoTheta"});
        r.data = {"11, 5.00, 10.00", "12, 5.01, 10.02", "13, 5.02, 10.04", "14, 5.03, 10.06"};
      },
      {11, 12, 13, 14});
  add("a detector scan: 2-theta alone",
      [](Route& r) {
        r.views = VaryingView(0, {"TwoTheta"}) + RecordedView(1);
        r.data = {"10.00,1", "10.02,2", "10.04,3", "10.06,4"};
      },
      {1, 2, 3, 4});
  add("columns past those named are not read",
      [](Route& r) {
        // No view names the third column, so it may hold text, be absent or be empty without
        // disturbing the reading.
        r.views = VaryingView(0, {"TwoTheta"}) + RecordedView(1);
        r.data = {"10.00,1,x", "10.02,2,y", "10.04,3", "10.06,4,,"};
      },
      {1, 2, 3, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read(Brml(WithRoute(c.route))), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(p.twoThetaStart, 10.0F);
    EXPECT_EQ(p.twoThetaEnd, 10.06F);
    // Exact comparison on purpose: a step found by subtracting floats, 10.02F - 10.0F, is about
    // 0.0200005 and would not pass.
    EXPECT_EQ(p.twoThetaStep, 0.02F);
    EXPECT_EQ(p.title.trimmed(), "TiOF 18F.2");
    EXPECT_EQ(p.wavelength1, 1.5406F);
    EXPECT_EQ(p.wavelength2, 1.54439F);
    EXPECT_EQ(p.intensityRatio, 0.5F);
    EXPECT_EQ(notes(), std::vector<std::string>{kEffectiveTimeNote});
  }
}

TEST_F(BrmlFixture, ReadsTheRawDataTheSessionAsksFor) {
  // Gives three rows at 10.5, 11.5 and 12.5 with the counts first, first + 1 and first + 2, so the
  // first count tells which raw data was read.
  const auto rawData = [](float first) {
    Route route;
    route.views = VaryingView(0, {"TwoTheta"}) + RecordedView(1);
    route.scanInformation = "<TimePerStep>1</TimePerStep>";
    route.data.clear();
    for (int i = 0; i < 3; ++i) {
      route.data.push_back(std::to_string(10 + i) + ".5," +
                           std::to_string(first + static_cast<float>(i)));
    }
    return RawDataXml(WithRoute(route));
  };
  // In the archive out of order; numbered past 9.
  const std::vector<ZipMember> members{{"Experiment0/RawData10.xml", rawData(1000)},
                                       {"Experiment0/RawData2.xml", rawData(200)},
                                       {"Experiment0/RawData0.xml", rawData(0)},
                                       {"experimentCollection.xml", "<ExperimentCollection />"}};
  // The list puts 2 before 0, against their numbers, and names a member the archive lacks. That
  // one is passed over, so the total stays at 3.
  std::vector<ZipMember> listed = members;
  listed.push_back({"Experiment0/DataContainer.xml",
                    Container({"Experiment0/RawData2.xml", "Experiment0/RawData0.xml",
                               "Experiment0/Missing.xml", "Experiment0/RawData10.xml"},
                              "Listed")});
  struct Case {
    std::string what;
    std::string archive;
    std::int32_t scan;
    float first;
  };
  // By number the order is 0, 2, 10, so scan 3 is RawData10 with the first count 1000. Sorted as
  // text, 10 would come before 2 and take its place as scan 2.
  const std::vector<Case> cases{
      {"by their numbers", ZipOf(members), 1, 0},
      {"by their numbers", ZipOf(members), 2, 200},
      {"by their numbers", ZipOf(members), 3, 1000},
      {"as the data container lists them", ZipOf(listed), 1, 200},
      {"as the data container lists them", ZipOf(listed), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ", scan " + std::to_string(c.scan));
    t.session->scanNumber = c.scan;
    ASSERT_EQ(read(c.archive), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(counts(), (std::vector<float>{c.first, c.first + 1, c.first + 2}));
    ASSERT_FALSE(notes().empty());
    // Only the first note is compared. These rows start at 10.5 but the default axis states 10.00,
    // so a note on the steps may follow.
    EXPECT_EQ(notes().front(),
              "the file holds 3 scans: scan " + std::to_string(c.scan) + " is read");
  }
  // One past the last scan. The request is refused, not answered with the nearest scan there is.
  t.session->scanNumber = 4;
  EXPECT_EQ(read(ZipOf(members)), ConversionStatus::notThisFormat);
  EXPECT_EQ(t.session->refusal, "NO SCAN 4: THE FILE HOLDS 3 SCANS");
}

// The rows' 2-theta follow the start and increment the scan information states for the axis:
// the scan is stepped. Where they do not, or where it states none, the rows' own 2-theta are
// taken as listed.
TEST_F(BrmlFixture, TwoThetaFromTheAxisStepsOrFromTheRows) {
  struct Case {
    std::string what;
    std::string scanAxes;
    std::vector<std::string> data;
    float start, step, end;
    std::vector<std::string> notes;
  };
  const Route usual;
  // When the steps come from the rows, the note on them stands before the one on the counting
  // time.
  const std::vector<std::string> listed{kStepNote, kEffectiveTimeNote};
  // A thousandth of the step 0.02 is 0.00002, and the rows of the second case are off by 0.00001,
  // so they still count as stepped. Start and step are then the axis's own, 10.0 and not 10.00001,
  // while the end is the last row's 10.06001. An increment of 0 can place no rows, so that case
  // falls back to the listed positions.
  const std::vector<Case> cases{
      {"rows on the axis's steps",
       usual.scanAxes,
       usual.data,
       10.0F,
       0.02F,
       10.06F,
       {kEffectiveTimeNote}},
      {"rows within a thousandth of a step of them",
       usual.scanAxes,
       {"1,1,10.00001,5,1", "1,1,10.01999,5,2", "1,1,10.04,5,3", "1,1,10.06001,5,4"},
       10.0F,
       0.02F,
       10.06001F,
       {kEffectiveTimeNote}},
      {"a step of no round number",
       Axis("TwoTheta", "9.998839261", "10.059634160", "0.02026496627"),
       {"1,1,9.998839261,5,1", "1,1,10.019104227,5,2", "1,1,10.039369194,5,3",
        "1,1,10.059634160,5,4"},
       9.998839261F,
       0.02026496627F,
       10.05963416F,
       {kEffectiveTimeNote}},
      {"no scan axes", "", usual.data, 10.0F, 0.02F, 10.06F, listed},
      {"axes of theta only", Axis("Theta", "5.00", "5.03", "0.01"), usual.data, 10.0F, 0.02F,
       10.06F, listed},
      {"the axis starting elsewhere", Axis("TwoTheta", "10.5", "10.56", "0.02"), usual.data, 10.0F,
       0.02F, 10.06F, listed},
      {"an increment of 0", Axis("TwoTheta", "10", "10.06", "0"), usual.data, 10.0F, 0.02F, 10.06F,
       listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Route r;
    r.scanAxes = c.scanAxes;
    r.data = c.data;
    ASSERT_EQ(read(Brml(WithRoute(r))), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    EXPECT_EQ(notes(), c.notes);
  }
}

// Of several routes of one raw data, the measured one.
TEST_F(BrmlFixture, ReadsTheMeasuredRouteOfSeveral) {
  // Comes first in the file and has other counts, so a reader that simply took the first route
  // would return 7 and 8.
  Route processed;
  processed.flag = "Processed";
  processed.data = {"124.8,1,20.00,10.00,7", "124.8,1,20.02,10.01,8"};
  RawData r;
  r.routes = {processed, Route{}};
  ASSERT_EQ(read(Brml(r)), ConversionStatus::success);
  EXPECT_EQ(counts(), (std::vector<float>{4471, 4545, 4595, 672}));
  EXPECT_EQ(notes().front(), "the raw data hold 2 data routes: the first measured one is read");
}

TEST_F(BrmlFixture, RefusesWhatIsNoTwoThetaScanOrNamesNoColumns) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string reason;
  };
  std::vector<Case> cases;
  // Edits a default route like the reading tests do, and pairs it with the refusal expected.
  const auto route = [&cases](const std::string& what, const std::function<void(Route&)>& edit,
                              const std::string& reason) {
    Route r;
    edit(r);
    cases.push_back({what, Brml(WithRoute(r)), reason});
  };
  route(
      "a rocking curve",
      [](Route& r) {
        r.views = FixedView(0, "MeasuredTime") + VaryingView(1, {"Theta"}) + RecordedView(2);
        r.data = {"1,5.00,10", "1,5.01,11"};
      },
      "THE SCAN MOVES THETA, NOT 2-THETA");
  route(
      "a phi and chi scan",
      [](Route& r) {
        r.views = VaryingView(0, {"Phi", "Chi"}) + RecordedView(2);
        r.data = {"0,0,10", "5,1,11"};
      },
      "THE SCAN MOVES PHI/CHI, NOT 2-THETA");
  route(
      "2-theta listed but fixed",
      [](Route& r) {
        // A 2-theta column alone is not enough: it stays at 30.00 while theta moves, so the
        // message names theta.
        r.data = {"1,1,30.00,5.00,1", "1,1,30.00,5.01,2", "1,1,30.00,5.02,3"};
      },
      "THE SCAN MOVES THETA, NOT 2-THETA");
  route(
      "2-theta alone, fixed",
      [](Route& r) {
        // With no other axis listed there is nothing to name as moving, hence a different message
        // from the case before.
        r.views = VaryingView(0, {"TwoTheta"}) + RecordedView(1);
        r.data = {"30,1", "30,2"};
      },
      "2-THETA DOES NOT MOVE IN THE SCAN");
  route(
      "2-theta unevenly stepped",
      [](Route& r) {
        // First row, last row and number of rows fit a step of 0.02 exactly; only the third, 10.07
        // in place of 10.04, does not. A check of the two ends would miss it.
        r.data = {"1,1,10.00,5,1", "1,1,10.02,5,2", "1,1,10.07,5,3", "1,1,10.06,5,4"};
      },
      "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED");
  route(
      "no data views", [](Route& r) { r.views.clear(); }, "THE RAW DATA NAME NO COLUMNS");
  route(
      "no scan axes", [](Route& r) { r.views = FixedView(0, "MeasuredTime") + RecordedView(4); },
      "THE RAW DATA NAME NO 2-THETA COLUMN");
  route(
      "no counts",
      [](Route& r) {
        r.views = VaryingView(2, {"TwoTheta", "Theta"});
      },
      "THE RAW DATA NAME NO COUNT COLUMN");
  route(
      "no rows", [](Route& r) { r.data.clear(); }, "THE SCAN HOLDS NO COUNTS");
  // The number must fill its field, so 4545x is refused and not read as 4545. Messages count from
  // 1: data[1] is DATUM 2.
  route(
      "a count that is no number", [](Route& r) { r.data[1] = "124.8,1,10.02,5.01,4545x"; },
      "DATUM 2 HOLDS NO NUMBER IN COLUMN 5");
  route(
      "an empty column", [](Route& r) { r.data[0] = "124.8,1,,5.00,4471"; },
      "DATUM 1 HOLDS NO NUMBER IN COLUMN 3");
  // Common number parsers accept NaN, so it has to be turned away on its own.
  route(
      "a count written as no number", [](Route& r) { r.data[3] = "124.8,1,10.06,5.03,NaN"; },
      "DATUM 4 HOLDS NO NUMBER IN COLUMN 5");
  route(
      "a row too short", [](Route& r) { r.data[2] = "124.8,1,10.04,5.02"; },
      "DATUM 3 HAS NO COLUMN 5");
  // 1e39 is a proper number but above the largest float, about 3.4e38, so the message is about
  // range and not about a missing number.
  route(
      "a count beyond a float", [](Route& r) { r.data[3] = "124.8,1,10.06,5.03,1e39"; },
      "DATUM 4 HOLDS A COUNT OUT OF RANGE");
  RawData noRoute;
  noRoute.routes.clear();
  cases.push_back({"no data route", Brml(noRoute), "THE RAW DATA HOLD NO DATA ROUTE"});
  // The member's name fits, but its root element is not RawData, so the name alone does not make
  // it raw data.
  cases.push_back({"a raw data member of something else",
                   ZipOf({{"Experiment0/RawData0.xml", "<Other />"}}),
                   "NO RAW DATA IN THE ARCHIVE"});
  cases.push_back({"a zip archive of something else: named by its look",
                   ZipOf({{"readme.txt", "hello"}}), "IT LOOKS LIKE A ZIP ARCHIVE FILE"});
  cases.push_back({"no archive", "2theta counts\r\n10.0 100\r\n", "NOT A ZIP ARCHIVE"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.bytes), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
  }
}

// An archive holds no lines: what cannot be unpacked or parsed is a read error before any.
TEST_F(BrmlFixture, EveryReadFailureHasItsStatus) {
  const std::string whole = Brml(RawData{});
  std::string damaged = whole;
  // A byte well inside the deflated raw data, past its local header's name: the member no
  // longer unpacks to what its check sum says.
  const std::size_t name = whole.find("Experiment0/RawData0.xml");
  ASSERT_NE(name, std::string::npos);
  // The exclusive or with a nonzero value is certain to change the byte, whatever it was. The
  // offset counts from the start of the 24-character name, which puts it well behind that name.
  damaged[name + 80] = static_cast<char>(damaged[name + 80] ^ 0x55);
  struct Case {
    std::string what;
    std::string bytes;
    ConversionStatus status;
  };
  // A zip archive keeps its directory at the end, so a cut loses it wherever it falls and counts
  // as an unexpected end. An archive that is whole but has a bad member gives a conversion error.
  const std::vector<Case> cases{
      {"empty", "", ConversionStatus::unexpectedEnd},
      {"cut before its directory", whole.substr(0, whole.size() / 2),
       ConversionStatus::unexpectedEnd},
      {"cut in its directory's end", whole.substr(0, whole.size() - 10),
       ConversionStatus::unexpectedEnd},
      {"a member damaged", damaged, ConversionStatus::conversionError},
      {"raw data that are no XML",
       ZipOf({{"Experiment0/RawData0.xml", "<RawData><DataRoutes></RawData>"}}),
       ConversionStatus::conversionError},
      {"raw data empty", ZipOf({{"Experiment0/RawData0.xml", ""}}),
       ConversionStatus::conversionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to a value other than 0, so the check below shows that the read itself set the line.
    p.errorLine = -1;
    EXPECT_EQ(read(c.bytes), c.status);
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, 0);
    }
  }
}

TEST_F(BrmlFixture, AScanLongerThanMaxPointsIsRefusedBeforeAnyPointIsStored) {
  p.maxPoints = 3;
  // A marker value: with room for three of the four rows, not even those three may be stored.
  p.intensities.fill(-1.0F);
  EXPECT_EQ(read(Brml(RawData{})), ConversionStatus::tooManyPoints);
  EXPECT_EQ(p.intensities[0], -1.0F);
  // As many points as rows is still allowed; only one more row than the limit is too many.
  p.maxPoints = 4;
  EXPECT_EQ(read(Brml(RawData{})), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 4);
}

// ---- bounds -------------------------------------------------------------------------------------

TEST(ZipBounds, TheMembersAnArchiveStatesAtItsEnd) {
  const std::string three = ZipOf({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  struct Case {
    std::string what;
    std::string bytes;
    std::optional<std::uint64_t> members;
  };
  // An end record without a comment is 22 bytes long, and its last two bytes give the comment's
  // length. They are replaced by 5, low byte first, followed by the five letters; the explicit
  // length 7 keeps the zero byte in the string. Five billion does not fit in 32 bits, so that case
  // shows the count is read from the 64-bit record.
  const std::vector<Case> cases{
      {"an end record", three, 3},
      {"an end record and a comment after it",
       three.substr(0, three.size() - 2) + std::string("\x05\0hello", 7), 3},
      {"a 64-bit end record", test::With64BitEnd(three, 3), 3},
      {"a 64-bit end record of many members", test::With64BitEnd(three, 5'000'000'000),
       5'000'000'000},
      {"no end record", three.substr(0, three.size() - 22), std::nullopt},
      {"too short for one", "PK\x05\x06", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty text would mean the builder failed, and the cases that expect no count could then
    // pass for the wrong reason.
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(StatedMemberCount(c.bytes), c.members);
  }
}

TEST_F(BrmlFixture, RefusesAnArchiveThatWouldHoldMoreThanAScanNeeds) {
  const std::string rawData = RawDataXml(RawData{});
  std::string emptyElements;
  // As many extra elements as the bound allows, on top of the markup the scan has anyway, so the
  // total is over it.
  for (std::size_t i = 0; i < kMostXmlMarkup; ++i) emptyElements += "<a/>";
  std::string tooMuchMarkup = rawData;
  // Inserted between the routes and the fixed information: the XML stays well formed and the scan
  // itself is untouched, so size is the only reason to refuse it.
  tooMuchMarkup.insert(tooMuchMarkup.find("<FixedInformation>"), emptyElements);
  const auto archive = [](const std::string& container, const std::string& raw) {
    return ZipOf({{"Experiment0/DataContainer.xml", container}, {"Experiment0/RawData0.xml", raw}});
  };
  const std::string container = Container({"Experiment0/RawData0.xml"}, "");
  const std::string whole = archive(container, rawData);
  // The size fields of an ordinary zip header have 32 bits, so the bound, and one more than it,
  // must fit in them.
  const auto stated = static_cast<std::uint32_t>(kMostMemberBytes);
  struct Case {
    std::string what;
    std::string bytes;
    ConversionStatus status;
  };
  // Only the stated sizes and counts are altered, so no huge file has to be built. The members are
  // in fact small, which means the refusal rests on what the archive states. The second case
  // states its true count of two members and must read like the first.
  const std::vector<Case> cases{
      {"the bounds kept", whole, ConversionStatus::success},
      {"the bounds kept, ended as a 64-bit archive", test::With64BitEnd(whole, 2),
       ConversionStatus::success},
      {"raw data stating one byte more than a member may unpack to",
       test::WithStatedSize(whole, "Experiment0/RawData0.xml", stated + 1),
       ConversionStatus::inputTooLarge},
      {"a data container stating as much",
       test::WithStatedSize(whole, "Experiment0/DataContainer.xml", stated + 1),
       ConversionStatus::inputTooLarge},
      {"raw data of more markup than a scan needs", archive(container, tooMuchMarkup),
       ConversionStatus::inputTooLarge},
      {"a directory stating more members than an archive may hold",
       test::With64BitEnd(whole, kMostMembers + 1), ConversionStatus::inputTooLarge},
      // A member that unpacks to more than it states is damaged: no more than it states is
      // unpacked.
      {"raw data stating less than they unpack to",
       test::WithStatedSize(whole, "Experiment0/RawData0.xml", 100),
       ConversionStatus::conversionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    p.errorLine = -1;
    EXPECT_EQ(read(c.bytes), c.status);
    EXPECT_EQ(t.session->refusal, "");  // the file is what it says it is, only too large
    if (c.status == ConversionStatus::conversionError) {
      EXPECT_EQ(p.errorLine, 0);
    }
    if (c.status == ConversionStatus::success) {
      EXPECT_EQ(counts(), (std::vector<float>{4471, 4545, 4595, 672}));
    }
  }
}

// Rows are counted as they are read: a raw data of more rows than maxPoints ends at the first
// row too many, before a row that does not read is reached.
TEST_F(BrmlFixture, RowsBeyondMaxPointsEndTheReadingAsTheyAreRead) {
  Route route;
  // The fifth row, after the four default ones.
  route.data.push_back("124.8,1,10.08,5.04");  // no count column
  // At a limit of 4 this row is already one too many, so its missing column plays no part. At 5 it
  // is within the limit and is refused for that column.
  p.maxPoints = 4;
  EXPECT_EQ(read(Brml(WithRoute(route))), ConversionStatus::tooManyPoints);
  p.maxPoints = 5;
  EXPECT_EQ(read(Brml(WithRoute(route))), ConversionStatus::notThisFormat);
  EXPECT_EQ(t.session->refusal, "DATUM 5 HAS NO COLUMN 5");
}

// What the detector counted in a step: for a detector of many channels, the effective time,
// which the time per step of one channel is not.
TEST_F(BrmlFixture, CountingTimeIsTheEffectiveTimeOfAStep) {
  struct Case {
    std::string what;
    std::string scanInformation;
    std::string firstTime;  // of the MeasuredTime column
    float countTime;
    bool noted;
  };
  // The effective time comes first, then the time column, then the time per step, then 0. A note
  // is due only where the two stated times differ and one had to be chosen.
  const std::vector<Case> cases{
      {"effective and per step",
       "<TimePerStep>0.65</TimePerStep><TimePerStepEffective>124.8</TimePerStepEffective>", "124.8",
       124.8F, true},
      {"alike", "<TimePerStep>1</TimePerStep><TimePerStepEffective>1</TimePerStepEffective>", "1",
       1.0F, false},
      {"the measured time column", "", "37.5", 37.5F, false},
      {"per step alone, no time column", "<TimePerStep>2</TimePerStep>", "", 2.0F, false},
      {"none", "", "", 0.0F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Route r;
    r.scanInformation = c.scanInformation;
    if (c.firstTime.empty()) {
      // Drops the views of time and absorber but keeps the starts 2 and 4, because the rows still
      // have five values.
      r.views = VaryingView(2, {"TwoTheta", "Theta"}) + RecordedView(4);
    } else {
      // Overwrites the five characters of 124.8 in the first row only. The other rows keep theirs,
      // so 37.5 in the result shows that the first row is the one used.
      r.data[0].replace(0, 5, c.firstTime);
    }
    // No case expects 99, so the 0 of the last case must have been set by the read.
    p.countTime = 99.0F;
    ASSERT_EQ(read(Brml(WithRoute(r))), ConversionStatus::success) << t.session->refusal;
    EXPECT_FLOAT_EQ(p.countTime, c.countTime);
    EXPECT_EQ(notes().size(), c.noted ? 1U : 0U);
  }
}

TEST_F(BrmlFixture, WavelengthsOfTheTubeElseOfTheAlignmentElseAsked) {
  struct Case {
    std::string what;
    std::string fixed;
    float alpha1, alpha2, ratio;
    int questions;
    std::string note;
  };
  const float asked1 = 1.5405F, asked2 = 1.5443F, askedRatio = 0.5F;  // accepted as it opens
  const std::string alignment =
      "<MethodInformation><InfoData><MethodAlignment><WaveLength Unit=\"\xC3\x85\" "
      "Value=\"1.5406\" /></MethodAlignment></InfoData></MethodInformation>";
  // A second wavelength of 0 from a tube is an answer, not a gap, so nothing is asked. The
  // alignment is written before the tube in one case and still yields to it. A tube whose values
  // are empty counts as no source at all, and the question is asked.
  const std::vector<Case> cases{
      {"the tube", Tube("1.5406", "1.54439", "0.5"), 1.5406F, 1.54439F, 0.5F, 0, ""},
      {"a molybdenum tube, no second line", Tube("0.7093", "0", "0"), 0.7093F, 0.0F, 0.0F, 0, ""},
      {"the alignment only", alignment, 1.5406F, 0.0F, 0.0F, 0,
       "the file names one wavelength only, 1.5406 angstrom"},
      {"the tube before the alignment", alignment + Tube("1.78897", "1.79285", "0.5"), 1.78897F,
       1.79285F, 0.5F, 0, ""},
      {"none", "", asked1, asked2, askedRatio, 1, ""},
      {"a tube of no wavelength", Tube("", "", ""), asked1, asked2, askedRatio, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawData r;
    r.fixed = c.fixed;
    ASSERT_EQ(read(Brml(r)), ConversionStatus::success);
    EXPECT_FLOAT_EQ(p.wavelength1, c.alpha1);
    EXPECT_FLOAT_EQ(p.wavelength2, c.alpha2);
    EXPECT_FLOAT_EQ(p.intensityRatio, c.ratio);
    EXPECT_EQ(wavelengthQuestions(), c.questions);
    // The note on the counting time is there too, so the wanted one is counted by its text.
    // Without an expected note, the check is that no empty note was added.
    EXPECT_EQ(std::count(notes().begin(), notes().end(), c.note), c.note.empty() ? 0 : 1);
  }
}

TEST_F(BrmlFixture, TitleFromTheSampleNameOfTheRawDataElseOfTheContainer) {
  struct Case {
    std::string what;
    std::string fixed;
    std::string containerName;
    std::string title;
  };
  // The sample name of 65 letters keeps its first 60. An empty name in the raw data counts as
  // absent and lets the container's name through.
  const std::vector<Case> cases{
      {"the raw data's", SampleItem("TiOF 18F.2"), "Other", "TiOF 18F.2"},
      {"the container's", "", "Commander Sample ID", "Commander Sample ID"},
      {"an empty one, then the container's", SampleItem(""), "C", "C"},
      {"none", "", "", ""},
      {"cut to 60", SampleItem(std::string(65, 's')), "", std::string(60, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawData r;
    // The tube keeps the wavelength question out of a test about titles.
    r.fixed = c.fixed + Tube("1.5406", "1.54439", "0.5");
    // With no name anywhere the title must come out empty, so the read has to clear what was
    // there.
    p.title.assign("left from before");
    ASSERT_EQ(read(ZipOf({{"Experiment0/DataContainer.xml",
                           Container({"Experiment0/RawData0.xml"}, c.containerName)},
                          {"Experiment0/RawData0.xml", RawDataXml(r)}})),
              ConversionStatus::success);
    EXPECT_EQ(p.title.trimmed(), c.title);
  }
}

// ---- a real file --------------------------------------------------------------------------------

// A coupled scan with a position-sensitive detector, its members deflated
// (tests/data/PROVENANCE.md).
TEST_F(BrmlFixture, ReadsARealArchive) {
  const std::string path =
      (std::filesystem::path(KAVIT_TEST_DATA_DIR) / "datalab_TiOF.brml").string();
  // Reports an absent data file as such; otherwise it would look like a reading failure.
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(read(ReadFile(path)), ConversionStatus::success) << t.session->refusal;
  EXPECT_EQ(p.pointCount, 2469);
  EXPECT_FLOAT_EQ(p.twoThetaStart, 9.998839261F);
  EXPECT_FLOAT_EQ(p.twoThetaEnd, 60.012776015F);
  // 2469 points make 2468 steps, and 9.998839261 + 2468 x 0.02026496627 = 60.012776015, the end
  // checked above.
  EXPECT_NEAR(p.twoThetaStep, 0.02026496627F, 1e-7F);
  EXPECT_EQ(counts()[0], 4471.0F);
  EXPECT_EQ(counts()[2468], 692.0F);
  EXPECT_FLOAT_EQ(p.countTime, 124.8F);
  EXPECT_EQ(p.title.trimmed(), "TiOF 18F.2");
  EXPECT_EQ(p.wavelength1, 1.5406F);
}

// ---- detection ----------------------------------------------------------------------------------

TEST(BrmlDetection, CertainOfAnArchiveOfAnExperiment) {
  struct Case {
    std::string what;
    std::string bytes;
    Likeness likeness;
  };
  // The name of one typical member is enough, even without raw data beside it. The same kind of
  // name in plain text is not: the bytes must be an archive.
  const std::vector<Case> cases{
      {"as written", Brml(RawData{}), Likeness::certain},
      {"the collection first", ZipOf({{"experimentCollection.xml", "<E />"}}), Likeness::certain},
      {"another archive", ZipOf({{"Data0/Profile0.txt", "1 2"}}), Likeness::none},
      {"text naming a member", "Experiment0/RawData0.xml\r\n", Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectBrukerBrml(SampleOf(c.bytes, true)), c.likeness);
  }
}

}  // namespace
}  // namespace kavit
