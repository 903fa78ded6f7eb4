// The program's window played by a user on each toolkit: files chosen through a scripted file
// chooser, everything else clicked, picked, typed and read in the dialogs. Every scenario runs
// on the in-memory toolkit and on the Qt toolkit and must see the same on both.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "formats/catalog/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"
#include "ui/qt/qt_toolkit.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The user of one shown dialog. Pressing a button that cannot be pressed is a failure.
class DialogUser {
 public:
  virtual ~DialogUser() = default;
  virtual void press(int controlId) = 0;
  virtual void pick(int controlId, int entry) = 0;
  virtual void type(int controlId, const std::string& text) = 0;
  virtual std::string text(int controlId) = 0;
  virtual int selection(int controlId) = 0;
  virtual bool enabled(int controlId) = 0;
  // The texts of a list in their order; the index counts from 0, while selection numbers start at
  // 1 for the first entry.
  virtual std::vector<std::string> entries(int controlId) = 0;
};

using DialogAct = std::function<void(DialogUser& user)>;

// Plays on the in-memory toolkit. The actions of MemoryUser return whether they were possible, and
// each false result is turned into a test failure that names the control.
class MemoryDialogUser final : public DialogUser {
 public:
  explicit MemoryDialogUser(MemoryUser& user) : user_(user) {}
  void press(int controlId) override { EXPECT_TRUE(user_.press(controlId)) << controlId; }
  void pick(int controlId, int entry) override {
    EXPECT_TRUE(user_.pick(controlId, entry)) << controlId;
  }
  void type(int controlId, const std::string& text) override {
    EXPECT_TRUE(user_.type(controlId, text)) << controlId;
  }
  std::string text(int controlId) override { return user_.text(controlId); }
  int selection(int controlId) override { return user_.selection(controlId); }
  bool enabled(int controlId) override { return user_.enabled(controlId); }
  std::vector<std::string> entries(int controlId) override { return user_.entries(controlId); }

 private:
  // Held by reference, so this object must not be kept after the act it was made for.
  MemoryUser& user_;
};

// Plays on real Qt widgets through the test helpers, so the same act can run unchanged on either
// toolkit.
class QtDialogUser final : public DialogUser {
 public:
  explicit QtDialogUser(QWidget& dialog) : dialog_(dialog) {}
  void press(int controlId) override {
    // Checked before the click, so that a press on a disabled button is reported here and does not
    // just pass without effect.
    EXPECT_TRUE(test::Enabled(dialog_, controlId)) << controlId;
    test::Click(dialog_, controlId);
  }
  void pick(int controlId, int entry) override { test::Pick(dialog_, controlId, entry); }
  void type(int controlId, const std::string& text) override {
    test::Type(dialog_, controlId, QString::fromStdString(text));
  }
  std::string text(int controlId) override { return test::Shown(dialog_, controlId); }
  int selection(int controlId) override { return test::Selection(dialog_, controlId); }
  bool enabled(int controlId) override { return test::Enabled(dialog_, controlId); }
  std::vector<std::string> entries(int controlId) override {
    std::vector<std::string> texts;
    // If no combo box has this id, the list stays empty and the caller's comparison fails instead
    // of a null pointer being used.
    if (auto* list = test::Find<QComboBox>(dialog_, controlId)) {
      for (int n = 0; n < list->count(); ++n) texts.push_back(list->itemText(n).toStdString());
    }
    return texts;
  }

 private:
  QWidget& dialog_;
};

