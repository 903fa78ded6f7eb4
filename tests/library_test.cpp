// The library's calls (include/kavit/kavit.h): a file read from its path and from its bytes in
// memory gives the same reading, a scan written to memory the same bytes as to a file, and a
// conversion the same file and messages as the batch converter.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kavit/kavit.h"
#include "tests/scan_files.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace files = test::scan_files;

// A small file of every format read, named with its format's extension.
struct FormatFile {
  // The format's id as the library's calls take it; tests pass it as the format option and expect
  // it back in the result.
  std::string id;
  // Several formats share a name, such as scan.dat, scan.raw and scan.asc, so the name alone
  // cannot settle which one a file is.
  std::string name;
  std::string bytes;
};

// Each file is built from the same ten-point scan, so one set of expected values serves them all.
// A new readable format needs an entry here, or the coverage check in the first test fails.
std::vector<FormatFile> EveryFormat() {
  const files::Scan ten{10};
  return {
      {"ascii-xy", "scan.dat", CrLf(files::AsciiXyLines(ten))},
      {"gsas", "scan.gsa", CrLf(files::GsasLines(ten))},
      {"stoe-raw", "scan.raw", files::StoeRaw(ten)},
      {"uxd", "scan.uxd", CrLf(files::UxdLines(ten))},
      {"ard", "scan.ard", CrLf(files::ArdLines(ten))},
      {"dbw", "scan.dbw", CrLf(files::DbwLines(ten))},
      {"mdi-asc", "scan.asc", CrLf(files::MdiAscLines(ten))},
      {"mdi", "scan.mdi", CrLf(files::MdiMdiLines(ten))},
      {"gsas-cif", "scan.cif", CrLf(files::CifLines(ten))},
      {"stoe-ascii", "scan.asc", CrLf(files::StoeAsciiLines(ten))},
      {"udf", "scan.udf", CrLf(files::UdfLines(ten))},
      {"xrdml", "scan.xrdml", CrLf(files::XrdmlLines(ten))},
      {"bruker-raw", "scan.raw", files::BrukerRaw(ten)},
      {"brml", "scan.brml", files::Brml(ten)},
      {"ras", "scan.ras", CrLf(files::RasLines(ten))},
      {"rasx", "scan.rasx", files::Rasx(ten)},
      {"fxye", "scan.fxye", CrLf(files::FxyeLines(ten))},
      {"xye", "scan.xye", CrLf(files::XyeLines(ten))},
      {"chi", "scan.chi", CrLf(files::ChiLines(ten))},
      {"fullprof-xys", "scan.xys", CrLf(files::XysLines(ten))},
      {"column-table", "scan.tsv", CrLf(files::TableLines(ten))},
      {"csv", "scan.csv", CrLf(files::CsvLines(ten))},
      {"philips-rd", "scan.rd", files::PhilipsRd(ten)},
      {"rigaku-dat", "scan.dat", CrLf(files::RigakuDatLines(ten))},
      {"psi-dmc", "scan.dat", CrLf(files::PsiDmcLines(ten))},
      {"riet7", "scan.dat", CrLf(files::Riet7Lines(ten))},
      {"ill-d1a", "scan.dat", CrLf(files::IllD1aLines(ten))},
      {"ill-d1b", "scan.dat", CrLf(files::IllD1bLines(ten))},
  };
}

// Compares floats exactly, with no tolerance: the same bytes must give the same values whichever
// way they came in. The source is left out, and EXPECT rather than ASSERT lets one run show every
// field that differs.
void ExpectSameScan(const Scan& a, const Scan& b) {
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.twoThetaStart, b.twoThetaStart);
  EXPECT_EQ(a.twoThetaStep, b.twoThetaStep);
  EXPECT_EQ(a.twoThetaEnd, b.twoThetaEnd);
  EXPECT_EQ(a.intensities, b.intensities);
  EXPECT_EQ(a.sigmas, b.sigmas);
  EXPECT_EQ(a.alpha1, b.alpha1);
  EXPECT_EQ(a.alpha2, b.alpha2);
  EXPECT_EQ(a.ratio, b.ratio);
  EXPECT_EQ(a.countTime, b.countTime);
}

