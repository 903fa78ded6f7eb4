// Scans through GSAS FXYE and x-y-e files and back. Every number is written as the shortest
// decimal that reads back as the same single-precision value, so that each intensity and each
// sigma, the start and the step come back bit for bit.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/conversion_losses.h"
#include "formats/catalog/format_registry.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"
#include "tests/test_support.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// ---- the numbers ------------------------------------------------------------------------------

TEST(ShortestText, EveryFloatReadsBackAsItself) {
  struct Case {
    float value;
    std::string text;
  };
  const std::vector<Case> cases{
      {36.198F, "36.198"},
      {0.1F, "0.1"},
      {16777217.0F, "16777216"},  // the float nearest to it
      {1e20F, "1e+20"},
      {-0.0F, "-0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {1.5e-7F, "1.5e-07"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendShortest(text, c.value);
    EXPECT_EQ(text, c.text);
    const std::optional<float> back = FloatIn(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(Bits(*back), Bits(c.value)) << text;
  }
  // Floats of every magnitude and sign, drawn from their bits.
  std::mt19937 random(20240611);
  for (int k = 0; k < 200000; ++k) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    std::string text;
    AppendShortest(text, value);
    const std::optional<float> back = FloatIn(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(Bits(*back), Bits(value)) << text;
  }
}

// Whole numbers below 2^24 take a way of their own; they must come out as the general
// conversion writes them, written out or with an exponent, whichever is shorter.
TEST(ShortestText, WholeNumbersAreWrittenAsTheGeneralConversionWritesThem) {
  const auto general = [](float value) {
    std::array<char, 32> digits{};
    const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(static_cast<const char*>(digits.data()), end);
  };
  const auto check = [&general](float value) {
    std::string text = "x";  // appended to, never replaced
    AppendShortest(text, value);
    ASSERT_EQ(text, "x" + general(value)) << value;
  };
  const std::vector<std::pair<float, std::string>> shown{{0.0F, "0"},
                                                         {7.0F, "7"},
                                                         {10000.0F, "10000"},
                                                         {100000.0F, "1e+05"},
                                                         {-100000.0F, "-1e+05"},
                                                         {120000.0F, "120000"},
                                                         {1200000.0F, "1200000"},
                                                         {12000000.0F, "1.2e+07"},
                                                         {16777215.0F, "16777215"},
                                                         {16777216.0F, "16777216"}};
  for (const auto& [value, text] : shown) {
    std::string written;
    AppendShortest(written, value);
    EXPECT_EQ(written, text);
    check(value);
  }
  for (std::int32_t n = 0; n <= (1 << 20); ++n) {
    check(static_cast<float>(n));
    check(static_cast<float>(-n));
  }
  // Few significant digits and many zeros, where the form with an exponent can be shorter.
  for (std::int32_t leading = 1; leading < 1000; ++leading) {
    for (std::int64_t scaled = leading; scaled < (std::int64_t{1} << 24); scaled *= 10) {
      check(static_cast<float>(scaled));
      check(static_cast<float>(-scaled));
    }
  }
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::int32_t> whole(-(1 << 24) + 1, (1 << 24) - 1);
  for (int k = 0; k < 200000; ++k) check(static_cast<float>(whole(random)));
  // Fractions and larger numbers keep the general conversion.
  for (const float value : {0.5F, -2.25F, 16777218.0F, 1e9F, -0.0F}) check(value);
}

TEST(ShortestText, PositionsAreTheDecimalSumsOfTheStartAndTheStep) {
  struct Case {
    float start, step;
    std::int64_t points;
    int scaleDigits;
    // Texts of the start, the step, the second and the last position; empty where the start and
    // the step are too long for decimal sums (then only their reading back is checked).
    std::string startText, stepText, second, last;
  };
  const std::vector<Case> cases{
      {0.499F, 0.001F, 23699, 2, "49.9", "0.1", "50.0", "2419.7"},
      {10.0F, 0.02F, 3, 0, "10.00", "0.02", "10.02", "10.04"},
      {10.0F, 0.02F, 3, 2, "1000", "2", "1002", "1004"},
      {3.0625F, 0.00999F, 5000, 0, "3.06250", "0.00999", "3.07249", "53.00251"},
      {-0.5F, 0.25F, 3, 2, "-50", "25", "-25", "0"},
      {80.0F, -0.0125F, 400, 0, "80.0000", "-0.0125", "79.9875", "75.0125"},
      {1e-30F, 1e-32F, 3, 2, "", "", "", ""},
      {1e20F, 1e18F, 10, 2, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.step));
    const SteppedPositions positions(c.start, c.step, c.points, c.scaleDigits);
    EXPECT_TRUE(PositionReadsBackAs(positions.startText(), c.scaleDigits, c.start));
    EXPECT_TRUE(PositionReadsBackAs(positions.stepText(), c.scaleDigits, c.step));
    std::string first;
    positions.append(first, 0);
    EXPECT_EQ(first, positions.startText());
    if (c.startText.empty()) continue;
    std::string second;
    std::string last;
    positions.append(second, 1);
    positions.append(last, c.points - 1);
    EXPECT_EQ(positions.startText(), c.startText);
    EXPECT_EQ(positions.stepText(), c.stepText);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(last, c.last);
  }
}

// ---- whole scans through both formats ---------------------------------------------------------

struct ScanCase {
  std::string name;
  float start, step;
  std::int32_t points;
  std::function<float(std::int32_t)> intensity;
  std::function<float(std::int32_t)> sigma;  // below 0.001: none known
  float wavelength;
};

std::vector<ScanCase> Scans() {
  return {
      {"fractional counts and their sigmas", 5.0F, 0.02F, 3000,
       [](std::int32_t i) { return 0.37F * static_cast<float>(i) + 0.125F; },
       [](std::int32_t i) { return std::sqrt(0.37F * static_cast<float>(i) + 0.125F) * 1.1F; },
       1.54056F},
      {"an uneven-looking step", 3.0625F, 0.00999F, 5000,
       [](std::int32_t i) { return 1000.0F / (1.0F + static_cast<float>(i % 97)); },
       [](std::int32_t i) { return 0.01F * static_cast<float>(1 + i % 13); }, 0.413529F},
      {"large counts, up to the largest float", 10.0F, 0.05F, 256,
       [](std::int32_t i) {
         return std::ldexp(1.0F + static_cast<float>(i) / 256.0F, 24 + (i * 7) % 104);
       },
       [](std::int32_t i) { return std::ldexp(1.0F, 12 + i % 50); }, 0.0F},
      {"a hundred thousand points at a thousandth of a degree", 2.0F, 0.001F, 100000,
       [](std::int32_t i) {
         return static_cast<float>(180 + (i * 7919) % 23) + 0.25F * static_cast<float>(i % 4);
       },
       [](std::int32_t i) { return std::sqrt(static_cast<float>(180 + (i * 7919) % 23)); },
       0.589183F},
      {"falling 2-theta, negative intensities", 80.0F, -0.0125F, 400,
       [](std::int32_t i) { return -3.5F + 0.01F * static_cast<float>(i); },
       [](std::int32_t) { return 0.5F; }, 1.5406F},
      {"tiny numbers, a long step and no sigmas", 0.001F, 0.0123456789F, 300,
       [](std::int32_t i) { return 1e-30F * static_cast<float>(i + 1); },
       [](std::int32_t) { return 0.0F; }, 0.0F},
      {"some sigmas known, some not", 20.0F, 0.03F, 50,
       [](std::int32_t i) { return 100.0F + static_cast<float>(i); },
       [](std::int32_t i) { return i % 3 == 0 ? 10.0F + static_cast<float>(i) : 0.0F; }, 1.5406F},
  };
}

// The sigma written for a point without one: the square root of its intensity's magnitude, 1
// for a point that counted nothing.
float CountingSigma(float intensity) {
  const float root = std::sqrt(std::fabs(intensity));
  return root > 0.0F ? root : 1.0F;
}

TEST(ExactRoundTrip, EveryPointAndSigmaComesBackAsItWent) {
  for (const std::string_view id : {"fxye", "xye"}) {
    const FormatIndex format = FormatByBatchId(id, FormatList::input).value();
    for (const ScanCase& scan : Scans()) {
      SCOPED_TRACE(std::string(id) + ": " + scan.name);
      test::TempDir dir;
      const std::string path = dir.file("scan");

      test::TestSession writing;
      PowderPattern& sent = writing.pattern();
      sent.title.assign("Round trip");
      sent.twoThetaStart = scan.start;
      sent.twoThetaStep = scan.step;
      sent.pointCount = scan.points;
      sent.wavelength1 = scan.wavelength;
      sent.wavelength2 = sent.intensityRatio = sent.countTime = 0.0F;
      std::int32_t unknown = 0;
      for (std::int32_t i = 0; i < scan.points; ++i) {
        const auto k = static_cast<std::size_t>(i);
        sent.intensities[k] = scan.intensity(i);
        sent.sigmas[k] = scan.sigma(i);
        unknown += sent.sigmas[k] < 0.001F;
      }
      const std::vector<ConversionLoss> losses = ConversionLosses(sent, FormatAt(format));
      ASSERT_TRUE(writing.session->outputChannel.openForWriting(path));
      ASSERT_EQ(WriteFormat(format, *writing.session), ConversionStatus::success);
      ASSERT_TRUE(writing.session->outputChannel.close());

      test::TestSession reading;
      PowderPattern& back = reading.pattern();
      back.maxPoints = PowderPattern::kCapacity;
      reading.toolkit.setPlayer(wavelength_dialog::kTemplate, [](MemoryUser& u) { u.press(1); });
      ASSERT_TRUE(reading.session->inputChannel.openForReading(path));
      ASSERT_EQ(ReadFormat(format, *reading.session), ConversionStatus::success)
          << reading.session->refusal;

      ASSERT_EQ(back.pointCount, scan.points);
      EXPECT_EQ(Bits(back.twoThetaStart), Bits(scan.start));
      EXPECT_EQ(Bits(back.twoThetaStep), Bits(scan.step));
      const double end = static_cast<double>(scan.start) +
                         static_cast<double>(scan.points - 1) * static_cast<double>(scan.step);
      // The end is the last position as a float: within its rounding and a thousandth of a step.
      EXPECT_NEAR(back.twoThetaEnd, end,
                  1e-7 * std::fabs(end) + std::fabs(static_cast<double>(scan.step)) / 1000.0);
      if (scan.wavelength > 0.0F) {
        EXPECT_EQ(back.wavelength1, scan.wavelength);
      }
      // Points without a sigma get counting statistics where the file has a sigma for every
      // point: always in FXYE, in x-y-e only beside known ones.
      const bool counted = unknown > 0 && (id == "fxye" || unknown < scan.points);
      int mismatches = 0;
      for (std::int32_t i = 0; i < scan.points; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const float sigma = sent.sigmas[k] >= 0.001F ? sent.sigmas[k]
                            : counted                ? CountingSigma(sent.intensities[k])
                                                     : 0.0F;
        mismatches += Bits(back.intensities[k]) != Bits(sent.intensities[k]);
        mismatches += Bits(back.sigmas[k]) != Bits(sigma);
      }
      EXPECT_EQ(mismatches, 0);
      // The notes say how many points got a sigma that the scan did not have.
      const auto note = std::find_if(losses.begin(), losses.end(), [](const ConversionLoss& l) {
        return l.kind == ConversionLoss::Kind::countingSigmas;
      });
      EXPECT_EQ(note == losses.end() ? 0 : std::stoi(note->text), counted ? unknown : 0);
    }
  }
}

// A beamline's files as they are shared beside the project (skipped where they are not): read,
// written in either format and read back, they keep every point and esd.
TEST(ExactRoundTrip, RealFxyeFilesComeBackAsTheyWereRead) {
  const std::string folder = "/work/shared/real-files/modern/";
  const FormatIndex fxye = FormatByBatchId("fxye", FormatList::input).value();
  int files = 0;
  for (const char* name : {"gsas2_11bmb_0842.fxye", "gsas2_11bmb_7652.fxye"}) {
    if (!std::filesystem::exists(folder + name)) continue;
    ++files;
    test::TestSession first;
    first.pattern().maxPoints = PowderPattern::kCapacity;
    ASSERT_TRUE(first.session->inputChannel.openForReading(folder + name));
    ASSERT_EQ(ReadFormat(fxye, *first.session), ConversionStatus::success);
    const PowderPattern& read = first.pattern();
    for (const std::string_view id : {"fxye", "xye"}) {
      SCOPED_TRACE(std::string(name) + " through " + std::string(id));
      const FormatIndex format = FormatByBatchId(id, FormatList::input).value();
      test::TempDir dir;
      ASSERT_TRUE(first.session->outputChannel.openForWriting(dir.file("scan")));
      ASSERT_EQ(WriteFormat(format, *first.session), ConversionStatus::success);
      ASSERT_TRUE(first.session->outputChannel.close());
      test::TestSession again;
      PowderPattern& back = again.pattern();
      back.maxPoints = PowderPattern::kCapacity;
      ASSERT_TRUE(again.session->inputChannel.openForReading(dir.file("scan")));
      ASSERT_EQ(ReadFormat(format, *again.session), ConversionStatus::success);
      ASSERT_EQ(back.pointCount, read.pointCount);
      EXPECT_EQ(Bits(back.twoThetaStart), Bits(read.twoThetaStart));
      EXPECT_EQ(Bits(back.twoThetaStep), Bits(read.twoThetaStep));
      EXPECT_EQ(back.wavelength1, read.wavelength1);
      int mismatches = 0;
      for (std::size_t k = 0; k < static_cast<std::size_t>(read.pointCount); ++k) {
        mismatches += Bits(back.intensities[k]) != Bits(read.intensities[k]);
        mismatches += Bits(back.sigmas[k]) != Bits(read.sigmas[k]);
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
  if (files == 0) GTEST_SKIP() << "no shared real files here";
}

}  // namespace
}  // namespace kavit
