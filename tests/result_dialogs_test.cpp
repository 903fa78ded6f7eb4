/*
 * Drives the result dialogs through an in-memory toolkit whose scripted user presses OK, then
 * compares the text of the controls with the expected strings. Each table case builds a fresh
 * toolkit, prepares its input, calls the show function and looks texts up by control id. The
 * tables pin the fixed-width number layouts, the trimming of trailing blanks and the reduction of
 * paths to file names. The last test uses a toolkit that cannot build a dialog and checks that
 * nothing is called beyond the initialisation.
 */
#include "ui/result_dialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/fixed_text.h"
#include "core/powder_pattern.h"
#include "tests/test_support.h"
#include "ui/control_ids.h"
#include "ui/memory_toolkit.h"

namespace kavit {
namespace {

// A toolkit that presses OK in every dialog, as the user of the result dialogs does.
class OkToolkit {
 public:
  // Registers a player for each of the three templates, so one helper serves whichever dialog a
  // test opens. The players capture this, so an OkToolkit has to stay where it was built: a copied
  // player would still write into the first object.
  OkToolkit() {
    for (int templateId :
         {parameters_dialog::kTemplate, failure_dialog::kTemplate, success_dialog::kTemplate}) {
      toolkit.setPlayer(templateId, [this](MemoryUser& user) {
        // Both halves count: the press has to return true and the dialog has to be closed
        // afterwards. A dialog that stays open after OK leaves the flag false.
        closedByOk = user.press(kOkButton) && !user.isOpen();
      });
    }
  }
  // The texts of the one dialog shown so far.
  std::map<int, std::string> onlyShown(int templateId) const {
    const std::vector<ShownDialog>& shown = toolkit.shown();
    // EXPECT is used because the ASSERT macros of gtest need a function returning void. The test
    // goes on after a failure here, so the empty check that follows keeps front() off an empty
    // vector.
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) return {};
    EXPECT_EQ(shown.front().templateId, templateId);
    return shown.front().texts;
  }