// Each driver answers the next dialog of a template with an act, once. A dialog shown with no
// answer waiting, and an answer left waiting, are failures.
struct MemoryDriver {
  // Gives each dialog template a fallback player. It reports the unexpected dialog and then closes
  // it, so the program gets an answer and the test can run on to its end.
  MemoryDriver() {
    for (const DialogTemplate& source : AllDialogTemplates()) {
      // The id is copied into the lambda, which is called long after the loop has moved on.
      toolkit.setPlayer(source.id, [id = source.id](MemoryUser& user) {
        ADD_FAILURE() << "Dialog " << id << " was shown with no answer waiting";
        user.closeBox();
      });
    }
  }
  void answer(int templateId, DialogAct act) {
    // The queued act is played at one showing of the dialog. The wrapper is made at that moment,
    // around the user of the dialog then shown.
    toolkit.queuePlay(templateId, [act = std::move(act)](MemoryUser& shown) {
      MemoryDialogUser user(shown);
      act(user);
    });
  }
  void expectAllAnswered() const {
    for (const DialogTemplate& source : AllDialogTemplates()) {
      // An answer still waiting means that a dialog the test counted on never appeared.
      EXPECT_EQ(toolkit.pendingPlays(source.id), 0) << "Dialog " << source.id << " was not shown";
    }
  }

  MemoryToolkit toolkit;
};

struct QtDriver {
  void answer(int templateId, DialogAct act) {
    test::Answer(templateId, [act = std::move(act)](QWidget& shown) {
      QtDialogUser user(shown);
      act(user);
    });
  }
  // A waiting answer reports itself once its turns are over.
  void expectAllAnswered() const {}

  QtToolkit toolkit;
};

using namespace main_dialog;

// Three points from 10.000 by 0.02, so the end is 10.040. This is also the default content of the
// files that the fixture writes.
const std::string kScan =
    test::CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_START=10.000", "_STEPSIZE=0.02",
                "_STEPCOUNT=3", "_COUNTS", "    100.    200.    300."});

std::string Sample() { return ReadFile(std::string(KAVIT_SAMPLES_DIR) + "/quartz.uxd"); }

// The counts of a UXD file: every line after "_COUNTS".
std::string CountsOf(const std::string& uxd) {
  // The part returned begins with the "_COUNTS" line itself, and a text without that line gives an
  // empty string.
  const std::size_t counts = uxd.find("_COUNTS");
  return counts == std::string::npos ? std::string() : uxd.substr(counts);
}

// The fixture depends on a template parameter, so the tests must reach its members through
// "this->".
template <typename Driver>
class MainDialogScenarios : public ::testing::Test {
 protected:
  // Runs the window: the steps act on it, then Exit is pressed.
  void run(const DialogAct& steps) {
    // The answer has to be queued before the window is run, because run returns only when the
    // window is closed. All the steps are therefore played from inside that call.
    driver.answer(kTemplate, [steps](DialogUser& window) {
      steps(window);
      // Exit is pressed even if a failed ASSERT has ended the steps early, since such an ASSERT
      // leaves only the steps' own function. Without it the window would stay open.
      window.press(kExit);
    });
    // A line reported by the window's run is a failure as well.
    ASSERT_TRUE(main.run([](std::string_view line) { ADD_FAILURE() << line; }));
    driver.expectAllAnswered();
  }
  // Answers the next dialog of the template: the act reads it, then OK is pressed.
  void answerOk(
      int templateId, const DialogAct& act = [](DialogUser&) {}) {
    // Must be called before the press that brings up the dialog: that press does not return until
    // the dialog has been answered.
    driver.answer(templateId, [act](DialogUser& dialog) {
      act(dialog);
      dialog.press(kOkButton);
    });
  }
  void choose(DialogUser& window, int selectButton, std::optional<std::string> path) {
    // The path is queued first because the button opens the file chooser at once. An empty
    // optional stands for a user who cancels.
    chooser.queue(std::move(path));
    window.press(selectButton);
  }
  std::string file(const std::string& name, const std::string& content = kScan) {
    // A name may contain a folder, as "run.dat/scan.gsa" does, and writing the file needs that
    // folder to exist.
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    WriteFile(dir.file(name), content);
    return dir.file(name);
  }

  TempDir dir;
  Driver driver;
  // A fixed time keeps the results independent of the day the tests are run.
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  // The order of the members matters: the questions use the driver's toolkit, the session uses the
  // questions and the clock, and the window uses the toolkit, the session and the chooser. Each is
  // built after what it refers to and destroyed before it.
  ToolkitQuestions questions{driver.toolkit};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
  PowderPattern& pattern = session->pattern;
  Selection& selection = session->selection;
  ScriptedFileChooser chooser;
  MainDialog main{driver.toolkit, *session, chooser};
};

