/*
 * Runs the batch converter inside the test process and checks its exit status, its messages and
 * the files it writes. The conversion tests write small UXD scans into a fresh temporary folder,
 * pass a command line without a program name to Convert, and compare the Outcome it fills from
 * RunBatchConverter's return value and console callbacks. The last test differs: it starts the
 * built program through the shell, so the real executable's argument handling and exit code are
 * covered as well.
 */
#include "app/batch_converter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Three counts from 10.000 in steps of 0.02, so the last point lies at 10.000 + 2 x 0.02 = 10.040.
// One wavelength and no ratio are given, which the report shows as zeros for the second wavelength
// and the intensity ratio.
const std::string kScan =
    CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_STEPTIME=2.000", "_START=10.000", "_STEPSIZE=0.02",
          "_STEPCOUNT=3", "_COUNTS", "    100.    200.    300."});

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

Outcome Convert(const std::vector<std::string>& args) {
  Outcome run;
  // The callbacks refer to the local run, so the console is usable only inside this function. Each
  // line is copied into a string because a string_view does not keep its text alive.
  const Console console{[&](std::string_view line) { run.out.emplace_back(line); },
                        [&](std::string_view line) { run.err.emplace_back(line); }};
  run.status = RunBatchConverter(args, console);
  return run;
}

TEST(BatchConverter, ConvertsOneFileAndReportsWhatTheDialogsShow) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  const Outcome run = Convert({dir.file("scan.uxd"), dir.file("copy.uxd")});
  EXPECT_EQ(run.status, kExitConverted);
  EXPECT_TRUE(run.err.empty());
  // The whole report is compared in order, so a changed column width or an extra line fails too.
  // The first line holds full paths, the From and To lines bare file names.
  const std::vector<std::string> expected{
      dir.file("scan.uxd") + " -> " + dir.file("copy.uxd"),
      "  Title on File:  Quartz",
      "  2theta start      10.000",
      "  2theta end        10.040",
      "  2theta step        0.020",
      "  No. steps           3",
      "  Wavelengths     1.54056 0.00000",
      "  Intensity ratio 0.00000",
      "        3 Data converted",
      "  From scan.uxd",
      "  To   copy.uxd",
  };
  EXPECT_EQ(run.out, expected);
  // Looks into the written file as well: the value is padded after the equals sign and the line
  // ends in CR LF, so ReadFile must not translate line ends.
  EXPECT_NE(ReadFile(dir.file("copy.uxd")).find("_STEPTIME=  2.000\r\n"), std::string::npos);
}

TEST(BatchConverter, UsageErrorsExitWithTwoAndOneLine) {
  TempDir dir;
  // The input exists, so the cases that use it cannot fail for want of a file.
  WriteFile(dir.file("scan.uxd"), kScan);
  const std::string in = dir.file("scan.uxd");
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // The cases fail at different stages: counting operands, knowing an option, reading its value,
  // deriving a format, finding the output folder. Relative names such as x.uxd never appear in the
  // working folder as long as each case is refused before anything is converted.
  const std::vector<Case> cases{
      {{}, "missing operands"},
      {{in}, "missing operands"},
      {{in, "a.uxd", "b.uxd"}, "too many operands"},
      {{"--frobnicate", in, "x.uxd"}, "unknown option '--frobnicate'"},
      {{"--to", "pdf", in, "x.uxd"}, "ascii-xy, gsas, stoe-raw, uxd, ard, dbw"},
      {{"--to", "mdi", in, "x.uxd"}, "unknown output format 'mdi'"},
      {{"--from", "nope", in, "x.uxd"}, "udf"},
      {{in, dir.file("x.unknown")}, "no output format"},
      {{dir.file("scan.txt"), "x.uxd"}, "no input format"},
      {{"-o", dir.path().string(), in}, "needs --to"},
      {{"--to", "uxd", "-o", dir.file("missing"), in}, "is not a folder"},
      {{"--alpha1"}, "needs a value"},
      {{"--alpha1", "1.5x", in, "x.uxd"}, "'1.5x' is not a number as the box reads it (F8.5)"},
      {{"--header-lines=2.5", in, "x.uxd"}, "is not a number"},
      {{"--quiet=yes", in, "x.uxd"}, "takes no value"},
  };
  for (const Case& c : cases) {
    const Outcome run = Convert(c.args);
    SCOPED_TRACE(c.mentions);
    EXPECT_EQ(run.status, kExitUsage);
    // Fatal on a mismatch, because the next check indexes err[0].
    ASSERT_EQ(run.err.size(), 1U);
    EXPECT_NE(run.err[0].find(c.mentions), std::string::npos) << run.err[0];
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(BatchConverter, ConvertsManyFilesEachAsIfTheProgramHadJustStarted) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  // A folder whose name ends like a data file. That run.dat/a.uxd becomes out/a.uxd shows that the
  // name is taken from the last path component.
  std::filesystem::create_directory(dir.file("run.dat"));
  // The first file carries a second wavelength; the second does not, and must not inherit it.
  WriteFile(dir.file("run.dat/a.uxd"),
            CrLf({"_WL1=1.54056", "_WL2=1.54439", "_WLRATIO=0.5", "_STEPSIZE=0.02", "_STEPCOUNT=2",
                  "_COUNTS", "      1.      2."}));
  // The upper-case extension must still be recognised. The output is looked up as out/b.uxd: the
  // input's stem with the extension of the output format.
  WriteFile(dir.file("b.UXD"), CrLf({"_WL1=0.70930", "_STEPSIZE=0.02", "_STEPCOUNT=2", "_COUNTS",
                                     "      3.      4."}));
  WriteFile(dir.file("broken.uxd"),
            CrLf({"_STEPSIZE=0.02", "_STEPCOUNT=2", "_COUNTS"}));  // cut off
  // Good, missing, cut off, good: the last file must convert although the two before it failed,
  // and the errors must come in the order of the inputs.
  const Outcome run =
      Convert({"--quiet", "--to", "uxd", "-o", dir.file("out"), dir.file("run.dat/a.uxd"),
               dir.file("missing.uxd"), dir.file("broken.uxd"), dir.file("b.UXD")});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_TRUE(run.out.empty());  // quiet: failures only
  ASSERT_EQ(run.err.size(), 2U);
  EXPECT_NE(run.err[0].find("ERROR OPENING INPUT DATA FILE: " + dir.file("missing.uxd")),
            std::string::npos);
  EXPECT_NE(run.err[1].find("UNEXPECTED END OF FILE"), std::string::npos);
  EXPECT_NE(ReadFile(dir.file("out/a.uxd")).find("_WL2= 1.54439"), std::string::npos);
  const std::string b = ReadFile(dir.file("out/b.uxd"));
  EXPECT_NE(b.find("_WL1= 0.70930"), std::string::npos);
  EXPECT_EQ(b.find("_WL2"), std::string::npos);
}

TEST(BatchConverter, TwoInputsOfOneBatchNeverOverwriteTheSameOutput) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("x"));
  WriteFile(dir.file("scan.uxd"), kScan);
  WriteFile(dir.file("x/scan.uxd"), kScan);
  const Outcome run = Convert(
      {"--quiet", "--to", "uxd", "-o", dir.path().string() + "/out-same", dir.file("scan.uxd")});
  EXPECT_EQ(run.status, kExitUsage);  // the folder does not exist
  std::filesystem::create_directory(dir.file("out"));
  // Both inputs have the stem scan and so lead to out/scan.uxd. The second is refused with one
  // message, and the batch counts as failed.
  const Outcome twice = Convert({"--quiet", "--to", "uxd", "-o", dir.file("out"),
                                 dir.file("scan.uxd"), dir.file("x/scan.uxd")});
  EXPECT_EQ(twice.status, kExitFailed);
  ASSERT_EQ(twice.err.size(), 1U);
  EXPECT_NE(twice.err[0].find("earlier input"), std::string::npos);
}

