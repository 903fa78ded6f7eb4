// Hostile and broken input for every reader. Whatever a file holds, a read ends in one of the
// statuses, stores nothing past maxPoints, holds no more points than maxPoints, and takes no
// longer than reading the file's bytes: a header that announces a billion points ends at once or
// at the end of the file. These tests run with a CTest timeout, so a reader that hangs fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/scan_files.h"
#include "tests/test_support.h"
#include "tests/zip_files.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

// A maximum far below the driver's 100000, so that the rows near it stay small, and a multiple
// of none of the counts per line or block (5, 8, 10, 128, 256).
constexpr std::int32_t kMaxPoints = 61;
constexpr std::uint32_t kSentinelBits = 0x7FA5A5A5U;  // a NaN no reader produces

using namespace test::scan_files;  // NOLINT: the files of every format, made to order

// ---- the readers -------------------------------------------------------------------------------

// A numeric field of a text file: the columns (from 0) of one line that a value fills, and the
// error line a read failure in it reports.
struct NumericField {
  std::size_t line;
  std::size_t column;
  std::size_t width;
  std::int32_t errorLine;
};

// A field whose failure the reader reports as after the line before it.
NumericField In(std::size_t line, std::size_t column, std::size_t width) {
  return {line, column, width, static_cast<std::int32_t>(line)};
}

// A field of a GSAS BANK line: the line is read whole before its numbers are looked at.
NumericField AfterBankLine(std::size_t column, std::size_t width) { return {1, column, width, 2}; }

struct Reader {
  std::string name;
  FormatIndex format;
  std::function<std::string(const Scan&)> file;
  std::vector<NumericField> fields;  // text formats: every numeric field of file(Scan{})
  bool binary = false;               // no lines to lengthen
  // The count of point i as the file stores 100 + i: Philips RD packs counts as square roots,
  // so the word 100 + i is the count (100 + i)^2 / 100.
  float (*count)(std::int32_t i) = [](std::int32_t i) { return static_cast<float>(100 + i); };
};

// The registry's index of a format added after the classic ones.
FormatIndex FormatOf(std::string_view id) {
  return FormatByBatchId(id, FormatList::input).value_or(1);
}

