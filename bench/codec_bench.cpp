// Points per second of every codec, reading and writing a scan of 100 000 points (or the most
// its format holds) through temporary files, with the questions answered as the batch
// converter answers them. Each benchmark's items are the points of the scan.

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "core/clock.h"
#include "core/session.h"
#include "formats/ascii_xy.h"
#include "formats/ascii_xye.h"
#include "formats/bruker_brml.h"
#include "formats/bruker_raw.h"
#include "formats/catalog/format_registry.h"
#include "formats/dbw.h"
#include "formats/gsas.h"
#include "formats/gsas_cif.h"
#include "formats/gsas_fxye.h"
#include "formats/mdi_asc.h"
#include "formats/mdi_mdi.h"
#include "formats/philips_udf.h"
#include "formats/rigaku_ras.h"
#include "formats/rigaku_rasx.h"
#include "formats/scintag_ard.h"
#include "formats/siemens_uxd.h"
#include "formats/stoe_ascii.h"
#include "formats/stoe_raw.h"
#include "formats/xrdml.h"
#include "tests/zip_files.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"

namespace kavit::bench {
namespace {

constexpr std::int64_t kPoints = 100000;
constexpr std::int64_t kMostUxdPoints = 99999;      // the point count has five columns
constexpr std::int64_t kMostStoeRawPoints = 32767;  // the point count is an int16
// Point i lies at 5 + 0.001 i degrees, so the last of 100 000 is at 104.999. Several headers below
// spell these two values out as literals (the UXD start and step, the UDF step, the FXYE bank
// line), so a change here has to be carried over to them by hand.
constexpr double kStart = 5.0;
constexpr double kStep = 0.001;

// ---- inputs, laid out as bench/make_scan.sh lays them out ------------------------------------

class Lines {
 public:
  // Each call writes one complete line, ended by CR LF whatever the platform; an empty string
  // gives a blank line. Since + binds tighter than <<, a sum of strings on the right becomes a
  // single line.
  Lines& operator<<(std::string_view line) {
    text_.append(line).append("\r\n");
    return *this;
  }
  std::string text() const { return text_; }

