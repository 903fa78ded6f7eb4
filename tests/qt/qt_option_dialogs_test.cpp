// The questions a codec asks, answered by typing and clicking in the real dialogs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qt/qt_test_support.h"
#include "ui/option_dialogs.h"
#include "ui/qt/qt_toolkit.h"

namespace kavit {
namespace {

using test::Answer;
using test::Click;
using test::Shown;
using test::Ticked;
using test::Type;

// Answers real option dialogs by script and checks what reaches the pattern and the returned
// structs. A handler goes to Answer before the dialog function is called; it reads the initial
// values, types, clicks and closes the dialog, and the results are inspected once the function has
// returned. The fixture gives each test a fresh pattern on the heap, but the cases looped over
// inside one test share it, so what one case stores is still there for the next.
struct QtOptionDialogs : ::testing::Test {
  QtToolkit toolkit;
  std::unique_ptr<PowderPattern> pattern = std::make_unique<PowderPattern>();
};

// The first eight characters of "1.54059801" are "1.540598", so the last two digits are dropped.
// Text without a decimal point is read with five implied decimals, which turns "1" into 0.00001.
TEST_F(QtOptionDialogs, TypedWavelengthsAreReadFromTheirFirstEightCharacters) {
  using namespace wavelength_dialog;
  struct Case {
    QString alpha1, alpha2, ratio;
    float wavelength1, wavelength2, intensityRatio;
  };
  const std::vector<Case> cases{
      {"1.54059801", "1.5443", "0.5", 1.540598F, 1.5443F, 0.5F},
      {"1.5405", "1.5", "0.7", 1.5405F, 0.0F, 0.0F},  // alpha2 shorter than alpha1: none
      {"1", "", "", 0.00001F, 0.0F, 0.0F},            // implied decimals; an empty box is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha1.toStdString());
    Answer(kTemplate, [&](QWidget& dialog) {
      // The same initial values on every call, whatever the scan holds.
      EXPECT_EQ(Shown(dialog, kAlpha1), "1.5405");
      EXPECT_EQ(Shown(dialog, kAlpha2), "1.5443");
      EXPECT_EQ(Shown(dialog, kRatio), "0.5");
      Type(dialog, kAlpha1, c.alpha1);
      Type(dialog, kAlpha2, c.alpha2);
      Type(dialog, kRatio, c.ratio);
      Click(dialog, kOkButton);
    });
    WavelengthDialog(toolkit, *pattern);
    EXPECT_EQ(pattern->wavelength1, c.wavelength1);
    EXPECT_EQ(pattern->wavelength2, c.wavelength2);
    EXPECT_EQ(pattern->intensityRatio, c.intensityRatio);
  }
}

// Both answers are registered before the single call, because the dialog comes up twice within it:
// the first OK is refused over "abc", the second is accepted. The 1.6 survives as the second
// wavelength because it is not shorter than 1.5405.
TEST_F(QtOptionDialogs, ABoxThatHoldsNoNumberIsShownAgainAtItsInitialValue) {
  using namespace wavelength_dialog;
  Answer(kTemplate, [](QWidget& dialog) {
    Type(dialog, kAlpha1, QStringLiteral("abc"));
    Type(dialog, kAlpha2, QStringLiteral("1.6"));
    Click(dialog, kOkButton);
  });
  Answer(kTemplate, [](QWidget& dialog) {
    EXPECT_EQ(Shown(dialog, kAlpha1), "1.5405");
    EXPECT_EQ(Shown(dialog, kAlpha2), "1.6");  // what converted stays as typed
    Click(dialog, kOkButton);
  });
  WavelengthDialog(toolkit, *pattern);
  EXPECT_EQ(pattern->wavelength1, 1.5405F);
  EXPECT_EQ(pattern->wavelength2, 1.6F);
}

TEST_F(QtOptionDialogs, TheXyQuestionsAreAnsweredInTheirBoxesAndTheSmallCheckBox) {
  using namespace xy_input_dialog;
  pattern->title.assign("first line of the file");
  Answer(kTemplate, [](QWidget& dialog) {
    EXPECT_EQ(Shown(dialog, kTitle), "first line of the file");
    EXPECT_EQ(Shown(dialog, kHeaderLines), "0");
    EXPECT_EQ(Shown(dialog, kCountTime), "");
    EXPECT_FALSE(Ticked(dialog, kReadSigma));
    Type(dialog, kTitle, QStringLiteral("Corundum"));
    Type(dialog, kCountTime, QStringLiteral("2.5"));
    // Six digits go in so that the limit of five characters shows in the result: 12345 instead of
    // 123456.
    Type(dialog, kHeaderLines, QStringLiteral("123456"));
    Click(dialog, kReadSigma);  // the box is narrower than its text: only the box shows
    Click(dialog, kOkButton);
  });
  const XyInputAnswers answers = XyInputDialog(toolkit, *pattern);
  EXPECT_EQ(pattern->title.trimmed(), "Corundum");
  EXPECT_EQ(pattern->countTime, 2.5F);
  EXPECT_EQ(answers.headerLineCount, 12345);  // the first five characters
  EXPECT_TRUE(answers.readSigma);
}

TEST_F(QtOptionDialogs, TheSlitWarningAppearsWhileTheBoxIsTickedAndClearsWithIt) {
  using namespace slit_dialog;
  // Cuts the trailing blanks so that the text compares equal to what the label shows. The position
  // of the last non-blank plus one is the length to keep.
  const std::string warning(
      SlitWarningText().substr(0, SlitWarningText().find_last_not_of(' ') + 1));
  Answer(kTemplate, [&](QWidget& dialog) {
    EXPECT_EQ(Shown(dialog, kWarning), "");
    Click(dialog, kRenormalise);
    EXPECT_EQ(Shown(dialog, kWarning), warning);
    Click(dialog, kRenormalise);
    EXPECT_EQ(Shown(dialog, kWarning), "");  // 150 blanks, shown as nothing
    // An odd number of clicks leaves the box ticked, which is why closing the dialog has to yield
    // true below.
    Click(dialog, kRenormalise);
    dialog.close();  // the close box: the box's state is taken all the same
  });
  EXPECT_TRUE(SlitConfigurationDialog(toolkit));
  // Registered only after the first dialog has returned, so it meets the second one. That dialog
  // has to start unticked although the first ended ticked.
  Answer(kTemplate, [](QWidget& dialog) {
    EXPECT_FALSE(Ticked(dialog, kRenormalise));  // nothing remembered from the last time
    Click(dialog, kOkButton);
  });
  EXPECT_FALSE(SlitConfigurationDialog(toolkit));
}

// The title box is edited in both cases, so only the state of the title check box decides whether
// the edit reaches the pattern.
TEST_F(QtOptionDialogs, TheAsciiTitleIsTakenOnlyWhenItIsToBeWritten) {
  using namespace ascii_output_dialog;
  struct Case {
    bool clearWriteTitle;
    bool tickWriteSigma;
    std::string title;
  };
  const std::vector<Case> cases{
      {false, false, "Edited title"},
      {true, true, "Quartz"},  // typed into the box, but no title line is written
  };
  for (const Case& c : cases) {
    // Set again for each case: the first one leaves "Edited title" in the shared pattern, and the
    // second has to start from "Quartz" to show that it was left alone.
    pattern->title.assign("Quartz");
    Answer(kTemplate, [&](QWidget& dialog) {
      EXPECT_EQ(Shown(dialog, kTitle), "Quartz");
      EXPECT_TRUE(Ticked(dialog, kWriteTitle));
      Type(dialog, kTitle, QStringLiteral("Edited title"));
      if (c.clearWriteTitle) Click(dialog, kWriteTitle);
      if (c.tickWriteSigma) Click(dialog, kWriteSigma);
      Click(dialog, kOkButton);
    });
    const AsciiOutputAnswers answers = AsciiOutputDialog(toolkit, *pattern);
    EXPECT_EQ(answers.writeTitle, !c.clearWriteTitle);
    EXPECT_EQ(answers.writeSigma, c.tickWriteSigma);
    EXPECT_EQ(pattern->title.trimmed(), c.title);
  }
}

}  // namespace
}  // namespace kavit