std::function<std::string(const Scan&)> Text(std::vector<std::string> (*lines)(const Scan&)) {
  return [lines](const Scan& s) { return CrLf(lines(s)); };
}

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers{
      {"Ascii x-y", 2, Text(AsciiXyLines), {In(0, 0, 8), In(0, 9, 10), In(9, 0, 8), In(9, 9, 10)}},
      {"GSAS",
       3,
       Text(GsasLines),
       // A BANK line without its numbers is an error after the BANK line itself.
       {AfterBankLine(13, 6), AfterBankLine(23, 6), AfterBankLine(39, 10), AfterBankLine(49, 10),
        In(2, 0, 8), In(2, 8, 8), In(3, 72, 8)}},
      {"Stoe raw", 4, StoeRaw, {}, true},
      {"Siemens UXD",
       5,
       Text(UxdLines),
       {In(1, 5, 8), In(2, 5, 8), In(3, 9, 8), In(4, 10, 5), In(5, 10, 8), In(6, 7, 8),
        In(7, 11, 5), In(9, 0, 8), In(9, 56, 8), In(10, 8, 8)}},
      {"Scintag ARD",
       6,
       Text(ArdLines),
       {In(1, 0, 12), In(1, 12, 12), In(1, 24, 12), In(1, 36, 12), In(1, 60, 12), In(3, 0, 4),
        In(3, 4, 4), In(3, 8, 4), In(4, 0, 4), In(4, 4, 4), In(4, 8, 4), In(7, 10, 8), In(7, 18, 8),
        In(16, 10, 8)}},
      {"DBW",
       7,
       Text(DbwLines),
       {In(0, 0, 8), In(0, 8, 8), In(0, 16, 8), In(1, 0, 7), In(1, 56, 8), In(2, 7, 8)}},
      {"MDI asc",
       8,
       Text(MdiAscLines),
       {In(2, 5, 15), In(3, 5, 15), In(4, 5, 15), In(5, 5, 15), In(7, 7, 8), In(16, 7, 8)}},
      {"MDI mdi",
       9,
       Text(MdiMdiLines),
       {In(1, 0, 8), In(1, 8, 8), In(1, 16, 8), In(1, 32, 8), In(1, 40, 8), In(1, 48, 8),
        In(2, 0, 8), In(2, 56, 8), In(3, 8, 8)}},
      {"GSAS CIF",
       10,
       Text(CifLines),
       {In(4, 39, 11), In(5, 39, 11), In(6, 39, 11), In(7, 39, 11), In(12, 0, 6), In(21, 0, 6)}},
      {"Stoe ascii",
       11,
       Text(StoeAsciiLines),
       {In(1, 12, 9), In(4, 33, 9), In(4, 42, 9), In(4, 51, 9), In(7, 17, 7), In(7, 57, 6),
        In(10, 9, 7), In(10, 72, 7)}},
      {"Philips UDF",
       12,
       Text(UdfLines),
       {In(1, 13, 8), In(2, 15, 9), In(2, 25, 9), In(3, 14, 7), In(4, 12, 8), In(5, 12, 8),
        In(6, 13, 8), In(8, 0, 8), In(8, 63, 8), In(9, 9, 8)}},
      {"PANalytical XRDML",
       FormatOf("xrdml"),
       Text(XrdmlLines),
       {In(7, 15, 5), In(8, 13, 5), In(10, 20, 5), In(11, 22, 3), In(11, 58, 3)}},
      {"Bruker raw", FormatOf("bruker-raw"), BrukerRaw, {}, true},
      {"Bruker BRML", FormatOf("brml"), Brml, {}, true},
      // The header's numbers are read where they are usable and passed over where not: only the
      // data lines are fields that fail.
      {"Rigaku RAS",
       FormatOf("ras"),
       Text(RasLines),
       {In(13, 0, 8), In(13, 8, 8), In(13, 16, 8), In(22, 8, 8)}},
      {"Rigaku RASX", FormatOf("rasx"), Rasx, {}, true},
      // The BANK line's point count, start and step; a data line's three numbers. The record
      // count is not read.
      {"GSAS FXYE",
       FormatOf("fxye"),
       Text(FxyeLines),
       {In(2, 7, 6), In(2, 26, 10), In(2, 37, 10), In(3, 0, 10), In(3, 10, 10), In(3, 20, 8),
        In(12, 10, 10)}},
      // Not the first point: a line of numbers that are not all numbers is a header line there.
      {"Ascii xye",
       FormatOf("xye"),
       Text(XyeLines),
       {In(2, 0, 8), In(2, 8, 10), In(2, 18, 8), In(10, 8, 10)}},
      // The count, and the two numbers of a point line.
      {"Fit2D chi",
       FormatOf("chi"),
       Text(ChiLines),
       {In(3, 0, 10), In(4, 0, 14), In(4, 14, 14), In(13, 14, 14)}},
      // The INTER line's factors, and the three numbers of a point line.
      {"FullProf xys",
       FormatOf("fullprof-xys"),
       Text(XysLines),
       {In(4, 8, 6), In(6, 0, 10), In(6, 10, 9), In(6, 19, 9), In(15, 10, 9)}},
      // The three numbers of a row read; the scan column is compared as text.
      {"Column table",
       FormatOf("column-table"),
       Text(TableLines),
       {In(1, 5, 10), In(1, 15, 10), In(1, 25, 8), In(10, 15, 10)}},
      {"CSV", FormatOf("csv"), Text(CsvLines), {In(1, 0, 6), In(1, 7, 4), In(10, 7, 4)}},
      {"Philips RD",
       FormatOf("philips-rd"),
       [](const Scan& s) { return PhilipsRd(s); },
       {},
       true,
       [](std::int32_t i) { return static_cast<float>((100 + i) * (100 + i) / 100); }},
      // The wavelengths, start, stop, step and count; the first and the last count.
      {"Rigaku dat",
       FormatOf("rigaku-dat"),
       Text(RigakuDatLines),
       {In(1, 19, 8), In(2, 19, 8), In(4, 19, 8), In(5, 19, 8), In(6, 19, 8), In(7, 19, 8),
        In(8, 0, 3), In(10, 5, 3)}},
      // The neutron layouts: a header line whose numbers are no numbers is of another layout
      // (refused); the intensities and sigmas are fields that fail.
      {"PSI DMC", FormatOf("psi-dmc"), Text(PsiDmcLines), {In(3, 0, 8), In(3, 72, 8), In(4, 0, 8)}},
      {"RIET7", FormatOf("riet7"), Text(Riet7Lines), {In(5, 0, 8), In(5, 72, 8), In(6, 0, 8)}},
      {"ILL D1A", FormatOf("ill-d1a"), Text(IllD1aLines), {In(4, 2, 6), In(4, 74, 6)}},
      {"ILL D1B", FormatOf("ill-d1b"), Text(IllD1bLines), {In(5, 2, 8), In(5, 92, 8)}},
  };
  return readers;
}

