// kavit-convert --info, --json, -j and the input format taken from the content.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "app/scan_info.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The last point lies at 10 + 2 x 0.02 = 10.04. MixedBatch replaces the text "300." in here to
// tell its scans apart, so that text must stay.
const std::string kScan =
    CrLf({"_SAMPLE='Quartz'", "_WL1=1.54056", "_STEPTIME=2.000", "_START=10.000", "_STEPSIZE=0.02",
          "_STEPCOUNT=3", "_COUNTS", "    100.    200.    300."});

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

Outcome Kavit(const std::vector<std::string>& args) {
  Outcome run;
  // The two vectors have no lock, so the tests with several jobs depend on RunBatchConverter
  // calling the console from one thread at a time.
  const Console console{[&](std::string_view line) { run.out.emplace_back(line); },
                        [&](std::string_view line) { run.err.emplace_back(line); }};
  run.status = RunBatchConverter(args, console);
  return run;
}

// The names of the files in a folder with their bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  // Keyed by bare file name and sorted, so two folders with different paths compare equal when
  // their files do, whatever order the directory is listed in.
  std::map<std::string, std::string> files;
  // Does not descend, and hands each entry to ReadFile, so the folder should hold plain files
  // only.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

// ---- --info -----------------------------------------------------------------------------------

TEST(BatchInfo, SaysWhatAReadingGivesAndWritesNothing) {
  TempDir dir;
  const std::string scan = dir.file("scan.uxd");
  WriteFile(scan, kScan);
  const Outcome run = Kavit({"--info", scan});
  EXPECT_EQ(run.status, kExitConverted);
  EXPECT_TRUE(run.err.empty());
  // Numbers appear in their shortest form, 10 and 10.04, not with the three decimals of the
  // conversion report. The format line tells how the reader was chosen; the content line is a
  // separate look at the bytes. With three points in all, the first and the last counts are the
  // same list.
  const std::vector<std::string> expected{
      scan,
      "  format          uxd (Siemens uxd), from its extension",
      "  content         uxd, certain",
      "  title           Quartz",
      "  2theta start    10",
      "  2theta end      10.04",
      "  2theta step     0.02",
      "  points          3",
      "  count time      2",
      "  wavelengths     1.54056 0",
      "  intensity ratio 0",
      "  sigmas          no",
      "  first counts    100 200 300",
      "  last counts     100 200 300",
  };
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(FilesIn(dir.path()).size(), 1U);  // only the input
}

// With --from the reader is the one named, and the content line still says what the file looks
// like: the same file, and one whose content is another format's.
TEST(BatchInfo, WithFromTheContentIsStillLookedAt) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  const Outcome uxd = Kavit({"--info", "--from", "uxd", dir.file("scan.uxd")});
  // Guards the indexing below: out[0] is the file, out[1] its format, out[2] its content.
  ASSERT_GE(uxd.out.size(), 3U);
  EXPECT_EQ(uxd.out[1], "  format          uxd (Siemens uxd), named by --from");
  EXPECT_EQ(uxd.out[2], "  content         uxd, certain");
  // The dbw reader fails on UXD text, yet the lines on file, format and content are printed before
  // the failure is reported.
  const Outcome dbw = Kavit({"--info", "--from", "dbw", dir.file("scan.uxd")});
  ASSERT_GE(dbw.out.size(), 3U);
  EXPECT_EQ(dbw.out[2], "  content         uxd, certain");
  EXPECT_EQ(dbw.status, kExitFailed);
}

