// Points per second of every codec, reading and writing a scan of 100 000 points (or the most
// its format holds) through temporary files, with the questions answered as the batch
// converter answers them. Each benchmark's items are the points of the scan.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "core/clock.h"
#include "core/session.h"
#include "formats/ascii_xy.h"
#include "formats/ascii_xye.h"
#include "formats/dbw.h"
#include "formats/format_registry.h"
#include "formats/gsas.h"
#include "formats/gsas_cif.h"
#include "formats/gsas_fxye.h"
#include "formats/mdi_asc.h"
#include "formats/mdi_mdi.h"
#include "formats/philips_udf.h"
#include "formats/scintag_ard.h"
#include "formats/siemens_uxd.h"
#include "formats/stoe_ascii.h"
#include "formats/stoe_raw.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"

namespace kavit::bench {
namespace {

constexpr std::int64_t kPoints = 100000;
constexpr std::int64_t kMostUxdPoints = 99999;      // the point count has five columns
constexpr std::int64_t kMostStoeRawPoints = 32767;  // the point count is an int16
constexpr double kStart = 5.0;
constexpr double kStep = 0.001;

// ---- inputs, laid out as bench/make_scan.sh lays them out ------------------------------------

class Lines {
 public:
  Lines& operator<<(std::string_view line) {
    text_.append(line).append("\r\n");
    return *this;
  }
  std::string text() const { return text_; }

 private:
  std::string text_;
};

double Angle(std::int64_t i) { return kStart + static_cast<double>(i) * kStep; }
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
    if ((i + 1) % static_cast<std::int64_t>(perLine) == 0 || last) {
      lines << finish(text, i - i % static_cast<std::int64_t>(perLine), last);
      text.clear();
    }
  }
}
std::string AsIs(std::string text, std::int64_t, bool) { return text; }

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
    text += Count(i, 8) + (i == n - 1 ? "/" : ",");
    if (i % 8 == 7 || i == n - 1) {
      lines << text;
      text.clear();
    }
  }
  if (n % 8 == 0) lines << "";
  return lines.text();
}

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
  const std::int64_t records = (n + 9) / 10;
  Lines lines;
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
    const double c = static_cast<double>(SyntheticCount(i));
    lines << RightJustified(FixedDecimals(Angle(i), 4), 9) + " " +
                 RightJustified(FixedDecimals(60 * c, 1), 8) +
                 RightJustified(FixedDecimals(60 * std::sqrt(c), 2), 8);
  }
  return lines.text();
}

std::string MdiAscFile(std::int64_t n) {
  Lines lines;
  lines << "IDEN=Synthetic scan   run 1"
        << "DATE=03-07-99"
        << "XRAY  CU KALPHA"
        << "XBEG " + FixedDecimals(kStart, 3) << "XEND " + FixedDecimals(Angle(n - 1), 3)
        << "XINC " + FixedDecimals(kStep, 3) << "NPTS " + Whole(n) << "DATA";
  for (std::int64_t i = 0; i < n; ++i)
    lines << RightJustified(FixedDecimals(Angle(i), 3), 7) + Count(i, 8);
  lines << "END";
  return lines.text();
}

std::string MdiFile(std::int64_t n) {
  Lines lines;
  lines << "Synthetic scan, 3 hours"
        << FixedDecimals(kStart, 3) + " " + FixedDecimals(kStep, 3) + " 1 CU 1.5406 " +
               FixedDecimals(Angle(n - 1), 3) + " " + Whole(n);
  CountLines(lines, n, 8, 8, AsIs);
  if (n % 8 == 0) lines << "";
  return lines.text();
}

std::string GsasCifFile(std::int64_t n) {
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
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t c = SyntheticCount(i);
    lines << "  " + Whole(c) + "(" +
                 Whole(static_cast<std::int64_t>(std::sqrt(static_cast<double>(c)))) +
                 ")   0.0123   " + Whole(c + 2) + ".0";
  }
  return lines.text();
}

std::string StoeAsciiFile(std::int64_t n) {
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
  CountLines(lines, n, 10, 7, [](std::string text, std::int64_t first, bool) {
    return RightJustified(Whole(first + 1), 8) + " " + text;
  });
  return lines.text();
}