  MemoryToolkit toolkit;
  // Stays false when no dialog was played, so checking it also proves that the show call got as
  // far as the user.
  bool closedByOk = false;
};

// The text a control showed, or "<missing>".
std::string Shown(const std::map<int, std::string>& texts, int controlId) {
  // A control absent from the map differs from one holding an empty text. The cases that expect ""
  // depend on this, since a missing control would otherwise pass them.
  const auto found = texts.find(controlId);
  return found == texts.end() ? "<missing>" : found->second;
}

// A scan as a Siemens file would give it.
std::unique_ptr<PowderPattern> QuartzScan() {
  // The values agree with each other: 10 + 3500 * 0.02 = 80 degrees, hence 3501 points. Each call
  // returns a new pattern, so a case can change its own without affecting the next.
  auto pattern = std::make_unique<PowderPattern>();
  pattern->title.assign("Quartz SiO2, 40 kV 30 mA");
  pattern->twoThetaStart = 10.0f;
  pattern->twoThetaEnd = 80.0f;
  pattern->twoThetaStep = 0.02f;
  pattern->pointCount = 3501;
  pattern->wavelength1 = 1.54056f;
  pattern->wavelength2 = 1.54439f;
  pattern->intensityRatio = 0.5f;
  return pattern;
}

TEST(ParametersDialogShow, ShowsEachValueWithItsLayoutsWidth) {
  using namespace parameters_dialog;
  struct Case {
    std::string what;
    std::function<void(PowderPattern&)> change;
    int controlId;
    std::string shown;
  };
  const auto none = [](PowderPattern&) {};
  // Angles take 8 columns with 3 decimals, the point count 5 columns, wavelengths and ratio 7
  // columns with 5 decimals. A value too wide for its field becomes asterisks: 10000.000 needs 9
  // columns and 10.00000 needs 8, while 99999 just fits in 5. Leading blanks are kept, trailing
  // ones are not.
  const std::vector<Case> cases = {
      {"title without its trailing blanks", none, kTitle, "Quartz SiO2, 40 kV 30 mA"},
      {"start with its leading blanks", none, kStart, "  10.000"},
      {"end", none, kEnd, "  80.000"},
      {"step", none, kStep, "   0.020"},
      {"point count", none, kPointCount, " 3501"},
      {"wavelength1", none, kWavelength1, "1.54056"},
      {"wavelength2", none, kWavelength2, "1.54439"},
      {"ratio", none, kRatio, "0.50000"},
      {"empty title", [](PowderPattern& p) { p.title.clear(); }, kTitle, ""},
      {"title filling all 60 characters",
       [](PowderPattern& p) { p.title.assign(std::string(60, 'T')); }, kTitle,
       std::string(60, 'T')},
      {"step rounded to three decimals", [](PowderPattern& p) { p.twoThetaStep = 0.0125f; }, kStep,
       "   0.013"},
      {"step too fine for three decimals", [](PowderPattern& p) { p.twoThetaStep = 0.0004f; },
       kStep, "   0.000"},
      {"negative start", [](PowderPattern& p) { p.twoThetaStart = -2.5f; }, kStart, "  -2.500"},
      {"end too wide", [](PowderPattern& p) { p.twoThetaEnd = 10000.0f; }, kEnd, "********"},
      {"no second wavelength", [](PowderPattern& p) { p.wavelength2 = 0.0f; }, kWavelength2,
       "0.00000"},
      {"no ratio", [](PowderPattern& p) { p.intensityRatio = 0.0f; }, kRatio, "0.00000"},
      {"wavelength of 10 or more", [](PowderPattern& p) { p.wavelength1 = 10.0f; }, kWavelength1,
       "*******"},
      {"a full record of points", [](PowderPattern& p) { p.pointCount = 100000; }, kPointCount,
       "*****"},
      {"99999 points", [](PowderPattern& p) { p.pointCount = 99999; }, kPointCount, "99999"},
      {"no points", [](PowderPattern& p) { p.pointCount = 0; }, kPointCount, "    0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OkToolkit ok;
    auto pattern = QuartzScan();
    c.change(*pattern);
    ParametersDialogShow(ok.toolkit, *pattern);
    EXPECT_TRUE(ok.closedByOk);
    const auto texts = ok.onlyShown(kTemplate);
    EXPECT_EQ(Shown(texts, c.controlId), c.shown);
  }
}

TEST(FailureDialogShow, ShowsTheWholeMessageWithoutTrailingBlanks) {
  const FixedText<100> statusMessage("UNEXPECTED END OF FILE   IN LINE     12");
  // The prefix has 31 characters, the X run 60 and the tail 11, 102 in all. The case below takes
  // the first 100, so the text ends in "LAST CHA" and a dialog that dropped even its last
  // character would fail.
  const std::string fullWidth =
      "CONVERSION ERROR IN INPUT FILE " + std::string(60, 'X') + " LAST CHARS";
  struct Case {
    std::string message;
    std::string shown;
  };
  // Runs of blanks inside a message survive, as before "IN LINE"; only those at the end go, so 100
  // blanks show as an empty text.
  const std::vector<Case> cases = {
      {"ERROR OPENING INPUT DATA FILE", "ERROR OPENING INPUT DATA FILE"},
      {"ERROR OPENING OUTPUT DATA FILE", "ERROR OPENING OUTPUT DATA FILE"},
      {std::string(statusMessage.view()), "UNEXPECTED END OF FILE   IN LINE     12"},
      {fullWidth.substr(0, 100), fullWidth.substr(0, 100)},
      {std::string(100, ' '), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OkToolkit ok;
    FailureDialogShow(ok.toolkit, c.message);
    EXPECT_TRUE(ok.closedByOk);
    EXPECT_EQ(Shown(ok.onlyShown(failure_dialog::kTemplate), failure_dialog::kMessage), c.shown);
  }
}

TEST(SuccessDialogShow, ShowsTheCountLineAndBothFileNames) {
  using namespace success_dialog;
  struct Case {
    std::string what;
    std::int32_t pointCount;
    std::string inputPath;
    std::string outputPath;
    std::string countLine;
    std::string inputName;
    std::string outputName;
  };
  // The count line is two blanks, a count right-aligned in 5 columns, then the words, so 100000
  // gives two blanks and five asterisks. Only '/' separates: the dot in the directory "run.dat"
  // does not matter, and "/x/C:\q.dat" is cut after "/x/" alone.
  const std::vector<Case> cases = {
      {"names after the last separator", 3501, "/home/lab/run.dat/quartz.uxd", "/tmp/quartz.gsa",
       "   3501 Data converted", "quartz.uxd", "quartz.gsa"},
      {"paths without a separator are shown whole", 1, "quartz.uxd", "out put.dat",
       "      1 Data converted", "quartz.uxd", "out put.dat"},
      {"a backslash is part of the name here", 12, "C:\\scans\\q.raw", "/x/C:\\q.dat",
       "     12 Data converted", "C:\\scans\\q.raw", "C:\\q.dat"},
      {"a path ending in a separator names nothing", 0, "/home/lab/", "/", "      0 Data converted",
       "", ""},
      {"a full record of points", 100000, "a.raw", "b.raw", "  ***** Data converted", "a.raw",
       "b.raw"},
      {"a negative count", -5, "a.raw", "b.raw", "     -5 Data converted", "a.raw", "b.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OkToolkit ok;
    auto pattern = QuartzScan();
    pattern->pointCount = c.pointCount;
    Selection chosen;
    chosen.inputPath.assign(c.inputPath);
    chosen.outputPath.assign(c.outputPath);
    SuccessDialogShow(ok.toolkit, *pattern, chosen);
    EXPECT_TRUE(ok.closedByOk);
    const auto texts = ok.onlyShown(kTemplate);
    EXPECT_EQ(Shown(texts, kCountLine), c.countLine);
    EXPECT_EQ(Shown(texts, kInputName), c.inputName);
    EXPECT_EQ(Shown(texts, kOutputName), c.outputName);
    EXPECT_EQ(Shown(texts, kFromLabel), "From");
    EXPECT_EQ(Shown(texts, kToLabel), "To");
  }
}

TEST(ResultDialogs, ShowNothingWhenTheDialogCannotBeBuilt) {
  auto pattern = QuartzScan();
  test::NoTemplatesToolkit toolkit;
  ParametersDialogShow(toolkit, *pattern);
  FailureDialogShow(toolkit, "ERROR OPENING INPUT DATA FILE");
  SuccessDialogShow(toolkit, *pattern, Selection());
  const auto init = [](int templateId) { return "init " + std::to_string(templateId); };
  // The whole call list is compared, so each show function has to try its own template once, in
  // this order, and make no further recorded call after the failure.
  EXPECT_EQ(toolkit.calls, (std::vector<std::string>{init(parameters_dialog::kTemplate),
                                                     init(failure_dialog::kTemplate),
                                                     init(success_dialog::kTemplate)}));
}

}  // namespace
}  // namespace kavit
