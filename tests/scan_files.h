/*
 * Builds scan files in memory for tests. The text builders return lines without line ends, which
 * leaves the caller to choose the ending and to cut or alter single lines; the binary and zip
 * builders return whole files as byte strings. Text angles are computed as whole quarter degrees
 * and turned into decimals at the last moment, so no rounding enters. Counts usually go through
 * CountLines, and Join puts header, data and trailer in order. The binary builders start from a
 * zero-filled buffer of the final size and overwrite fields in place, so each replacement must
 * keep its length or later offsets shift.
 */
#pragma once

// Small valid scan files of every format read, made to order: a scan of `points` points from
// 10 degrees, its counts 100, 101, ... in the layout each format's writers use. Shared by the
// tests that break such files (hostile input, files cut short).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/zip_files.h"

namespace kavit::test::scan_files {

// A scan of `points` points from 10 degrees, whose step is `stepQuarters` quarter degrees; files
// that hold an end angle give the one of a step of a quarter degree.
struct Scan {
  // Zero gives a file with a header and usually no points. PhilipsRd sizes its buffer from this
  // number without a lower bound, so it must not be negative there; BrukerRaw does accept a
  // negative number.
  std::int32_t points = 10;
  // With 2 the angles run 10.00, 10.50, 11.00 and so on.
  int stepQuarters = 1;
};

// Pads on the left and never cuts: a text wider than its column is returned whole and pushes the
// columns after it to the right.
inline std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
inline std::string Left(std::string text, std::size_t width) {
  // The max matters because resize alone would cut a text longer than the width.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}
// Gives no padding, so the width grows from three digits to four at i = 900; callers that need
// columns wrap it in Right.
inline std::string Count(std::int32_t i) { return std::to_string(100 + i); }

// Quarter degrees as a decimal with two digits: 49 gives 12.25, -1 gives -0.25.
inline std::string Quarters(std::int64_t quarters) {
  // The sign is taken off first and written back in front, because -1 / 4 is 0 in integer division
  // and would lose it.
  const std::int64_t magnitude = quarters < 0 ? -quarters : quarters;
  // The remainder 0 to 3 becomes 0, 25, 50 or 75, so only 0 needs the extra zero: 40 gives 10 and
  // 00, 49 gives 12 and 25.
  const std::int64_t hundredths = (magnitude % 4) * 25;
  return (quarters < 0 ? "-" : "") + std::to_string(magnitude / 4) + "." +
         (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
}
inline std::string Start() { return Quarters(40); }
inline std::string Step(const Scan& s) { return Quarters(s.stepQuarters); }
// Ten points give 40 + 10 - 1 = 49, that is 12.25, whatever stepQuarters is.
inline std::string End(const Scan& s) { return Quarters(40 + s.points - 1); }

// Lines of counts, `perLine` to a line, each count as `field` makes it.
inline std::vector<std::string> CountLines(std::int32_t points, std::int32_t perLine,
                                           const std::function<std::string(std::int32_t)>& field) {
  // Ten points at eight to a line give a line of 0 to 7 and a line of 8 and 9; no points give no
  // lines at all. perLine must be positive, or the loop would not advance.
  std::vector<std::string> lines;
  for (std::int32_t first = 0; first < points; first += perLine) {
    std::string line;
    // field receives the index in the whole scan, not in the line, so callers find the first count
    // of a line by i % perLine == 0. The min ends the last line at the last point.
    for (std::int32_t i = first; i < std::min(points, first + perLine); ++i) line += field(i);
    lines.push_back(line);
  }
  return lines;
}

// Takes head by value so that a temporary header can be extended and handed back. Calls nest for
// files with a trailer: the inner one adds the counts to the header, the outer one what follows
// them.
inline std::vector<std::string> Join(std::vector<std::string> head,
                                     const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline std::vector<std::string> AsciiXyLines(const Scan& s) {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // Point 3 at the default step is 40 + 3 = 43 quarters, written as 10.75 in eight columns, a
    // comma, and 103.000 in ten.
    lines.push_back(Right(Quarters(40 + i * s.stepQuarters), 8) + "," +
                    Right(Count(i) + ".000", 10));
  }
  return lines;
}

inline std::vector<std::string> GsasLines(const Scan& s) {
  // There is one record more than the full ones: 12 points need 12 / 5 + 1 = 3 records, and 10
  // points also give 3, the last holding filler only. The header repeats this number, so both must
  // come from here.
  const std::int32_t records = s.points / 5 + 1;
  std::vector<std::string> data;
  for (std::int32_t r = 0; r < records; ++r) {
    std::string line;
    for (std::int32_t i = 5 * r; i < 5 * r + 5; ++i) {
      // Slots past the last point are filled with a 0. count and the same esd, so each record has
      // five pairs of 16 columns, 80 in all.
      line += Right(i < s.points ? Count(i) + "." : "0.", 8) + Right("10.00", 8);
    }
    data.push_back(line);
  }
  // The BANK line gives start and step in hundredths of a degree: 1000.00000 is 10 degrees, and a
  // step of one quarter is 25.00000.
  return Join({"   Quartz standard",
               "BANK  1      " + Right(std::to_string(s.points), 6) + "    " +
                   Right(std::to_string(records), 6) + "  CONST   " + Right("1000.00000", 10) +
                   Right(std::to_string(25 * s.stepQuarters) + ".00000", 10) + " 0.0 0.0 ESD"},
              data);
}

inline std::vector<std::string> UxdLines(const Scan& s) {
  std::vector<std::string> counts =
      CountLines(s.points, 8, [](std::int32_t i) { return Right(Count(i) + ".", 8); });
  // Sixteen points give two full lines and an empty one, ten points give lines of eight and two
  // with nothing after. Zero points also pass this test, so the body is then one empty line.
  if (s.points % 8 == 0) counts.emplace_back();  // the last line is there even when empty
  return Join({"_SAMPLE='Quartz standard'", "_WL1= 1.54056", "_WL2= 1.54439", "_WLRATIO= 0.50000",
               "_STEPTIME=  2.0", "_STEPSIZE=" + Right(Step(s), 8), "_START=" + Right(Start(), 8),
               "_STEPCOUNT=" + Right(std::to_string(s.points), 5), "_COUNTS"},
              counts);
}

inline std::vector<std::string> ArdLines(const Scan& s) {
  std::vector<std::string> points;
  for (std::int32_t i = 0; i < s.points; ++i) {
    points.push_back(std::string(10, ' ') + Right(Count(i) + ".00", 8) + Right("11.00", 8));
  }
  // The angles stand in the order start, end, step here, while DbwLines and MdiMdiLines put the
  // step before the end.
  return Join({"Quartz standard",
               Right(Start(), 12) + Right(End(s), 12) + Right(Step(s), 12) + Right("60.0", 12) +
                   std::string(12, ' ') + Right("1.5406", 12),
               "", "   5   3  99", "  14   5   0", "", ""},
              points);
}

inline std::vector<std::string> DbwLines(const Scan& s) {
  // The first count on a line takes seven columns and the others eight, so a full line is 7 + 7 *
  // 8 = 63 columns wide.
  return Join(
      {Right(Start(), 8) + Right(Step(s), 8) + Right(End(s), 8) + "  " +
       Left("Quartz standard", 50)},
      CountLines(s.points, 8, [](std::int32_t i) { return Right(Count(i), i % 8 == 0 ? 7 : 8); }));
}

inline std::vector<std::string> MdiAscLines(const Scan& s) {
  const auto keyword = [](const std::string& key, const std::string& value) {
    return key + " " + Right(value, 15);
  };
  std::vector<std::string> counts;
  for (std::int32_t i = 0; i < s.points; ++i)
    counts.push_back(std::string(7, ' ') + Right(Count(i), 8));
  return Join({"IDEN=Quartz standard", "XRAY CU", keyword("XBEG", Start()), keyword("XEND", End(s)),
               keyword("XINC", Step(s)), keyword("NPTS", std::to_string(s.points)), "DATA"},
              counts);
}

inline std::vector<std::string> MdiMdiLines(const Scan& s) {
  // Full lines of eight in fixed columns; the rest, free-format, on one more line.
  std::vector<std::string> lines =
      CountLines(s.points - s.points % 8, 8, [](std::int32_t i) { return Right(Count(i), 8); });
  std::string rest;
  for (std::int32_t i = s.points - s.points % 8; i < s.points; ++i) rest += Right(Count(i), 8);
  // Pushed even when empty, so 16 points give two full lines followed by an empty one.
  lines.push_back(rest);
  return Join({"Quartz standard", Right(Start(), 8) + Right(Step(s), 8) + Right("1", 8) +
                                      Right("CU", 8) + Right("1.5406", 8) + Right(End(s), 8) +
                                      Right(std::to_string(s.points), 8)},
              lines);
}

inline std::vector<std::string> CifLines(const Scan& s) {
  // Pads the name to 39 columns and the value to 11, which makes a line of 50; a longer name would
  // shift its value.
  const auto name = [](const std::string& n, const std::string& value) {
    return Left(n, 39) + Right(value, 11);
  };
  std::vector<std::string> rows;
  // The number in brackets is the CIF notation for an uncertainty in the last digits: 100(10) is
  // 100 with an uncertainty of 10.
  for (std::int32_t i = 0; i < s.points; ++i) rows.push_back(Right(Count(i), 6) + "(10)");
  return Join(
      {"data_quartz", "_publ_section_title", "; Quartz standard", ";",
       name("_diffrn_radiation_wavelength", "1.540560"), name("_pd_meas_2theta_range_min", Start()),
       name("_pd_meas_2theta_range_max", End(s)), name("_pd_meas_2theta_range_inc", Step(s)),
       "loop_", "_pd_meas_intensity_total", "_pd_proc_ls_weight", "_pd_calc_intensity_total"},
      rows);
}

inline std::vector<std::string> StoeAsciiLines(const Scan& s) {
  // The max with 1 keeps one line of intensities in a scan of no points: it holds the count 100
  // while the header still says 0.
  return Join(
      {"Title  : Quartz standard", "Wavelength  1.540598", "Range 1", "-",
       std::string(33, ' ') + Right(Start(), 9) + Right(End(s), 9) + Right(Step(s), 9), "-", "-",
       std::string(17, ' ') + Right("2.0", 7) + std::string(33, ' ') +
           Right(std::to_string(s.points), 6),
       "Intensities", "-"},
      CountLines(std::max(s.points, 1), 10, [](std::int32_t i) {
        // Only the first count of a line gets the nine-column margin, so a full line is 9 + 10 * 7
        // = 79 columns.
        return (i % 10 == 0 ? std::string(9, ' ') : std::string()) + Right(Count(i), 7);
      }));
}

inline std::vector<std::string> UdfLines(const Scan& s) {
  std::vector<std::string> counts = CountLines(s.points, 8, [](std::int32_t i) {
    // The blank goes before each count but the first of its line, so no line starts or ends with a
    // separator; a full line is 8 * 8 + 7 = 71 columns.
    return (i % 8 == 0 ? std::string() : std::string(" ")) + Right(Count(i), 8);
  });
  if (s.points % 8 == 0) counts.emplace_back();  // the line read after a multiple of eight
  return Join(
      {"SampleIdent,Quartz standard,/", "ScanStepSize," + Right(Step(s), 8) + ",/",
       "DataAngleRange," + Right(Start(), 9) + "," + Right(End(s), 9) + ",/",
       "ScanStepTime, " + Right("2.000", 7) + ",/", "LabdaAlpha1," + Right("1.54060", 8) + ",/",
       "LabdaAlpha2," + Right("1.54439", 8) + ",/", "RatioAlpha21," + Right("0.50000", 8) + ",/",
       "RawScan"},
      counts);
}

// GSAS FXYE: 2-theta in centidegrees, the intensity and its esd, one point a line.
inline std::vector<std::string> FxyeLines(const Scan& s) {
  // The same number fills both fields of the BANK line, since each point has a record of its own.
  const std::string points = std::to_string(s.points);
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // A quarter degree is 25 centidegrees, so the second point of the default scan is 25 * 41 =
    // 1025.
    data.push_back(Right(std::to_string(25 * (40 + i * s.stepQuarters)), 10) +
                   Right(Count(i) + ".0", 10) + Right("10.0", 8));
  }
  return Join(
      {"Quartz standard", "# Calibrated wavelength = 1.5406",
       "BANK 1 " + Right(points, 6) + " " + Right(points, 6) + " CONS " + Right("1000", 10) + " " +
           Right(std::to_string(25 * s.stepQuarters), 10) + " 0 0 FXYE"},
      data);
}

// x-y-e: the wavelength alone, then 2-theta, intensity and sigma.
inline std::vector<std::string> XyeLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    data.push_back(Right(Quarters(40 + i * s.stepQuarters), 8) + Right(Count(i) + ".0", 10) +
                   Right("10.0", 8));
  }
  return Join({"1.5406"}, data);
}

