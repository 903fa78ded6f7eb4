// Files that cannot be opened, read or written: each conversion ends in its message, in the
// desktop program (the main dialog and the driver on the in-memory toolkit) and in kavit-convert
// alike, and no device or link named as output is harmed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"
#include "ui/main_dialog.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

const std::string kScan =
    CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT=3",
          "_COUNTS", "    100.    200.    300."});

constexpr std::string_view kReadError = "ERROR READING INPUT FILE AFTER LINE    0";
constexpr std::string_view kWriteError = "ERROR WRITING OUTPUT FILE";
constexpr std::string_view kConverted = "converted";  // no failure: the success dialog showed

// A file that opens like any other and then cannot be read: the process's own memory, read from
// address 0, which is never mapped.
constexpr std::string_view kUnreadable = "/proc/self/mem";

// The written formats by their row and their kavit-convert name and extension.
struct Writer {
  FormatIndex format;
  std::string id;
  std::string extension;
};
const std::vector<Writer> kWriters{{2, "ascii-xy", ".dat"},
                                   {3, "gsas", ".gsa"},
                                   {4, "stoe-raw", ".raw"},
                                   {5, "uxd", ".uxd"},
                                   {7, "dbw", ".dbw"}};

// What the desktop program shows for one conversion: the message of its failure dialog, or
// kConverted when the success dialog showed. The user chooses both files, picks both formats and
// presses Convert; a file that cannot be opened ends the play with its message.
std::string ConvertInProgram(const std::string& input, FormatIndex from, const std::string& output,
                             FormatIndex to) {
  TestSession t;
  ScriptedFileChooser chooser;
  MainDialog main(t.toolkit, *t.session, chooser);
  const Selection& selection = t.selection();
  t.toolkit.queuePlay(main_dialog::kTemplate, [&](MemoryUser& user) {
    chooser.queue(input);
    user.press(main_dialog::kInputSelect);
    if (selection.inputChosen != 1) return;
    chooser.queue(output);
    user.press(main_dialog::kOutputSelect);
    if (selection.outputChosen != 1) return;
    user.pick(main_dialog::kInputList, from);
    user.pick(main_dialog::kOutputList, to);
    user.press(main_dialog::kConvert);
  });
  EXPECT_TRUE(main.run([](std::string_view) {}));
  std::string shown = "nothing shown";
  for (const ShownDialog& dialog : t.toolkit.shown()) {
    if (dialog.templateId == failure_dialog::kTemplate) {
      shown = dialog.texts.at(failure_dialog::kMessage);
    }
    if (dialog.templateId == success_dialog::kTemplate) shown = kConverted;
  }
  return shown;
}

struct ProgramRun {
  int exitStatus = -1;
  std::string err;
};

// kavit-convert itself, as a user runs it.
ProgramRun ConvertWithProgram(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = KAVIT_CONVERT_PATH;
  command += " --quiet";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>'" + dir.file("stderr") + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(dir.file("stderr"));
  return run;
}

bool IsLinkTo(const std::string& link, const std::string& target) {
  std::error_code error;
  return std::filesystem::is_symlink(link, error) &&
         std::filesystem::read_symlink(link, error) == target;
}

TEST(FileFailures, InputsThatCannotBeOpenedOrRead) {
  TempDir dir;
  WriteFile(dir.file("regular"), kScan);
  std::filesystem::create_directory(dir.file("folder.uxd"));
  struct Case {
    std::string name;
    std::string input;
    FormatIndex format;
    std::string message;
  };
  std::vector<Case> cases{
      {"a missing file", dir.file("missing.uxd"), 5, std::string(kInputOpenError)},
      {"a folder", dir.file("folder.uxd"), 5, std::string(kInputOpenError)},
      {"a path through a regular file", dir.file("regular/scan.uxd"), 5,
       std::string(kInputOpenError)},
  };
  // Every reader meets the read error on its first line, or its first block.
  for (FormatIndex format = 2; format <= InputFormatCount(); ++format) {
    cases.push_back({"an unreadable file read as " + std::string(FormatAt(format).listText),
                     std::string(kUnreadable), format, std::string(kReadError)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir.file("out.uxd");
    EXPECT_EQ(ConvertInProgram(c.input, c.format, output, 5), c.message);
    const ProgramRun run = ConvertWithProgram(
        dir, {"--from", std::string(FormatAt(c.format).batchId), c.input, output});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(FileFailures, OutputsThatCannotBeCreated) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  WriteFile(dir.file("regular"), "a file, not a folder");
  std::filesystem::create_directory(dir.file("folder.uxd"));
  for (const std::string& output :
       {dir.file("regular/out.uxd"), dir.file("missing/out.uxd"), dir.file("folder.uxd")}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(ConvertInProgram(dir.file("scan.uxd"), 5, output, 5), kOutputOpenError);
    const ProgramRun run = ConvertWithProgram(dir, {"--to", "uxd", dir.file("scan.uxd"), output});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(std::string(kOutputOpenError) + ": " + output), std::string::npos)
        << run.err;
  }
}

// Root reads and writes whatever the permissions say, so these hold for other users only; the
// tests above reach the same messages by paths that nobody can open.
TEST(FileFailures, FilesWithoutPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  WriteFile(dir.file("secret.uxd"), kScan);
  ::chmod(dir.file("secret.uxd").c_str(), 0);
  std::filesystem::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0555);
  EXPECT_EQ(ConvertInProgram(dir.file("secret.uxd"), 5, dir.file("out.uxd"), 5), kInputOpenError);
  EXPECT_EQ(ConvertInProgram(dir.file("scan.uxd"), 5, dir.file("locked/out.uxd"), 5),
            kOutputOpenError);
  ProgramRun run = ConvertWithProgram(dir, {dir.file("secret.uxd"), dir.file("out.uxd")});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(kInputOpenError), std::string::npos) << run.err;
  run = ConvertWithProgram(dir, {dir.file("scan.uxd"), dir.file("locked/out.uxd")});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(kOutputOpenError), std::string::npos) << run.err;
  ::chmod(dir.file("locked").c_str(), 0755);
}

// A device named as output is written like a file and never replaced: a full device refuses the
// scan with a write error, the null device takes it. The devices are reached through links in a
// folder of the test's own, so that a writer which deleted its output would delete a link.
TEST(FileFailures, DevicesAsOutput) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  struct Case {
    std::string device;
    std::string_view outcome;
  };
  for (const Case& c : {Case{"/dev/full", kWriteError}, Case{"/dev/null", kConverted}}) {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(c.device + " written as " + writer.id);
      const std::string link =
          dir.file(std::filesystem::path(c.device).filename().string() + writer.extension);
      std::filesystem::create_symlink(c.device, link);
      EXPECT_EQ(ConvertInProgram(dir.file("scan.uxd"), 5, link, writer.format), c.outcome);
      EXPECT_TRUE(IsLinkTo(link, c.device));
      const ProgramRun run = ConvertWithProgram(dir, {dir.file("scan.uxd"), link});
      EXPECT_EQ(run.exitStatus, c.outcome == kConverted ? 0 : 1) << run.err;
      if (c.outcome != kConverted) {
        EXPECT_NE(run.err.find(c.outcome), std::string::npos) << run.err;
      }
      EXPECT_TRUE(IsLinkTo(link, c.device));
      std::filesystem::remove(link);
    }
  }
  // The full device by its own name, for a writer that writes its output as it was opened.
  const ProgramRun run =
      ConvertWithProgram(dir, {"--to", "uxd", dir.file("scan.uxd"), "/dev/full"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(kWriteError), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kavit