using Drivers = ::testing::Types<MemoryDriver, QtDriver>;
// Gives the two versions of each test a readable name, where the default would be a bare index.
struct DriverNames {
  template <typename Driver>
  static std::string GetName(int) {
    return std::is_same_v<Driver, MemoryDriver> ? "InMemory" : "Qt";
  }
};
TYPED_TEST_SUITE(MainDialogScenarios, Drivers, DriverNames);

TYPED_TEST(MainDialogScenarios, StartsWithTheFormatListsFilledAndNothingSelected) {
  this->run([](DialogUser& window) {
    // The size is asserted before single entries are read, so a list that is too short ends the
    // steps instead of being read past its end.
    const std::vector<std::string> input = window.entries(kInputList);
    // Every format of the registry, the blank entry first.
    ASSERT_EQ(input.size(), static_cast<std::size_t>(InputFormatCount()));
    EXPECT_EQ(input[0], "");
    EXPECT_EQ(input[4], "Siemans uxd");
    EXPECT_EQ(input[11], "Phillips udf");
    const std::vector<std::string> output = window.entries(kOutputList);
    // The classic writers in their places, then the formats written beside them.
    std::vector<std::string> written(input.begin(), input.begin() + 7);
    // The output list is checked against the first seven input entries, blank one included,
    // followed by three formats, so both lists must agree in text and order up to that point.
    written.insert(written.end(), {"GSAS fxye", "Ascii xye", "CSV"});
    EXPECT_EQ(output, written);
    // A selection of 0 means that nothing is selected. Entries count from 1, so the blank entry is
    // 1 and "Siemans uxd", at index 4 of the list, is selection 5.
    EXPECT_EQ(window.selection(kInputList), 0);
    EXPECT_EQ(window.selection(kOutputList), 0);
    EXPECT_FALSE(window.enabled(kConvert));
    EXPECT_EQ(window.text(kInputLabel), "No file selected");
    EXPECT_EQ(window.text(kOutputLabel), "No file selected");
  });
}

TYPED_TEST(MainDialogScenarios, TheFileNamesExtensionPreselectsTheFormat) {
  struct Case {
    std::string input;
    std::string output;
    int inputSelection;
    int outputSelection;
    bool convertEnabled;
  };
  // An input that neither its name nor its content gives a format shows the blank entry; an
  // output's list stays as it was.
  const std::vector<Case> cases{
      {"scan.GSA", "out.uxd", 3, 5, true},          // letters in any case
      {"scan.xyz", "out.uxd", 1, 5, false},         // unknown
      {"run.dat/scan.gsa", "out.uxd", 3, 5, true},  // a folder's full stop does not count
      {"a.asc", "b.cif", 8, 0, false},              // ".asc" is MDI asc; ".cif" is no output row
      {"scan.v2.uxd", "x.dbw", 1, 7, false},        // the first full stop of the name counts
      {"noextension", "uxd", 1, 5, false},          // no full stop: the name's first three
      {"scan.xyz", "out.abc", 1, 0, false},         // unknown on both sides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.output);
    // With an empty file the name alone has to decide, so the cases show the rules for extensions
    // without help from the content.
    const std::string input = this->file(c.input, "");  // no content to tell the format by
    // The window is run afresh for each case and starts with nothing selected. An unknown output
    // extension therefore leaves 0, while an unknown input sets the blank entry, 1.
    this->run([&](DialogUser& window) {
      this->choose(window, kInputSelect, input);
      this->choose(window, kOutputSelect, this->dir.file(c.output));
      EXPECT_EQ(window.selection(kInputList), c.inputSelection);
      EXPECT_EQ(window.selection(kOutputList), c.outputSelection);
      // Convert needs a format on both sides: selections of 3 and 5 enable it, while 1 and 5 do
      // not, as the blank entry is no format.
      EXPECT_EQ(window.enabled(kConvert), c.convertEnabled);
      // The label shows the name without its folder, so "run.dat/scan.gsa" appears as "scan.gsa".
      EXPECT_EQ(window.text(kInputLabel), std::filesystem::path(c.input).filename().string());
      EXPECT_EQ(window.text(kOutputLabel), c.output);
    });
  }
}