// Fit2D chi: title, x label, y label, the point count, then 2-theta and intensity in E format.
inline std::vector<std::string> ChiLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The exponent is zero throughout, so the digits already are the value: 10.25E+00 and
    // 101.0E+00 for the second point.
    data.push_back(Right(Quarters(40 + i * s.stepQuarters) + "E+00", 14) +
                   Right(Count(i) + ".0E+00", 14));
  }
  return Join({"quartz.chi: Azimuth/2-theta", "2-Theta Angle (Degrees)", "Intensity",
               Right(std::to_string(s.points), 10)},
              data);
}

// FullProf x-y-sigma: XYDATA and the title, five header lines (an INTER line among them), then
// 2-theta, intensity and sigma.
inline std::vector<std::string> XysLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The sigma has leading zeros on purpose of its form: it is decimal 10, but a parser that
    // guesses the base from the prefix would take it as octal and get 8.
    data.push_back(Right(Quarters(40 + i * s.stepQuarters), 10) + Right(Count(i), 9) +
                   Right("00010", 9));
  }
  return Join({"XYDATA  Quartz standard", "  measured in 2003", "  at room temperature",
               "  one more line", "INTER   1.0   1.0   0  0", "TEMP  300.0"},
              data);
}

// A table of named columns: a scan number, 2-theta, the intensity and its sigma, blank-separated.
inline std::vector<std::string> TableLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The scan number is a constant 1 in front of the angle, so the angle is not the first column
    // and has to be found by its name in the header.
    data.push_back(Right("1", 5) + Right(Quarters(40 + i * s.stepQuarters), 10) +
                   Right(Count(i) + ".0", 10) + Right("10.0", 8));
  }
  return Join({"scan  twotheta intensity   sigma"}, data);
}