TEST(BatchInfo, JsonHoldsOneObjectPerFileAndLine) {
  TempDir dir;
  const std::string scan = dir.file("scan.uxd");
  // This extension does not settle the format: the expected chosenBy for this file is "content",
  // while the scan beside it is chosen by its extension.
  const std::string xy = dir.file("odd.xy");
  WriteFile(scan, kScan);
  // A title with quotation marks, a backslash, a tab, a Latin-1 byte and UTF-8.
  WriteFile(xy, CrLf({"He said \"q\" \\ a\tb \xE9 caf\xC3\xA9", "  10.000, 1.5, 0.5",
                      "  10.500, 2.25, 0.75"}));
  // The options supply what the x-y file cannot state. They do not replace what the UXD file
  // states itself: it keeps its count time 2 and wavelength 1.54056, whereas the x-y file gets 2.5
  // and 1.5406.
  const Outcome run = Kavit({"--info", "--json", "--header-lines", "1", "--read-sigma",
                             "--count-time", "2.5", "--alpha1", "1.5406", scan, xy});
  EXPECT_EQ(run.status, kExitConverted);
  EXPECT_TRUE(run.err.empty());
  // Whole lines are compared, so the order of the keys counts. In the title, the lone byte E9
  // becomes the UTF-8 pair C3 A9, while the pair that was valid already is left as it is. The
  // second wavelength 1.5443 and the ratio 0.5 of the x-y file are not on the command line: they
  // are defaults.
  const std::vector<std::string> expected{
      "{\"file\":" + JsonString(scan) +
          ",\"format\":\"uxd\",\"chosenBy\":\"extension\",\"content\":\"uxd\",\"likeness\":"
          "\"certain\",\"lookAlike\":null,\"title\":\"Quartz\",\"twoThetaStart\":10,"
          "\"twoThetaEnd\":10.04,\"twoThetaStep\":0.02,\"points\":3,\"countTime\":2,"
          "\"wavelength1\":1.54056,\"wavelength2\":0,\"intensityRatio\":0,\"sigmas\":false,"
          "\"firstCounts\":[100,200,300],\"lastCounts\":[100,200,300]}",
      "{\"file\":" + JsonString(xy) +
          ",\"format\":\"ascii-xy\",\"chosenBy\":\"content\",\"content\":\"ascii-xy\","
          "\"likeness\":\"likely\",\"lookAlike\":null,\"title\":\"He said \\\"q\\\" \\\\ "
          "a\\u0009b \xC3\xA9 caf\xC3\xA9\",\"twoThetaStart\":10,\"twoThetaEnd\":10.5,"
          "\"twoThetaStep\":0.5,\"points\":2,\"countTime\":2.5,\"wavelength1\":1.5406,"
          "\"wavelength2\":1.5443,\"intensityRatio\":0.5,\"sigmas\":true,\"firstCounts\":[1.5,2.25]"
          ","
          "\"lastCounts\":[1.5,2.25]}",
  };
  EXPECT_EQ(run.out, expected);
}