// ---- reading -----------------------------------------------------------------------------------

struct Outcome {
  ConversionStatus status = ConversionStatus::success;
  std::int32_t errorLine = 0;
  std::int32_t pointCount = 0;
  bool untouchedPastMax = true;    // every slot past maxPoints still holds its sentinel
  std::vector<float> intensities;  // the points held after a successful read
  std::string title;
  std::string refusal;  // why a file was not taken for the format, when it was not
};

// Reads the bytes as the driver has the reader read them: from a file (written anew into the
// folder for each read) on the input channel, the questions accepted as they open, with
// maxPoints lowered and sentinels past it.
Outcome ReadAs(const TempDir& dir, FormatIndex format, const std::string& bytes,
               std::int32_t maxPoints = kMaxPoints) {
  TestSession t;
  PowderPattern& p = t.pattern();
  const std::string path = dir.file("input");
  // A new file each time: a file system may write a truncated file out at once.
  std::filesystem::remove(path);
  WriteFile(path, bytes);
  t.selection().inputPath.assign(path);
  EXPECT_TRUE(t.session->inputChannel.openForReading(path));
  p.maxPoints = maxPoints;
  p.errorLine = -1;
  const float sentinel = std::bit_cast<float>(kSentinelBits);
  std::fill(p.intensities.begin() + maxPoints, p.intensities.end(), sentinel);
  std::fill(p.sigmas.begin() + maxPoints, p.sigmas.end(), sentinel);

  Outcome o;
  o.status = static_cast<ConversionStatus>(-1);
  o.status = ReadFormat(format, *t.session);
  t.session->inputChannel.close();

  const auto untouched = [](float v) { return std::bit_cast<std::uint32_t>(v) == kSentinelBits; };
  o.untouchedPastMax =
      std::all_of(p.intensities.begin() + maxPoints, p.intensities.end(), untouched) &&
      std::all_of(p.sigmas.begin() + maxPoints, p.sigmas.end(), untouched);
  o.errorLine = p.errorLine;
  o.pointCount = p.pointCount;
  o.title = std::string(p.title.view());
  o.refusal = t.session->refusal;
  if (o.status == ConversionStatus::success) {
    const auto held = static_cast<std::size_t>(std::clamp(p.pointCount, 0, maxPoints));
    o.intensities.assign(p.intensities.begin(),
                         p.intensities.begin() + static_cast<std::ptrdiff_t>(held));
  }
  return o;
}

std::int32_t LinesIn(const std::string& bytes) {
  const auto newlines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  return static_cast<std::int32_t>(newlines + bytes.size() / 512 + 1);
}