// CSV as KAVIT writes it: the names line, then 2-theta, intensity and sigma.
inline std::vector<std::string> CsvLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The padding leaves blanks inside the fields, as in " 10.00, 100,10" for the first point.
    data.push_back(Right(Quarters(40 + i * s.stepQuarters), 6) + "," + Right(Count(i), 4) + "," +
                   "10");
  }
  return Join({"2theta,intensity,sigma"}, data);
}

// Philips RD (V3): the range and wavelengths as doubles, the sample name, then a 16-bit word a
// point whose square over 100 is the count.
inline std::string PhilipsRd(const Scan& s, std::string_view version = "V3RD") {
  // Where the words begin depends on the version: offset 810 for V5RD, 250 for anything else. The
  // header fields below keep their offsets in both.
  const std::size_t data = version == "V5RD" ? 810 : 250;
  std::string bytes(data + 2 * static_cast<std::size_t>(s.points), '\0');
  // The version must have exactly four characters; another length would resize the buffer and move
  // the data away from the offsets used below.
  bytes.replace(0, 4, version);
  // Writes the low byte first by shifting, so the result does not depend on the byte order of the
  // machine. Nothing checks the range: at + 8 must lie within the buffer.
  const auto putDouble = [&bytes](std::size_t at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
  };
  putDouble(94, 1.540562);
  putDouble(102, 1.54439);
  const double step = 0.25 * s.stepQuarters;
  putDouble(214, step);
  putDouble(222, 10.0);
  // The end follows the real step here, unlike End: ten points at stepQuarters 2 give 10 + 0.5 * 9
  // = 14.5, not 12.25.
  putDouble(230, 10.0 + step * (s.points - 1));
  bytes.replace(146, 6, "Quartz");
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The word, not the count, runs 100, 101 and so on. The counts read back are 100 * 100 / 100 =
    // 100, then 102.01, and 121 for the eleventh point. The 16-bit word wraps to 0 at i = 65436.
    const auto word = static_cast<std::uint16_t>(100 + i);
    bytes[data + 2 * static_cast<std::size_t>(i)] = static_cast<char>(word & 0xFF);
    bytes[data + 2 * static_cast<std::size_t>(i) + 1] = static_cast<char>(word >> 8);
  }
  return bytes;
}

