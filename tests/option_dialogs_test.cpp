/*
 * Plays a user's typing and clicks against the option dialogs and checks what each one hands back,
 * in the powder pattern or as a return value. A test first queues a script for a dialog template
 * and then calls the dialog, which runs the script while it is open, so the queueing has to come
 * first. Scripts for one template are used up in the order queued, and a dialog with none queued
 * is accepted unchanged. What a script saw is often copied into locals and checked once the dialog
 * has returned.
 */
#include "ui/option_dialogs.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::TestSession;

// GoogleTest builds this anew for each test, so no pattern value passes from one test to the next.
// `p` refers into `t` and must stay declared after it, since members are initialised in
// declaration order.
struct OptionDialogs : ::testing::Test {
  TestSession t;
  PowderPattern& p = t.pattern();
};

TEST_F(OptionDialogs, WavelengthsAreReadAsTypedIntoEightColumns) {
  struct Case {
    std::optional<std::string> alpha1, alpha2, ratio;
    float wavelength1, wavelength2, intensityRatio;
  };
  // The cases share one pattern that is not reset between them. The second leaves alpha1 at
  // 1.540598, yet the third types nothing there and expects 1.5405: the dialog must open with its
  // own starting values, not the pattern's. In the third, 1.5 is below 1.5405, so alpha2 is
  // dropped and the typed ratio 0.7 becomes 0 with it. A "1" without a point has five implied
  // decimals: 1 / 100000 = 0.00001.
  const std::vector<Case> cases{
      {{}, {}, {}, 1.5405F, 1.5443F, 0.5F},                     // accepted unchanged
      {"1.54059801", {}, {}, 1.540598F, 1.5443F, 0.5F},         // only eight characters count
      {{}, "1.5", "0.7", 1.5405F, 0.0F, 0.0F},                  // alpha2 shorter: none
      {"1.5405", "1.5405", {}, 1.5405F, 1.5405F, 0.5F},         // equal wavelengths stay
      {"1", "", "", 0.00001F, 0.0F, 0.0F},                      // implied decimals; empty is 0
      {" 0.7093 ", "0.71359", "0.5", 0.7093F, 0.71359F, 0.5F},  // blanks ignored
  };
  for (const Case& c : cases) {
    // An unset optional leaves its field untouched, unlike an empty text, which clears the field
    // and is read as 0. Capturing by reference works because the script runs inside the dialog
    // call below, while `c` is still alive.
    t.toolkit.queuePlay(wavelength_dialog::kTemplate, [&](MemoryUser& user) {
      if (c.alpha1) user.type(wavelength_dialog::kAlpha1, *c.alpha1);
      if (c.alpha2) user.type(wavelength_dialog::kAlpha2, *c.alpha2);
      if (c.ratio) user.type(wavelength_dialog::kRatio, *c.ratio);
      user.press(kOkButton);
    });
    WavelengthDialog(t.toolkit, p);
    SCOPED_TRACE(c.alpha1.value_or("-"));
    EXPECT_EQ(p.wavelength1, c.wavelength1);
    EXPECT_EQ(p.wavelength2, c.wavelength2);
    EXPECT_EQ(p.intensityRatio, c.intensityRatio);
  }
}

TEST_F(OptionDialogs, ATextThatIsNoNumberIsAskedForAgain) {
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& user) {
    user.type(wavelength_dialog::kAlpha1, "abc");
    user.type(wavelength_dialog::kAlpha2, "1.6");
    user.press(kOkButton);
  });
  std::string shownAgain;
  // Serves the second opening, which pressing OK on "abc" brings about. The unreadable field is
  // back at 1.5405 while the good 1.6 beside it is kept.
  t.toolkit.queuePlay(wavelength_dialog::kTemplate, [&](MemoryUser& user) {
    shownAgain =
        user.text(wavelength_dialog::kAlpha1) + "|" + user.text(wavelength_dialog::kAlpha2);
    user.closeBox();  // closing takes the values as they stand
  });
  WavelengthDialog(t.toolkit, p);
  EXPECT_EQ(shownAgain, "1.5405|1.6");
  EXPECT_EQ(p.wavelength1, 1.5405F);
  EXPECT_EQ(p.wavelength2, 1.6F);
}

