/*
 * Checks the driver's status messages, the fresh pattern record and the intensity floor on their
 * own, then whole runs of ConversionDriver. For those, DriverFixture joins a test session to
 * RecordingDialogs, which answers the two list selections and logs each dialog in order. A test
 * opens the session's channels first, runs convert(), then looks at the logged events, the
 * pattern, the channels and the output file. The order of events matters as much as the events
 * themselves.
 */
#include "core/conversion_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

TEST(StatusMessage, IsBuiltExactlyIntoOneHundredCharacters) {
  struct Case {
    ConversionStatus status;
    Direction mode;
    std::int32_t errorLine;
    std::string expected;
  };
  // The line number fills five places, right-aligned: 7 becomes four blanks and a 7, while 100000
  // needs six and turns into five asterisks. A write error shows no line number, though one is
  // set.
  const std::vector<Case> cases{
      {ConversionStatus::conversionError, Direction::reading, 7,
       "ERROR READING INPUT FILE AFTER LINE    7"},
      {ConversionStatus::conversionError, Direction::reading, 12,
       "ERROR READING INPUT FILE AFTER LINE   12"},
      {ConversionStatus::conversionError, Direction::reading, 100000,
       "ERROR READING INPUT FILE AFTER LINE*****"},
      {ConversionStatus::conversionError, Direction::writing, 7, "ERROR WRITING OUTPUT FILE"},
      {ConversionStatus::tooManyPoints, Direction::reading, 0,
       "NO. DATA EXCEEDED MAXIMUM OF 100000"},
      {ConversionStatus::unexpectedEnd, Direction::reading, 0, "UNEXPECTED END OF FILE"},
      {ConversionStatus::notAvailable, Direction::reading, 0, "THIS DATA FORMAT NOT YET AVAILABLE"},
      {ConversionStatus::notAvailable, Direction::writing, 0, "THIS DATA FORMAT NOT YET AVAILABLE"},
  };
  PowderPattern pattern;
  // The message for too many points prints this limit, not the number of points found.
  pattern.maxPoints = 100000;
  for (const Case& c : cases) {
    pattern.errorLine = c.errorLine;
    const FixedText<100> message = BuildStatusMessage(c.status, c.mode, pattern);
    std::string expected = c.expected;
    // The message has a fixed width, so the blanks that fill it up to 100 are compared too.
    expected.resize(100, ' ');
    EXPECT_EQ(message.view(), expected) << c.expected;
  }
}

TEST(StatusMessage, AFileOfAnotherFormatNamesTheFormatChosenAndWhy) {
  const PowderPattern pattern;
  // The format name and the reason are passed in mixed case and come out in capitals.
  EXPECT_EQ(BuildStatusMessage(ConversionStatus::notThisFormat, Direction::reading, pattern,
                               "Stoe raw", "no RAW_ signature")
                .trimmed(),
            "FILE NOT IN THE FORMAT CHOSEN (STOE RAW): NO RAW_ SIGNATURE");
  EXPECT_EQ(BuildStatusMessage(ConversionStatus::notThisFormat, Direction::reading, pattern,
                               "GSAS cw data", "")
                .trimmed(),
            "FILE NOT IN THE FORMAT CHOSEN (GSAS CW DATA)");
  // A reason too long for the message is cut at its 100 characters.
  EXPECT_EQ(BuildStatusMessage(ConversionStatus::notThisFormat, Direction::reading, pattern, "DBW",
                               std::string(200, 'x'))
                .view()
                .size(),
            100U);
}

// A session's pattern comes zero-filled from the system rather than built field by field: it
// must hold, byte for byte, what a pattern built by its constructor holds (the title blank).
TEST(PatternRecord, AFreshRecordIsADefaultPattern) {
  const PatternRecord fresh = NewPatternRecord();
  const auto built = std::make_unique<PowderPattern>();
  // Every byte counts: a new field whose default is not all zero bytes fails here unless
  // NewPatternRecord sets it, as must be done for the title's blanks.
  EXPECT_EQ(std::memcmp(fresh.get(), built.get(), sizeof(PowderPattern)), 0);
  EXPECT_EQ(fresh->title.view(), std::string(60, ' '));
}

