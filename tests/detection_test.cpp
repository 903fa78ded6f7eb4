/*
 * Checks that scan files are recognised by their content. Most tests build file contents in
 * memory, cut them into a sample with SampleOf and compare what DetectContent reports: a format
 * with a likeness, a named look-alike, or nothing. Later tests go through files on disk, to see
 * how content and extension together choose a format, how a refusal is explained, and whether
 * converted output and real data files are recognised. The fixture tables carry the expectations
 * and the test bodies only loop over them, so a new layout usually needs just a new row.
 */
#include "formats/catalog/detection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "formats/catalog/format_registry.h"
#include "formats/catalog/look_alikes.h"
#include "formats/support/scan_input.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Turns a batch id into the index the session stores. The function returns a value, so it can't
// use a fatal ASSERT; an unknown id is reported as a failure and index 1 lets the test run on.
FormatIndex Format(std::string_view id) {
  const std::optional<FormatIndex> format = FormatByBatchId(id, FormatList::input);
  EXPECT_TRUE(format.has_value()) << id;
  return format.value_or(1);
}

// Lets a test compare readable ids instead of indexes. An index below kFirstRealFormat has no
// registry entry to ask for, so it becomes "(none)", which the tables use for an unrecognised
// file.
std::string IdOf(FormatIndex format) {
  return format >= kFirstRealFormat ? std::string(FormatAt(format).batchId) : "(none)";
}

// Bytes as a file holds them: text fixtures are joined with LF, binary ones written whole.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its LF as well, so a sample marked as cut by the window still keeps every
  // line of such a fixture.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Pads with zero bytes up to size and never shortens: a start longer than size stays whole. A
// plain literal passed as start ends at its first zero byte, so a signature with a zero inside,
// such as "MM\0*", must come as a string_view with its length given.
std::string Bytes(std::string_view start, std::size_t size) {
  std::string bytes(start);
  bytes.resize(std::max(size, bytes.size()), '\0');
  return bytes;
}

// A little-endian 32-bit number written into bytes.
void PutUint32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Lowest byte first: the value 3 at offset 4 is stored as 03 00 00 00. The four bytes must
  // already exist, since operator[] doesn't grow the string; callers therefore size it with Bytes
  // first.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
}

// 156 + 4 * 3 = 168 bytes, zero except for the four-character start and the 3 at offset 4.
std::string BrukerRawVersion1() {
  std::string bytes = Bytes("RAW ", 156 + 4 * 3);
  PutUint32(bytes, 4, 3);
  return bytes;
}

// 256 + 60 + 8 = 324 bytes. The 1 is stored as a byte value, not as the digit '1'.
std::string BrukerRawVersion2() {
  std::string bytes = Bytes("RAW2", 256 + 60 + 8);
  bytes[4] = 1;
  return bytes;
}

// The eight signature bytes and 292 zeros: enough to be named as a look-alike, with nothing in it
// for a reader to use.
std::string PngImage() { return Bytes("\x89PNG\r\n\x1A\n", 300); }

// ---- every format knows its own layouts -------------------------------------------------------

struct FormatCase {
  std::string what;
  std::string bytes;
  // False when the bytes are only the beginning of a longer file. A last line without a line end
  // is then dropped, as it may be incomplete.
  bool whole;
  std::string id;
  Likeness least;  // the detection is at least this sure
};