TEST(Library, EveryFormatReadsTheSameFromItsPathAndFromMemory) {
  const std::vector<FormatFile> formats = EveryFormat();
  // Every format the library reads has a file here.
  std::set<std::string> covered;
  // Without this check, a format added to the library but not to EveryFormat would go untested
  // unnoticed.
  for (const FormatFile& file : formats) covered.insert(file.id);
  for (const Format& format : Formats()) {
    if (format.canRead) {
      EXPECT_TRUE(covered.contains(std::string(format.id))) << format.id;
    }
  }
  TempDir dir;
  for (const FormatFile& file : formats) {
    SCOPED_TRACE(file.id);
    const std::string path = dir.file(file.name);
    // Formats that share a name overwrite each other's file in the folder, so each file must be
    // read before the next turn of the loop.
    WriteFile(path, file.bytes);
    const ReadOptions options{.format = file.id};
    const ReadResult fromPath = ReadScan(path, options);
    // Given the same path as its name, the reading from memory has the same extension to go by,
    // and its notes can be compared word for word.
    const ReadResult fromMemory = ReadScanFromMemory(file.bytes, path, options);
    ASSERT_TRUE(fromPath.ok()) << fromPath.message;
    ASSERT_TRUE(fromMemory.ok()) << fromMemory.message;
    EXPECT_EQ(fromPath.scan.size(), 10U);
    // The ten counts run from 100 to 109. The packed Philips word gives its square over 100: 100
    // stays 100, while 109 gives 118.81, which is kept as 118.
    EXPECT_EQ(fromPath.scan.intensities.front(), 100.0F);
    // Philips RD packs counts as square roots: its word 109 is the count 118.
    EXPECT_EQ(fromPath.scan.intensities.back(), file.id == "philips-rd" ? 118.0F : 109.0F);
    EXPECT_EQ(fromPath.format, file.id);
    ExpectSameScan(fromPath.scan, fromMemory.scan);
    EXPECT_EQ(fromPath.notes, fromMemory.notes);
    EXPECT_EQ(fromPath.scan.source, path);
  }
}

TEST(Library, AFormatLeftOutIsToldByTheNameAndTheContent) {
  for (const FormatFile& file : EveryFormat()) {
    SCOPED_TRACE(file.id);
    // No options are passed, so the format must be worked out. For the six files named scan.dat
    // the extension cannot decide, and the content has to tell them apart.
    const ReadResult read = ReadScanFromMemory(file.bytes, file.name);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.format, file.id);
    const Detection seen = DetectFormatInMemory(file.bytes, file.name);
    EXPECT_EQ(seen.format, file.id);
    // Relies on the order of the Certainty values: possible or anything surer will do.
    EXPECT_GE(seen.certainty, Certainty::possible);
  }
  // Without an extension that names a format, the content alone decides.
  const std::string uxd = CrLf(files::UxdLines(files::Scan{10}));
  EXPECT_EQ(ReadScanFromMemory(uxd, "measured").format, "uxd");
  const ReadResult nothing = ReadScanFromMemory(std::string_view("\x01\x02\x03", 3), "blob");
  EXPECT_EQ(nothing.status, Status::noFormat);
  EXPECT_FALSE(nothing.message.empty());
}