TEST(IntensityFloor, AddsOneThousandthToAllOnlyWhenSomeIntensityIsBelowIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> before;
    // Kept apart from the length of the lists, so that a case can hold a low value beyond the
    // points that count and show that it changes nothing.
    std::int32_t pointCount;
    std::vector<float> after;
  };
  const std::vector<Case> cases{
      {{0.001F, 5.0F}, 2, {0.001F, 5.0F}},                      // exactly at the floor
      {{0.0009F, 5.0F}, 2, {0.0009F + 0.001F, 5.0F + 0.001F}},  // once, to every point
      {{-3.0F, 10.0F}, 2, {-3.0F + 0.001F, 10.0F + 0.001F}},    // stays below: added once only
      {{nan, 5.0F}, 2, {nan, 5.0F}},                            // a NaN is not below
      {{0.0F, 5.0F}, 0, {0.0F, 5.0F}},                          // no points
      {{5.0F, 0.0F}, 1, {5.0F, 0.0F}},                          // only the first pointCount count
  };
  // One pattern serves all the cases, so each must set both its intensities and its pointCount
  // before the call.
  auto pattern = std::make_unique<PowderPattern>();
  for (const Case& c : cases) {
    std::copy(c.before.begin(), c.before.end(), pattern->intensities.begin());
    pattern->pointCount = c.pointCount;
    IntensityFloor(*pattern);
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      // A NaN is unequal even to itself, so EXPECT_EQ would fail on a correct result.
      if (std::isnan(c.after[i])) {
        EXPECT_TRUE(std::isnan(pattern->intensities[i]));
      } else {
        EXPECT_EQ(pattern->intensities[i], c.after[i]) << "point " << i;
      }
    }
  }
}

// Records what the driver shows and asks, and answers the list selections.
class RecordingDialogs final : public DriverDialogs {
 public:
  // Row 5 is the format of the UXD text below, in the input list and the output list alike, so a
  // test changes only the selection it is about.
  FormatIndex input = 5;
  FormatIndex output = 5;
  std::vector<std::string> events;
  // Must point to the session's pattern before convert() runs, because showParameters reads
  // through it; the fixture's SetUp sees to that.
  const PowderPattern* pattern = nullptr;
  // Copied while the dialog is showing, since the pattern itself is changed later in the run.
  float firstIntensityAtParameters = 0;

  FormatIndex inputListSelection() override { return input; }
  FormatIndex outputListSelection() override { return output; }
  void showParameters() override {
    events.emplace_back("parameters");
    firstIntensityAtParameters = pattern->intensities[0];
  }
  // Messages arrive filled up with blanks, which are cut so that the events compare as plain text.
  // For a message of blanks alone, find_last_not_of gives npos, adding 1 wraps it to 0, and
  // nothing is left after the colon.
  void showFailure(std::string_view message) override {
    events.push_back("failure:" +
                     std::string(message.substr(0, message.find_last_not_of(' ') + 1)));
  }
  void showSuccess() override { events.emplace_back("success"); }
  void resetMainDialog() override { events.emplace_back("reset"); }
};

// The first of the two counts is 0, below the floor of 0.001, so a run shows whether and when the
// floor was applied.
const std::string kUxdWithZero =
    CrLf({"_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT=2", "_COUNTS", "      0.     50."});

// Members are built in the order they are declared, so the driver has to stay below the session
// and the dialogs it is given.
struct DriverFixture : ::testing::Test {
  TempDir dir;
  TestSession t;
  RecordingDialogs dialogs;
  ConversionDriver driver{*t.session, FormatRegistry(), dialogs};

  void SetUp() override { dialogs.pattern = &t.pattern(); }
  // Leaves the session as convert() needs it: both channels open and both paths selected. A
  // failing ASSERT here ends only this helper, and the test that called it goes on.
  void open(const std::string& input, const std::string& output = "out.uxd") {
    WriteFile(dir.file("in.uxd"), input);
    ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in.uxd")));
    ASSERT_TRUE(t.session->outputChannel.openForWriting(dir.file(output)));
    t.selection().inputPath.assign(dir.file("in.uxd"));
    t.selection().outputPath.assign(dir.file(output));
  }
};