// One row per layout, covering both what the writers here produce and variants from elsewhere. The
// expected likeness is a lower bound, so a detector may become surer without a change here, but
// not less sure.
std::vector<FormatCase> FormatCases() {
  const std::string uxd = CrLf({"; converted from quartz.raw", "_SAMPLE='Quartz'", "_WL1= 1.54056",
                                "_STEPTIME=  2.000", "_STEPSIZE= 0.0200", "_START= 10.000",
                                "_STEPCOUNT=    3", "_COUNTS", "    100.    200.    300."});
  // Some rows hold numbers that must agree. In the first DBW row, 5.000 to 5.020 by 0.010 gives
  // three counts; zeros fill the line to eight, and it ends with the angle of the eighth, 5.000 +
  // 7 * 0.010 = 5.070. The spaced header gives (4.80 - 4.00) / 0.08 + 1 = 11 counts, ten on one
  // line and one on the next. The x-y row cut by the window loses its last line and still has two
  // points, whereas a single point is only expected to be possible.
  return {
      {"x-y as written, with a title",
       CrLf({"Quartz", "   10.000,   100.000", "   10.020,   200.000"}), true, "ascii-xy",
       Likeness::likely},
      {"x-y as written, no title", CrLf({"   10.000,   100.000", "   10.020,   200.000"}), true,
       "ascii-xy", Likeness::likely},
      {"x-y with sigmas", CrLf({"T", "  10.000, 100.000, 10.000", "  10.020, 200.000, 14.142"}),
       true, "ascii-xy", Likeness::likely},
      {"x-y, tabs, a wavelength line", Lines({"1.78897", "7.00\t3690", "7.02\t3816", "7.04\t3772"}),
       true, "ascii-xy", Likeness::likely},
      {"x-y falling 2-theta", Lines({"20 5", "19.9 6", "19.8 7"}), true, "ascii-xy",
       Likeness::likely},
      {"x-y, one point", CrLf({"Quartz", "   10.000,   100.000"}), true, "ascii-xy",
       Likeness::possible},
      {"x-y cut by the window", "T\n 10.0, 1\n 10.1, 2\n 10.2, 3", false, "ascii-xy",
       Likeness::likely},
      {"GSAS as written, ESD",
       CrLf({"   Quartz",
             "BANK  1           3         1  CONST    1000.00000    2.00000 0.0 0.0 ESD",
             "    100.   10.00    200.   14.14    300.   17.32      0.    0.00      0.    0.00"}),
       true, "gsas", Likeness::certain},
      {"GSAS STD, bank line after an instrument line",
       CrLf({"PbSO4", "Instrument parameter file:inst.prm", "BANK 1 3 1 CONST 1000 2.5 0 0 STD",
             "     179     147     165"}),
       true, "gsas", Likeness::certain},
      {"GSAS CONST without a keyword",
       CrLf({"Garnet", "bank 1 3 1 const 2400 5 0 0", " 1   162 1   178 1   155"}), true, "gsas",
       Likeness::certain},
      {"GSAS CONS, read by no reader here",
       CrLf({"T", "BANK 1 3 1 CONS 1000 2 0 0 STD", "  1  2  3"}), true, "gsas",
       Likeness::possible},
      {"Stoe raw as written", Bytes("RAW_1.03UNKNOWN ", 2560), true, "stoe-raw", Likeness::certain},
      {"Stoe raw of an instrument", Bytes("RAW_1.06Powdat", 2048), true, "stoe-raw",
       Likeness::certain},
      {"UXD as written", uxd, true, "uxd", Likeness::certain},
      {"UXD header seen in part", CrLf({"_FILEVERSION=2", "_SAMPLE='x'", "_WL1=1.5406"}), false,
       "uxd", Likeness::certain},
      {"ARD",
       CrLf({"Synthetic scan",
             "      5.0000      5.0025   0.0010000  1.00000000   not read       1.5406",
             "Detector 1", "   3   7  99", "  14   5   0", "", "   angle    rate   sigma",
             "   5.0000  10800.0  804.98", "   5.0010  11040.0  813.88",
             "   5.0020  11100.0  816.09"}),
       true, "ard", Likeness::likely},
      {"DBW as written",
       CrLf({"   5.000   0.010   5.020  Quartz",
             "    100     200     300 "
             "      0       0       0       0       0    5.070"}),
       true, "dbw", Likeness::likely},
      {"DBW, spaced header, ten to a line",
       Lines({"    4.00     .08    4.80       SI3N4  RR     1.470 ANG",
              "    1471    1394    1400    1369    1329    1256    1308    1239    1228    1255",
              "    1242"}),
       true, "dbw", Likeness::likely},
      {"DBW, real counts",
       Lines({"  5.0000  0.0200  5.1400  HMT",
              "   492.    507.    461.    525.    514.    467.    531.    500."}),
       true, "dbw", Likeness::likely},
      {"DBW counts too wide for their columns",
       CrLf({"   5.000   0.010   5.070  Wide",
             "123456781234567812345678123456781234567812345678123456781234567 5.070"}),
       true, "dbw", Likeness::likely},
      {"MDI asc",
       Lines({"IDEN=Quartz   run 1", "DATE=03-07-99", "XRAY  CU KALPHA", "XBEG 5.000", "XEND 5.020",
              "XINC 0.010", "NPTS 3", "DATA", "  5.000     100", "  5.010     200",
              "  5.020     300", "END"}),
       true, "mdi-asc", Likeness::certain},
      {"MDI mdi",
       Lines({"Quartz, 3 hours", "5.000 0.010 1 CU 1.5406 5.020 3", "     100     200     300"}),
       true, "mdi", Likeness::likely},
      {"MDI mdi, a multiple of eight and the line after it",
       Lines({"Q", "5.0,0.01,1,CU,1.5406,5.07,8",
              "       1       2       3       4       5       6       7       8", ""}),
       true, "mdi", Likeness::likely},
      {"GSAS CIF",
       Lines({"data_quartz", "_pd_meas_2theta_range_min 5.0", "loop_",
              "      _pd_meas_intensity_total", "  100(10)", "  200(14)"}),
       true, "gsas-cif", Likeness::certain},
      {"CIF of counts", Lines({"data_1501688", "loop_", "_pd_meas_counts_total", "1733", "1620"}),
       true, "gsas-cif", Likeness::certain},
      {"CIF whose pattern lies past the window",
       Lines({"data_x_publ", "_cell_length_a 4.9", "loop_"}), false, "gsas-cif",
       Likeness::possible},
      {"Stoe ascii",
       Lines({"  STOE Powder Diffraction System          05-Mar-03",
              "Title  : Quartz   (capillary)", "  Wavelength: 1.540598  Cu K alpha1",
              "  Range 1 :  2Theta scan", "    2Theta begin   end     step",
              "                                     5.000    5.020    0.010",
              "  Scan mode    : Transmission", "  Time/step (s)     No. of steps",
              "                     1.0                                      3", "  Intensities",
              "  -----------", "       1     100    200    300"}),
       true, "stoe-ascii", Likeness::certain},
      {"Philips UDF",
       Lines({"SampleIdent,Quartz ,/", "DataAngleRange,   5.0000,   5.0300,/",
              "ScanStepSize,0.010,/", "RawScan", "     100,     200,     300/"}),
       true, "udf", Likeness::certain},
      {"Bruker raw, first version", BrukerRawVersion1(), true, "bruker-raw", Likeness::certain},
      {"Bruker raw, second version", BrukerRawVersion2(), true, "bruker-raw", Likeness::certain},
      {"Bruker raw 1.01", Bytes(std::string_view("RAW1.01\0", 8), 1016), true, "bruker-raw",
       Likeness::certain},
      {"Bruker raw 4.00", Bytes(std::string_view("RAW4.00\0", 8), 600), true, "bruker-raw",
       Likeness::certain},
      {"Rigaku RAS", "*RAS_DATA_START\r\n*RAS_HEADER_START\r\n*FILE_SAMPLE \"Si\"\r\n", true, "ras",
       Likeness::certain},
      {"Rigaku RAS starting with its header, after a blank line",
       Lines({"", "*RAS_HEADER_START", "*MEAS_SCAN_AXIS_X \"2\x83\xC6/\x83\xC6\""}), false, "ras",
       Likeness::certain},
      {"Rigaku RASX, the profile first",
       Bytes("PK\x03\x04\x14\0\0\0\x08\0", 30) + "Data0/Profile0.txt", true, "rasx",
       Likeness::certain},
      {"Rigaku RASX, the conditions first",
       Bytes("PK\x03\x04\x14\0\0\0\x08\0", 30) + "Data0/MesurementConditions0.xml", false, "rasx",
       Likeness::certain},
      {"XRDML with a prolog, which other XML has too",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<xrdMeasurements xmlns=\"x\">\r\n", true,
       "xrdml", Likeness::certain},
      {"XRDML without a prolog",
       "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/2.1\">", true, "xrdml",
       Likeness::certain},
      {"BRML, a zip archive of an experiment",
       Bytes("PK\x03\x04\x14\0\0\0\x08\0", 30) + "Experiment0/RawData0.xml", true, "brml",
       Likeness::certain},
      {"GSAS FXYE after comment lines",
       Lines({"GSAS input created by BIN11BM", "# Mean wavelength is:     0.589183",
              "BANK 1 3 3 CONS 49.900 0.100 0 0 FXYE", "   49.900  36.198  2.1",
              "   50.000  26.919  1.9", "   50.100  27.574  1.9"}),
       true, "fxye", Likeness::certain},
      {"GSAS FXY, no esds", Lines({"t", "bank1 2 2 const 4990 10 0 0 fxy", "4990 36", "5000 27"}),
       true, "fxye", Likeness::certain},
      {"GSAS cw data whose title holds stray bytes",
       Lines({std::string("Quartz \x01\x1b[0m \xff run 7"), "BANK 1 3 1 CONST 1000.00 2.00 0 0 ESD",
              "    100.   10.00    200.   14.14    300.   17.32"}),
       true, "gsas", Likeness::certain},
  };
}