// Failures carry the status, the message the programs print, and the line where it has one.
TEST(Library, AReadingThatFailsSaysWhatTheProgramsSay) {
  const std::string uxd = CrLf(files::UxdLines(files::Scan{10}));
  struct Case {
    const char* what;
    std::string bytes;
    std::string format;
    Status status;
    std::string message;
    std::int32_t line;
  };
  const std::string gsas = CrLf(files::GsasLines(files::Scan{10}));
  // Dropping the last 30 bytes ends the UXD text among its counts. A GSAS text read as UXD is
  // refused with a message that also names the format it resembles, and an unknown id is refused
  // though the bytes themselves are good UXD.
  const std::vector<Case> cases{
      {"cut in its counts", uxd.substr(0, uxd.size() - 30), "uxd", Status::unexpectedEnd,
       "UNEXPECTED END OF FILE", 0},
      {"of another format", gsas, "uxd", Status::notThisFormat,
       "FILE NOT IN THE FORMAT CHOSEN (SIEMENS UXD): IT LOOKS LIKE A GSAS CW DATA FILE", 0},
      {"unknown format id", uxd, "nonesuch", Status::noFormat, "UNKNOWN INPUT FORMAT 'nonesuch'",
       0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("scan.in");
    WriteFile(path, c.bytes);
    // Both ways of reading must fail alike, down to the wording. A failed reading hands back no
    // points, not even those read before the failure.
    for (const ReadResult& read :
         {ReadScan(path, ReadOptions{.format = c.format}),
          ReadScanFromMemory(c.bytes, path, ReadOptions{.format = c.format})}) {
      EXPECT_EQ(read.status, c.status);
      EXPECT_EQ(read.message, c.message);
      EXPECT_EQ(read.line, c.line);
      EXPECT_EQ(read.scan.size(), 0U);
    }
  }
  // The name carries a known extension, so what fails here is opening the file, not choosing a
  // format.
  const ReadResult missing = ReadScan(dir.file("missing.uxd"));
  EXPECT_EQ(missing.status, Status::cannotOpenInput);
  EXPECT_EQ(missing.message, "ERROR OPENING INPUT DATA FILE");
}

TEST(Library, AConversionErrorNamesItsLine) {
  std::vector<std::string> lines = files::AsciiXyLines(files::Scan{10});
  // Spoils the fifth line. The line reported is 4, the last one before the bad line, in keeping
  // with the message's "AFTER LINE".
  lines[4] = "  10.750,   oops";
  const std::string bytes = CrLf(lines);
  const ReadResult read = ReadScanFromMemory(bytes, "scan.dat", ReadOptions{.format = "ascii-xy"});
  EXPECT_EQ(read.status, Status::conversionError);
  EXPECT_EQ(read.message, "ERROR READING INPUT FILE AFTER LINE    " + std::to_string(read.line));
  EXPECT_EQ(read.line, 4);
}

// The answers are what the dialogs would take: unanswered, the boxes' own values.
TEST(Library, TheAnswersReachTheReading) {
  const std::string xy = CrLf({"header", "10.0 100 10", "10.5 200 20", "11.0 300 30"});
  const ReadResult opened = ReadScanFromMemory(xy, "scan.dat", ReadOptions{.format = "ascii-xy"});
  // The header line is no point: read as the boxes open, the reading fails on it.
  EXPECT_FALSE(opened.ok());

  // SetAnswer takes both sets of answers because one table of names serves reading and writing;
  // only the reading's set is passed on here. An option that is a mere switch, such as read-sigma,
  // is set with an empty text.
  ReadOptions options{.format = "ascii-xy"};
  WriteAnswers unused;
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"header-lines", "1"},
                                                        {"read-sigma", ""},
                                                        {"title", "Corundum"},
                                                        {"count-time", "2.5"},
                                                        {"alpha1", "1.5406"}}) {
    EXPECT_EQ(SetAnswer(options.answers, unused, name, text), std::nullopt) << name;
  }
  const ReadResult read = ReadScanFromMemory(xy, "scan.dat", options);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan.title, "Corundum");
  EXPECT_EQ(read.scan.countTime, 2.5F);
  EXPECT_EQ(read.scan.alpha1, 1.5406F);
  EXPECT_EQ(read.scan.alpha2, 1.5443F);  // as its box opens
  EXPECT_EQ(read.scan.sigmas, (std::vector<float>{10, 20, 30}));
}