 private:
  std::string text_;
};

// Multiplied out from the start for each point rather than summed up, so rounding errors do not
// build up along the scan.
double Angle(std::int64_t i) { return kStart + static_cast<double>(i) * kStep; }
// A synthetic count has at most four digits, so the widths used here, 7 and 8, leave blanks in
// front of it and neighbouring counts do not run together.
std::string Count(std::int64_t i, std::size_t width) {
  return RightJustified(Whole(SyntheticCount(i)), width);
}

// Counts of `width` columns, `perLine` to a line, each line passed through `finish`.
void CountLines(
    Lines& lines, std::int64_t n, std::size_t perLine, std::size_t width,
    const std::function<std::string(std::string, std::int64_t first, bool last)>& finish) {
  std::string text;
  for (std::int64_t i = 0; i < n; ++i) {
    text += Count(i, width);
    const bool last = i == n - 1;
    // A line is handed on when it is full or when the counts run out. With n = 10 and 8 to a line,
    // finish is called at i = 7 with first = 0 and at i = 9 with first = 8 and last set.
    if ((i + 1) % static_cast<std::int64_t>(perLine) == 0 || last) {
      lines << finish(text, i - i % static_cast<std::int64_t>(perLine), last);
      text.clear();
    }
  }
}
// The finish step for layouts whose lines hold nothing but the counts.
std::string AsIs(std::string text, std::int64_t, bool) { return text; }

// Makes two variants of the file. The counted one has a _STEPCOUNT line and a decimal point after
// each count; the other leaves the number of points out of the header and writes plain whole
// numbers.
std::string UxdFile(std::int64_t n, bool counted) {
  Lines lines;
  lines << ";  Synthetic scan, Cu K-alpha, coupled 2theta/theta"
        << "_FILEVERSION=1"
        << "_SAMPLE='Synthetic scan'"
        << "_WL1=1.540560"
        << "_WL2=1.544390"
        << "_WLRATIO=0.500000"
        << "_DRIVE='COUPLED'"
        << "_STEPTIME=1.000000"
        << "_STEPSIZE=0.001000"
        << "_STEPMODE='C'"
        << "_START=5.000000";
  if (counted) lines << "_STEPCOUNT=" + Whole(n);
  lines << "_COUNTS";
  if (counted) {
    std::string text;
    // Has its own loop because the point belongs inside the eight columns, "    180.", and
    // CountLines justifies the bare number.
    for (std::int64_t i = 0; i < n; ++i) {
      text += RightJustified(Whole(SyntheticCount(i)) + ".", 8);
      if (i % 8 == 7 || i == n - 1) {
        lines << text;
        text.clear();
      }
    }
  } else {
    CountLines(lines, n, 8, 8, AsIs);
  }
  return lines.text();
}

// The end of the angle range is set half a step beyond the last point. For 100 000 points that is
// 104.9995 instead of 104.999, and range over step comes to 99999.5, well away from a whole number
// where rounding could tip a derived point count either way.
std::string UdfFile(std::int64_t n) {
  Lines lines;
  lines << "SampleIdent,Synthetic scan ,/"
        << "Title1,Synthetic,/"
        << "Anode,Cu,/"
        << "LabdaAlpha1,1.54060,/"
        << "LabdaAlpha2,1.54439,/"
        << "RatioAlpha21,0.50000,/"
        << "DataAngleRange," + RightJustified(FixedDecimals(kStart, 4), 9) + "," +
               RightJustified(FixedDecimals(kStart + (static_cast<double>(n) - 0.5) * kStep, 4),
                              9) +
               ",/"
        << "ScanStepSize,0.001,/"
        << "ScanStepTime,  1.000,/"
        << "ScanType,STEPSCAN,/"
        << "RawScan";
  std::string text;
  for (std::int64_t i = 0; i < n; ++i) {
    // The slash after the last count closes the data; every other count is followed by a comma.
    text += Count(i, 8) + (i == n - 1 ? "/" : ",");
    if (i % 8 == 7 || i == n - 1) {
      lines << text;
      text.clear();
    }
  }
  // When the last line is full, a blank line follows it. This applies to the benchmark's own scan,
  // as 100 000 is a multiple of 8.
  if (n % 8 == 0) lines << "";
  return lines.text();
}

// The file opens with exactly one line that is not data. BenchSession types "1" as the number of
// header lines, so the two have to be changed together. The intensities cycle through the
// fractions 0, 0.25, 0.5 and 0.75, which gives the reader decimals to parse.
std::string XyFile(std::int64_t n) {
  Lines lines;
  lines << "Synthetic scan";
  for (std::int64_t i = 0; i < n; ++i) {
    lines << RightJustified(FixedDecimals(Angle(i), 3), 9) + ", " +
                 RightJustified(FixedDecimals(static_cast<double>(SyntheticCount(i)) +
                                                  static_cast<double>(i % 4) * 0.25,
                                              3),
                                10);
  }
  return lines.text();
}

std::string GsasFile(std::int64_t n) {
  // Rounded up to whole records of ten: 95 points would need 10 records. The data lines are filled
  // to that full number, so the file would then hold 100 counts while the bank line still says 95.
  const std::int64_t records = (n + 9) / 10;
  Lines lines;
  // Header lines are padded to 80 columns, the width that ten counts of eight columns give the
  // data lines. Start and step are written in hundredths of a degree, as 500.000 and 0.10000.
  lines << LeftJustified("Synthetic scan", 80)
        << LeftJustified("BANK 1 " + RightJustified(Whole(n), 6) + " " +
                             RightJustified(Whole(records), 6) + " CONST " +
                             RightJustified(FixedDecimals(kStart * 100, 3), 10) + " " +
                             RightJustified(FixedDecimals(kStep * 100, 5), 10) + " 0 0 STD",
                         80);
  CountLines(lines, records * 10, 10, 8, AsIs);
  return lines.text();
}

std::string DbwFile(std::int64_t n) {
  Lines lines;
  lines << RightJustified(FixedDecimals(kStart, 3), 8) +
               RightJustified(FixedDecimals(kStep, 3), 8) +
               RightJustified(FixedDecimals(Angle(n - 1), 3), 8) + "  Synthetic scan";
  // Dropping the first character, a blank because counts are short, leaves 63 of the 64 columns; a
  // blank and the angle in eight columns make 72. The angle is that of the line's eighth point,
  // 5.007 on the first line, and is worked out from first even if the line holds fewer counts.
  CountLines(lines, n, 8, 8, [](std::string text, std::int64_t first, bool) {
    return LeftJustified(text.substr(1), 63) + " " +
           RightJustified(FixedDecimals(Angle(first + 7), 3), 8);
  });
  return lines.text();
}

std::string ArdFile(std::int64_t n) {
  Lines lines;
  lines << "Synthetic scan"
        << RightJustified(FixedDecimals(kStart, 4), 12) +
               RightJustified(FixedDecimals(kStart + (static_cast<double>(n) - 0.5) * kStep, 4),
                              12) +
               RightJustified(FixedDecimals(kStep, 7), 12) +
               RightJustified(FixedDecimals(1.0, 8), 12) + "   not read" +
               RightJustified("1.5406", 13)
        << "Detector 1"
        << "   3   7  99"
        << "  14   5   0"
        << ""
        << "   angle    rate   sigma";
  for (std::int64_t i = 0; i < n; ++i) {
    // The rate column takes 60 times the count and the sigma column 60 times its square root: 180
    // becomes 10800.0 and 804.98. At the peaks a rate such as 360000.0 fills all eight columns, so
    // the blank written after the angle is what keeps the two apart.
    const double c = static_cast<double>(SyntheticCount(i));
    lines << RightJustified(FixedDecimals(Angle(i), 4), 9) + " " +
                 RightJustified(FixedDecimals(60 * c, 1), 8) +
                 RightJustified(FixedDecimals(60 * std::sqrt(c), 2), 8);
  }
  return lines.text();
}

std::string MdiAscFile(std::int64_t n) {
  Lines lines;
  // Each << starts a new line, so XBEG, XEND, XINC, NPTS and DATA each stand on a line of their
  // own even where the code puts several in one row.
  lines << "IDEN=Synthetic scan   run 1"
        << "DATE=03-07-99"
        << "XRAY  CU KALPHA"
        << "XBEG " + FixedDecimals(kStart, 3) << "XEND " + FixedDecimals(Angle(n - 1), 3)
        << "XINC " + FixedDecimals(kStep, 3) << "NPTS " + Whole(n) << "DATA";
  for (std::int64_t i = 0; i < n; ++i)
    lines << RightJustified(FixedDecimals(Angle(i), 3), 7) + Count(i, 8);
  // The data are closed by this word, besides being counted by NPTS in the header.
  lines << "END";
  return lines.text();
}

std::string MdiFile(std::int64_t n) {
  // The second line carries the whole geometry in one row: start, step, a 1, the anode, the
  // wavelength, the end and the number of points. The counts follow directly.
  Lines lines;
  lines << "Synthetic scan, 3 hours"
        << FixedDecimals(kStart, 3) + " " + FixedDecimals(kStep, 3) + " 1 CU 1.5406 " +
               FixedDecimals(Angle(n - 1), 3) + " " + Whole(n);
  CountLines(lines, n, 8, 8, AsIs);
  // As in UdfFile, a full last line is followed by a blank one.
  if (n % 8 == 0) lines << "";
  return lines.text();
}

std::string GsasCifFile(std::int64_t n) {
  // Pads the key to 39 columns and the value to 11, so that header items are 50 columns wide and
  // their values end in the same column.
  const auto name = [](std::string_view key, const std::string& value) {
    return LeftJustified(key, 39) + RightJustified(value, 11);
  };
  Lines lines;
  lines << "data_synthetic"
        << "_publ_section_title"
        << ";Synthetic scan"
        << ";" << name("_diffrn_radiation_wavelength", "1.540560")
        << name("_pd_meas_2theta_range_min", FixedDecimals(kStart, 5))
        << name("_pd_meas_2theta_range_max",
                FixedDecimals(kStart + (static_cast<double>(n) - 0.5) * kStep, 5))
        << name("_pd_meas_2theta_range_inc", FixedDecimals(kStep, 5)) << "loop_"
        << "      _pd_meas_intensity_total"
        << "      _pd_proc_ls_weight"
        << "      _pd_calc_intensity_total";
  // One row for the three columns named in the loop above. A count of 180 gives "180(13)   0.0123
  // 182.0": the rounded-down square root in brackets, a constant weight, and a calculated value
  // set 2 higher so that it differs from the measured one. A reader that takes the wrong column
  // gets wrong numbers.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t c = SyntheticCount(i);
    lines << "  " + Whole(c) + "(" +
                 Whole(static_cast<std::int64_t>(std::sqrt(static_cast<double>(c)))) +
                 ")   0.0123   " + Whole(c + 2) + ".0";
  }
  return lines.text();
}

std::string StoeAsciiFile(std::int64_t n) {
  // The blanks in front of the numbers are part of the layout: they place the start, end and step
  // under the headings of the line before, and the time and number of steps under theirs.
  Lines lines;
  lines << "  STOE Powder Diffraction System          05-Mar-03"
        << "Title  : Synthetic scan   (capillary)"
        << "  Wavelength: 1.540598  Cu K alpha1"
        << "  Range 1 :  2Theta scan"
        << "                                 2Theta begin   end     step"
        << std::string(33, ' ') + RightJustified(FixedDecimals(kStart, 3), 9) +
               RightJustified(FixedDecimals(Angle(n - 1), 3), 9) +
               RightJustified(FixedDecimals(kStep, 3), 9)
        << "  Scan mode    : Transmission, moving PSD"
        << "  Time/step (s)                                      No. of steps"
        << std::string(17, ' ') + RightJustified("1.0", 7) + std::string(33, ' ') +
               RightJustified(Whole(n), 6)
        << "  Intensities"
        << "  -----------";
  // Every data line begins with the number of its first point, counted from 1: the first line has
  // 1, the second 11.
  CountLines(lines, n, 10, 7, [](std::string text, std::int64_t first, bool) {
    return RightJustified(Whole(first + 1), 8) + " " + text;
  });
  return lines.text();
}

// A Bruker raw file of the fourth version: a preamble, the sample's record, one range header
// and float32 counts, the fields little-endian.
std::string BrukerRawFile(std::int64_t n) {
  std::string bytes;
  // Writes the low bytes of a value at a fixed offset, lowest first, whatever the byte order of
  // the machine. The buffer grows with zeros if the field lies past its end, so fields that are
  // not set read as zero.
  const auto put = [&bytes](std::size_t at, std::uint64_t bits, std::size_t width) {
    if (bytes.size() < at + width) bytes.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
  };
  // Takes the bit pattern of the double as an integer, since put works on integers only.
  const auto real64 = [&put](std::size_t at, double v) {
    put(at, std::bit_cast<std::uint64_t>(v), 8);
  };
  constexpr std::string_view kSample = "Synthetic scan";
  // The offsets build on one another. With a sample name of 14 characters the range header starts
  // at 61 + 36 + 14 = 111 and the counts at 271, so a longer name moves everything behind it.
  constexpr std::size_t kRecord = 61;
  constexpr std::size_t kRange = kRecord + 36 + kSample.size();
  constexpr std::size_t kCounts = kRange + 160;
  // Setting the last count first brings the buffer to its full size in one step. It has to come
  // before the replace calls below: replace throws when its position lies past the end of the
  // string.
  put(kCounts + 4 * static_cast<std::size_t>(n) - 4, 0, 4);
  // The explicit length keeps the zero byte that ends the signature; built from the bare literal,
  // the view would stop before it.
  bytes.replace(0, 8, std::string_view("RAW4.00\0", 8));
  // The size of the sample's record, 50 bytes here, is stored twice: in the preamble and again
  // inside the record.
  put(56, kRange - kRecord, 4);
  put(kRecord, 10, 4);
  put(kRecord + 4, kRange - kRecord, 4);
  bytes.replace(kRecord + 12, 8, "SAMPLEID");
  bytes.replace(kRecord + 36, kSample.size(), kSample);
  put(kRange + 4, static_cast<std::uint64_t>(n), 4);
  bytes.replace(kRange + 32, 14, "Locked Coupled");
  real64(kRange + 72, kStart);
  real64(kRange + 80, kStep);
  put(kRange + 92, std::bit_cast<std::uint32_t>(1.0F), 4);
  real64(kRange + 112, 1.54056);
  put(kRange + 136, 4, 4);
  for (std::int64_t i = 0; i < n; ++i) {
    // Quarters are exact in a float32, so the file holds precisely the intended values.
    const float count = static_cast<float>(SyntheticCount(i)) + 0.25F * static_cast<float>(i % 4);
    put(kCounts + 4 * static_cast<std::size_t>(i), std::bit_cast<std::uint32_t>(count), 4);
  }
  return bytes;
}

// The header keys of a Rigaku scan (a part of what a diffractometer writes), RAS style.
std::vector<std::string> RigakuHeader(std::int64_t n) {
  // Only the number of points, the start, the step and the stop follow the scan; the remaining
  // keys are fixed text. RasFile places the list between its header marks.
  return {"*FILE_SAMPLE \"Synthetic scan\"",
          "*HW_XG_TARGET_NAME \"Cu\"",
          "*HW_XG_WAVE_LENGTH_ALPHA1 \"1.540593\"",
          "*HW_XG_WAVE_LENGTH_ALPHA2 \"1.544414\"",
          "*HW_XG_WAVE_LENGTH_BETA \"1.392246\"",
          "*MEAS_COND_XG_WAVE_TYPE \"Ka\"",
          "*MEAS_DATA_COUNT \"" + Whole(n) + "\"",
          "*MEAS_SCAN_AXIS_X \"TwoThetaTheta\"",
          "*MEAS_SCAN_AXIS_X_INTERNAL \"TwoThetaTheta\"",
          "*MEAS_SCAN_MODE \"CONTINUOUS\"",
          "*MEAS_SCAN_SPEED \"2.0000\"",
          "*MEAS_SCAN_SPEED_UNIT \"deg/min\"",
          "*MEAS_SCAN_START \"" + FixedDecimals(kStart, 4) + "\"",
          "*MEAS_SCAN_STEP \"" + FixedDecimals(kStep, 4) + "\"",
          "*MEAS_SCAN_STOP \"" + FixedDecimals(Angle(n - 1), 4) + "\"",
          "*MEAS_SCAN_UNIT_X \"deg\"",
          "*MEAS_SCAN_UNIT_Y \"counts\""};
}

std::string RasFile(std::int64_t n) {
  Lines lines;
  lines << "*RAS_DATA_START"
        << "*RAS_HEADER_START";
  for (const std::string& line : RigakuHeader(n)) lines << line;
  lines << "*RAS_HEADER_END"
        << "*RAS_INT_START";
  for (std::int64_t i = 0; i < n; ++i) {
    // Three columns to a line: angle, count and a factor-like third value that is 1 throughout.
    // The first line reads "5.0000 180.0000 1.0000".
    lines << FixedDecimals(Angle(i), 4) + " " + Whole(SyntheticCount(i)) + ".0000 1.0000";
  }
  lines << "*RAS_INT_END"
        << "*RAS_DATA_END";
  return lines.text();
}

// A zip archive of a tab-separated profile and its measurement conditions.
std::string RasxFile(std::int64_t n) {
  // Both the profile and the conditions begin with the UTF-8 byte order mark, so the reader meets
  // it in front of the first number as well as in front of the XML.
  std::string profile = "\xEF\xBB\xBF";
  for (std::int64_t i = 0; i < n; ++i) {
    profile += FixedDecimals(Angle(i), 4) + "\t" + Whole(SyntheticCount(i)) + "\t1\r\n";
  }
  const std::string conditions =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MeasurementConditions>\r\n"
      "<GeneralInformation><SampleName>Synthetic scan</SampleName></GeneralInformation>\r\n"
      "<HWConfigurations><XrayGenerator><WaveType>Ka</WaveType>"
      "<WavelengthKalpha1>1.540593</WavelengthKalpha1><WavelengthKalpha2>1.544414"
      "</WavelengthKalpha2></XrayGenerator></HWConfigurations>\r\n<ScanInformation>"
      "<AxisName>TwoThetaTheta</AxisName><Mode>CONTINUOUS</Mode><Start>" +
      FixedDecimals(kStart, 4) + "</Start><Stop>" + FixedDecimals(Angle(n - 1), 4) +
      "</Stop><Step>" + FixedDecimals(kStep, 4) +
      "</Step><Speed>2.0000</Speed><SpeedUnit>deg/min</SpeedUnit><DataCount>" + Whole(n) +
      "</DataCount></ScanInformation>\r\n</MeasurementConditions>";
  // Packed in memory; the archive's bytes then go to disk through WriteText like the text of the
  // other formats.
  return test::ZipOf({{"Data0/Profile0.txt", profile},
                      {"Data0/MesurementConditions0.xml", conditions},
                      {"root.xml", "<Root Version=\"1.1.0.0\"/>"}});
}

// An XRDML 2.1 scan as a diffractometer writes it: the counts of every step on one line.
std::string XrdmlFile(std::int64_t n) {
  std::string counts;
  // The separator goes in front of each count but the first, which leaves no blank at the end. As
  // a count has at least three digits, 100 000 of them make a single line of about 400 000
  // characters or more, which tests how a reader copes with very long lines.
  for (std::int64_t i = 0; i < n; ++i) counts += (i == 0 ? "" : " ") + Whole(SyntheticCount(i));
  Lines lines;
  lines
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      << "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/2.1\" status=\"Completed\">"
      << "\t<sample type=\"To be analyzed\"><id>Synthetic scan</id><name/></sample>"
      << "\t<xrdMeasurement measurementType=\"Scan\" status=\"Completed\">"
      << "\t\t<usedWavelength intended=\"K-Alpha\">"
      << "\t\t\t<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>"
      << "\t\t\t<kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2>"
      << "\t\t\t<ratioKAlpha2KAlpha1>0.5000</ratioKAlpha2KAlpha1>"
      << "\t\t</usedWavelength>"
      << "\t\t<scan appendNumber=\"0\" mode=\"Continuous\" scanAxis=\"Gonio\" status=\"Completed\">"
      << "\t\t\t<dataPoints>"
      << "\t\t\t\t<positions axis=\"2Theta\" unit=\"deg\">"
      << "\t\t\t\t\t<startPosition>" + FixedDecimals(kStart, 5) + "</startPosition>"
      << "\t\t\t\t\t<endPosition>" + FixedDecimals(Angle(n - 1), 5) + "</endPosition>"
      << "\t\t\t\t</positions>"
      << "\t\t\t\t<commonCountingTime unit=\"seconds\">1.000</commonCountingTime>"
      << "\t\t\t\t<counts unit=\"counts\">" + counts + "</counts>"
      << "\t\t\t</dataPoints>"
      << "\t\t</scan>"
      << "\t</xrdMeasurement>"
      << "</xrdMeasurements>";
  return lines.text();
}

// A BRML archive of one scan, stored rather than deflated so that the read, not the unpacking,
// is measured: a row of time, absorber, 2-theta, theta and counts for each step.
std::string BrmlFile(std::int64_t n) {
  Lines lines;
  lines << "<?xml version=\"1.0\"?>"
        << "<RawData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        << "  <DataRoutes>"
        << "    <DataRoute RouteFlag=\"Measured\">"
        << "      <ScanInformation ScanName=\"LockedCoupled\"><TimePerStep>1</TimePerStep>"
        << "        <ScanAxes><ScanAxisInfo AxisId=\"TwoTheta\"><Start>" +
               FixedDecimals(kStart, 9) + "</Start><Stop>" + FixedDecimals(Angle(n - 1), 9) +
               "</Stop><Increment>" + FixedDecimals(kStep, 9) +
               "</Increment></ScanAxisInfo></ScanAxes>"
        << "      </ScanInformation>";
  // The order of the values in a row is tied to the RawDataView elements written afterwards: Start
  // 0 is the time, Start 2 with Length 2 the two angles, and Start 4 the counts. The first row is
  // 1,1,5.000000000,2.500000000,180. Moving a value means changing those numbers too.
  for (std::int64_t i = 0; i < n; ++i) {
    lines << "      <Datum>1,1," + FixedDecimals(Angle(i), 9) + "," +
                 FixedDecimals(Angle(i) / 2.0, 9) + "," + Whole(SyntheticCount(i)) + "</Datum>";
  }
  lines << "      <DataViews>"
        << "        <RawDataView xsi:type=\"FixedRawDataView\" Start=\"0\" Length=\"1\" "
           "LogicName=\"MeasuredTime\" />"
        << "        <RawDataView xsi:type=\"VaryingRawDataView\" Start=\"2\" Length=\"2\"><Varying>"
           "<FieldDefinitions FieldName=\"TwoTheta\" /><FieldDefinitions FieldName=\"Theta\" />"
           "</Varying></RawDataView>"
        << "        <RawDataView xsi:type=\"RecordedRawDataView\" Start=\"4\" Length=\"1\" />"
        << "      </DataViews>"
        << "    </DataRoute>"
        << "  </DataRoutes>"
        << "  <FixedInformation><Tube><WaveLengthAlpha1 Unit=\"A\" Value=\"1.5406\" />"
           "<WaveLengthAlpha2 Unit=\"A\" Value=\"1.54439\" /><WaveLengthRatio Value=\"0.5\" />"
           "</Tube></FixedInformation>"
        << "</RawData>";
  return test::ZipOf({{"Experiment0/RawData0.xml", lines.text()}});
}

// A beamline's FXYE file: 2-theta in centidegrees, fractional intensities and their esds.
std::string FxyeFile(std::int64_t n) {
  Lines lines;
  lines << "Synthetic scan"
        << "# Calibrated wavelength = 0.413529"
        << "BANK 1 " + Whole(n) + " " + Whole(n) + " CONS 500.000 0.100 0 0 FXYE";
  for (std::int64_t i = 0; i < n; ++i) {
    // The fractional part is added before the square root is taken, so the error belongs to the
    // very intensity written beside it.
    const double count = static_cast<double>(SyntheticCount(i)) + static_cast<double>(i % 4) * 0.25;
    lines << RightJustified(FixedDecimals(100.0 * Angle(i), 3), 12) +
                 RightJustified(FixedDecimals(count, 4), 11) +
                 RightJustified(FixedDecimals(std::sqrt(count), 5), 15);
  }
  return lines.text();
}

// An x-y-e file as the powder-solution programs have it: the wavelength alone, then x, y, sigma.
std::string XyeFile(std::int64_t n) {
  Lines lines;
  lines << "1.5406";
  // Point 1 is a good check of the columns: its count is 187, its intensity 187.2500 and its sigma
  // 13.6839, at the angle 5.0010.
  for (std::int64_t i = 0; i < n; ++i) {
    const double count = static_cast<double>(SyntheticCount(i)) + static_cast<double>(i % 4) * 0.25;
    lines << RightJustified(FixedDecimals(Angle(i), 4), 12) +
                 RightJustified(FixedDecimals(count, 4), 12) +
                 RightJustified(FixedDecimals(std::sqrt(count), 4), 12);
  }
  return lines.text();
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps the bytes as they were built: text mode could alter the line ends, and some
  // of the inputs are archives or raw binary data.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// ---- sessions ---------------------------------------------------------------------------------

// A session whose questions are answered as kavit-convert answers them without options; an x-y
// input has one header line, its title.
struct BenchSession {
  BenchSession() {
    // The pattern may take as many points as its arrays hold, so that the scans used here are not
    // cut short by a lower limit.
    session->pattern.maxPoints = PowderPattern::kCapacity;
    constexpr int kOk = 1;
    // One answer serves the three dialogs whose preset values are accepted as they stand. The x-y
    // input dialog needs its own, because the number of header lines has to be typed before the
    // button is pressed.
    const auto ok = [](MemoryUser& user) { user.press(kOk); };
    toolkit.setPlayer(wavelength_dialog::kTemplate, ok);
    toolkit.setPlayer(slit_dialog::kTemplate, ok);
    toolkit.setPlayer(ascii_output_dialog::kTemplate, ok);
    toolkit.setPlayer(xy_input_dialog::kTemplate, [](MemoryUser& user) {
      user.type(xy_input_dialog::kHeaderLines, "1");
      user.press(kOk);
    });
  }

  // The order of the members matters: they are initialised from top to bottom, the questions refer
  // to the toolkit, and the session is built from the questions and the clock. They are destroyed
  // in reverse, so the session goes first.
  MemoryToolkit toolkit;
  ToolkitQuestions questions{toolkit};
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
};

void ReadScan(benchmark::State& state, ReadFunction reader, const std::string& text,
              std::string_view name) {
  // Everything up to the loop is outside the measured time, and so is the building of the text,
  // which is finished before this function is called. The folder is declared first and is thus
  // removed last, after the session has gone.
  const TempFolder folder;
  const std::string path = folder.file(name);
  WriteText(path, text);
  BenchSession s;
  PowderPattern& pattern = s.session->pattern;
  // The path is given in two ways: here by name, and in the loop as an open channel.
  // BM_ReadStoeRaw relies on the name alone.
  s.session->selection.inputPath.assign(path);
  // One round opens the file, reads it and closes it, so the cost of opening and closing is part
  // of the result. Each round reads into the same session and replaces the scan of the round
  // before.
  for (auto _ : state) {
    if (!s.session->inputChannel.openForReading(path)) {
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      state.SkipWithError("cannot open the input");
      break;
    }
    const ConversionStatus status = reader(*s.session);
    // Closed before the status is looked at, so that a failed read does not leave the file open.
    s.session->inputChannel.close();
    // Cleared in each round so that what the toolkit keeps of the dialogs does not grow with the
    // number of rounds.
    s.toolkit.clearShown();
    if (status != ConversionStatus::success) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  // This is the number of points the reader found, not the number written into the file, so a
  // reader that stops early shows up as a smaller counter.
  state.counters["points"] = pattern.pointCount;
  // The iterations are widened to 64 bits before multiplying: at 100 000 points, an int32 product
  // would overflow from 21 475 rounds on.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pattern.pointCount);
}

void WriteScan(benchmark::State& state, WriteFunction writer, std::int64_t points,
               std::string_view name) {
  const TempFolder folder;
  const std::string path = folder.file(name);
  BenchSession s;
  // The scan is set up once, ahead of the measured loop, and each round writes it again to the
  // same path. The number of points must not exceed the capacity of the pattern's arrays.
  PowderPattern& pattern = s.session->pattern;
  pattern.title.assign("Synthetic scan");
  pattern.wavelength1 = 1.54056F;
  pattern.wavelength2 = 1.54439F;
  pattern.intensityRatio = 0.5F;
  pattern.twoThetaStart = static_cast<float>(kStart);
  pattern.twoThetaStep = static_cast<float>(kStep);
  // The angle of the last point itself, without the extra half step that some of the text inputs
  // have.
  pattern.twoThetaEnd = static_cast<float>(Angle(points - 1));
  pattern.countTime = 1.0F;
  pattern.pointCount = static_cast<std::int32_t>(points);
  for (std::int64_t i = 0; i < points; ++i) {
    pattern.intensities[static_cast<std::size_t>(i)] =
        static_cast<float>(SyntheticCount(i)) + static_cast<float>(i % 4) * 0.25F;
  }
  s.session->selection.outputPath.assign(path);
  for (auto _ : state) {
    if (!s.session->outputChannel.openForWriting(path)) {
      state.SkipWithError("cannot open the output");
      break;
    }
    const ConversionStatus status = writer(*s.session);
    // Closed whatever the writer returned, and its result counts: buffered data may reach the disk
    // only now, so a full disk can show up here although the writer reported success.
    const bool closed = s.session->outputChannel.close();
    s.toolkit.clearShown();
    if (status != ConversionStatus::success || !closed) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * points);
}

// ---- the benchmarks ---------------------------------------------------------------------------

void BM_ReadAsciiXy(benchmark::State& s) { ReadScan(s, ReadAsciiXy, XyFile(kPoints), "in.dat"); }
void BM_ReadGsas(benchmark::State& s) { ReadScan(s, ReadGsas, GsasFile(kPoints), "in.gsa"); }
// Measures the file without a point count at the full 100 000 points; the counted variant below
// has to stop at 99 999, because 100 000 would need a sixth column.
void BM_ReadUxd(benchmark::State& s) {
  ReadScan(s, ReadSiemensUxd, UxdFile(kPoints, false), "in.uxd");
}
void BM_ReadUxdCounted(benchmark::State& s) {
  ReadScan(s, ReadSiemensUxd, UxdFile(kMostUxdPoints, true), "in.uxd");
}
void BM_ReadScintagArd(benchmark::State& s) {
  ReadScan(s, ReadScintagArd, ArdFile(kPoints), "in.ard");
}
void BM_ReadDbw(benchmark::State& s) { ReadScan(s, ReadDbw, DbwFile(kPoints), "in.dbw"); }
void BM_ReadMdiAsc(benchmark::State& s) { ReadScan(s, ReadMdiAsc, MdiAscFile(kPoints), "in.asc"); }
void BM_ReadMdiMdi(benchmark::State& s) { ReadScan(s, ReadMdiMdi, MdiFile(kPoints), "in.mdi"); }
void BM_ReadGsasCif(benchmark::State& s) {
  ReadScan(s, ReadGsasCif, GsasCifFile(kPoints), "in.cif");
}
// The file name is the same as for the MDI reader, but each benchmark has a folder of its own and
// names its reader directly, so the extension decides nothing.
void BM_ReadStoeAscii(benchmark::State& s) {
  ReadScan(s, ReadStoeAscii, StoeAsciiFile(kPoints), "in.asc");
}
void BM_ReadPhilipsUdf(benchmark::State& s) {
  ReadScan(s, ReadPhilipsUdf, UdfFile(kPoints), "in.udf");
}
void BM_ReadRigakuRas(benchmark::State& s) {
  ReadScan(s, ReadRigakuRas, RasFile(kPoints), "in.ras");
}
void BM_ReadRigakuRasx(benchmark::State& s) {
  ReadScan(s, ReadRigakuRasx, RasxFile(kPoints), "in.rasx");
}

void BM_ReadGsasFxye(benchmark::State& s) {
  ReadScan(s, ReadGsasFxye, FxyeFile(kPoints), "in.fxye");
}
void BM_ReadAsciiXye(benchmark::State& s) { ReadScan(s, ReadAsciiXye, XyeFile(kPoints), "in.xye"); }

// A Stoe raw file as the writer makes it.
void BM_ReadStoeRaw(benchmark::State& state) {
  const TempFolder folder;
  const std::string path = folder.file("in.raw");
  {
    // The input is made by the program's own writer in a session of its own. The block ends that
    // session before the measured one begins, so nothing but the file passes between them. Only
    // the number of points and the intensities are set; the rest of the pattern keeps its initial
    // values.
    BenchSession s;
    PowderPattern& pattern = s.session->pattern;
    pattern.pointCount = static_cast<std::int32_t>(kMostStoeRawPoints);
    for (std::int64_t i = 0; i < kMostStoeRawPoints; ++i) {
      pattern.intensities[static_cast<std::size_t>(i)] = static_cast<float>(SyntheticCount(i));
    }
    s.session->selection.outputPath.assign(path);
    // Starting from a status other than success makes a file that cannot be opened count as a
    // failure too.
    ConversionStatus status = ConversionStatus::notAvailable;
    if (s.session->outputChannel.openForWriting(path)) status = WriteStoeRaw(*s.session);
    s.session->outputChannel.close();
    if (status != ConversionStatus::success) {
      state.SkipWithError("cannot make the input");
      return;
    }
  }
  BenchSession s;
  PowderPattern& pattern = s.session->pattern;
  s.session->selection.inputPath.assign(path);
  for (auto _ : state) {
    ConversionStatus status = ConversionStatus::notAvailable;
    // The reader is given no open channel, unlike those run through ReadScan; it has only the path
    // in the session's selection to go by. That is why this benchmark has its own loop.
    status = ReadStoeRaw(*s.session);
    if (status != ConversionStatus::success) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  state.counters["points"] = pattern.pointCount;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pattern.pointCount);
}

void BM_ReadBrukerRaw(benchmark::State& s) {
  ReadScan(s, ReadBrukerRaw, BrukerRawFile(kPoints), "in.raw");
}
void BM_ReadXrdml(benchmark::State& s) { ReadScan(s, ReadXrdml, XrdmlFile(kPoints), "in.xrdml"); }
void BM_ReadBrml(benchmark::State& s) { ReadScan(s, ReadBrukerBrml, BrmlFile(kPoints), "in.brml"); }

void BM_WriteAsciiXy(benchmark::State& s) { WriteScan(s, WriteAsciiXy, kPoints, "out.dat"); }
void BM_WriteGsas(benchmark::State& s) { WriteScan(s, WriteGsas, kPoints, "out.gsa"); }
// Limited to 32 767 points like the matching read, so the two rates are measured on scans of equal
// length.
void BM_WriteStoeRaw(benchmark::State& s) {
  WriteScan(s, WriteStoeRaw, kMostStoeRawPoints, "out.raw");
}
void BM_WriteUxd(benchmark::State& s) { WriteScan(s, WriteSiemensUxd, kMostUxdPoints, "out.uxd"); }
void BM_WriteDbw(benchmark::State& s) { WriteScan(s, WriteDbw, kPoints, "out.dbw"); }
void BM_WriteGsasFxye(benchmark::State& s) { WriteScan(s, WriteGsasFxye, kPoints, "out.fxye"); }
void BM_WriteAsciiXye(benchmark::State& s) { WriteScan(s, WriteAsciiXye, kPoints, "out.xye"); }

// Registration happens while the program starts, before main runs. Times are shown in
// milliseconds; the points per second come from the items that each benchmark sets. A new
// benchmark function does not run until it is listed here.
BENCHMARK(BM_ReadAsciiXy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGsas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUxd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUxdCounted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScintagArd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDbw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMdiAsc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMdiMdi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGsasCif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoeAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPhilipsUdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBrukerRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRigakuRas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRigakuRasx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXrdml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBrml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGsasFxye)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsciiXye)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAsciiXy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGsas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStoeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUxd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDbw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGsasFxye)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAsciiXye)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavit::bench

// Expands to the program's main function, which is why it stands outside the namespaces.
BENCHMARK_MAIN();