// Rigaku RINT dat: `*KEY = value` lines, the key padded to 16 columns and the value in the 8
// after "=  "; the counts comma-and-blank separated, four to a line.
inline std::string RigakuKey(const std::string& key, const std::string& value) {
  // The star counts towards the 16 columns, so the value ends in column 16 + 3 + 8 = 27 unless key
  // or value is too long.
  return Left("*" + key, 16) + "=  " + Right(value, 8);
}
inline std::vector<std::string> RigakuDatLines(const Scan& s) {
  // The separator comes before each count except the first of a line, so a line reads "100, 101,
  // 102, 103" with no comma at its end.
  std::vector<std::string> counts =
      CountLines(s.points, 4, [](std::int32_t i) { return (i % 4 == 0 ? "" : ", ") + Count(i); });
  return Join(Join({RigakuKey("TYPE", "Raw"), RigakuKey("WAVE_LENGTH1", "1.54056"),
                    RigakuKey("WAVE_LENGTH2", "1.5444"), "*BEGIN", RigakuKey("START", Start()),
                    RigakuKey("STOP", End(s)), RigakuKey("STEP", Step(s)),
                    RigakuKey("COUNT", std::to_string(s.points))},
                   counts),
              {"*END", "*EOF"});
}

// The neutron diffractometers' layouts: the intensities ten to a line, then (PSI DMC, RIET7) the
// sigmas, or (ILL) points of a detector count and an intensity ended by a -1000 line.
inline std::vector<std::string> SigmaLines(const Scan& s) {
  // Uses the same ten to a line as the counts of its callers, so the sigma of a point stands at
  // the same line and place as its count. The index is ignored: the value is a constant 10.0.
  return CountLines(s.points, 10, [](std::int32_t) { return Right("10.0", 8); });
}
inline std::vector<std::string> PsiDmcLines(const Scan& s) {
  // No point count is written. For the default scan it follows from the range: (12.25 - 10.00) /
  // 0.25 + 1 = 10, which tells where the counts stop and the sigmas begin.
  return Join(
      Join({"HRPT, Quartz standard", "lambda=  1.54056, T=   0.000",
            Right(Start(), 8) + Right(Step(s), 8) + Right(End(s), 8) + " 18000000."},
           CountLines(s.points, 10, [](std::int32_t i) { return Right(Count(i) + ".", 8); })),
      SigmaLines(s));
}