TEST_F(OptionDialogs, XyInputGivesTitleCountTimeHeaderLinesAndSigma) {
  struct Case {
    std::optional<std::string> countTime, headerLines;
    bool tickSigma;
    float expectedTime;
    std::int32_t expectedLines;
  };
  // Five characters of the header line count are read, so "123456" gives 12345. A count time left
  // empty, 0 or negative becomes 1.0, so the pattern ends up with a positive time in each case.
  const std::vector<Case>
      cases{
          {{}, {}, false, 1.0F, 0},    {"0.5", "123456", true, 0.5F, 12345},
          {"0", "3", false, 1.0F, 3},  {"-2", {}, false, 1.0F, 0},
          {"60", {}, false, 60.0F, 0},  // a whole number: F10.0 has no implied decimals
      };
  for (const Case& c : cases) {
    p.title.assign("first line of the file");
    t.toolkit.queuePlay(xy_input_dialog::kTemplate, [&](MemoryUser& user) {
      EXPECT_EQ(user.text(xy_input_dialog::kTitle), "first line of the file");
      EXPECT_EQ(user.text(xy_input_dialog::kHeaderLines), "0");
      // Still empty in the third case, after the second has stored 0.5: the field is not filled
      // from the pattern.
      EXPECT_EQ(user.text(xy_input_dialog::kCountTime), "");
      if (c.countTime) user.type(xy_input_dialog::kCountTime, *c.countTime);
      if (c.headerLines) user.type(xy_input_dialog::kHeaderLines, *c.headerLines);
      if (c.tickSigma) user.tick(xy_input_dialog::kReadSigma, true);
      user.press(kOkButton);
    });
    const XyInputAnswers answers = XyInputDialog(t.toolkit, p);
    EXPECT_EQ(p.countTime, c.expectedTime);
    EXPECT_EQ(answers.headerLineCount, c.expectedLines);
    EXPECT_EQ(answers.readSigma, c.tickSigma);
    EXPECT_EQ(p.title.trimmed(), "first line of the file");
  }
  // An overlong title is cut, not refused: of 70 characters typed, the first 60 stay. The
  // untrimmed view is compared, so nothing may follow them.
  t.toolkit.queuePlay(xy_input_dialog::kTemplate, [](MemoryUser& user) {
    user.type(xy_input_dialog::kTitle, std::string(70, 't'));
    user.press(kOkButton);
  });
  XyInputDialog(t.toolkit, p);
  EXPECT_EQ(p.title.view(), std::string(60, 't'));
}

TEST_F(OptionDialogs, TheSlitWarningFollowsTheCheckBox) {
  std::vector<std::string> warnings;
  // The warning is read while the dialog is open, since it must change at each tick and not just
  // on OK. The last tick leaves the box on and closing keeps it, hence the true result below.
  t.toolkit.queuePlay(slit_dialog::kTemplate, [&](MemoryUser& user) {
    warnings.push_back(user.text(slit_dialog::kWarning));
    user.tick(slit_dialog::kRenormalise, true);
    warnings.push_back(user.text(slit_dialog::kWarning));
    user.tick(slit_dialog::kRenormalise, false);
    warnings.push_back(user.text(slit_dialog::kWarning));
    user.tick(slit_dialog::kRenormalise, true);
    user.closeBox();
  });
  EXPECT_TRUE(SlitConfigurationDialog(t.toolkit));
  ASSERT_EQ(warnings.size(), 3U);
  EXPECT_EQ(warnings[0], "");
  EXPECT_TRUE(warnings[1].starts_with("Warning: this renormalisation may invalidate the  "));
  EXPECT_NE(warnings[1].find("Assess all" + std::string(1, ' ') + "statistical"),
            std::string::npos);
  EXPECT_EQ(warnings[2], "");  // 150 blanks, shown without trailing blanks
  EXPECT_EQ(SlitWarningText().size(), 150U);
  // The tick from the first call is not remembered; the box starts off again.
  EXPECT_FALSE(SlitConfigurationDialog(t.toolkit));  // accepted unchanged
}