// Two checks per row: the combined detection gives the expected format, and no other format's
// detector comes as close. The second keeps the result from depending on the order in which
// formats are asked, so a detector made more generous can fail here on rows of other formats.
TEST(Detection, EachFormatKnowsItsOwnLayouts) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.what);
    const ContentDetection found = DetectContent(SampleOf(c.bytes, c.whole));
    EXPECT_EQ(IdOf(found.format), c.id);
    EXPECT_GE(found.likeness, c.least);
    EXPECT_TRUE(found.lookAlike.empty()) << found.lookAlike;
    // Every other format's own detector finds it less likely; but x-y lines separated by blanks
    // are x-y-e lines as well, which the two formats find alike (the extension decides).
    for (FormatIndex other = kFirstRealFormat; other <= InputFormatCount(); ++other) {
      if (other == found.format) continue;
      // Asks one detector directly, past the choice DetectContent makes, so that a tie shows up
      // even when the right format happened to win it.
      const Likeness seen = FormatAt(other).detect(SampleOf(c.bytes, c.whole));
      if (c.id == "ascii-xy" && IdOf(other) == "xye") {
        // A tie is accepted for this pair only; x-y-e may still not be surer than x-y about any of
        // the x-y rows.
        EXPECT_LE(seen, found.likeness);
      } else {
        // Strictly less: for every other pair a tie is a failure. The comparison relies on
        // Likeness being declared from least to most sure.
        EXPECT_LT(seen, found.likeness) << IdOf(other);
      }
    }
  }
}