// SetAnswer returns nothing when it takes an answer and a value when it refuses one. All cases
// share the same two sets, so the checks after the loop see what the accepted answers left behind.
TEST(Library, AnAnswerItsBoxWouldRefuseIsRefused) {
  ReadAnswers read;
  WriteAnswers write;
  struct Case {
    const char* name;
    const char* text;
    bool taken;
  };
  // An empty text is fine for count-time and for the switches, while read-sigma refuses the text
  // "yes". For alpha1, 154059 has no point and becomes 1.54059.
  for (const Case& c : std::vector<Case>{{"alpha1", "1.54x", false},
                                         {"alpha1", "154059", true},
                                         {"header-lines", "one", false},
                                         {"count-time", "", true},
                                         {"read-sigma", "yes", false},
                                         {"no-title-line", "", true},
                                         {"nonesuch", "1", false}}) {
    EXPECT_EQ(!SetAnswer(read, write, c.name, c.text).has_value(), c.taken)
        << c.name << " " << c.text;
  }
  // Without a point, F8.5 takes five implied decimals.
  EXPECT_EQ(read.alpha1, 1.54059F);
  EXPECT_FALSE(write.titleLine);
  // Every option of the table is known to SetAnswer.
  for (const AnswerOption& option : AnswerOptions()) {
    // An option with no value in the table is a switch and gets an empty text; columns needs a
    // pair, and the others accept 1. A new option that refuses 1 needs its own text here.
    const std::string text = option.value.empty() ? "" : option.name == "columns" ? "1,2" : "1";
    EXPECT_EQ(SetAnswer(read, write, option.name, text), std::nullopt) << option.name;
  }
}

TEST(Library, AScanWrittenToMemoryIsTheFileWrittenToDisk) {
  const ReadResult read = ReadScanFromMemory(CrLf(files::UxdLines(files::Scan{10})), "scan.uxd",
                                             ReadOptions{.format = "uxd"});
  ASSERT_TRUE(read.ok());
  TempDir dir;
  // Counts the formats really compared, so that the test cannot pass by skipping them all; at
  // least six are asked for at the end.
  int written = 0;
  for (const Format& format : Formats()) {
    if (!format.canWrite) continue;
    SCOPED_TRACE(format.id);
    // A Stoe raw file holds the moment it was written: two writes may differ there.
    if (format.id == "stoe-raw") continue;
    // The file takes the format's own extension, because the path alone must lead back to the same
    // format in the write without an id below.
    const std::string path = dir.file("out" + std::string(format.extension));
    const WriteResult toFile = WriteScan(read.scan, path, format.id);
    const WriteResult toMemory = WriteScanToMemory(read.scan, format.id);
    ASSERT_TRUE(toFile.ok()) << toFile.message;
    ASSERT_TRUE(toMemory.ok()) << toMemory.message;
    // The comparison comes before the second write to this path, so it judges the file made with
    // the format named.
    EXPECT_EQ(ReadFile(path), toMemory.bytes);
    EXPECT_EQ(toFile.notes, toMemory.notes);
    // The format comes from the extension when none is named.
    EXPECT_EQ(WriteScan(read.scan, path).format, format.id);
    // And the written file reads back.
    ReadOptions readBack{.format = std::string(format.id)};
    // The reader takes no header lines unless told to, and would fail on the title as if it were a
    // point.
    if (format.id == "ascii-xy") readBack.answers.headerLines = 1;  // its title line
    const ReadResult back = ReadScanFromMemory(toMemory.bytes, path, readBack);
    ASSERT_TRUE(back.ok()) << back.message;
    // Only the intensities are compared. They are whole numbers from 100 to 109, so a format that
    // keeps whole counts returns them unchanged.
    EXPECT_EQ(back.scan.intensities, read.scan.intensities);
    ++written;
  }
  EXPECT_GE(written, 6);
}