inline std::vector<std::string> Riet7Lines(const Scan& s) {
  // Here the point count is in the header, on the fourth line, and the range on the fifth; no line
  // separates the counts from the sigmas.
  return Join(
      Join({"D1A5 Title: 1.5406 A  Quartz standard", "     Ident:  14113 to  14122",
            "Quartz standard  2theta", Right(std::to_string(s.points), 6) + "     -1.000   100.018",
            Right(Start(), 10) + Right(Step(s), 10) + Right(End(s), 10)},
           CountLines(s.points, 10, [](std::int32_t i) { return Right(Count(i) + ".0", 8); })),
      SigmaLines(s));
}

inline std::vector<std::string> IllD1aLines(const Scan& s) {
  // Each point is eight columns, a detector count of 1 in two and the intensity in six. No header
  // field follows s.points, so the -1000 line is what marks the end of the data.
  return Join(
      Join({"Quartz standard 1.5406 A",
            Right("100", 8) + Right("0", 8) + Right(Step(s), 8) + Right("10", 8), Right(Start(), 8),
            Right("10000.", 8)},
           CountLines(s.points, 10, [](std::int32_t i) { return " 1" + Right(Count(i), 6); })),
      {"   -1000", "  -10000"});
}

inline std::vector<std::string> IllD1bLines(const Scan& s) {
  // Start and step are not neighbours: five 0.000 fields of nine columns stand between them, so
  // the start ends in column 31 and the step in column 85.
  std::string range = Right("1572452.", 13) + Right("600.", 9) + Right(Start(), 9);
  for (int i = 0; i < 5; ++i) range += Right("0.000", 9);
  range += Right(Step(s), 9) + Right("1.400", 9);
  // Points are ten columns wide here against eight in IllD1aLines, and the closing lines are
  // padded to match.
  return Join(
      Join({"    1", " 12-OCT-90 15:55:51  USER  Quartz standard 1.5406 A", "  1  11039    11040",
            range, Right(std::to_string(s.points), 4) + " 0.000E+00 CALIBRATED"},
           CountLines(s.points, 10, [](std::int32_t i) { return " 1" + Right(Count(i), 8); })),
      {"     -1000", "    -10000"});
}