// ---- look-alikes and noise -----------------------------------------------------------------

struct LookAlikeCase {
  std::string bytes;
  // Passed on to SampleOf. Each row in this table is a whole file.
  bool whole;
  std::string name;  // empty: recognised as nothing at all
};

std::vector<LookAlikeCase> LookAlikeCases() {
  // What makes a file unreadable here outranks a familiar keyword beside it: the RALF bank that
  // ends in ALT is named for RALF, and the SLOG bank that ends in FXYE counts as time-of-flight,
  // not as fxye. The ZIP rows put the entry name at offset 30, right after the fixed part of a zip
  // local header. The BMP row is consistent in itself: its size field starts with 0x46, which is
  // 70, the length of the fixture.
  return {
      {Lines({" Si Std", "BANK 1  5600 1400 CONST   2000.     5.     0.     0. ALT",
              "  64000.  213.8  3.3  64160.  213.8  3.3  64320.  210.1  3.3  64480.  213.3  3.3"}),
       true, "GSAS ALT"},
      {Lines({"HRPD", "BANK 1 4000 400 RALF 30000 100 30000 0.0004 ALT", "  1 2 3"}), true,
       "GSAS RALF"},
      {Lines({"POLARIS", "BANK 1 4000 800 TIME_MAP 1", "  1 2 3 4 5"}), true,
       "GSAS TIME-OF-FLIGHT"},
      {Lines({"GEM", "BANK 1 4000 4000 SLOG 1000.0 20000.0 0.0006 0 FXYE", "  1000.0  12.0  3.5"}),
       true, "GSAS TIME-OF-FLIGHT"},
      {Lines({"data_NISI_p_01", "_pd_meas_2theta_fixed 148.29", "loop_ _pd_meas_time_of_flight",
              "      _pd_meas_intensity_total", "  1000.0  12(3)"}),
       true, "TIME-OF-FLIGHT CIF"},
      {Lines({"data_quartz", "_cell_length_a 4.913", "loop_", "_atom_site_label", "Si1"}), true,
       "CRYSTAL STRUCTURE CIF"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><Root/>", true, "XML"},
      {Bytes("PK\x03\x04\x14\0\0\0\x08\0", 30) + "readme.txt", true, "ZIP ARCHIVE"},
      // A zip archive of another program that happens to hold a root.xml is no RASX file.
      {Bytes("PK\x03\x04\x14\0\0\0\x08\0", 30) + "root.xml", true, "ZIP ARCHIVE"},
      {Bytes("\x1F\x8B\x08", 40), true, "GZIP ARCHIVE"},
      {Bytes("\x89PNG\r\n\x1A\n", 64), true, "PNG IMAGE"},
      {Bytes("\xFF\xD8\xFF\xE0", 64), true, "JPEG IMAGE"},
      {Bytes("GIF89a", 64), true, "GIF IMAGE"},
      {Bytes(std::string_view("II*\0", 4), 64), true, "TIFF IMAGE"},
      {Bytes(std::string_view("MM\0*", 4), 64), true, "TIFF IMAGE"},
      {Bytes("BM\x46\0\0\0", 70), true, "BMP IMAGE"},
      {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", true, "PDF DOCUMENT"},
      // Near misses: texts that begin like a signature are not taken for it.
      {"RAW scan of quartz\n", true, ""},
      {"*RAS_DATA\n*RAS_HEADER\n", true, ""},
      {"BMW test bench\n", true, ""},
      {"", true, ""},
      {std::string(100, '\0'), true, ""},
      {Lines({"lorem ipsum dolor", "sit amet, consectetur", "adipiscing elit"}), true, ""},
  };
}

TEST(Detection, LookAlikesAreNamedAndReadByNoFormat) {
  for (const LookAlikeCase& c : LookAlikeCases()) {
    // Rows expecting nothing have no name, so their first 20 bytes identify them in a failure
    // message.
    SCOPED_TRACE(c.name.empty() ? c.bytes.substr(0, 20) : c.name);
    const ContentDetection found = DetectContent(SampleOf(c.bytes, c.whole));
    EXPECT_EQ(found.lookAlike, c.name);
    // A look-alike excludes a format: even when the name is known, the format stays unset and the
    // likeness is none. The rows with an empty name must give the same.
    EXPECT_EQ(IdOf(found.format), "(none)");
    EXPECT_EQ(found.likeness, Likeness::none);
  }
}

// Guards against detectors that accept too much. Each of the 40 seeds is tried both as a whole
// file and as a cut one, which makes 80 detections.
TEST(Detection, RandomBytesAreNothing) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // The standard fixes the output sequence of mt19937, so the seed in a failure message is
    // enough to rebuild the same bytes.
    std::mt19937 random(seed);
    // Lengths run from 0 to 4999, so very short inputs may occur too.
    std::string bytes(random() % 5000, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFFU);
    for (const bool whole : {true, false}) {
      const ContentDetection found = DetectContent(SampleOf(bytes, whole));
      EXPECT_EQ(IdOf(found.format), "(none)") << "seed " << seed;
      EXPECT_EQ(found.lookAlike, "") << "seed " << seed;
    }
  }
}