TEST(BatchInfo, AFileThatCannotBeReadFailsWithTheConversionsMessage) {
  TempDir dir;
  WriteFile(dir.file("good.uxd"), kScan);
  WriteFile(dir.file("broken.uxd"), CrLf({"_STEPCOUNT=2"}));
  // A PNG signature followed by 40 zero bytes. It is no complete image, which shows that the
  // look-alike is recognised from the start of the file.
  WriteFile(dir.file("picture.png"), std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0'));
  struct Case {
    std::string file;
    std::string json;   // the object's part after the file
    std::string error;  // the line on standard error after the file
  };
  // Three ways to fail: the reader rejects the file, the file cannot be opened, or no format is
  // found and no reader is tried. A missing file still has a format, taken from its extension, but
  // its content is null and its likeness "none".
  const std::vector<Case> cases{
      {dir.file("broken.uxd"),
       ",\"format\":\"uxd\",\"chosenBy\":\"extension\",\"content\":\"uxd\",\"likeness\":"
       "\"possible\","
       "\"lookAlike\":null,\"error\":\"FILE NOT IN THE FORMAT CHOSEN (SIEMENS UXD): NO _COUNTS "
       "BLOCK\"}",
       "FILE NOT IN THE FORMAT CHOSEN (SIEMENS UXD): NO _COUNTS BLOCK"},
      {dir.file("missing.uxd"),
       ",\"format\":\"uxd\",\"chosenBy\":\"extension\",\"content\":null,\"likeness\":\"none\","
       "\"lookAlike\":null,\"error\":\"ERROR OPENING INPUT DATA FILE: " +
           dir.file("missing.uxd") + "\"}",
       "ERROR OPENING INPUT DATA FILE: " + dir.file("missing.uxd")},
      {dir.file("picture.png"),
       ",\"format\":null,\"chosenBy\":null,\"content\":null,\"likeness\":\"none\",\"lookAlike\":"
       "\"PNG IMAGE\",\"error\":\"no input format: its content looks like a PNG IMAGE file, which "
       "is not read here\"}",
       "no input format: its content looks like a PNG IMAGE file, which is not read here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The other files of the run are still reported.
    const Outcome run = Kavit({"--info", "--json", c.file, dir.file("good.uxd")});
    EXPECT_EQ(run.status, kExitFailed);
    // A failed file gets its object too, so the run gives one line per input and out[1] belongs to
    // the good file.
    ASSERT_EQ(run.out.size(), 2U);
    EXPECT_EQ(run.out[0], "{\"file\":" + JsonString(c.file) + c.json);
    EXPECT_NE(run.out[1].find("\"points\":3"), std::string::npos);
    EXPECT_EQ(run.err, std::vector<std::string>{"kavit-convert: " + c.file + ": " + c.error});

    // The same file without --json must give the same status and the same line on standard error;
    // only standard output changes its form.
    const Outcome text = Kavit({"--info", c.file});
    EXPECT_EQ(text.status, kExitFailed);
    EXPECT_EQ(text.out.size(), 3U);  // the file, its format and its content: no values
    EXPECT_EQ(text.err, run.err);
  }
}

TEST(BatchInfo, JsonTextsAreEscapedAndAlwaysValidUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Valid sequences of two, three and four bytes pass unchanged. Where a sequence is not valid,
  // each of its bytes is taken as Latin-1 and becomes two bytes: C0 AF turns into C3 80 and C2 AF.
  // Control characters and 7F are written as four-digit escapes.
  const std::vector<Case> cases{
      {"plain", "\"plain\""},
      {"\"\\", "\"\\\"\\\\\""},
      {std::string("\x01\n\x1F\x7F", 4), "\"\\u0001\\u000a\\u001f\\u007f\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\xE9", "\"\xC3\xA9\""},                          // Latin-1
      {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},              // an overlong form is no UTF-8
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},  // nor is a surrogate
      {"\xE2\x82", "\"\xC3\xA2\xC2\x82\""},              // nor a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(BatchInfo, NumbersAreTheShortestThatReadBackExactly) {
  struct Case {
    float value;
    std::string text;
  };
  // The literal 16777217 is 2^24 + 1, which a float cannot hold, so the value is already 16777216
  // before it is printed. The sum 0.1F + 0.2F rounds to the same float as 0.3F, so "0.3" reads
  // back exactly. Minus zero keeps its sign.
  const std::vector<Case> cases{
      {0.02F, "0.02"}, {10.04F, "10.04"}, {1.54056F, "1.54056"},     {100.0F, "100"},
      {-0.0F, "-0"},   {1e-30F, "1e-30"}, {16777217.0F, "16777216"}, {0.1F + 0.2F, "0.3"}};
  for (const Case& c : cases) EXPECT_EQ(ShortestText(c.value), c.text) << c.text;
}

// ---- the input format from the content --------------------------------------------------------

TEST(BatchInfo, TheContentOverridesAnExtensionItClearlyContradicts) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  WriteFile(dir.file("named.dat"), kScan);  // UXD content under the x-y extension
  WriteFile(dir.file("plain.txt"), kScan);  // an extension that names no format
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(200, '\0');
  // The .raw extension belongs to stoe-raw, so here an extension that names a format meets content
  // that no reader takes.
  WriteFile(dir.file("picture.raw"), png);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;
  };
  // A warning is given only when an extension names one format and the content another. The .txt
  // file has no claim to contradict and is read silently. A format forced by --from is final: UXD
  // text read as ascii-xy fails and does not fall back to its content. Warnings come through even
  // with --quiet.
  const std::vector<Case> cases{
      {{"--quiet", dir.file("named.dat"), dir.file("out/a.gsa")},
       kExitConverted,
       {"kavit-convert: warning: " + dir.file("named.dat") +
        ": the extension says ascii-xy but the content looks like uxd; reading it as uxd"}},
      {{"--quiet", dir.file("plain.txt"), dir.file("out/b.gsa")}, kExitConverted, {}},
      // --from always wins, and says nothing.
      {{"--quiet", "--from", "uxd", dir.file("named.dat"), dir.file("out/c.gsa")},
       kExitConverted,
       {}},
      {{"--quiet", "--from", "ascii-xy", dir.file("plain.txt"), dir.file("out/d.gsa")},
       kExitFailed,
       {"kavit-convert: " + dir.file("plain.txt") + ": ERROR READING INPUT FILE AFTER LINE    0"}},
  };
  for (const Case& c : cases) {
    // The input is the last argument but one, the output the last.
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const Outcome run = Kavit(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
  // Content against extension, content alone and --from lead to the same reader, so the outputs
  // must be equal byte for byte. Comparing a with b works only while a GSAS file does not name its
  // input, since the two come from different files.
  EXPECT_EQ(ReadFile(dir.file("out/a.gsa")), ReadFile(dir.file("out/c.gsa")));
  EXPECT_EQ(ReadFile(dir.file("out/a.gsa")), ReadFile(dir.file("out/b.gsa")));

  // A look-alike under an extension of a format: that format's reader tries, after a warning.
  const Outcome picture = Kavit({"--info", dir.file("picture.raw")});
  // Only the first line is fixed, because the reader may add an error of its own after the
  // warning.
  ASSERT_FALSE(picture.err.empty());
  EXPECT_EQ(picture.err[0], "kavit-convert: warning: " + dir.file("picture.raw") +
                                ": the extension says stoe-raw but the content looks like a "
                                "PNG IMAGE file");
  // Without a format, the usage error says what the file looks like.
  const Outcome unknown = Kavit({dir.file("picture.xyz"), dir.file("out/e.gsa")});
  EXPECT_EQ(unknown.status, kExitUsage);
  // Written only after the first run, so the two runs differ just in whether there are bytes to
  // look at. Both end before a conversion starts.
  WriteFile(dir.file("picture.xyz"), png);
  const Outcome named = Kavit({dir.file("picture.xyz"), dir.file("out/e.gsa")});
  EXPECT_EQ(named.err, std::vector<std::string>{"kavit-convert: no input format for '" +
                                                dir.file("picture.xyz") +
                                                "': its content looks like a PNG IMAGE file, "
                                                "which is not read here (see --help)"});
}

// ---- options ----------------------------------------------------------------------------------

TEST(BatchInfo, BadInfoAndJobOptionsAreUsageErrors) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"), kScan);
  const std::string in = dir.file("scan.uxd");
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // The limits are tested just outside: 0 and 1025 for jobs, 0 for scans. The twenty-digit number
  // is larger than a 64-bit integer can hold, about 1.8 x 10^19, and must be refused, not wrapped
  // into range. A number has to fill its whole value, so 2x is refused, and the -2 after -j is
  // read as its value, not as another option.
  const std::vector<Case> cases{
      {{"--json", in, "x.uxd"}, "--json goes with --info"},
      {{"--info", "--to", "uxd", in}, "--info writes nothing"},
      {{"--info", "-o", dir.path().string(), in}, "--info writes nothing"},
      {{"--info"}, "no input files"},
      {{"-j", "0", in, "x.uxd"}, "option '-j': '0' is not a number of jobs from 1 to 1024"},
      {{"-j", "1025", in, "x.uxd"}, "'1025' is not a number of jobs"},
      {{"-jx", in, "x.uxd"}, "'x' is not a number of jobs"},
      {{"--jobs=2x", in, "x.uxd"}, "option '--jobs': '2x'"},
      {{"-j", "-2", in, "x.uxd"}, "'-2' is not a number of jobs"},
      {{"-j", "99999999999999999999", in, "x.uxd"}, "is not a number of jobs"},
      {{in, "x.uxd", "-j"}, "option '-j' needs a value"},
      {{"--scan", "0", in, "x.uxd"}, "option '--scan': '0' is not a scan number from 1 to 99999"},
      {{"--scan=two", in, "x.uxd"}, "'two' is not a scan number"},
      {{in, "x.uxd", "--scan"}, "option '--scan' needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    const Outcome run = Kavit(c.args);
    EXPECT_EQ(run.status, kExitUsage);
    ASSERT_EQ(run.err.size(), 1U);
    EXPECT_NE(run.err[0].find(c.mentions), std::string::npos) << run.err[0];
  }
  const Outcome help = Kavit({"--help"});
  std::string text;
  // The lines are joined so that one search covers the whole help text, wherever an option is
  // listed.
  for (const std::string& line : help.out) text += line + "\n";
  for (const std::string option : {"-j N, --jobs N", "--info", "--json", "--scan N"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

// ---- parallel batches -------------------------------------------------------------------------

// A batch with every kind of outcome: scans that convert, one broken, one missing, two that
// would write one output, one read by its content against its extension.
std::vector<std::string> MixedBatch(const TempDir& dir) {
  std::filesystem::create_directory(dir.file("in"));
  std::filesystem::create_directory(dir.file("in/again"));
  std::vector<std::string> inputs;
  // The third count runs from 300 to 323, so no two of these scans are alike and a result stored
  // under another scan's name would show. The new text is as long as the old, which keeps the
  // column layout.
  for (int i = 0; i < 24; ++i) {
    const std::string name = dir.file("in/scan" + std::to_string(i) + ".uxd");
    std::string scan = kScan;
    scan.replace(scan.find("300."), 4, std::to_string(300 + i) + ".");
    WriteFile(name, scan);
    inputs.push_back(name);
  }
  WriteFile(dir.file("in/broken.uxd"), CrLf({"_STEPCOUNT=2"}));
  WriteFile(dir.file("in/again/scan3.uxd"), kScan);
  WriteFile(dir.file("in/named.dat"), kScan);
  // Each position counts the insertions before it, so these four lines depend on their order. The
  // list ends with 28 inputs: broken at index 5, missing at 9, the second scan3 at 12 and
  // named.dat at 15. The first scan3 stays at index 3, ahead of its namesake, so the namesake is
  // the one refused. Three inputs give no file, which leaves 25 outputs.
  inputs.insert(inputs.begin() + 5, dir.file("in/broken.uxd"));
  inputs.insert(inputs.begin() + 9, dir.file("in/missing.uxd"));
  inputs.insert(inputs.begin() + 12, dir.file("in/again/scan3.uxd"));
  inputs.insert(inputs.begin() + 15, dir.file("in/named.dat"));
  return inputs;
}

std::vector<std::string> WithoutFolder(std::vector<std::string> lines, const std::string& folder) {
  for (std::string& line : lines) {
    // Each search starts again from the front until the folder is gone. This ends only because the
    // replacement "OUT" does not itself contain the folder's name.
    for (std::size_t at = line.find(folder); at != std::string::npos; at = line.find(folder)) {
      line.replace(at, folder.size(), "OUT");
    }
  }
  return lines;
}

TEST(BatchInfo, ABatchOnManyThreadsGivesWhatItGivesOnOne) {
  TempDir dir;
  const std::vector<std::string> inputs = MixedBatch(dir);
  for (const std::string format : {"gsas", "dbw", "ascii-xy"}) {
    SCOPED_TRACE(format);
    std::vector<Outcome> runs;
    std::vector<std::map<std::string, std::string>> outputs;
    for (const std::string jobs : {"1", "4"}) {
      // Each run writes into a folder of its own, so neither meets files left by the other. The
      // folder names then differ in the messages, and WithoutFolder has to even them out before
      // the comparison.
      const std::string out = dir.file("out-" + format + "-" + jobs);
      std::filesystem::create_directory(out);
      std::vector<std::string> args{"-j", jobs, "--to", format, "-o", out};
      args.insert(args.end(), inputs.begin(), inputs.end());
      Outcome run = Kavit(args);
      run.out = WithoutFolder(run.out, out);
      run.err = WithoutFolder(run.err, out);
      runs.push_back(run);
      outputs.push_back(FilesIn(out));
    }
    // The batch contains failures, so "failed" is the right status for both runs, not a sign that
    // the test went wrong.
    EXPECT_EQ(runs[0].status, kExitFailed);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(runs[0].err.size(), 4U);  // broken, missing, the repeated output, the warning
    EXPECT_EQ(outputs[1], outputs[0]);
    // 24 scans and the one read by content; the broken one leaves no file.
    EXPECT_EQ(outputs[0].size(), 25U);
  }
  // --info too, in the order of the files.
  std::vector<std::string> info{"--info", "--json", "-j", "3"};
  info.insert(info.end(), inputs.begin(), inputs.end());
  std::vector<std::string> serial = info;
  // Index 3 is the value after -j in the list above. It must be moved along if options are added
  // before it.
  serial[3] = "1";
  const Outcome parallel = Kavit(info);
  const Outcome single = Kavit(serial);
  // Jobs may finish in any order, but their lines must come out in the order of the inputs, as the
  // run with one job prints them.
  EXPECT_EQ(parallel.out, single.out);
  EXPECT_EQ(parallel.err, single.err);
  EXPECT_EQ(parallel.status, single.status);
}

// A job that reads what another writes runs after it, as in a run one file at a time: here an
// input is another name of an earlier input's output.
TEST(BatchInfo, JobsThatShareAFileRunInOrder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  std::filesystem::create_directory(dir.file("src"));
  WriteFile(dir.file("src/a.uxd"), kScan);
  // The link points to a file that exists only after the first job has written it. Compared as
  // text, src/link.uxd and out/a.uxd look unrelated; only resolving the link shows that the second
  // job reads the first one's output. The link's own output is named after the link, out/link.uxd.
  std::filesystem::create_symlink(dir.file("out/a.uxd"), dir.file("src/link.uxd"));
  // Repeated because a wrong order of two threads might show only now and then.
  for (int round = 0; round < 5; ++round) {
    const Outcome run = Kavit({"--quiet", "-j", "2", "--to", "uxd", "-o", dir.file("out"),
                               dir.file("src/a.uxd"), dir.file("src/link.uxd")});
    EXPECT_EQ(run.status, kExitConverted) << (run.err.empty() ? "" : run.err[0]);
    EXPECT_FALSE(ReadFile(dir.file("out/link.uxd")).empty());
    // With its target removed, the link leads nowhere again. Otherwise the next round could pass
    // by reading the file left from this one.
    std::filesystem::remove(dir.file("out/a.uxd"));
    std::filesystem::remove(dir.file("out/link.uxd"));
  }
}

}  // namespace
}  // namespace kavit