// What every read must end in, whatever it was given.
void ExpectDefined(const Reader& reader, const Outcome& o, const std::string& bytes) {
  switch (o.status) {
    case ConversionStatus::success:
      EXPECT_LE(o.pointCount, kMaxPoints);
      break;
    case ConversionStatus::conversionError:
      EXPECT_GE(o.errorLine, 0);
      EXPECT_LE(o.errorLine, LinesIn(bytes));
      break;
    case ConversionStatus::tooManyPoints:
    case ConversionStatus::unexpectedEnd:
    case ConversionStatus::inputTooLarge:
      break;
    case ConversionStatus::notAvailable:  // only a GSAS file of another binning
      EXPECT_EQ(reader.format, 3);
      break;
    case ConversionStatus::notThisFormat:  // a file of another format, saying why
      EXPECT_FALSE(o.refusal.empty());
      break;
    default:
      ADD_FAILURE() << "no defined status: " << static_cast<int>(o.status);
  }
  EXPECT_TRUE(o.untouchedPastMax) << "a point was stored past maxPoints";
}

// ---- the catalogue -----------------------------------------------------------------------------

// The catalogue follows the registry: a format that can be read and has no generator of valid
// files here (and so no broken ones) fails this test.
TEST(BadInput, EveryReaderOfTheRegistryHasItsGenerator) {
  std::set<FormatIndex> covered;
  for (const Reader& reader : Readers()) {
    EXPECT_TRUE(covered.insert(reader.format).second) << reader.name << " twice";
  }
  for (const FormatIndex format : ListFormats(FormatList::input)) {
    if (format < kFirstRealFormat || FormatAt(format).read == nullptr) continue;
    EXPECT_TRUE(covered.contains(format)) << FormatAt(format).batchId << " has no generator";
  }
}

TEST(BadInput, TheFixturesAreValidScans) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    const Outcome o = ReadAs(dir, reader.format, reader.file(Scan{}));
    ASSERT_EQ(o.status, ConversionStatus::success);
    EXPECT_EQ(o.pointCount, 10);
    EXPECT_EQ(o.intensities[9], reader.count(9));
  }
}

TEST(BadInput, AnEmptyFileEndsTooSoon) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    const Outcome o = ReadAs(dir, reader.format, "");
    EXPECT_EQ(o.status, ConversionStatus::unexpectedEnd);
    EXPECT_TRUE(o.untouchedPastMax);
  }
}

// A file cut short anywhere, as a copy broken off, is read to where it ends: never more points
// than the whole file holds. A Stoe raw file is all fixed blocks, a Bruker raw file states the
// length of all it holds, and a zip archive keeps its directory at its end, so every cut of them
// ends too soon.
TEST(BadInput, AFileCutAtEveryByte) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    const std::string whole = reader.file(Scan{});
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
      const std::string part = whole.substr(0, cut);
      const Outcome o = ReadAs(dir, reader.format, part);
      ExpectDefined(reader, o, part);
      if (o.status == ConversionStatus::success) {
        EXPECT_LE(o.pointCount, 10);
      }
      if (reader.binary) {
        EXPECT_EQ(o.status, ConversionStatus::unexpectedEnd);
      }
      if (HasFailure()) return;
    }
  }
}

TEST(BadInput, AValidFileOfAnotherFormat) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    for (const Reader& other : Readers()) {
      if (other.format == reader.format) continue;
      SCOPED_TRACE(reader.name + " reading a file of " + other.name);
      const std::string bytes = other.file(Scan{});
      ExpectDefined(reader, ReadAs(dir, reader.format, bytes), bytes);
    }
  }
}

TEST(BadInput, RandomBytes) {
  const TempDir dir;
  std::mt19937 random(20240611);  // fixed: the same bytes on every run
  std::vector<std::string> files;
  for (const std::size_t size : {1U, 100U, 2048U, 5000U, 70000U}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFFU);
    files.push_back(bytes);
    // Digits, signs, line ends and pieces of keywords: closer to what the text readers look at.
    constexpr std::string_view kText = "0123456789 .,-+eE\r\nDATA_COUNTSBANKCONST";
    for (char& c : bytes) c = kText[random() % kText.size()];
    files.push_back(bytes);
  }
  for (const Reader& reader : Readers()) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(reader.name + ", random file " + std::to_string(i));
      ExpectDefined(reader, ReadAs(dir, reader.format, files[i]), files[i]);
    }
  }
}

