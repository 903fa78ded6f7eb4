#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include "formats/format_registry.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using namespace main_dialog;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

const std::string kScan = CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_START=10.000", "_STEPSIZE=0.02",
                                "_STEPCOUNT=3", "_COUNTS", "    100.    200.    300."});

// The main dialog on the in-memory toolkit, played step by step from inside its modal run.
struct MainDialogFixture : ::testing::Test {
  TempDir dir;
  TestSession t;
  ScriptedFileChooser chooser;
  MainDialog main{t.toolkit, *t.session, chooser};

  // Runs the main dialog with the given play; the dialog closes when the play ends.
  void play(const std::function<void(MemoryUser&)>& steps) {
    t.toolkit.queuePlay(kTemplate, steps);
    ASSERT_TRUE(main.run([](std::string_view) {}));
  }
  std::string file(const std::string& name, const std::string& content = kScan) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    WriteFile(dir.file(name), content);
    return dir.file(name);
  }
  std::vector<int> shownTemplates() const {
    std::vector<int> ids;
    for (const ShownDialog& s : t.toolkit.shown()) ids.push_back(s.templateId);
    return ids;
  }
};

TEST_F(MainDialogFixture, StartsWithTheFormatListsFilledAndNothingSelected) {
  play([](MemoryUser& user) {
    const auto input = user.entries(kInputList);
    ASSERT_EQ(input.size(), 12U);
    EXPECT_EQ(input[0], "");
    EXPECT_EQ(input[4], "Siemans uxd");
    EXPECT_EQ(input[11], "Phillips udf");
    EXPECT_EQ(user.entries(kOutputList).size(), 7U);
    EXPECT_EQ(user.selection(kInputList), 0);
    EXPECT_EQ(user.selection(kOutputList), 0);
    EXPECT_FALSE(user.enabled(kConvert));
    EXPECT_EQ(user.text(kInputLabel), "No file selected");
  });
}

TEST_F(MainDialogFixture, TheFileNamesExtensionPreselectsTheFormat) {
  struct Case {
    std::string input;
    std::string output;
    int inputSelection;
    int outputSelection;
    bool convertEnabled;
  };
  const std::vector<Case> cases{
      {"scan.GSA", "out.uxd", 3, 5, true},
      {"scan.xyz", "out.uxd", 0, 5, false},        // unknown: the list stays as it was
      {"run.dat/scan.gsa", "out.uxd", 3, 5, true},  // a folder's full stop does not count
      {"a.asc", "b.cif", 8, 0, false},              // ".asc" is MDI asc; ".cif" is no output row
      {"scan.v2.uxd", "x.dbw", 0, 7, false},        // the first full stop of the name counts
      {"noextension", "uxd", 0, 5, false},          // no full stop: the name's first three
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.output);
    const std::string input = file(c.input);
    play([&](MemoryUser& user) {
      chooser.queue(input);
      ASSERT_TRUE(user.press(kInputSelect));
      chooser.queue(dir.file(c.output));
      ASSERT_TRUE(user.press(kOutputSelect));
      EXPECT_EQ(user.selection(kInputList), c.inputSelection);
      EXPECT_EQ(user.selection(kOutputList), c.outputSelection);
      EXPECT_EQ(user.enabled(kConvert), c.convertEnabled);
      EXPECT_EQ(user.text(kInputLabel), std::string(FileNamePart(input)));
    });
  }
}

TEST_F(MainDialogFixture, ConvertNeedsBothFilesAndBothFormats) {
  const std::string input = file("scan.xyz");
  play([&](MemoryUser& user) {
    chooser.queue(input);
    user.press(kInputSelect);
    chooser.queue(dir.file("out.xyz"));
    user.press(kOutputSelect);
    EXPECT_FALSE(user.enabled(kConvert));
    user.pick(kInputList, 5);
    EXPECT_FALSE(user.enabled(kConvert));
    user.pick(kOutputList, 1);  // the blank entry is no format
    EXPECT_FALSE(user.enabled(kConvert));
    user.pick(kOutputList, 2);
    EXPECT_TRUE(user.enabled(kConvert));
    user.press(kReset);
    EXPECT_FALSE(user.enabled(kConvert));
    EXPECT_EQ(user.selection(kInputList), 1);
    EXPECT_EQ(user.text(kOutputLabel), "No file selected");
  });
  EXPECT_EQ(t.pattern().inputChosen, 0);
  EXPECT_EQ(t.pattern().outputFormat, 0);
}

TEST_F(MainDialogFixture, CancellingASecondChoiceKeepsTheFileAndRestoresItsFormat) {
  const std::string input = file("scan.uxd");
  play([&](MemoryUser& user) {
    chooser.queue(input);
    user.press(kInputSelect);
    user.pick(kInputList, 2);
    chooser.queue(std::nullopt);
    user.press(kInputSelect);
    EXPECT_EQ(user.selection(kInputList), 5);
    EXPECT_EQ(user.text(kInputLabel), "scan.uxd");
  });
  ASSERT_EQ(chooser.requests.size(), 2U);
  EXPECT_EQ(chooser.requests[1].initialName, input);  // the dialog shows the current file
  EXPECT_EQ(chooser.requests[1].filterIndex, 2);
  EXPECT_EQ(chooser.requests[1].title, "Open Input Data File");
  EXPECT_TRUE(chooser.requests[1].fileMustExist);
  EXPECT_EQ(chooser.requests[1].filters.size(), 12U);
  EXPECT_EQ(chooser.requests[1].defaultExtension, "dat");
}