// Stoe raw: little-endian fields at fixed offsets of 512-byte blocks.
namespace raw {
// Offsets count bytes from 0. The header takes four blocks, 4 * 512 = 2048, which is where the
// counts begin; the fields from 1570 on lie in its fourth block.
constexpr std::size_t kWavelength1 = 322, kWavelength2 = 326, kTotalBlocks = 474;
constexpr std::size_t kPointCount = 1570, kCountWidth = 1574, kStart = 1580, kEnd = 1588;
constexpr std::size_t kStep = 1596, kCountTime = 1604, kCounts = 2048;
// The offsets of the fields that StoeRaw writes with PutReal; a float field added there belongs in
// this list too.
constexpr std::array<std::size_t, 6> kReals{kWavelength1, kWavelength2, kStart,
                                            kEnd,         kStep,        kCountTime};

// Writes the lowest width bytes of bits, low byte first, and drops the rest. The width may be at
// most 4, as a shift by 32 or more is undefined, and the buffer must already reach at + width.
inline void Put(std::string& bytes, std::size_t at, std::uint32_t bits, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * i));
}
inline void PutInt16(std::string& bytes, std::size_t at, std::int16_t value) {
  Put(bytes, at, std::bit_cast<std::uint16_t>(value), 2);
}
// Stores the bit pattern of the float, not its value converted to an integer.
inline void PutReal(std::string& bytes, std::size_t at, float value) {
  Put(bytes, at, std::bit_cast<std::uint32_t>(value), 4);
}
}  // namespace raw

inline std::string StoeRaw(const Scan& s) {
  // Rounds up to whole blocks of 128 four-byte counts: 10 points give 137 / 128 = 1 block, 128
  // still give 1, 129 give 2, and none give 0.
  const std::int32_t blocks = (s.points + 127) / 128;
  // The unused part of the last block stays zero: ten points make a file of 2048 + 512 = 2560
  // bytes, of which 40 hold counts.
  std::string bytes(raw::kCounts + 512 * static_cast<std::size_t>(blocks), '\0');
  bytes.replace(0, 8, "RAW_1.03");
  // Padding the title to the full 72 keeps the replacement as long as what it replaces, so the
  // offsets after it hold.
  bytes.replace(32, 72, Left("Quartz standard", 72));
  raw::PutReal(bytes, raw::kWavelength1, 1.54056F);
  raw::PutReal(bytes, raw::kWavelength2, 1.54439F);
  // Counts the four header blocks as well, so ten points give 5.
  raw::PutInt16(bytes, raw::kTotalBlocks, static_cast<std::int16_t>(4 + blocks));
  // A 16-bit signed field: it holds up to 32767 points, and 32768 would be stored as -32768.
  raw::PutInt16(bytes, raw::kPointCount, static_cast<std::int16_t>(s.points));
  raw::PutInt16(bytes, raw::kCountWidth, 0);  // int32 counts
  raw::PutReal(bytes, raw::kStart, 10.0F);
  // Takes a quarter-degree step as End does, whatever the step field below says.
  raw::PutReal(bytes, raw::kEnd, 10.0F + 0.25F * static_cast<float>(s.points - 1));
  raw::PutReal(bytes, raw::kStep, 0.25F * static_cast<float>(s.stepQuarters));
  raw::PutReal(bytes, raw::kCountTime, 2.0F);
  for (std::int32_t i = 0; i < s.points; ++i) {
    raw::Put(bytes, raw::kCounts + 4 * static_cast<std::size_t>(i),
             static_cast<std::uint32_t>(100 + i), 4);
  }
  return bytes;
}

// Bruker raw, version 4: a preamble, a chain of records (here the sample's name), then a range
// header and float32 counts.
namespace bruker {
constexpr std::string_view kTitle = "Quartz standard";
constexpr std::size_t kRecords = 61;
// The range header follows the one record, 36 bytes and the title: 61 + 36 + 15 = 112. The offsets
// after it derive from this, so a longer title moves them all, giving here 116, 252 and 272.
constexpr std::size_t kRange = kRecords + 36 + kTitle.size();
constexpr std::size_t kPoints = kRange + 4, kExtraLength = kRange + 140, kCounts = kRange + 160;

// Separate from raw::Put because that one takes only 32 bits.
inline void PutReal64(std::string& bytes, std::size_t at, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
}
}  // namespace bruker