// The readers take fixed columns from the start of a line: blanks to 100 000 characters change
// nothing, and a line of 100 000 characters of text among the header is no harder to pass over.
TEST(BadInput, LinesOfAHundredThousandCharacters) {
  const TempDir dir;
  constexpr std::size_t kLong = 100000;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    const std::string file = reader.file(Scan{});
    const Outcome plain = ReadAs(dir, reader.format, file);
    if (!reader.binary) {  // binary files have no lines to lengthen
      std::string padded;
      for (std::size_t from = 0; from < file.size();) {
        const std::size_t end = file.find("\r\n", from);
        padded += Left(file.substr(from, end - from), kLong) + "\r\n";
        from = end + 2;
      }
      const Outcome o = ReadAs(dir, reader.format, padded);
      EXPECT_EQ(o.status, plain.status);
      EXPECT_EQ(o.pointCount, plain.pointCount);
      EXPECT_EQ(o.intensities, plain.intensities);
      EXPECT_EQ(o.title, plain.title);
    }
    for (const char filler : {'x', '7', ','}) {
      const std::string bytes = std::string(kLong, filler) + "\r\n" + file;
      ExpectDefined(reader, ReadAs(dir, reader.format, bytes), bytes);
    }
  }
}

// Exactly maxPoints points are read whole; one more is refused before any is stored past it.
TEST(BadInput, ScansAtAndJustPastMaxPoints) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    const Outcome at = ReadAs(dir, reader.format, reader.file(Scan{kMaxPoints}));
    EXPECT_EQ(at.status, ConversionStatus::success);
    EXPECT_EQ(at.pointCount, kMaxPoints);
    ASSERT_EQ(at.intensities.size(), static_cast<std::size_t>(kMaxPoints));
    EXPECT_EQ(at.intensities.back(), reader.count(kMaxPoints - 1));
    EXPECT_TRUE(at.untouchedPastMax);
    const Outcome past = ReadAs(dir, reader.format, reader.file(Scan{kMaxPoints + 1}));
    EXPECT_EQ(past.status, ConversionStatus::tooManyPoints);
    EXPECT_TRUE(past.untouchedPastMax);
  }
}