TEST(Library, AScanThatIsNoneIsNotWritten) {
  // A valid scan to start from: three points at 10, 10.02 and 10.04. Each copy below spoils one
  // thing, and the last line of the test writes the unspoiled scan to show that the refusals come
  // from the change.
  Scan scan;
  scan.twoThetaStart = 10;
  scan.twoThetaStep = 0.02F;
  scan.twoThetaEnd = 10.04F;
  scan.intensities = {1, 2, 3};
  struct Case {
    const char* what;
    Scan scan;
    std::string format;
    Status status;
  };
  Scan noPoints = scan;
  noPoints.intensities.clear();
  Scan fewSigmas = scan;
  fewSigmas.sigmas = {1, 2};
  Scan tooMany = scan;
  // One point above the limit, the smallest size that must be refused.
  tooMany.intensities.assign(kMostPoints + 1, 1.0F);
  // A known format without a writer gives notAvailable, an id that names no format gives noFormat;
  // callers can tell the two apart. Each refusal has a message and leaves no bytes.
  for (const Case& c :
       std::vector<Case>{{"no points", noPoints, "gsas", Status::invalidScan},
                         {"sigmas not one a point", fewSigmas, "gsas", Status::invalidScan},
                         {"too many points", tooMany, "gsas", Status::tooManyPoints},
                         {"a format only read", scan, "brml", Status::notAvailable},
                         {"an unknown format", scan, "nonesuch", Status::noFormat},
                         {"Scintag, which has no writer", scan, "ard", Status::notAvailable}}) {
    SCOPED_TRACE(c.what);
    const WriteResult written = WriteScanToMemory(c.scan, c.format);
    EXPECT_EQ(written.status, c.status);
    EXPECT_FALSE(written.message.empty());
    EXPECT_TRUE(written.bytes.empty());
  }
  EXPECT_TRUE(WriteScanToMemory(scan, "gsas").ok());
}

// The library converts as kavit-convert does: the same file, the same notes.
TEST(Library, AConversionWritesWhatTheBatchConverterWrites) {
  TempDir dir;
  const std::string input = dir.file("quartz.uxd");
  // Converts a copy of the sample, so that all files written stay in the temporary folder.
  WriteFile(input, ReadFile(std::string(KAVIT_SAMPLES_DIR) + "/quartz.uxd"));
  for (const char* to : {"gsas", "dbw", "ascii-xy", "fxye", "xye"}) {
    SCOPED_TRACE(to);
    // The id serves as the ending, which keeps the outputs of the five rounds apart; the format
    // itself is named outright in both conversions. Single quotes in the command keep a path with
    // blanks in one piece.
    const std::string ours = dir.file(std::string("ours.") + to);
    const std::string theirs = dir.file(std::string("theirs.") + to);
    const ConvertResult result = ConvertFile(input, ours, ConvertOptions{.to = to});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.read.format, "uxd");
    const std::string command = std::string(KAVIT_CONVERT_PATH) + " --quiet --to " + to + " '" +
                                input + "' '" + theirs + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
    EXPECT_EQ(result.points, result.read.scan.size());
    EXPECT_GT(result.points, 0U);

    // Without the points handed back: the same file, the same parameters and count.
    const std::string lean = dir.file(std::string("lean.") + to);
    // With keepPoints off, the scan handed back has neither intensities nor sigmas, so its size no
    // longer tells how many points were converted. The separate points count still does, and the
    // title, angles and wavelength remain.
    const ConvertResult without =
        ConvertFile(input, lean, ConvertOptions{.to = to, .keepPoints = false});
    ASSERT_TRUE(without.ok()) << without.message;
    EXPECT_EQ(ReadFile(lean), ReadFile(theirs));
    EXPECT_TRUE(without.read.scan.intensities.empty());
    EXPECT_TRUE(without.read.scan.sigmas.empty());
    EXPECT_EQ(without.points, result.points);
    EXPECT_EQ(without.read.scan.title, result.read.scan.title);
    EXPECT_EQ(without.read.scan.twoThetaStart, result.read.scan.twoThetaStart);
    EXPECT_EQ(without.read.scan.twoThetaEnd, result.read.scan.twoThetaEnd);
    EXPECT_EQ(without.read.scan.alpha1, result.read.scan.alpha1);
  }
}