TEST_F(MainDialogFixture, CancellingTheOutputChooserKeepsTheEarlierOutputOpen) {
  const std::string input = file("scan.uxd");
  const std::string output = file("old.uxd", "kept until written\r\n");
  play([&](MemoryUser& user) {
    chooser.queue(input);
    user.press(kInputSelect);
    chooser.queue(output);
    user.press(kOutputSelect);
    chooser.queue(std::nullopt);
    user.press(kOutputSelect);
    EXPECT_EQ(t.pattern().outputChosen, 1);
    EXPECT_TRUE(t.session->outputChannel.isOpen());
    EXPECT_EQ(ReadFile(output), "kept until written\r\n");
    ASSERT_TRUE(user.enabled(kConvert));
    user.press(kConvert);
  });
  EXPECT_NE(ReadFile(output).find("_COUNTS"), std::string::npos);
  EXPECT_EQ(chooser.requests.back().initialName, output);
}

TEST_F(MainDialogFixture, AFileThatCannotBeOpenedIsReportedAndTheDialogReset) {
  const std::string output = dir.file("new.uxd");
  play([&](MemoryUser& user) {
    chooser.queue(output);
    user.press(kOutputSelect);
    EXPECT_TRUE(std::filesystem::exists(output));  // created the moment it is chosen
    chooser.queue(dir.file("missing.uxd"));
    user.press(kInputSelect);
    EXPECT_EQ(user.text(kOutputLabel), "No file selected");
  });
  ASSERT_EQ(t.toolkit.shown().size(), 2U);
  EXPECT_EQ(t.toolkit.shown()[1].templateId, 103);
  EXPECT_EQ(t.toolkit.shown()[1].texts.at(1020), "ERROR OPENING INPUT DATA FILE");
  EXPECT_EQ(chooser.requests[0].title, "Open Output Data File");
  EXPECT_TRUE(chooser.requests[0].createPrompt);
  EXPECT_EQ(chooser.requests[0].filters.size(), 7U);
}

TEST_F(MainDialogFixture, ConvertsAndReportsThroughTheResultDialogs) {
  const std::string input = file("scan.uxd");
  play([&](MemoryUser& user) {
    chooser.queue(input);
    user.press(kInputSelect);
    chooser.queue(dir.file("copy.uxd"));
    user.press(kOutputSelect);
    ASSERT_TRUE(user.press(kConvert));
    EXPECT_FALSE(user.enabled(kConvert));  // every conversion ends reset
    EXPECT_EQ(user.selection(kInputList), 1);
  });
  EXPECT_EQ(shownTemplates(), (std::vector<int>{101, 102, 104}));
  const ShownDialog& parameters = t.toolkit.shown()[1];
  EXPECT_EQ(parameters.texts.at(1012), "Quartz");
  EXPECT_EQ(parameters.texts.at(1016), "  10.000");
  EXPECT_EQ(parameters.texts.at(1017), "  10.040");
  EXPECT_EQ(parameters.texts.at(1020), "    3");
  const ShownDialog& success = t.toolkit.shown()[2];
  EXPECT_EQ(success.texts.at(1021), "      3 Data converted");
  EXPECT_EQ(success.texts.at(1024), "scan.uxd");
  EXPECT_EQ(success.texts.at(1025), "copy.uxd");
  EXPECT_NE(ReadFile(dir.file("copy.uxd")).find("    100.    200.    300.\r\n"), std::string::npos);
}

TEST(MainDialog, AMissingTemplateIsReportedInOneLine) {
  // A toolkit that knows no template at all.
  class NoTemplates final : public DialogToolkit {
   public:
    bool initDialog(int, Dialog&) override { return false; }
    bool setInteger(Dialog&, int, int, ValueKind) override { return false; }
    bool setLogical(Dialog&, int, bool, ValueKind) override { return false; }
    bool setText(Dialog&, int, std::string_view, ValueKind) override { return false; }
    bool getInteger(Dialog&, int, int&, ValueKind) override { return false; }
    bool getLogical(Dialog&, int, bool&, ValueKind) override { return false; }
    bool getText(Dialog&, int, std::span<char>, ValueKind) override { return false; }
    bool setHandler(Dialog&, int, DialogHandler, ValueKind) override { return false; }
    int runModal(Dialog&) override { return 0; }
    void closeDialog(Dialog&, int) override {}
    void releaseDialog(Dialog&) override {}
  } toolkit;
  const FixedClock clock(LocalDateTime{});
  ToolkitQuestions questions(toolkit);
  auto session = std::make_unique<Session>(questions, clock);
  ScriptedFileChooser chooser;
  MainDialog main(toolkit, *session, chooser);
  std::vector<std::string> lines;
  EXPECT_FALSE(main.run([&](std::string_view line) { lines.emplace_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"Error: dialog not found"}));
}

}  // namespace
}  // namespace kavit
