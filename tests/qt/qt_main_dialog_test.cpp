// The program's window on the Qt toolkit, driven through its real widgets: files chosen through
// a scripted file chooser, everything else clicked, picked and read as a user would.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "formats/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/main_dialog.h"
#include "ui/memory_toolkit.h"
#include "ui/qt/qt_toolkit.h"

namespace kavit {
namespace {

using namespace main_dialog;
using test::Answer;
using test::Click;
using test::Enabled;
using test::Pick;
using test::ReadFile;
using test::Selection;
using test::Shown;
using test::TempDir;
using test::Type;
using test::WriteFile;

// Plays whole conversions and checks the texts and selections on screen, the order of the dialogs
// and the files written. A test writes its input into a temporary folder and hands its steps to
// run(), which performs them once the window is open and then leaves it. Pressing Convert opens
// further dialogs before the press returns, so a path for the chooser or an answer to a dialog
// must be queued ahead of the press that needs it. In the format lists 5 is Siemans uxd, 1 is the
// blank entry, and 0 is what a new window or an unknown extension gives.
const LocalDateTime kMoment{2003, 3, 5, 9, 7};

// Tests write this text to their own temporary folder under the name they need, so the sample
// itself is never an output.
std::string Sample() { return ReadFile(std::string(KAVIT_SAMPLES_DIR) + "/quartz.uxd"); }

// The texts of a shown dialog's controls by id, as the in-memory toolkit logs them.
std::map<int, std::string> TextsOf(QWidget& dialog) {
  std::map<int, std::string> texts;
  // An unknown template gives an empty map. Controls without an id cannot be keyed, and lists and
  // icons are left out so that the map can be compared as a whole with the in-memory log.
  const DialogTemplate* source = FindDialogTemplate(TemplateIdOf(&dialog));
  if (source == nullptr) return texts;
  for (const ControlTemplate& control : source->controls) {
    if (control.id == kNoControlId || control.kind == ControlKind::dropDownList ||
        control.kind == ControlKind::icon)
      continue;
    texts[control.id] = Shown(dialog, control.id);
  }
  return texts;
}

// Members are built in the order written and destroyed in reverse: questions needs the toolkit,
// the session needs questions and the clock, and the window needs toolkit, session and chooser.
// Keep that order when adding a member.
struct QtMainDialog : ::testing::Test {
  TempDir dir;
  QtToolkit toolkit;
  FixedClock clock{kMoment};
  ToolkitQuestions questions{toolkit};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
  ScriptedFileChooser chooser;
  MainDialog main{toolkit, *session, chooser};