TEST(Library, AConversionNeverWritesOverItsInput) {
  TempDir dir;
  const std::string input = dir.file("scan.uxd");
  const std::string bytes = CrLf(files::UxdLines(files::Scan{10}));
  WriteFile(input, bytes);
  std::filesystem::create_directory(dir.file("sub"));
  // The same file spelled another way: comparing the two paths as text would miss it. The folder
  // sub must exist for the path to lead through it.
  const ConvertResult same = ConvertFile(input, dir.file("sub/../scan.uxd"));
  EXPECT_EQ(same.status, Status::outputIsInput);
  EXPECT_EQ(same.message, "OUTPUT FILE IS THE INPUT FILE");
  EXPECT_FALSE(same.read.ok());  // nothing was read
  EXPECT_EQ(ReadFile(input), bytes);

  // A failure of the output is the writing's; one of the input is the reading's alone.
  const ConvertResult noFolder = ConvertFile(input, dir.file("no/such/folder/out.gsa"));
  EXPECT_EQ(noFolder.status, Status::cannotOpenOutput);
  EXPECT_EQ(noFolder.message, "ERROR OPENING OUTPUT DATA FILE");
  for (const ConvertResult* output : {&same, &noFolder}) {
    EXPECT_EQ(output->written.status, output->status);
    EXPECT_EQ(output->written.message, output->message);
  }
  // The extension names no format and none is given, so the output format cannot be chosen; the
  // failure is recorded on the writing's side.
  const ConvertResult noFormat = ConvertFile(input, dir.file("out.zzz"));
  EXPECT_EQ(noFormat.written.status, Status::noFormat);

  // A reading that fails makes no output.
  const std::string cut = dir.file("cut.uxd");
  WriteFile(cut, bytes.substr(0, bytes.size() - 30));
  // A reading never begun counts as not ok, as seen above, but a writing never begun counts as ok.
  // The status of the whole conversion is therefore the one to check, not written.ok() alone.
  const ConvertResult failed = ConvertFile(cut, dir.file("out.gsa"));
  EXPECT_EQ(failed.status, Status::unexpectedEnd);
  EXPECT_EQ(failed.read.status, Status::unexpectedEnd);
  EXPECT_TRUE(failed.written.ok());  // never tried
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.gsa")));
}

// Positions listed point by point are a constant step as the readers of listed positions take
// them: within printing or a hundredth of a step of the line through the ends.
TEST(Library, ListedPositionsAreTakenAsTheReadersTakeThem) {
  // 500 positions from 10.0 to 19.98. The products carry small rounding errors, which the
  // tolerance has to absorb.
  std::vector<double> even;
  for (int i = 0; i < 500; ++i) even.push_back(10.0 + 0.02 * i);
  const PositionsStep step = StepOfPositions(even);
  ASSERT_TRUE(step.ok()) << step.message;
  EXPECT_EQ(step.start, 10.0F);
  EXPECT_EQ(step.step, 0.02F);
  EXPECT_EQ(step.end, static_cast<float>(even.back()));
  EXPECT_LE(step.largestDeviation, step.tolerance);

  std::vector<double> strayed = even;
  // Moves one inner position from 15.0 to 15.05, two and a half steps, far beyond a hundredth of a
  // step (0.0002). The ends stay put, so the line drawn through them is unchanged and the
  // deviation is exactly the shift.
  strayed[250] += 0.05;
  // Round brackets matter: this is ten copies of 20.0, while braces would make a list of the two
  // numbers 10 and 20.
  std::vector<double> still(10, 20.0);
  struct Case {
    const char* what;
    std::vector<double> positions;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"a position out of line", strayed, "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED"},
           {"positions that stand still", still, "THE 2-THETA POSITIONS DO NOT MOVE"},
           {"no positions", {}, "THE SCAN HOLDS NO POINTS"}}) {
    SCOPED_TRACE(c.what);
    const PositionsStep refused = StepOfPositions(c.positions);
    EXPECT_EQ(refused.status, Status::invalidScan);
    EXPECT_EQ(refused.message, c.message);
  }
  // The deviation is filled in even when the positions are refused, so a caller can say how far
  // off they are.
  EXPECT_NEAR(StepOfPositions(strayed).largestDeviation, 0.05, 1e-9);
}