TEST(BatchConverter, FormatOptionsOverrideTheExtension) {
  TempDir dir;
  WriteFile(dir.file("scan.txt"), kScan);
  const Outcome run =
      Convert({"--quiet", "--from", "uxd", "--to", "uxd", dir.file("scan.txt"), dir.file("o.txt")});
  EXPECT_EQ(run.status, kExitConverted);
  EXPECT_NE(ReadFile(dir.file("o.txt")).find("_COUNTS"), std::string::npos);
  // A format without a writer yet is a failed conversion, after the input was read.
  const Outcome ard =
      Convert({"--to", "ard", dir.file("scan.txt"), dir.file("o.ard"), "--from=uxd"});
  // Since ard is a known format name, this is a failure and not a usage error. The --from=uxd
  // after the operands also shows that options may stand last and in the equals form.
  EXPECT_EQ(ard.status, kExitFailed);
  ASSERT_EQ(ard.err.size(), 1U);
  EXPECT_NE(ard.err[0].find("THIS DATA FORMAT NOT YET AVAILABLE"), std::string::npos);
}

TEST(BatchConverter, HelpAndVersion) {
  const Outcome help = Convert({"--help"});
  EXPECT_EQ(help.status, kExitConverted);
  ASSERT_FALSE(help.out.empty());
  EXPECT_TRUE(help.out[0].starts_with("Usage: kavit-convert"));
  const Outcome version = Convert({"--version"});
  EXPECT_EQ(version.status, kExitConverted);
  // KAVIT_VERSION has to be a string literal, as it is joined to the text before it at compile
  // time.
  EXPECT_EQ(version.out, (std::vector<std::string>{"kavit-convert (KAVIT) " KAVIT_VERSION}));
}

// The installed program on the bundled sample: the output reads back to the same scan and is
// written again byte for byte.
TEST(BatchConverterProgram, ConvertsTheSampleAndTheOutputReadsBackTheSame) {
  TempDir dir;
  const std::string first = dir.file("first.uxd");
  const std::string second = dir.file("second.uxd");
  // The second run reads the first run's output. The && starts it only if the first run exits with
  // 0, so one status covers both.
  const std::string command = std::string(KAVIT_CONVERT_PATH) +
                              " --quiet " KAVIT_SAMPLES_DIR "/quartz.uxd " + first + " && " +
                              KAVIT_CONVERT_PATH + " --quiet " + first + " " + second;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string a = ReadFile(first);
  const std::string b = ReadFile(second);
  EXPECT_NE(a.find("_SAMPLE='Quartz standard'\r\n_WL1= 1.54056\r\n_WL2= 1.54439\r\n"),
            std::string::npos);
  EXPECT_NE(a.find("_STEPCOUNT=  151\r\n_COUNTS\r\n"), std::string::npos);
  // Only the first line differs: it names the file converted from.
  EXPECT_EQ(a.substr(a.find("\r\n")), b.substr(b.find("\r\n")));
}

}  // namespace
}  // namespace kavit