TEST_F(DriverFixture, ReadsShowsFloorsWritesReportsAndResetsInThatOrder) {
  open(kUxdWithZero);
  // A sigma left over from an earlier scan; the input has none, so the run must clear it to 0.
  t.pattern().sigmas[0] = 9.0F;
  driver.convert();
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"parameters", "success", "reset"}));
  EXPECT_EQ(dialogs.firstIntensityAtParameters, 0.0F);  // the floor comes after the dialog
  EXPECT_EQ(t.pattern().intensities[0], 0.001F);
  EXPECT_EQ(t.pattern().sigmas[0], 0.0F);
  EXPECT_EQ(t.pattern().maxPoints, 100000);
  EXPECT_FALSE(t.session->inputChannel.isOpen());
  EXPECT_FALSE(t.session->outputChannel.isOpen());
  EXPECT_NE(ReadFile(dir.file("out.uxd")).find("_STEPCOUNT=    2"), std::string::npos);
}

TEST_F(DriverFixture, AFailedReadWritesNothingAndLeavesTheOutputOpen) {
  open(CrLf({"_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT=2", "_COUNTS"}));  // no counts after it
  driver.convert();
  // The parameters are shown only after a good read, so they are absent here, but the main dialog
  // is still reset.
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"failure:UNEXPECTED END OF FILE", "reset"}));
  // These are the 22 characters of the text; the rest of the message is filling.
  EXPECT_EQ(driver.statusMessage().substr(0, 22), "UNEXPECTED END OF FILE");
  EXPECT_TRUE(t.session->outputChannel.isOpen());
  EXPECT_EQ(ReadFile(dir.file("out.uxd")), "");
}

TEST_F(DriverFixture, ListsWithoutARealFormatStopTheDriverWithoutAWord) {
  open(kUxdWithZero);
  dialogs.input = 1;  // the blank entry: nothing is read, shown or reset
  driver.convert();
  EXPECT_TRUE(dialogs.events.empty());
  EXPECT_TRUE(t.session->inputChannel.isOpen());

  // The first run read nothing and left both channels open, so the second can read the same input
  // from its start without another open().
  dialogs.input = 5;
  dialogs.output = 8;  // not an output row: no writer, no dialog after the parameters, no reset
  driver.convert();
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"parameters"}));
  EXPECT_TRUE(t.session->outputChannel.isOpen());
}

TEST_F(DriverFixture, AFormatWithoutAWriterIsReportedAfterTheParameters) {
  open(kUxdWithZero);
  dialogs.output = 6;  // Scintag ard
  driver.convert();
  // The missing writer is reported only once the read has succeeded and the parameters have been
  // shown.
  EXPECT_EQ(dialogs.events,
            (std::vector<std::string>{"parameters", "failure:THIS DATA FORMAT NOT YET AVAILABLE",
                                      "reset"}));
}

TEST_F(DriverFixture, AFailedWriteLeavesAnOlderFileAsItWas) {
  // Must exist before open(), which opens it for writing. Opening alone does not empty the file,
  // so with no writer to put a record its content stays.
  WriteFile(dir.file("out.ard"), "an older file's content\r\n");
  open(kUxdWithZero, "out.ard");
  dialogs.output = 6;  // Scintag ard: no writer
  driver.convert();
  EXPECT_EQ(ReadFile(dir.file("out.ard")), "an older file's content\r\n");
}

TEST_F(DriverFixture, OutputThatCannotReachTheDiskIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Set up by hand because open() places every output inside the test's own folder, and this one
  // has to be the device.
  WriteFile(dir.file("in.uxd"), kUxdWithZero);
  ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in.uxd")));
  ASSERT_TRUE(t.session->outputChannel.openForWriting("/dev/full"));
  driver.convert();
  // So little text may fail only when the output is closed, so success must not be shown before
  // the close has worked.
  EXPECT_EQ(dialogs.events,
            (std::vector<std::string>{"parameters", "failure:ERROR WRITING OUTPUT FILE", "reset"}));
}

}  // namespace
}  // namespace kavit