TEST_F(OptionDialogs, TheScanDialogListsTheScansWithTheProposedOneSelected) {
  std::vector<std::string> entries;
  int shownSelection = 0;
  // List positions count from 1: position 2 is "Scan 2", and picking 3 overrides the proposed scan
  // 2.
  t.toolkit.queuePlay(scan_dialog::kTemplate, [&](MemoryUser& user) {
    entries = user.entries(scan_dialog::kScanList);
    shownSelection = user.selection(scan_dialog::kScanList);
    user.pick(scan_dialog::kScanList, 3);
    user.press(kOkButton);
  });
  EXPECT_EQ(ScanDialog(t.toolkit, 3, 2), 3);
  EXPECT_EQ(entries, (std::vector<std::string>{"Scan 1", "Scan 2", "Scan 3"}));
  EXPECT_EQ(shownSelection, 2);

  // Accepted as it opens: the proposed scan, also one the file does not hold (refused later).
  for (const std::int32_t proposed : {1, 2, 5}) {
    t.toolkit.queuePlay(scan_dialog::kTemplate, [](MemoryUser& user) { user.press(kOkButton); });
    EXPECT_EQ(ScanDialog(t.toolkit, 2, proposed), proposed);
  }
}

TEST_F(OptionDialogs, TheColumnsDialogOffersEveryColumnWithTheNamedOnesSelected) {
  const std::vector<std::string> names{"imagenum", "twotheta", "intensity", "esd"};
  std::vector<std::string> sigmaEntries;
  int shownTwoTheta = 0;
  int shownSigma = 0;
  // The sigma list begins with "(none)", so its positions run one ahead of the column numbers:
  // column 4 shows as position 5, and picking position 1 gives 0, no sigma. The other two lists
  // have no such shift: two-theta column 2 shows at position 2, and intensity position 1 gives
  // column 1.
  t.toolkit.queuePlay(columns_dialog::kTemplate, [&](MemoryUser& user) {
    sigmaEntries = user.entries(columns_dialog::kSigmaList);
    shownTwoTheta = user.selection(columns_dialog::kTwoThetaList);
    shownSigma = user.selection(columns_dialog::kSigmaList);
    user.pick(columns_dialog::kIntensityList, 1);
    user.pick(columns_dialog::kSigmaList, 1);  // "(none)"
    user.press(kOkButton);
  });
  const TableColumns chosen =
      ColumnsDialog(t.toolkit, names, {.twoTheta = 2, .intensity = 3, .sigma = 4});
  EXPECT_EQ(chosen, (TableColumns{.twoTheta = 2, .intensity = 1, .sigma = 0}));
  EXPECT_EQ(sigmaEntries, (std::vector<std::string>{"(none)", "1: imagenum", "2: twotheta",
                                                    "3: intensity", "4: esd"}));
  EXPECT_EQ(shownTwoTheta, 2);
  EXPECT_EQ(shownSigma, 5);

  // Accepted as it opens: what the names told, a column they told none for left at 0.
  t.toolkit.queuePlay(columns_dialog::kTemplate, [](MemoryUser& user) { user.press(kOkButton); });
  EXPECT_EQ(ColumnsDialog(t.toolkit, names, {.twoTheta = 2, .intensity = 0, .sigma = 0}),
            (TableColumns{.twoTheta = 2, .intensity = 0, .sigma = 0}));
}

TEST_F(OptionDialogs, AsciiOutputTakesTheEditedTitleOnlyWhenItIsWritten) {
  p.title.assign("Quartz");
  EXPECT_EQ(AsciiOutputDialog(t.toolkit, p).writeTitle, true);  // accepted unchanged
  EXPECT_EQ(p.title.trimmed(), "Quartz");

  // With the title box unticked, the typed "Edited" is dropped and the pattern keeps "Quartz".
  t.toolkit.queuePlay(ascii_output_dialog::kTemplate, [](MemoryUser& user) {
    user.type(ascii_output_dialog::kTitle, "Edited");
    user.tick(ascii_output_dialog::kWriteTitle, false);
    user.tick(ascii_output_dialog::kWriteSigma, true);
    user.press(kOkButton);
  });
  AsciiOutputAnswers answers = AsciiOutputDialog(t.toolkit, p);
  EXPECT_FALSE(answers.writeTitle);
  EXPECT_TRUE(answers.writeSigma);
  EXPECT_EQ(p.title.trimmed(), "Quartz");

  t.toolkit.queuePlay(ascii_output_dialog::kTemplate, [](MemoryUser& user) {
    user.type(ascii_output_dialog::kTitle, "Edited");
    user.press(kOkButton);
  });
  // The boxes start afresh at each opening, title on and sigma off, although the dialog before was
  // left the other way round.
  answers = AsciiOutputDialog(t.toolkit, p);
  EXPECT_TRUE(answers.writeTitle);
  EXPECT_FALSE(answers.writeSigma);
  EXPECT_EQ(p.title.trimmed(), "Edited");
}

}  // namespace
}  // namespace kavit