TEST(Library, TheNotesOfAConversionAreTheReadingsAndTheLosses) {
  TempDir dir;
  const std::string input = dir.file("scan.xye");
  // The sigmas and the fractions in 100.5 and 200.25 are there to be lost, so that the writing has
  // something to note.
  WriteFile(input, CrLf({"10.0 100.5 10", "10.5 200.25 20", "11.0 300 30"}));
  const ConvertResult result = ConvertFile(input, dir.file("out.dbw"));
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_FALSE(result.written.notes.empty());  // DBW holds no sigmas and whole counts
  // The order is part of the promise: the reading's notes come first, then the writing's.
  std::vector<std::string> expected = result.read.notes;
  expected.insert(expected.end(), result.written.notes.begin(), result.written.notes.end());
  EXPECT_EQ(result.notes(), expected);
}

// Two threads converting two files never meet: each gives what it gives alone.
TEST(Library, ThreadsConvertSideBySide) {
  TempDir dir;
  const std::vector<FormatFile> formats = EveryFormat();
  // The results to compare with are made first, on one thread, before the others start.
  std::vector<std::string> alone;
  for (const FormatFile& file : formats) {
    alone.push_back(WriteScanToMemory(ReadScanFromMemory(file.bytes, file.name).scan, "xye").bytes);
  }
  // Sized before the threads start, so no element moves while they run. Each thread writes only to
  // its own indexes, which is why no lock is needed.
  std::vector<std::string> together(formats.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by
    // reference. Thread 0 takes files 0, 2, 4 and thread 1 takes 1, 3, 5.
    threads.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < formats.size(); i += 2) {
        // Twenty rounds give the two threads more chance to overlap. Each round overwrites the
        // last, so the bytes compared are those of the final one.
        for (int round = 0; round < 20; ++round) {
          const ReadResult read = ReadScanFromMemory(formats[i].bytes, formats[i].name);
          together[i] = WriteScanToMemory(read.scan, "xye").bytes;
        }
      }
    });
  }
  // Joining must come before the comparison, which reads what the threads write; a thread
  // destroyed unjoined would also end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
}

TEST(Library, TheFormatsAreTheProgramsFormats) {
  std::set<std::string_view> ids;
  for (const Format& format : Formats()) {
    // insert reports false in second for an id already present, so a duplicate fails here under
    // its own name.
    EXPECT_TRUE(ids.insert(format.id).second) << format.id;
    EXPECT_TRUE(format.extension.starts_with(".")) << format.id;
    EXPECT_FALSE(format.name.empty());
    EXPECT_TRUE(format.canRead) << format.id;
  }
  for (const char* id : {"uxd", "gsas", "stoe-raw", "dbw", "ascii-xy", "fxye", "xye"}) {
    EXPECT_TRUE(ids.contains(id)) << id;
  }
  EXPECT_EQ(Version(), KAVIT_VERSION);
}

}  // namespace
}  // namespace kavit