  // Runs the window: the steps act on it, then Exit is pressed.
  void run(const std::function<void(QWidget& window)>& steps) {
    // The answer is queued first because main.run does not return until the window is left. A
    // failed ASSERT inside steps returns from steps alone, so Exit is still pressed and the run
    // ends.
    Answer(kTemplate, [steps](QWidget& window) {
      steps(window);
      Click(window, kExit);
    });
    // Any line passed to this callback fails the test.
    ASSERT_TRUE(main.run([](std::string_view line) { ADD_FAILURE() << line; }));
  }
  // Creates missing parent folders, so a name such as "run.dat/scan.gsa" works, and returns the
  // full path.
  std::string file(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    WriteFile(dir.file(name), content);
    return dir.file(name);
  }
  // The path is queued before the click because the click asks the chooser at once. std::nullopt
  // plays a cancelled file dialog.
  void choose(QWidget& window, int selectButton, std::optional<std::string> path) {
    chooser.queue(std::move(path));
    Click(window, selectButton);
  }
};

TEST_F(QtMainDialog, AWholeConversionShowsAndWritesWhatTheInMemoryToolkitDoes) {
  const std::string input = file("scan.uxd", Sample());
  std::vector<int> shown;
  // Keyed by template first, because control ids repeat between dialogs: 1020 is a count in 102
  // and the error message in 103.
  std::map<int, std::map<int, std::string>> texts;
  const auto record = [&](QWidget& dialog) {
    shown.push_back(TemplateIdOf(&dialog));
    texts[TemplateIdOf(&dialog)] = TextsOf(dialog);
  };
  run([&](QWidget& window) {
    // Recorded before any file is chosen: the labels change with the first choice, and the texts
    // are compared later with those logged by the in-memory toolkit.
    record(window);
    EXPECT_EQ(test::Find<QComboBox>(window, kInputList)->count(), InputFormatCount());
    EXPECT_EQ(test::Find<QComboBox>(window, kOutputList)->count(), OutputFormatCount());
    EXPECT_EQ(Selection(window, kInputList), 0);
    choose(window, kInputSelect, input);
    EXPECT_EQ(Shown(window, kInputLabel), "scan.uxd");
    EXPECT_EQ(Selection(window, kInputList), 5);
    EXPECT_EQ(Shown(window, kInputList), "Siemans uxd");
    // One side is not enough: Convert needs a format for both input and output.
    EXPECT_FALSE(Enabled(window, kConvert));
    choose(window, kOutputSelect, dir.file("copy.uxd"));
    ASSERT_TRUE(Enabled(window, kConvert));

    // Both answers are queued before Convert is pressed, since 102 and 104 open and close within
    // that one click.
    Answer(102, [&](QWidget& parameters) {
      record(parameters);
      Click(parameters, 1);
    });
    Answer(104, [&](QWidget& success) {
      record(success);
      Click(success, 1);
    });
    Click(window, kConvert);
    // Every conversion ends with the window reset.
    EXPECT_EQ(Shown(window, kInputLabel), "No file selected");
    EXPECT_EQ(Shown(window, kOutputLabel), "No file selected");
    EXPECT_EQ(Selection(window, kInputList), 1);
    EXPECT_EQ(Selection(window, kOutputList), 1);
    EXPECT_FALSE(Enabled(window, kConvert));
  });
  EXPECT_EQ(shown, (std::vector<int>{101, 102, 104}));
  EXPECT_EQ(texts[102].at(1012), "Quartz standard");
  EXPECT_EQ(texts[102].at(1016), "  20.000");
  EXPECT_EQ(texts[102].at(1020), "  151");
  EXPECT_EQ(texts[104].at(1021), "    151 Data converted");
  EXPECT_EQ(texts[104].at(1025), "copy.uxd");

  // The same conversion played on the in-memory toolkit.
  test::TestSession memory;
  ScriptedFileChooser memoryChooser;
  MainDialog memoryMain(memory.toolkit, *memory.session, memoryChooser);
  // Only the window is played here. Nothing is queued for 102 and 104, yet both must appear in the
  // log, which makes three dialogs with the window.
  memory.toolkit.queuePlay(kTemplate, [&](MemoryUser& user) {
    memoryChooser.queue(input);
    user.press(kInputSelect);
    // A separate folder keeps the two outputs apart while the file name stays copy.uxd, so the
    // name shown in dialog 104 can match too.
    memoryChooser.queue(dir.file("memory/copy.uxd"));
    // The folder must exist before the output is selected, because choosing an output creates the
    // file.
    std::filesystem::create_directories(dir.file("memory"));
    user.press(kOutputSelect);
    user.press(kConvert);
  });
  ASSERT_TRUE(memoryMain.run([](std::string_view) {}));
  ASSERT_EQ(memory.toolkit.shown().size(), 3U);
  for (const ShownDialog& expected : memory.toolkit.shown()) {
    SCOPED_TRACE(expected.templateId);
    EXPECT_EQ(texts[expected.templateId], expected.texts);
  }
  EXPECT_EQ(ReadFile(dir.file("copy.uxd")), ReadFile(dir.file("memory/copy.uxd")));
  EXPECT_NE(ReadFile(dir.file("copy.uxd")).find("_STEPCOUNT=  151"), std::string::npos);
}

// The counts of a UXD file: every line after "_COUNTS".
std::string CountsOf(const std::string& uxd) {
  // The result starts with the marker itself, and is empty when the text has none.
  const std::size_t counts = uxd.find("_COUNTS");
  return counts == std::string::npos ? std::string() : uxd.substr(counts);
}

TEST_F(QtMainDialog, ARoundTripThroughAsciiXyAsksEachQuestionInTheMiddleOfItsConversion) {
  const std::string input = file("scan.uxd", Sample());
  std::vector<int> shown;
  const auto answer = [&](int templateId, std::function<void(QWidget&)> act) {
    // The action is copied because it runs only when the dialog opens, after this helper has
    // returned. The list is held by reference and outlives the run.
    Answer(templateId, [&shown, act](QWidget& dialog) {
      shown.push_back(TemplateIdOf(&dialog));
      act(dialog);
    });
  };
  run([&](QWidget& window) {
    choose(window, kInputSelect, input);
    choose(window, kOutputSelect, dir.file("scan.dat"));
    EXPECT_EQ(Selection(window, kOutputList), 2);
    answer(102, [](QWidget& parameters) { Click(parameters, 1); });
    answer(108, [](QWidget& ascii) {
      EXPECT_EQ(Shown(ascii, 1043), "Quartz standard");
      Type(ascii, 1043, QStringLiteral("Quartz via x-y"));
      Click(ascii, 1);
    });
    answer(104, [](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);

    // The second conversion reads the file the first one wrote, in the same window, which was
    // reset in between.
    choose(window, kInputSelect, dir.file("scan.dat"));
    choose(window, kOutputSelect, dir.file("back.uxd"));
    answer(106, [](QWidget& xy) {
      EXPECT_EQ(Shown(xy, 1034), "Quartz via x-y");  // the file's first line
      Type(xy, 1037, QStringLiteral("1"));
      Type(xy, 1035, QStringLiteral("1.0"));
      Click(xy, 1);
    });
    answer(105, [](QWidget& wavelengths) {
      Type(wavelengths, 1029, QStringLiteral("1.54056"));
      Type(wavelengths, 1030, QStringLiteral("1.54439"));
      Click(wavelengths, 1);
    });
    answer(102, [](QWidget& parameters) {
      // 20.000 and 151 are the values the UXD sample itself shows in this dialog, so they survived
      // the x-y file. 1.54056 is what was typed into dialog 105.
      EXPECT_EQ(Shown(parameters, 1016), "  20.000");
      EXPECT_EQ(Shown(parameters, 1020), "  151");
      EXPECT_EQ(Shown(parameters, 1022), "1.54056");
      EXPECT_EQ(Shown(parameters, 1024), "0.50000");
      Click(parameters, 1);
    });
    answer(104, [](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);
  });
  // The first conversion gives 102, 108, 104 and the second 106, 105, 102, 104. A question
  // skipped, repeated or moved changes this list.
  EXPECT_EQ(shown, (std::vector<int>{102, 108, 104, 106, 105, 102, 104}));
  std::string titleLine = "Quartz via x-y";
  // The title has 14 characters, so 46 spaces follow; with the line end that makes the 62
  // characters compared.
  titleLine.resize(60, ' ');  // the title line is written in 60 columns
  EXPECT_EQ(ReadFile(dir.file("scan.dat")).substr(0, 62), titleLine + "\r\n");
  const std::string back = ReadFile(dir.file("back.uxd"));
  EXPECT_NE(back.find("_STEPCOUNT=  151"), std::string::npos);
  EXPECT_EQ(CountsOf(back), CountsOf(ReadFile(input)));
}

TEST_F(QtMainDialog, TheFileNamesExtensionPreselectsTheFormat) {
  struct Case {
    std::string input;
    std::string output;
    int inputSelection;
    int outputSelection;
    bool convertEnabled;
  };
  const std::vector<Case> cases{
      {"scan.GSA", "out.uxd", 3, 5, true},          // letters in any case
      {"run.dat/scan.gsa", "out.uxd", 3, 5, true},  // a folder's full stop does not count
      {"a.asc", "b.cif", 8, 0, false},              // ".cif" is no output format
      {"scan.xyz", "out.abc", 0, 0, false},         // unknown on both sides: Convert stays off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.output);
    // The content is the UXD sample whatever the name, so a selection of 3 for "scan.GSA" can come
    // only from the extension.
    const std::string input = file(c.input, Sample());
    run([&](QWidget& window) {
      choose(window, kInputSelect, input);
      choose(window, kOutputSelect, dir.file(c.output));
      // For "a.asc" to "b.cif" the input gives 8 but the output 0, and that single missing format
      // keeps Convert off.
      EXPECT_EQ(Selection(window, kInputList), c.inputSelection);
      EXPECT_EQ(Selection(window, kOutputList), c.outputSelection);
      EXPECT_EQ(Enabled(window, kConvert), c.convertEnabled);
      EXPECT_EQ(Shown(window, kOutputLabel), c.output);
    });
  }
}

TEST_F(QtMainDialog, FormatsPickedByHandEnableConvertAndResetClearsThem) {
  const std::string input = file("scan.xyz", Sample());
  run([&](QWidget& window) {
    choose(window, kInputSelect, input);
    choose(window, kOutputSelect, dir.file("out.xyz"));
    ASSERT_FALSE(Enabled(window, kConvert));
    // The extension .xyz selects nothing, so the formats come from these picks alone. Convert is
    // checked after nearly every pick because it must follow both lists, turning off again when
    // one returns to the blank entry.
    Pick(window, kInputList, 5);
    EXPECT_FALSE(Enabled(window, kConvert));
    Pick(window, kOutputList, 1);  // the blank entry is no format
    EXPECT_FALSE(Enabled(window, kConvert));
    Pick(window, kOutputList, 5);
    EXPECT_EQ(Shown(window, kOutputList), "Siemans uxd");
    EXPECT_TRUE(Enabled(window, kConvert));
    Pick(window, kInputList, 1);
    EXPECT_FALSE(Enabled(window, kConvert));
    Pick(window, kInputList, 5);
    EXPECT_TRUE(Enabled(window, kConvert));
    Click(window, kReset);
    EXPECT_FALSE(Enabled(window, kConvert));
    EXPECT_EQ(Selection(window, kInputList), 1);
    EXPECT_EQ(Selection(window, kOutputList), 1);
    EXPECT_EQ(Shown(window, kInputLabel), "No file selected");
  });
  // Reset must clear the session as well as the widgets, so its format fields are read after the
  // window has closed.
  EXPECT_EQ(session->pattern.inputChosen, 0);
  EXPECT_EQ(session->pattern.outputFormat, 0);
}

TEST_F(QtMainDialog, ReselectingAndCancellingKeepsTheFilesAndRestoresTheirFormats) {
  const std::string input = file("scan.uxd", Sample());
  const std::string output = file("old.uxd", "kept until written\r\n");
  run([&](QWidget& window) {
    choose(window, kInputSelect, input);
    // Picks a format that differs from the extension's; otherwise the 5 expected after cancelling
    // would prove nothing.
    Pick(window, kInputList, 2);
    choose(window, kInputSelect, std::nullopt);
    EXPECT_EQ(Selection(window, kInputList), 5);  // set again from the extension
    EXPECT_EQ(Shown(window, kInputLabel), "scan.uxd");

    choose(window, kOutputSelect, output);
    Pick(window, kOutputList, 3);
    choose(window, kOutputSelect, std::nullopt);
    EXPECT_EQ(Selection(window, kOutputList), 5);
    EXPECT_EQ(Shown(window, kOutputLabel), "old.uxd");
    // Choosing an existing output leaves its content alone until the conversion writes it.
    EXPECT_EQ(ReadFile(output), "kept until written\r\n");
    ASSERT_TRUE(Enabled(window, kConvert));

    Answer(102, [](QWidget& parameters) { Click(parameters, 1); });
    Answer(104, [](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);
  });
  // The old text has no "_COUNTS", so finding it shows that the file was replaced.
  EXPECT_NE(ReadFile(output).find("_COUNTS"), std::string::npos);
  // Requests 0 and 1 are for the input, 2 and 3 for the output; the second of each pair is the
  // cancelled one.
  ASSERT_EQ(chooser.requests.size(), 4U);
  EXPECT_EQ(chooser.requests[1].initialName, input);  // the file dialog shows the current file
  EXPECT_EQ(chooser.requests[3].initialName, output);
}

TEST_F(QtMainDialog, AnInputThatCannotBeOpenedIsReportedAndTheWindowReset) {
  std::string message;
  run([&](QWidget& window) {
    // The output is chosen first so that the reset after the failure has a file and a format to
    // clear.
    choose(window, kOutputSelect, dir.file("new.uxd"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.uxd")));  // created the moment it is chosen
    // Queued before the input is chosen, because the failure is reported during that choice,
    // without Convert being pressed.
    Answer(103, [&](QWidget& failure) {
      message = Shown(failure, 1020);
      Click(failure, 1);
    });
    choose(window, kInputSelect, dir.file("missing.uxd"));
    EXPECT_EQ(Shown(window, kOutputLabel), "No file selected");
    EXPECT_EQ(Selection(window, kOutputList), 1);
  });
  EXPECT_EQ(message, "ERROR OPENING INPUT DATA FILE");
}

}  // namespace
}  // namespace kavit
