// The one copy of a measurement is never put at risk: an output is written whole or not at all,
// so that a write that fails or is stopped half-way leaves an older file byte for byte as it was
// and makes no new one; an output that is the input file itself is refused before anything is
// read; inputs that cannot be read twice (standard input, pipes) are read once; an input too
// large to be a scan ends with a message instead of running on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "core/conversion_driver.h"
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

const std::string kOlderOutput = "an older output, which a failed conversion must leave alone\r\n";

// A UXD scan of `points` counts, six to a line.
std::string UxdScan(int points) {
  std::string text = CrLf({"_SAMPLE='Long'", "_WL1=1.54056", "_START=5.000", "_STEPSIZE=0.001",
                           "_STEPCOUNT=" + std::to_string(points), "_COUNTS"});
  for (int i = 0; i < points; ++i) {
    text += std::to_string(100 + i % 900) + ".";
    text += (i % 6 == 5 || i + 1 == points) ? "\r\n" : " ";
  }
  return text;
}

// The names in a folder: what a conversion left there.
std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct ProgramRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

struct Limits {
  long long fileSize = -1;         // RLIMIT_FSIZE for the run: a disk that fills up
  std::string standardInput;       // a file given as standard input
  bool standardInputPipe = false;  // standard input as a pipe fed with standardInput's bytes
};