TYPED_TEST(MainDialogScenarios, TheInputsContentPreselectsWhereTheExtensionFallsShort) {
  struct Case {
    std::string input;
    std::string content;
    int inputSelection;
  };
  // Three names with the same content all lead to 5, so content that is recognized outweighs the
  // extension. The extension is used where the content says nothing, as in the fourth case.
  const std::vector<Case> cases{
      {"scan.uxd", kScan, 5},
      {"scan.xyz", kScan, 5},                    // an extension that names no format
      {"scan.dat", kScan, 5},                    // one that the content clearly is not
      {"scan.gsa", "nothing of a scan\r\n", 3},  // content that says nothing: the extension
      {"si.asc", test::CrLf({"Title  : Si", "  Range 1 :", "", "", "", "", "  Intensities"}),
       11},  // a shared extension: the content picks Stoe ascii
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string input = this->file(c.input, c.content);
    this->run([&](DialogUser& window) {
      this->choose(window, kInputSelect, input);
      EXPECT_EQ(window.selection(kInputList), c.inputSelection);
    });
  }
}

TYPED_TEST(MainDialogScenarios, AFileNoFormatReadsClearsTheFormatOfTheFileBefore) {
  const std::string scan = this->file("scan.uxd");
  // The length of 16 is given because the text contains zero bytes; without it the string would
  // end at the first of them, after eight bytes.
  const std::string picture =
      this->file("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  this->run([&](DialogUser& window) {
    // The output is chosen first, so Convert depends on the input alone from here on and its state
    // follows each input chosen.
    this->choose(window, kOutputSelect, this->dir.file("out.gsa"));
    this->choose(window, kInputSelect, scan);
    EXPECT_EQ(window.selection(kInputList), 5);
    EXPECT_TRUE(window.enabled(kConvert));
    EXPECT_EQ(this->main.inputContentNote(), "");
    this->choose(window, kInputSelect, picture);
    // The format of the earlier scan must not stay selected, or the picture could be converted as
    // if it were UXD.
    EXPECT_EQ(window.selection(kInputList), 1);
    EXPECT_FALSE(window.enabled(kConvert));
    EXPECT_EQ(window.text(kInputLabel), "picture.png");
    EXPECT_EQ(this->main.inputContentNote(),
              "No format read here fits this file: it looks like a PNG IMAGE file");
    window.press(kReset);
    EXPECT_EQ(this->main.inputContentNote(), "");
  });
  // In the session 0 stands for no format, whereas the list on the screen shows the blank entry as
  // selection 1.
  EXPECT_EQ(this->selection.inputFormat, 0);
}

TYPED_TEST(MainDialogScenarios, ConvertNeedsBothFilesAndBothFormatsAndResetClearsThem) {
  const std::string input = this->file("scan.xyz");
  this->run([&](DialogUser& window) {
    this->choose(window, kInputSelect, input);
    this->choose(window, kOutputSelect, this->dir.file("out.xyz"));
    // The content gives the input a format, but ".xyz" names none for the output, so one side is
    // still open.
    EXPECT_FALSE(window.enabled(kConvert));
    window.pick(kInputList, 5);
    EXPECT_FALSE(window.enabled(kConvert));
    window.pick(kOutputList, 1);  // the blank entry is no format
    EXPECT_FALSE(window.enabled(kConvert));
    window.pick(kOutputList, 5);
    EXPECT_TRUE(window.enabled(kConvert));
    // Taking the input format away again disables the button, so its state follows the lists in
    // both directions and not just the first complete choice.
    window.pick(kInputList, 1);
    EXPECT_FALSE(window.enabled(kConvert));
    window.pick(kInputList, 2);
    EXPECT_TRUE(window.enabled(kConvert));
    window.press(kReset);
    EXPECT_FALSE(window.enabled(kConvert));
    // After a reset the lists stand on the blank entry, 1, and not on 0 as in a window just
    // opened.
    EXPECT_EQ(window.selection(kInputList), 1);
    EXPECT_EQ(window.selection(kOutputList), 1);
    EXPECT_EQ(window.text(kInputLabel), "No file selected");
    EXPECT_EQ(window.text(kOutputLabel), "No file selected");
  });
  EXPECT_EQ(this->selection.inputChosen, 0);
  EXPECT_EQ(this->selection.outputChosen, 0);
  EXPECT_EQ(this->selection.inputFormat, 0);
  EXPECT_EQ(this->selection.outputFormat, 0);
}