// A beamline's FXYE file: 2-theta in centidegrees, fractional intensities and their esds.
std::string FxyeFile(std::int64_t n) {
  Lines lines;
  lines << "Synthetic scan"
        << "# Calibrated wavelength = 0.413529"
        << "BANK 1 " + Whole(n) + " " + Whole(n) + " CONS 500.000 0.100 0 0 FXYE";
  for (std::int64_t i = 0; i < n; ++i) {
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
  for (std::int64_t i = 0; i < n; ++i) {
    const double count = static_cast<double>(SyntheticCount(i)) + static_cast<double>(i % 4) * 0.25;
    lines << RightJustified(FixedDecimals(Angle(i), 4), 12) +
                 RightJustified(FixedDecimals(count, 4), 12) +
                 RightJustified(FixedDecimals(std::sqrt(count), 4), 12);
  }
  return lines.text();
}

void WriteText(const std::string& path, const std::string& text) {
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
    session->pattern.maxPoints = PowderPattern::kCapacity;
    constexpr int kOk = 1;
    const auto ok = [](MemoryUser& user) { user.press(kOk); };
    toolkit.setPlayer(wavelength_dialog::kTemplate, ok);
    toolkit.setPlayer(slit_dialog::kTemplate, ok);
    toolkit.setPlayer(ascii_output_dialog::kTemplate, ok);
    toolkit.setPlayer(xy_input_dialog::kTemplate, [](MemoryUser& user) {
      user.type(xy_input_dialog::kHeaderLines, "1");
      user.press(kOk);
    });
  }

  MemoryToolkit toolkit;
  ToolkitQuestions questions{toolkit};
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
};

void ReadScan(benchmark::State& state, ReadFunction reader, const std::string& text,
              std::string_view name) {
  const TempFolder folder;
  const std::string path = folder.file(name);
  WriteText(path, text);
  BenchSession s;
  PowderPattern& pattern = s.session->pattern;
  pattern.inputPath.assign(path);
  for (auto _ : state) {
    if (!s.session->inputChannel.openForReading(path)) {
      state.SkipWithError("cannot open the input");
      break;
    }
    const ConversionStatus status = reader(*s.session);
    s.session->inputChannel.close();
    s.toolkit.clearShown();
    if (status != ConversionStatus::success) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  state.counters["points"] = pattern.pointCount;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pattern.pointCount);
}

void WriteScan(benchmark::State& state, WriteFunction writer, std::int64_t points,
               std::string_view name) {
  const TempFolder folder;
  const std::string path = folder.file(name);
  BenchSession s;
  PowderPattern& pattern = s.session->pattern;
  pattern.title.assign("Synthetic scan");
  pattern.wavelength1 = 1.54056F;
  pattern.wavelength2 = 1.54439F;
  pattern.intensityRatio = 0.5F;
  pattern.twoThetaStart = static_cast<float>(kStart);
  pattern.twoThetaStep = static_cast<float>(kStep);
  pattern.twoThetaEnd = static_cast<float>(Angle(points - 1));
  pattern.countTime = 1.0F;
  pattern.pointCount = static_cast<std::int32_t>(points);
  for (std::int64_t i = 0; i < points; ++i) {
    pattern.intensities[static_cast<std::size_t>(i)] =
        static_cast<float>(SyntheticCount(i)) + static_cast<float>(i % 4) * 0.25F;
  }
  pattern.outputPath.assign(path);
  for (auto _ : state) {
    if (!s.session->outputChannel.openForWriting(path)) {
      state.SkipWithError("cannot open the output");
      break;
    }
    const ConversionStatus status = writer(*s.session);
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
void BM_ReadStoeAscii(benchmark::State& s) {
  ReadScan(s, ReadStoeAscii, StoeAsciiFile(kPoints), "in.asc");
}
void BM_ReadPhilipsUdf(benchmark::State& s) {
  ReadScan(s, ReadPhilipsUdf, UdfFile(kPoints), "in.udf");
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
    BenchSession s;
    PowderPattern& pattern = s.session->pattern;
    pattern.pointCount = static_cast<std::int32_t>(kMostStoeRawPoints);
    for (std::int64_t i = 0; i < kMostStoeRawPoints; ++i) {
      pattern.intensities[static_cast<std::size_t>(i)] = static_cast<float>(SyntheticCount(i));
    }
    pattern.outputPath.assign(path);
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
  pattern.inputPath.assign(path);
  for (auto _ : state) {
    ConversionStatus status = ConversionStatus::notAvailable;
    status = ReadStoeRaw(*s.session);
    if (status != ConversionStatus::success) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  state.counters["points"] = pattern.pointCount;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pattern.pointCount);
}

void BM_WriteAsciiXy(benchmark::State& s) { WriteScan(s, WriteAsciiXy, kPoints, "out.dat"); }
void BM_WriteGsas(benchmark::State& s) { WriteScan(s, WriteGsas, kPoints, "out.gsa"); }
void BM_WriteStoeRaw(benchmark::State& s) {
  WriteScan(s, WriteStoeRaw, kMostStoeRawPoints, "out.raw");
}
void BM_WriteUxd(benchmark::State& s) { WriteScan(s, WriteSiemensUxd, kMostUxdPoints, "out.uxd"); }
void BM_WriteDbw(benchmark::State& s) { WriteScan(s, WriteDbw, kPoints, "out.dbw"); }
void BM_WriteGsasFxye(benchmark::State& s) { WriteScan(s, WriteGsasFxye, kPoints, "out.fxye"); }
void BM_WriteAsciiXye(benchmark::State& s) { WriteScan(s, WriteAsciiXye, kPoints, "out.xye"); }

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

BENCHMARK_MAIN();