// kavit-convert run as a user runs it, standard output and error kept in files of the folder.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const Limits& limits = {}) {
  const std::string out = dir.file("program.out");
  const std::string err = dir.file("program.err");
  std::vector<std::string> argv{KAVIT_CONVERT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string fed;
  if (limits.standardInputPipe) fed = ReadFile(limits.standardInput);
  int feed[2] = {-1, -1};
  if (limits.standardInputPipe && ::pipe(feed) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    if (limits.fileSize >= 0) {
      const rlimit size{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
    }
    if (limits.standardInputPipe) {
      ::dup2(feed[0], STDIN_FILENO);
      ::close(feed[0]);
      ::close(feed[1]);
    } else if (!limits.standardInput.empty()) {
      const int in = ::open(limits.standardInput.c_str(), O_RDONLY);
      ::dup2(in, STDIN_FILENO);
    }
    const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFile, STDOUT_FILENO);
    ::dup2(errFile, STDERR_FILENO);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  if (limits.standardInputPipe) {
    ::close(feed[0]);
    for (std::size_t sent = 0; sent < fed.size();) {
      const ssize_t put = ::write(feed[1], fed.data() + sent, fed.size() - sent);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    ::close(feed[1]);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

TEST(StagedOutput, OutputReplacesTheFileOnlyWhenClosedAndNotAtAllWhenDiscarded) {
  TempDir dir;
  const std::string path = dir.file("out.uxd");
  WriteFile(path, kOlderOutput);
  Channel out;
  ASSERT_TRUE(out.openForWriting(path));
  ASSERT_EQ(out.putRecord("half of a scan"), IoOutcome::done);
  ASSERT_EQ(out.writeBytes(std::vector<std::byte>(200000, std::byte{'x'})), IoOutcome::done);
  EXPECT_EQ(ReadFile(path), kOlderOutput);  // nothing replaced while writing
  out.discard();
  EXPECT_EQ(ReadFile(path), kOlderOutput);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.uxd"});

  // Nor is a file made that did not exist, by a discarded output or a destroyed channel.
  {
    Channel fresh;
    ASSERT_TRUE(fresh.openForWriting(dir.file("new.uxd")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.uxd")));
    ASSERT_EQ(fresh.putRecord("never complete"), IoOutcome::done);
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.uxd"});

  ASSERT_TRUE(out.openForWriting(path));
  ASSERT_EQ(out.putRecord("complete"), IoOutcome::done);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(ReadFile(path), "complete\r\n");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.uxd"});
}

// A writer that makes its file anew (GSAS, Stoe raw) or ends a complete write replaces an older
// file even with nothing: the file then holds exactly what was written.
TEST(StagedOutput, ACompleteWriteOfNothingLeavesNothingOfAnOlderFile) {
  TempDir dir;
  const std::string path = dir.file("out.dat");
  for (const bool created : {false, true}) {
    WriteFile(path, kOlderOutput);
    Channel out;
    ASSERT_TRUE(created ? out.createForWriting(path) : out.openForWriting(path));
    if (!created) {
      ASSERT_TRUE(out.finishWriting());
    }
    ASSERT_TRUE(out.close());
    EXPECT_EQ(ReadFile(path), "");
  }
}

TEST(StagedOutput, ReplacingKeepsTheFilesPermissionsAndTheLinksToIt) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("data"));
  const std::string file = dir.file("data/scan.gsa");
  WriteFile(file, kOlderOutput);
  ::chmod(file.c_str(), 0640);
  const std::string link = dir.file("link.gsa");
  std::filesystem::create_symlink("data/scan.gsa", link);
  Channel out;
  ASSERT_TRUE(out.openForWriting(link));
  ASSERT_EQ(out.putRecord("new"), IoOutcome::done);
  ASSERT_TRUE(out.close());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(file), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
}

// A conversion whose write fails half-way, in the desktop program's driver: more points than
// the format holds (UXD counts at most 99 999), or a disk that fills up.
TEST(StagedOutput, AWriteThatFailsHalfWayLeavesTheOlderOutputAsItWas) {
  TempDir dir;
  WriteFile(dir.file("long.uxd"), UxdScan(100000));
  WriteFile(dir.file("scan.uxd"), kScan);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Limits limits;
  };
  const std::vector<Case> cases{
      {"too many points for UXD", {dir.file("long.uxd"), dir.file("out.uxd")}, {}},
      {"a full disk, as GSAS", {dir.file("long.uxd"), dir.file("out.gsa")}, {20000, {}, false}},
      {"a full disk, as Stoe raw", {dir.file("long.uxd"), dir.file("out.raw")}, {20000, {}, false}},
      {"a full disk, as x-y", {dir.file("long.uxd"), dir.file("out.dat")}, {20000, {}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& output = c.args.back();
    WriteFile(output, kOlderOutput);
    const std::vector<std::string> before = FilesIn(dir);
    const ProgramRun run = RunProgram(dir, c.args, c.limits);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR WRITING OUTPUT FILE"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(output), kOlderOutput);
    EXPECT_EQ(FilesIn(dir), before);
    // The same file, without an older one: nothing is left behind.
    std::filesystem::remove(output);
    EXPECT_EQ(RunProgram(dir, c.args, c.limits).exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // A batch whose conversions fail leaves no file of theirs in its folder.
  std::filesystem::create_directory(dir.file("outputs"));
  const ProgramRun batch =
      RunProgram(dir, {"--to", "uxd", "-o", dir.file("outputs"), dir.file("long.uxd")});
  EXPECT_EQ(batch.exitStatus, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("outputs")));
}

// A conversion killed at any moment leaves the older output either as it was or, once the
// conversion got that far, replaced by the whole new one: never cut, never missing.
TEST(StagedOutput, AConversionKilledWhileWritingNeverLeavesAPartOfAFile) {
  TempDir dir;
  WriteFile(dir.file("long.uxd"), UxdScan(99999));
  for (const std::string extension : {".gsa", ".dat", ".dbw"}) {
    SCOPED_TRACE(extension);
    const std::string output = dir.file("out" + extension);
    std::filesystem::remove(output);
    ASSERT_EQ(RunProgram(dir, {dir.file("long.uxd"), output}).exitStatus, 0);
    const std::string whole = ReadFile(output);
    const std::vector<std::string> files = FilesIn(dir);
    for (int kill = 0; kill < 12; ++kill) {
      WriteFile(output, kOlderOutput);
      const pid_t child = ::fork();
      if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execl(KAVIT_CONVERT_PATH, KAVIT_CONVERT_PATH, dir.file("long.uxd").c_str(),
                output.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Killed at moments spread over a conversion's whole course.
      std::this_thread::sleep_for(std::chrono::milliseconds(kill * 9));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      const std::string left = ReadFile(output);
      if (left != kOlderOutput) {
        EXPECT_EQ(left, whole) << "killed after " << kill * 9 << " ms";
      }
      // The output is unnamed while it is written; killed in the instant between its naming
      // and its rename, a hidden file of its own is all that can be left, never a part of one.
      for (const std::string& name : FilesIn(dir)) {
        if (name.starts_with(".out" + extension + ".kavit-")) {
          std::filesystem::remove(dir.file(name));
        }
      }
      EXPECT_EQ(FilesIn(dir), files);
    }
  }
}

TEST(OutputIsInput, RefusedBeforeAnythingIsRead) {
  TempDir dir;
  const std::string input = dir.file("a.uxd");
  WriteFile(input, kScan);
  std::filesystem::create_symlink(input, dir.file("soft.uxd"));
  std::filesystem::create_hard_link(input, dir.file("hard.uxd"));
  std::filesystem::create_directory(dir.file("sub"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases{
      {"the same name", {input, input}},
      {"another format named", {"--to", "gsas", input, input}},
      {"a symbolic link", {input, dir.file("soft.uxd")}},
      {"a hard link", {input, dir.file("hard.uxd")}},
      {"a path through another folder", {input, dir.file("sub/../a.uxd")}},
      {"a batch into the input's own folder", {"--to", "uxd", "-o", dir.path().string(), input}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunProgram(dir, c.args);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(std::string(kOutputIsInput)), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(input), kScan);
  }

  // The desktop program refuses to choose it, and keeps what was chosen before.
  TestSession t;
  ScriptedFileChooser chooser;
  MainDialog main(t.toolkit, *t.session, chooser);
  t.toolkit.queuePlay(main_dialog::kTemplate, [&](MemoryUser& user) {
    chooser.queue(input);
    user.press(main_dialog::kInputSelect);
    chooser.queue(dir.file("hard.uxd"));
    user.press(main_dialog::kOutputSelect);
  });
  ASSERT_TRUE(main.run([](std::string_view) {}));
  bool refused = false;
  for (const ShownDialog& dialog : t.toolkit.shown()) {
    refused = refused || (dialog.templateId == failure_dialog::kTemplate &&
                          dialog.texts.at(failure_dialog::kMessage) == kOutputIsInput);
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(t.selection().inputChosen, 1);
  EXPECT_EQ(t.selection().outputChosen, 0);
  EXPECT_EQ(ReadFile(input), kScan);
}

// Standard input and pipes are read once: the content tells the format and the reader reads the
// same bytes. Standard output takes the scan, and what the conversion says goes to standard error.
TEST(StreamedFiles, StandardInputPipesAndStandardOutput) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  ASSERT_EQ(RunProgram(dir, {"--quiet", dir.file("scan.uxd"), dir.file("expected.gsa")}).exitStatus,
            0);
  const std::string expected = ReadFile(dir.file("expected.gsa"));

  const ProgramRun piped = RunProgram(dir, {"-", dir.file("piped.gsa")},
                                      {-1, dir.file("scan.uxd"), /*standardInputPipe=*/true});
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(ReadFile(dir.file("piped.gsa")), expected);
  EXPECT_NE(piped.out.find("stdin"), std::string::npos) << piped.out;

  const ProgramRun toOutput = RunProgram(dir, {"--to", "gsas", dir.file("scan.uxd"), "-"});
  EXPECT_EQ(toOutput.exitStatus, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out, expected);
  EXPECT_NE(toOutput.err.find("Data converted"), std::string::npos) << toOutput.err;

  // A named pipe, fed by another process as <(zcat scan.uxd.gz) would be.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread feeder([&] { WriteFile(fifo, kScan); });
  const ProgramRun named = RunProgram(dir, {"--quiet", fifo, dir.file("fifo.gsa")});
  feeder.join();
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_EQ(ReadFile(dir.file("fifo.gsa")), expected);

  const ProgramRun noFormat = RunProgram(dir, {dir.file("scan.uxd"), "-"});
  EXPECT_EQ(noFormat.exitStatus, 2);
  EXPECT_NE(noFormat.err.find("--to"), std::string::npos) << noFormat.err;
}

// An endless input, named with its format, ends with a message of its own, within the size limit.
TEST(StreamedFiles, AnEndlessInputIsTooLargeToBeAScan) {
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  TempDir dir;
  // A file of that size, all but empty on the disk, for the regular file's own limit.
  WriteFile(dir.file("huge.uxd"), "");
  std::filesystem::resize_file(dir.file("huge.uxd"), (kMaxInputBytes * 5) / 4);
  for (const std::string format : {"uxd", "ras", "xye", "fxye"}) {
    for (const std::string& input : {std::string("/dev/zero"), dir.file("huge.uxd")}) {
      SCOPED_TRACE(format + " " + input);
      const ProgramRun run = RunProgram(dir, {"--from", format, input, dir.file("out.gsa")});
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_NE(run.err.find("INPUT FILE TOO LARGE TO BE A SCAN"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.gsa")));
    }
  }
}

}  // namespace
}  // namespace kavit