// A header that claims far more points than any file here holds: refused at once as too many,
// or, where it announces records or blocks rather than points, read until the file ends.
TEST(BadInput, CountsAndRangesThatClaimABillionPoints) {
  const TempDir dir;
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string rawBlocks = StoeRaw(Scan{});
  raw::PutInt16(rawBlocks, raw::kTotalBlocks, 32767);
  std::string rawPoints = StoeRaw(Scan{});
  raw::PutInt16(rawPoints, raw::kPointCount, 32767);
  std::string rawFarEnd = StoeRaw(Scan{});
  raw::PutReal(rawFarEnd, raw::kEnd, 1.0e9F);
  std::string brukerPoints = BrukerRaw(Scan{});
  raw::Put(brukerPoints, bruker::kPoints, 1000000000U, 4);
  std::string brukerExtra = BrukerRaw(Scan{});
  raw::Put(brukerExtra, bruker::kExtraLength, 1000000000U, 4);
  const Scan scan;
  const std::string gsasCounts = Right("10", 6) + "    " + Right("3", 6);
  const std::string ardRange = Right(End(scan), 12) + Right(Step(scan), 12);
  struct Case {
    const char* name;
    FormatIndex format;
    std::string file;
    ConversionStatus status;
  };
  const std::vector<Case> cases{
      {"GSAS point count", 3,
       replace(CrLf(GsasLines(scan)), gsasCounts, Right("999999", 6) + "    " + Right("3", 6)),
       ConversionStatus::tooManyPoints},
      {"GSAS record count", 3,
       replace(CrLf(GsasLines(scan)), gsasCounts, Right("10", 6) + "    " + Right("999999", 6)),
       ConversionStatus::success},
      // The point count decides how many records or blocks are read, not the count announced.
      {"Stoe raw blocks", 4, rawBlocks, ConversionStatus::success},
      {"Stoe raw point count", 4, rawPoints, ConversionStatus::tooManyPoints},
      {"Stoe raw end angle (the point count decides)", 4, rawFarEnd, ConversionStatus::success},
      {"UXD step count", 5, replace(CrLf(UxdLines(scan)), "_STEPCOUNT=   10", "_STEPCOUNT=99999"),
       ConversionStatus::tooManyPoints},
      {"ARD end angle", 6,
       replace(CrLf(ArdLines(scan)), ardRange, Right("1.0E9", 12) + Right(Step(scan), 12)),
       ConversionStatus::tooManyPoints},
      {"ARD step", 6,
       replace(CrLf(ArdLines(scan)), ardRange, Right(End(scan), 12) + Right("1.0E-37", 12)),
       ConversionStatus::tooManyPoints},
      {"DBW end angle", 7, replace(CrLf(DbwLines(scan)), Right(End(scan), 8), Right("1.0E9", 8)),
       ConversionStatus::tooManyPoints},
      {"MDI asc count", 8,
       replace(CrLf(MdiAscLines(scan)), "NPTS " + Right("10", 15),
               "NPTS " + Right("1000000000", 15)),
       ConversionStatus::tooManyPoints},
      {"MDI mdi count", 9,
       replace(CrLf(MdiMdiLines(scan)), Right(End(scan), 8) + Right("10", 8),
               Right(End(scan), 8) + " 1000000000"),
       ConversionStatus::tooManyPoints},
      {"GSAS CIF range", 10,
       replace(CrLf(CifLines(scan)), Right(End(scan), 11), Right("1000000000", 11)),
       ConversionStatus::tooManyPoints},
      {"Stoe ascii count", 11,
       replace(CrLf(StoeAsciiLines(scan)), Right("10", 6) + "\r\n", Right("999999", 6) + "\r\n"),
       ConversionStatus::tooManyPoints},
      {"Philips UDF range", 12,
       replace(CrLf(UdfLines(scan)), Right(End(scan), 9) + ",/", Right("1.0E9", 9) + ",/"),
       ConversionStatus::tooManyPoints},
      // Counts that the file cannot hold end the reading before the room for them is asked.
      {"Bruker raw point count", FormatOf("bruker-raw"), brukerPoints,
       ConversionStatus::unexpectedEnd},
      {"Bruker raw header length", FormatOf("bruker-raw"), brukerExtra,
       ConversionStatus::unexpectedEnd},
      {"Rigaku RAS point count (the data lines decide)", FormatOf("ras"),
       replace(CrLf(RasLines(scan)), "*MEAS_DATA_COUNT \"10\"", "*MEAS_DATA_COUNT \"1000000000\""),
       ConversionStatus::success},
      {"GSAS FXYE point count", FormatOf("fxye"),
       replace(CrLf(FxyeLines(scan)), "BANK 1     10", "BANK 1 1000000000"),
       ConversionStatus::tooManyPoints},
      {"Rigaku dat count", FormatOf("rigaku-dat"),
       replace(CrLf(RigakuDatLines(scan)), RigakuKey("COUNT", "10"),
               RigakuKey("COUNT", "1000000000")),
       ConversionStatus::tooManyPoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = ReadAs(dir, c.format, c.file);
    EXPECT_EQ(o.status, c.status);
    EXPECT_TRUE(o.untouchedPastMax);
  }
}

// "NaN", "Inf" and a number beyond the single-precision range, in each numeric field of each
// text format, are a read error of their line. The number is written with its decimal point,
// since without one a field's implied decimals would scale it down into range.
TEST(BadInput, NanInfinityAndTooLargeInEveryNumericField) {
  const TempDir dir;
  for (const Reader& reader : Readers()) {
    const std::string file = reader.file(Scan{});
    for (const NumericField& field : reader.fields) {
      // Beyond the range in the widest form the field holds; an integer field refuses any.
      for (const std::string& shown : {std::string("NaN"), std::string("Inf"), std::string("-Inf"),
                                       std::string(field.width >= 6   ? "1.0E39"
                                                   : field.width == 5 ? "1.E39"
                                                                      : "1E39")}) {
        SCOPED_TRACE(reader.name + ": " + shown + " in line " + std::to_string(field.line + 1) +
                     ", columns " + std::to_string(field.column + 1) + "-" +
                     std::to_string(field.column + field.width));
        std::vector<std::string> lines;
        for (std::size_t from = 0; from < file.size();) {
          const std::size_t end = file.find("\r\n", from);
          lines.push_back(file.substr(from, end - from));
          from = end + 2;
        }
        ASSERT_LT(field.line, lines.size());
        std::string& line = lines[field.line];
        line = Left(line, field.column + field.width);
        ASSERT_NE(line.substr(field.column, field.width).find_first_not_of(' '), std::string::npos)
            << "no value there";
        line.replace(field.column, field.width, Right(shown, field.width));
        const Outcome o = ReadAs(dir, reader.format, CrLf(lines));
        EXPECT_EQ(o.status, ConversionStatus::conversionError);
        EXPECT_EQ(o.errorLine, field.errorLine);
        EXPECT_TRUE(o.untouchedPastMax);
      }
    }
  }
}

// A binary file holds whatever bits it holds: the reader takes NaN and infinite reals as they
// are, and every writer then either writes the scan or refuses it; no number reaches a file as
// a row of asterisks.
TEST(BadInput, NanAndInfinityInTheRealsOfAStoeRawFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const std::size_t offset : raw::kReals) {
    for (const float value : {nan, inf, -inf, std::numeric_limits<float>::max()}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ": " + std::to_string(value));
      std::string bytes = StoeRaw(Scan{});
      raw::PutReal(bytes, offset, value);
      for (const FormatIndex writer : ListFormats(FormatList::output)) {
        if (FormatAt(writer).write == nullptr) continue;  // the blank row, Scintag ARD
        SCOPED_TRACE(std::string(FormatAt(writer).listText));
        TempDir dir;
        TestSession t;
        PowderPattern& p = t.pattern();
        p.maxPoints = PowderPattern::kCapacity;
        WriteFile(dir.file("in.raw"), bytes);
        t.selection().inputPath.assign(dir.file("in.raw"));
        ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in.raw")));
        ConversionStatus status = ConversionStatus::notAvailable;
        status = ReadFormat(4, *t.session);
        t.session->inputChannel.close();
        ASSERT_EQ(status, ConversionStatus::success);
        const float held = offset == raw::kWavelength1   ? p.wavelength1
                           : offset == raw::kWavelength2 ? p.wavelength2
                           : offset == raw::kStart       ? p.twoThetaStart
                           : offset == raw::kEnd         ? p.twoThetaEnd
                           : offset == raw::kStep        ? p.twoThetaStep
                                                         : p.countTime;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(held), std::bit_cast<std::uint32_t>(value));

        const std::string out = dir.file("out");
        t.selection().outputPath.assign(out);
        ASSERT_TRUE(t.session->outputChannel.openForWriting(out));
        status = WriteFormat(writer, *t.session);
        t.session->outputChannel.close();
        EXPECT_TRUE(status == ConversionStatus::success ||
                    status == ConversionStatus::conversionError);
        if (writer != 4) {
          EXPECT_EQ(ReadFile(out).find('*'), std::string::npos);
        }
      }
    }
  }
}