// Choosing again and cancelling keeps the file, open, and sets its list from its extension again.
TYPED_TEST(MainDialogScenarios, ReselectingAndCancellingKeepsTheFilesAndRestoresTheirFormats) {
  const std::string input = this->file("scan.uxd");
  const std::string output = this->file("old.uxd", "kept until written\r\n");
  this->run([&](DialogUser& window) {
    this->choose(window, kInputSelect, input);
    // A format picked by hand, different from what the extension gives, so that the change back to
    // 5 after the cancel can be seen.
    window.pick(kInputList, 2);
    this->choose(window, kInputSelect, std::nullopt);
    EXPECT_EQ(window.selection(kInputList), 5);
    EXPECT_EQ(window.text(kInputLabel), "scan.uxd");

    this->choose(window, kOutputSelect, output);
    window.pick(kOutputList, 3);
    this->choose(window, kOutputSelect, std::nullopt);
    EXPECT_EQ(window.selection(kOutputList), 5);
    EXPECT_EQ(window.text(kOutputLabel), "old.uxd");
    EXPECT_EQ(this->selection.outputChosen, 1);
    EXPECT_TRUE(this->session->outputChannel.isOpen());
    // The output file is chosen and its channel open, yet its old content is whole: choosing a
    // file must not empty it.
    EXPECT_EQ(ReadFile(output), "kept until written\r\n");
    ASSERT_TRUE(window.enabled(kConvert));

    // Both answers are queued before Convert is pressed, because the two dialogs come up within
    // that press.
    this->answerOk(parameters_dialog::kTemplate);
    this->answerOk(success_dialog::kTemplate);
    window.press(kConvert);
  });
  EXPECT_NE(ReadFile(output).find("_COUNTS"), std::string::npos);

  // Each file dialog shows the file chosen before it, with its side's formats; the input must
  // exist, the output is created after asking.
  struct Expected {
    std::size_t request;
    std::string initialName;
    int filterIndex;
    std::string title;
    bool input;
    std::size_t filterCount;
  };
  // The requests are numbered in the order of the four presses: 0 and 1 for the input, 2 and 3 for
  // the output. Numbers 1 and 3 are the second askings, which carry the name chosen before. Their
  // filter indexes, 2 and 3, are the formats picked by hand just before.
  const std::vector<Expected> expected{
      {1, input, 2, "Open Input Data File", true, static_cast<std::size_t>(InputFormatCount())},
      {3, output, 3, "Save Output Data File", false, static_cast<std::size_t>(OutputFormatCount())},
  };
  // Asserted first, because the loop reads elements 1 and 3.
  ASSERT_EQ(this->chooser.requests.size(), 4U);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.title);
    const FileDialogRequest& request = this->chooser.requests[e.request];
    EXPECT_EQ(request.initialName, e.initialName);
    EXPECT_EQ(request.filterIndex, e.filterIndex);
    EXPECT_EQ(request.title, e.title);
    EXPECT_EQ(request.fileMustExist, e.input);
    EXPECT_EQ(request.readOnlyTicked, e.input);
    EXPECT_EQ(request.createPrompt, !e.input);
    EXPECT_EQ(request.filters.size(), e.filterCount);
    EXPECT_EQ(request.defaultExtension, "dat");
    // "All supported formats" of the input dialog offers every name a format is read from.
    EXPECT_EQ(request.readablePatterns,
              e.input ? ReadablePatterns() : std::vector<std::string_view>());
  }
}