inline std::string BrukerRaw(const Scan& s) {
  using namespace bruker;
  // A negative point count makes a file with no counts, while the header field still gets its
  // bits: -1 is stored as FFFFFFFF.
  std::string bytes(kCounts + 4 * static_cast<std::size_t>(std::max(s.points, 0)), '\0');
  // The length is given because the eighth byte is a NUL: without it the view would stop after
  // seven characters, and the replacement would shorten the buffer.
  bytes.replace(0, 8, std::string_view("RAW4.00\0", 8));
  // The length of the whole record chain, 36 + 15 = 51. The record carries the same number as its
  // own length below, as it is the only one; a second record would make them differ.
  raw::Put(bytes, 56, static_cast<std::uint32_t>(kRange - kRecords), 4);
  raw::Put(bytes, kRecords, 10, 4);
  raw::Put(bytes, kRecords + 4, static_cast<std::uint32_t>(kRange - kRecords), 4);
  bytes.replace(kRecords + 12, 8, "SAMPLEID");
  bytes.replace(kRecords + 36, kTitle.size(), kTitle);
  raw::Put(bytes, kPoints, static_cast<std::uint32_t>(s.points), 4);
  bytes.replace(kRange + 32, 14, "Locked Coupled");
  PutReal64(bytes, kRange + 72, 10.0);
  PutReal64(bytes, kRange + 80, 0.25 * s.stepQuarters);
  raw::PutReal(bytes, kRange + 92, 2.0F);
  PutReal64(bytes, kRange + 112, 1.5406);
  // The first 4 is the value stored, the second the width in bytes.
  raw::Put(bytes, kRange + 136, 4, 4);
  for (std::int32_t i = 0; i < s.points; ++i) {
    raw::PutReal(bytes, kCounts + 4 * static_cast<std::size_t>(i), static_cast<float>(100 + i));
  }
  return bytes;
}

// Rigaku RAS: a header block of `*KEY "value"` lines, then "x count factor" lines.
inline std::vector<std::string> RasLines(const Scan& s) {
  std::vector<std::string> data;
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The factor is 1.0000, so the intensity equals the count.
    data.push_back(Right(Quarters(40 + i * s.stepQuarters), 8) + Right(Count(i), 8) + "  1.0000");
  }
  // The header values stand in quotes and are not padded; the data lines between the INT markers
  // are in columns and unquoted.
  return Join(
      Join({"*RAS_DATA_START", "*RAS_HEADER_START", "*FILE_SAMPLE \"Quartz standard\"",
            "*HW_XG_WAVE_LENGTH_ALPHA1 \"1.54056\"", "*HW_XG_WAVE_LENGTH_ALPHA2 \"1.54439\"",
            "*MEAS_SCAN_AXIS_X_INTERNAL \"TwoThetaTheta\"", "*MEAS_SCAN_MODE \"CONTINUOUS\"",
            "*MEAS_SCAN_SPEED \"2.0000\"", "*MEAS_SCAN_START \"" + Start() + "\"",
            "*MEAS_SCAN_STEP \"" + Step(s) + "\"",
            "*MEAS_DATA_COUNT \"" + std::to_string(s.points) + "\"", "*RAS_HEADER_END",
            "*RAS_INT_START"},
           data),
      {"*RAS_INT_END", "*RAS_DATA_END"});
}