// Every format read here converts into every format written here: a valid file of each, read,
// written and read back by the written format's own reader, keeps its points and its counts.
TEST(BadInput, AValidFileOfEachFormatConvertsIntoEveryWrittenFormat) {
  const TempDir dir;
  const std::string in = dir.file("in");
  const std::string out = dir.file("out");
  for (const Reader& reader : Readers()) {
    WriteFile(in, reader.file(Scan{}));
    for (const FormatIndex writer : ListFormats(FormatList::output)) {
      if (FormatAt(writer).write == nullptr) continue;  // the blank row, Scintag ARD
      SCOPED_TRACE(reader.name + " into " + std::string(FormatAt(writer).listText));
      TestSession t;
      PowderPattern& p = t.pattern();
      p.maxPoints = PowderPattern::kCapacity;
      t.selection().inputPath.assign(in);
      ASSERT_TRUE(t.session->inputChannel.openForReading(in));
      ASSERT_EQ(ReadFormat(reader.format, *t.session), ConversionStatus::success);
      t.session->inputChannel.close();
      std::filesystem::remove(out);
      t.selection().outputPath.assign(out);
      ASSERT_TRUE(t.session->outputChannel.openForWriting(out));
      ASSERT_EQ(WriteFormat(writer, *t.session), ConversionStatus::success);
      t.session->outputChannel.close();

      TestSession back;
      PowderPattern& q = back.pattern();
      q.maxPoints = PowderPattern::kCapacity;
      back.selection().inputPath.assign(out);
      // An x-y file is read back past the title line its writer wrote.
      back.toolkit.queuePlay(xy_input_dialog::kTemplate, [](MemoryUser& user) {
        user.type(xy_input_dialog::kHeaderLines, "1");
        user.press(kOkButton);
      });
      ASSERT_TRUE(back.session->inputChannel.openForReading(out));
      ASSERT_EQ(ReadFormat(writer, *back.session), ConversionStatus::success);
      ASSERT_EQ(q.pointCount, p.pointCount);
      for (std::int32_t i = 0; i < p.pointCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(q.intensities[k], p.intensities[k]) << "point " << i;
      }
      EXPECT_NEAR(q.twoThetaStart, p.twoThetaStart, 0.001F);
    }
  }
}