// ---- the lines a detector sees ------------------------------------------------------------------

TEST(Detection, ASamplesLinesEndAtAnyLineEndAndDropALineCutByTheWindow) {
  struct Case {
    std::string bytes;
    bool whole;
    std::vector<std::string> lines;
  };
  // CR LF counts as one line end, and a lone CR or LF ends a line as well. The same bytes give
  // four lines when whole but three when cut, because "d" might go on beyond the window. A UTF-8
  // byte order mark is not part of the first line. "title\n\n" has one empty line, not two, since
  // the final LF starts no new line; a cut sample without any line end has no lines at all.
  const std::vector<Case> cases{
      {"a\r\nb\nc\rd", true, {"a", "b", "c", "d"}},
      {"a\r\nb\nc\rd", false, {"a", "b", "c"}},
      {"\xEF\xBB\xBFtitle\n\n", true, {"title", ""}},
      {"", true, {}},
      {"one line, no end", false, {}},
  };
  for (const Case& c : cases) {
    // The sample is a temporary that is gone after this statement, while the views are used below.
    // That works only because they refer to c.bytes and not to storage of the sample.
    const std::vector<std::string_view> lines = SampleOf(c.bytes, c.whole).lines;
    // Copied into strings because a vector of views can't be compared with a vector of strings.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.bytes;
  }
}