// Rigaku RASX: a zip archive of a tab-separated profile and its measurement conditions.
inline std::string Rasx(const Scan& s) {
  // Starts with the UTF-8 byte order mark, which a reader has to skip before the first angle.
  std::string profile = "\xEF\xBB\xBF";
  for (std::int32_t i = 0; i < s.points; ++i) {
    profile += Quarters(40 + i * s.stepQuarters) + "\t" + Count(i) + "\t1\r\n";
  }
  const std::string conditions =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MeasurementConditions>"
      "<GeneralInformation><SampleName>Quartz standard</SampleName></GeneralInformation>"
      "<HWConfigurations><XrayGenerator><WaveType>Ka</WaveType>"
      "<WavelengthKalpha1>1.54056</WavelengthKalpha1><WavelengthKalpha2>1.54439</"
      "WavelengthKalpha2>"
      "</XrayGenerator></HWConfigurations><ScanInformation><AxisName>TwoThetaTheta</AxisName>"
      "<Mode>CONTINUOUS</Mode><Start>" +
      Start() + "</Start><Step>" + Step(s) +
      "</Step>"
      "<Speed>2.0000</Speed><SpeedUnit>deg/min</SpeedUnit><DataCount>" +
      std::to_string(s.points) + "</DataCount></ScanInformation></MeasurementConditions>";
  return test::ZipOf({{"Data0/Profile0.txt", profile},
                      {"Data0/MesurementConditions0.xml", conditions},
                      {"root.xml", "<Root Version=\"1.1.0.0\"/>"}});
}

// PANalytical XRDML: an element on each line, the counts on one.
inline std::vector<std::string> XrdmlLines(const Scan& s) {
  std::string counts;
  // A blank goes before each count but the first; with no points the counts element is empty.
  for (std::int32_t i = 0; i < s.points; ++i) counts += (i == 0 ? "" : " ") + Count(i);
  // No step is written, so stepQuarters has no effect here. The step follows from the ends: (12.25
  // - 10.00) / (10 - 1) = 0.25.
  return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
          "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/2.1\">",
          "<sample><id>Quartz standard</id></sample>",
          "<xrdMeasurement measurementType=\"Scan\">",
          "<usedWavelength><kAlpha1>1.54056</kAlpha1><kAlpha2>1.54439</kAlpha2></usedWavelength>",
          "<scan scanAxis=\"Gonio\"><dataPoints>",
          "<positions axis=\"2Theta\" unit=\"deg\">",
          "<startPosition>" + Start() + "</startPosition>",
          "<endPosition>" + End(s) + "</endPosition>",
          "</positions>",
          "<commonCountingTime>2.000</commonCountingTime>",
          "<counts unit=\"counts\">" + counts + "</counts>",
          "</dataPoints></scan>",
          "</xrdMeasurement>",
          "</xrdMeasurements>"};
}

// Bruker BRML: a zip archive of the raw data, one Datum row of time, absorber, 2-theta, theta and
// counts for each point.
inline std::string Brml(const Scan& s) {
  std::string rawData =
      "<?xml version=\"1.0\"?>\r\n"
      "<RawData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
      "<DataRoutes><DataRoute RouteFlag=\"Measured\">\r\n"
      "<ScanInformation><TimePerStep>2</TimePerStep></ScanInformation>\r\n";
  for (std::int32_t i = 0; i < s.points; ++i) {
    // The second point reads 2,1,10.25,5,101. The theta column is a constant 5 and does not follow
    // 2-theta.
    rawData +=
        "<Datum>2,1," + Quarters(40 + i * s.stepQuarters) + ",5," + Count(i) + "</Datum>\r\n";
  }
  // The views tell by Start and Length which Datum columns hold what, counted from 0: time at 0,
  // the two angles at 2 and 3, the count at 4. The absorber at 1 has no view. A change in the
  // order of the Datum values needs the same change here.
  rawData +=
      "<DataViews><RawDataView xsi:type=\"FixedRawDataView\" Start=\"0\" Length=\"1\" "
      "LogicName=\"MeasuredTime\" /><RawDataView xsi:type=\"VaryingRawDataView\" Start=\"2\" "
      "Length=\"2\"><Varying><FieldDefinitions FieldName=\"TwoTheta\" /><FieldDefinitions "
      "FieldName=\"Theta\" /></Varying></RawDataView><RawDataView "
      "xsi:type=\"RecordedRawDataView\" Start=\"4\" Length=\"1\" /></DataViews>\r\n"
      "</DataRoute></DataRoutes>\r\n<FixedInformation><InfoItem Name=\"SampleName\" "
      "Value=\"Quartz standard\" /><Tube><WaveLengthAlpha1 Value=\"1.54056\" /></Tube>"
      "</FixedInformation>\r\n</RawData>\r\n";
  return test::ZipOf({{"Experiment0/RawData0.xml", rawData}});
}

}  // namespace kavit::test::scan_files