TYPED_TEST(MainDialogScenarios, AnInputThatCannotBeOpenedIsReportedAndTheWindowReset) {
  std::string message;
  this->run([&](DialogUser& window) {
    // An output is chosen first so that the reset has something to clear: the failure on the input
    // side must also drop the output.
    this->choose(window, kOutputSelect, this->dir.file("new.uxd"));
    // Nothing is made until a conversion writes the whole scan.
    EXPECT_FALSE(std::filesystem::exists(this->dir.file("new.uxd")));
    // The input is opened as soon as it is chosen, so the failure dialog appears during the
    // selection and its answer has to be waiting by then.
    this->answerOk(failure_dialog::kTemplate,
                   [&](DialogUser& failure) { message = failure.text(failure_dialog::kMessage); });
    this->choose(window, kInputSelect, this->dir.file("missing.uxd"));
    EXPECT_EQ(window.text(kOutputLabel), "No file selected");
    EXPECT_EQ(window.selection(kOutputList), 1);
    EXPECT_FALSE(window.enabled(kConvert));
  });
  EXPECT_EQ(message, "ERROR OPENING INPUT DATA FILE");
  EXPECT_EQ(this->selection.outputChosen, 0);
}

TYPED_TEST(MainDialogScenarios, ConvertsAndReportsThroughTheResultDialogs) {
  const std::string input = this->file("scan.uxd");
  // Collects the dialogs in the order they appear, which is compared after the run.
  std::vector<std::string> shown;
  this->run([&](DialogUser& window) {
    this->choose(window, kInputSelect, input);
    EXPECT_EQ(window.text(kInputLabel), "scan.uxd");
    EXPECT_EQ(window.selection(kInputList), 5);
    EXPECT_FALSE(window.enabled(kConvert));
    this->choose(window, kOutputSelect, this->dir.file("copy.uxd"));
    ASSERT_TRUE(window.enabled(kConvert));

    this->answerOk(parameters_dialog::kTemplate, [&](DialogUser& parameters) {
      using namespace parameters_dialog;
      shown.push_back("parameters");
      EXPECT_EQ(parameters.text(kTitle), "Quartz");
      EXPECT_EQ(parameters.text(kStart), "  10.000");
      // Not stated in the file but worked out from it: 10.000 + 2 * 0.02 = 10.040.
      EXPECT_EQ(parameters.text(kEnd), "  10.040");
      EXPECT_EQ(parameters.text(kStep), "   0.020");
      EXPECT_EQ(parameters.text(kPointCount), "    3");
      EXPECT_EQ(parameters.text(kWavelength1), "1.54056");
      EXPECT_EQ(parameters.text(kTitleLabel), "Title on File:");
    });
    this->answerOk(success_dialog::kTemplate, [&](DialogUser& success) {
      using namespace success_dialog;
      shown.push_back("success");
      EXPECT_EQ(success.text(kCountLine), "      3 Data converted");
      EXPECT_EQ(success.text(kInputName), "scan.uxd");
      EXPECT_EQ(success.text(kOutputName), "copy.uxd");
    });
    // The press returns after both dialogs have been answered and the conversion is over, so the
    // lines below see the window as it is left.
    window.press(kConvert);
    // Every conversion ends with the window reset.
    EXPECT_EQ(window.text(kInputLabel), "No file selected");
    EXPECT_EQ(window.text(kOutputLabel), "No file selected");
    EXPECT_EQ(window.selection(kInputList), 1);
    EXPECT_EQ(window.selection(kOutputList), 1);
    EXPECT_FALSE(window.enabled(kConvert));
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"parameters", "success"}));
  EXPECT_NE(ReadFile(this->dir.file("copy.uxd")).find("    100.    200.    300.\r\n"),
            std::string::npos);
}