// A step of zero or below gives no count where the count is worked out from the range: that is
// a read error of the line that finished the range. Where the file states the count, the step
// is taken as it stands. A negative step over a rising range gives a count below 1, which the
// ARD reader keeps, reading its one record; the CIF and UDF readers fail on it as on a zero step.
TEST(BadInput, ZeroAndNegativeSteps) {
  const TempDir dir;
  struct Case {
    FormatIndex format;
    int stepQuarters;
    ConversionStatus status;
    std::int32_t errorLine;   // with a read error
    std::int32_t pointCount;  // after a successful read
  };
  constexpr auto ok = ConversionStatus::success;
  constexpr auto error = ConversionStatus::conversionError;
  constexpr auto refused = ConversionStatus::notThisFormat;  // counts that no step places
  const std::vector<Case> cases{
      {2, 0, ok, 0, 10},
      {2, -1, ok, 0, 10},
      {3, 0, ok, 0, 10},
      {3, -1, ok, 0, 10},
      {4, 0, ok, 0, 10},
      {4, -1, ok, 0, 10},
      {5, 0, refused, 0, 0},
      {5, -1, ok, 0, 10},
      {6, 0, error, 1, 0},
      // A range that runs backwards gives a count below 1: no scan, the count named.
      {6, -1, refused, 0, 0},
      {7, 0, error, 0, 0},
      {7, -1, error, 0, 0},
      {8, 0, ok, 0, 10},
      {8, -1, ok, 0, 10},
      {9, 0, ok, 0, 10},
      {9, -1, ok, 0, 10},
      {10, 0, error, 9, 0},
      {10, -1, error, 9, 0},
      {11, 0, ok, 0, 10},
      {11, -1, ok, 0, 10},
      {12, 0, error, 7, 0},
      {12, -1, refused, 0, 0},
      // Bruker raw: counts all at one 2-theta are no 2-theta scan.
      {FormatOf("bruker-raw"), 0, refused, 0, 0},
      {FormatOf("bruker-raw"), -1, ok, 0, 10},
  };
  for (const Case& c : cases) {
    const Reader& reader = Readers()[static_cast<std::size_t>(c.format - 2)];
    SCOPED_TRACE(reader.name + ", step of " + std::to_string(c.stepQuarters) + " quarter degrees");
    const Outcome o = ReadAs(dir, reader.format, reader.file(Scan{10, c.stepQuarters}));
    EXPECT_EQ(o.status, c.status);
    if (c.status == error) {
      EXPECT_EQ(o.errorLine, c.errorLine);
    }
    if (c.status == ok) {
      EXPECT_EQ(o.pointCount, c.pointCount);
    }
    EXPECT_TRUE(o.untouchedPastMax);
  }
}

}  // namespace
}  // namespace kavit