// ---- choosing the format of a file ------------------------------------------------------------

TEST(Detection, TheExtensionDecidesUnlessTheContentClearlyDisagrees) {
  TempDir dir;
  const std::string uxd = CrLf({"_SAMPLE='Q'", "_START=10", "_STEPSIZE=0.02", "_COUNTS", " 1 2"});
  // The commas matter: they keep these lines from being x-y-e as well, unlike the blank-separated
  // xye fixture below.
  const std::string xy = CrLf({"Quartz", "  10.000, 1.0", "  10.020, 2.0"});
  // 10.000 to 10.020 by 0.020 is two points, matching the two counts.
  const std::string dbw = CrLf({"  10.000   0.020  10.020  Q", "      1       2"});
  const std::string xye = Lines({"1.5406", "  10.00  1.0  1.0", "  10.02  2.0  1.4"});
  const std::string stoeAscii =
      Lines({"Title  : Q", "  Range 1 :", "", "", "", "", "  Intensities"});
  struct Case {
    std::string name;
    std::string bytes;
    std::string chosen;
    // True where the extension stands for some format and the content overrules it. It stays false
    // when the content merely picks among formats sharing an extension, as with .asc and .raw, and
    // when the extension is unknown, as with .xyz.
    bool disagrees;
  };
  // The rows mark how strong content must be. Two x-y points overrule .fxye, but the single point
  // in "Q\n 10.0, 1\n" is merely possible and leaves .gsa as gsas. A PNG fits no reader, so .raw
  // falls back to its own format, while .xyz has none to fall back to.
  const std::vector<Case> cases{
      {"scan.uxd", uxd, "uxd", false},
      {"scan.dat", uxd, "uxd", true},      // certain UXD beats a .dat that is no x-y
      {"scan.xye", xy, "ascii-xy", true},  // commas: an x-y file, not x-y-e
      {"scan.xye", xye, "xye", false},     // lines of both formats: the extension decides
      {"scan.dat", xye, "ascii-xy", false},
      {"scan.fxye", xye, "ascii-xy", true},  // no BANK line: the content decides
      {"scan.dat", xy, "ascii-xy", false},
      {"scan.dat", dbw, "dbw", true},                // a DBW file named like x-y data
      {"scan.asc", stoeAscii, "stoe-ascii", false},  // a shared extension: the content picks
      {"scan.raw", BrukerRawVersion1(), "bruker-raw", false},  // ".raw" is shared too
      {"scan.raw", PngImage(), "stoe-raw", false},             // no reader fits: the extension's
      {"scan.gsa", "nothing to see\n", "gsas", false},         // nothing known: the extension's
      {"scan.gsa", "Q\n 10.0, 1\n", "gsas", false},  // a mere possibility does not overrule it
      {"scan.xyz", BrukerRawVersion1(), "bruker-raw", false},
      {"scan.xyz", PngImage(), "(none)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.chosen);
    // Several rows share a name such as scan.dat, so each file is written just before it is
    // examined and replaces the one before.
    WriteFile(dir.file(c.name), c.bytes);
    const InputFormatChoice choice = ChooseInputFormat(dir.file(c.name));
    EXPECT_EQ(IdOf(choice.chosen), c.chosen);
    EXPECT_EQ(choice.contentDisagrees, c.disagrees);
  }
  // A file that can't be opened has no content to judge, so the extension alone decides and the
  // content's format stays unset.
  const InputFormatChoice missing = ChooseInputFormat(dir.file("missing.uxd"));
  EXPECT_EQ(IdOf(missing.chosen), "uxd");
  EXPECT_EQ(IdOf(missing.content.format), "(none)");
}

// ---- a refusal says what the file looks like ----------------------------------------------------

TEST(Detection, ARefusalSaysWhatTheFileLooksLike) {
  TempDir dir;
  struct Case {
    std::string what;
    std::string bytes;
    // Batch id of the format the user is taken to have chosen; empty for none.
    std::string readAs;
    // The text the user should finally see, which is either the reader's own reason or the
    // sentence that replaces it.
    std::string refusal;
  };
  // The reader's reason gives way only to something more telling. A PNG or a surely recognised
  // other format replaces it. It stays when the content matches the chosen format, when the other
  // format is only possible (one x-y point), when nothing is recognised, and when no format was
  // chosen, although that last content is UXD.
  const std::vector<Case> cases{
      {"a look-alike", PngImage(), "stoe-raw", "IT LOOKS LIKE A PNG IMAGE FILE"},
      {"another format of the same extension", BrukerRawVersion1(), "stoe-raw",
       "IT LOOKS LIKE A BRUKER RAW FILE"},
      {"another format", CrLf({"_SAMPLE='Q'", "_COUNTS", " 1 2"}), "gsas",
       "IT LOOKS LIKE A SIEMENS UXD FILE"},
      {"its own format", Bytes("RAW_1.06", 2048), "stoe-raw", "NO RANGE HEADER"},
      {"another format, but only possibly", CrLf({"Quartz", "  10.000, 1.0"}), "gsas",
       "NO RANGE HEADER"},
      {"nothing known", "\x01\x02\x03", "stoe-raw", "NO RANGE HEADER"},
      {"no format chosen: only a look-alike is named", CrLf({"_SAMPLE='Q'", "_COUNTS"}), "",
       "NO RANGE HEADER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("in"), c.bytes);
    test::TestSession t;
    // Index 0 means no format chosen; Format must not be asked for an empty id, as it would report
    // a failure.
    t.selection().inputFormat = c.readAs.empty() ? 0 : Format(c.readAs);
    // The explanation works from the session, so the file has to be open on its input channel
    // before the refusal. Without it the checks below would mean nothing, hence the fatal
    // assertion.
    ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in")));
    ScanInput input(*t.session);
    // refuse returns false so that a reader can refuse and return in one statement; the status and
    // the reason are kept for the caller to look up.
    EXPECT_FALSE(input.refuse("NO RANGE HEADER"));
    EXPECT_EQ(input.status(), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, "NO RANGE HEADER");  // the reader's own reason
    // What the content looks like takes its place where it tells, as a conversion explains it.
    EXPECT_EQ(ExplainRefusal(*t.session).value_or(t.session->refusal), c.refusal);
  }
}

// ---- what the writers here write ---------------------------------------------------------------

struct Run {
  // Stays -1 until the converter returns its exit status.
  int status = -1;
  std::vector<std::string> err;
};

// Runs the batch converter inside the test process with the arguments a command line would give.
// Ordinary output is dropped and error lines are collected.
Run Convert(const std::vector<std::string>& args) {
  Run run;
  const Console console{[](std::string_view) {},
                        [&run](std::string_view line) { run.err.emplace_back(line); }};
  run.status = RunBatchConverter(args, console);
  return run;
}

// A UXD scan of `points` counts with a title that says much, nothing, or looks like numbers.
std::string UxdScan(int points, const std::string& title) {
  // The title goes between single quotes unescaped, so it must not contain one itself.
  std::vector<std::string> lines{"_SAMPLE='" + title + "'",
                                 "_WL1=1.54056",
                                 "_STEPTIME=1",
                                 "_START=10.000",
                                 "_STEPSIZE=0.02",
                                 "_STEPCOUNT=" + std::to_string(points),
                                 "_COUNTS"};
  std::string counts;
  for (int i = 0; i < points; ++i) {
    // Gives values from 100 to 999 that vary from point to point: i = 0 gives 100, i = 1 gives
    // 137, and i = 25 gives 100 + 925 % 900 = 125.
    std::string count = std::to_string(100 + (i * 37) % 900);
    // Three digits get five blanks. The subtraction is unsigned, so a count of more than eight
    // digits would wrap round to a huge padding; the formula above rules that out.
    counts += std::string(8 - count.size(), ' ') + count;  // whole counts, eight columns each
    // A line is closed after eight counts or at the last point. Nine points give lines of eight
    // and one; a multiple of eight leaves no empty line behind.
    if (i % 8 == 7 || i + 1 == points) {
      lines.push_back(counts);
      counts.clear();
    }
  }
  return CrLf(lines);
}

// A round trip: a generated UXD scan is converted to each output format, and the result must be
// recognised as that format. It ties writers and detectors together, so a change to either layout
// can fail here.
TEST(Detection, WhatTheWritersWriteIsDetectedAsItsFormat) {
  TempDir dir;
  struct Output {
    std::string id;
    // Further batch switches placed between the format and the two paths.
    std::vector<std::string> answers;
  };
  const std::vector<Output> outputs{
      {"ascii-xy", {}},
      {"ascii-xy", {"--no-title-line"}},
      {"ascii-xy", {"--write-sigma", "--output-title", "10 20 30"}},
      {"gsas", {}},
      {"gsas", {"--renormalise"}},
      {"stoe-raw", {}},
      {"uxd", {}},
      {"dbw", {}},
  };
  // Numbers the outputs across all loops, so no conversion meets a file left by an earlier one.
  // With 6 sizes, 3 titles and 8 outputs it reaches 144.
  int n = 0;
  // One point is the weakest evidence there is; 9 and 17 leave a single count on the last line of
  // eight, where a partly filled line has to be recognised.
  for (const int points : {1, 2, 3, 9, 17, 1000}) {
    // The last title has numbers and the word BANK in it, so a title line could be mistaken for a
    // DBW header or a GSAS bank line.
    for (const std::string title : {"Quartz", "", "5.0 0.01 6.0 BANK"}) {
      const std::string input = dir.file("in" + std::to_string(points) + ".uxd");
      WriteFile(input, UxdScan(points, title));
      for (const Output& output : outputs) {
        // An extension that names no format: the content alone decides.
        const std::string written = dir.file("out" + std::to_string(++n) + ".out");
        std::vector<std::string> args{"--to", output.id};
        args.insert(args.end(), output.answers.begin(), output.answers.end());
        // The paths come last. The third run, for example, is --to ascii-xy --write-sigma
        // --output-title "10 20 30" in1.uxd out3.out.
        args.insert(args.end(), {input, written});
        SCOPED_TRACE(output.id + " of " + std::to_string(points) + " points, title '" + title +
                     "'");
        // Fatal, since without a converted file there is nothing to detect.
        ASSERT_EQ(Convert(args).status, kExitConverted);
        const ContentDetection found = DetectFile(written);
        EXPECT_EQ(IdOf(found.format), output.id);
        // A single point can't show a regular step, so only Likeness::possible is asked of it;
        // from two points on the detection must be at least likely.
        EXPECT_GE(found.likeness, points >= 2 ? Likeness::likely : Likeness::possible);
      }
    }
  }
}

// ---- real files ---------------------------------------------------------------------------------

// Files of other programs and instruments under permissive licences (tests/data/PROVENANCE.md).
TEST(Detection, RealFilesAreTold) {
  // KAVIT_TEST_DATA_DIR has to be defined when the test is compiled and is joined here as a path.
  const std::filesystem::path data = std::filesystem::path(KAVIT_TEST_DATA_DIR) / "detection";
  struct Case {
    std::string file;
    std::string id;    // "(none)" for a look-alike
    std::string name;  // the look-alike's name
  };
  // The expected id follows the content even where the name suggests another: garnet.raw holds
  // GSAS data, and Tutorial_04.xye counts as plain x-y.
  const std::vector<Case> cases{
      {"PBSO4.XRA", "gsas", ""},
      {"garnet.raw", "gsas", ""},
      {"Tutorial_04.xye", "ascii-xy", ""},
      {"Tutorial_06.raw", "bruker-raw", ""},
      {"pyxrd_brk_raw1.raw", "bruker-raw", ""},
      {"fairmat_m54313_om2th_10.xrdml", "xrdml", ""},
      {"gsas2_Sample_Repeated_Measurement.rasx", "rasx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (data / c.file).string();
    // Tells a missing data file apart from a failed detection, and ends the test at the first one.
    ASSERT_TRUE(std::filesystem::exists(path));
    const ContentDetection found = DetectFile(path);
    EXPECT_EQ(IdOf(found.format), c.id);
    EXPECT_EQ(found.lookAlike, c.name);
  }
}

}  // namespace
}  // namespace kavit