TYPED_TEST(MainDialogScenarios,
           ARoundTripThroughAsciiXyAsksEachQuestionInTheMiddleOfItsConversion) {
  const std::string input = this->file("scan.uxd", Sample());
  std::vector<int> shown;
  // Wraps answerOk to note which dialog was shown. The act is copied into the stored answer, while
  // the list is shared by reference and must outlive the run.
  const auto answer = [&](int templateId, const DialogAct& act) {
    this->answerOk(templateId, [&shown, templateId, act](DialogUser& dialog) {
      shown.push_back(templateId);
      act(dialog);
    });
  };
  const auto nothing = [](DialogUser&) {};
  this->run([&](DialogUser& window) {
    this->choose(window, kInputSelect, input);
    this->choose(window, kOutputSelect, this->dir.file("scan.dat"));
    EXPECT_EQ(window.selection(kOutputList), 2);
    answer(parameters_dialog::kTemplate, nothing);
    answer(ascii_output_dialog::kTemplate, [](DialogUser& ascii) {
      EXPECT_EQ(ascii.text(ascii_output_dialog::kTitle), "Quartz standard");
      // The changed title is what ties the two conversions together: it goes into the first line
      // of the x-y file and is expected again when that file is read.
      ascii.type(ascii_output_dialog::kTitle, "Quartz via x-y");
    });
    answer(success_dialog::kTemplate, nothing);
    window.press(kConvert);

    this->choose(window, kInputSelect, this->dir.file("scan.dat"));
    this->choose(window, kOutputSelect, this->dir.file("back.uxd"));
    answer(xy_input_dialog::kTemplate, [](DialogUser& xy) {
      using namespace xy_input_dialog;
      EXPECT_EQ(xy.text(kTitle), "Quartz via x-y");  // the file's first line
      // One header line is to be skipped, namely the title line; the points start after it.
      xy.type(kHeaderLines, "1");
      xy.type(kCountTime, "1.0");
    });
    // The x-y file is read with a question for the wavelengths, so the values are typed in here
    // and then looked for in the parameters dialog.
    answer(wavelength_dialog::kTemplate, [](DialogUser& wavelengths) {
      wavelengths.type(wavelength_dialog::kAlpha1, "1.54056");
      wavelengths.type(wavelength_dialog::kAlpha2, "1.54439");
    });
    answer(parameters_dialog::kTemplate, [](DialogUser& parameters) {
      using namespace parameters_dialog;
      EXPECT_EQ(parameters.text(kStart), "  20.000");
      EXPECT_EQ(parameters.text(kPointCount), "  151");
      EXPECT_EQ(parameters.text(kWavelength1), "1.54056");
      // The ratio was not typed by the user; it is shown as 0.5 once a second wavelength has been
      // given.
      EXPECT_EQ(parameters.text(kRatio), "0.50000");
    });
    answer(success_dialog::kTemplate, nothing);
    window.press(kConvert);
  });
  // Three dialogs for the first conversion and four for the second. The order shows that the
  // questions about the x-y input come before the parameters, and the one about the output after
  // them.
  EXPECT_EQ(shown, (std::vector<int>{parameters_dialog::kTemplate, ascii_output_dialog::kTemplate,
                                     success_dialog::kTemplate, xy_input_dialog::kTemplate,
                                     wavelength_dialog::kTemplate, parameters_dialog::kTemplate,
                                     success_dialog::kTemplate}));
  std::string titleLine = "Quartz via x-y";
  titleLine.resize(60, ' ');  // the title line is written in 60 columns
  // 60 columns of title and the two characters of the line end make 62.
  EXPECT_EQ(ReadFile(this->dir.file("scan.dat")).substr(0, 62), titleLine + "\r\n");
  const std::string back = ReadFile(this->dir.file("back.uxd"));
  EXPECT_NE(back.find("_STEPCOUNT=  151"), std::string::npos);
  // The counts must come through both conversions unchanged. The lines above them are left out of
  // the comparison because the title was changed on the way.
  EXPECT_EQ(CountsOf(back), CountsOf(ReadFile(input)));
}

}  // namespace
}  // namespace kavit
