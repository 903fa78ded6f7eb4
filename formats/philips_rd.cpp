#include "formats/philips_rd.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/session.h"
#include "formats/support/little_endian.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

constexpr std::string_view kVersion3 = "V3RD";
constexpr std::string_view kVersion5 = "V5RD";
constexpr std::size_t kVersion3Data = 250;
constexpr std::size_t kVersion5Data = 810;
constexpr std::size_t kAlpha1 = 94, kAlpha2 = 102;
constexpr std::size_t kFileName = 138, kFileNameLength = 8;
constexpr std::size_t kSampleName = 146, kSampleNameLength = 20;
constexpr std::size_t kStep = 214, kStart = 222, kEnd = 230;
// The ratio alpha2/alpha1 the file does not hold, as the wavelength question proposes it.
constexpr float kUsualRatio = 0.5F;

double DoubleAt(std::string_view bytes, std::size_t at) {
  return std::bit_cast<double>(LittleEndianAt<std::uint64_t>(bytes, at));
}

std::uint32_t WordAt(std::string_view bytes, std::size_t at) {
  return LittleEndianAt<std::uint16_t>(bytes, at);
}

// A name field: up to its first NUL, without the blanks around it, printable characters only.
std::string NameAt(std::string_view bytes, std::size_t at, std::size_t length) {
  std::string_view field = bytes.substr(at, length);
  field = field.substr(0, field.find('\0'));
  std::string name;
  for (const char c : field) name += c >= ' ' && c <= '~' ? c : ' ';
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') + 1 - first);
}

// Whether a double is a single-precision value widened (4.989999771118164 for 4.99), as the
// files converted from other formats hold their range.
bool WidenedSingle(double value) {
  const std::optional<float> single = AsFloat(value);
  return single && static_cast<double>(*single) == value;
}

// Whether a value widened from single precision shows it: a short decimal (5, 0.25) reads the
// same either way.
bool ShowsWidening(double value) {
  const double scaled = value * 1e6;
  return WidenedSingle(value) && std::fabs(scaled - std::round(scaled)) > 1e-6;
}

class RdReader {
 public:
  RdReader(ScanInput& input, std::string_view bytes)
      : input_(input), pattern_(input.pattern()), bytes_(bytes) {}

  bool read() {
    const bool version5 = bytes_.starts_with(kVersion5);
    // A file cut within its signature ends too soon.
    if (bytes_.size() < kVersion3.size() &&
        (kVersion3.starts_with(bytes_) || kVersion5.starts_with(bytes_))) {
      return input_.fail(ConversionStatus::unexpectedEnd);
    }
    if (!bytes_.starts_with(kVersion3) && !version5) {
      return input_.refuse("NO V3RD OR V5RD SIGNATURE");
    }
    const std::size_t dataStart = version5 ? kVersion5Data : kVersion3Data;
    if (bytes_.size() < dataStart) return input_.fail(ConversionStatus::unexpectedEnd);

    const double step = DoubleAt(bytes_, kStep);
    const double start = DoubleAt(bytes_, kStart);
    const double end = DoubleAt(bytes_, kEnd);
    const std::optional<float> start32 = AsFloat(start);
    const std::optional<float> step32 = AsFloat(step);
    const std::optional<float> end32 = AsFloat(end);
    if (!start32 || !step32 || !end32 || !(step > 0.0)) {
      return input_.refuse("NO USABLE 2-THETA START, STEP OR END");
    }
    // The count the range gives, to the nearest whole number: the range of a converted file is
    // single precision widened, a hair off the decimals it stood for.
    const double quotient = (end - start) / step;
    if (!(quotient < static_cast<double>(PowderPattern::kCapacity) * 2)) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    const auto stated = static_cast<std::int64_t>(std::llround(quotient)) + 1;
    if (!input_.requirePoints(stated, ScanInput::CountFrom::range)) return false;
    const auto words = static_cast<std::int64_t>((bytes_.size() - dataStart) / 2);

    // Files converted from other formats (their range single precision widened) hold one word
    // past the scan, their header's end the last point or a step beyond it: the scan is the
    // words less one, and the range must allow it. The diffractometer's own files hold the
    // range's count exactly.
    const bool converted = ShowsWidening(start) || ShowsWidening(step) || ShowsWidening(end);
    std::int64_t points = stated;
    if (converted && words == stated) points = stated - 1;
    if (!input_.requirePoints(points, ScanInput::CountFrom::range)) return false;
    if (words < points) return input_.fail(ConversionStatus::unexpectedEnd);
    if (points > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);

    for (std::int64_t i = 0; i < points; ++i) {
      const std::uint32_t word = WordAt(bytes_, dataStart + 2 * static_cast<std::size_t>(i));
      input_.storeIntensity(i, static_cast<float>(word * word / 100));
      pattern_.sigmas[static_cast<std::size_t>(i)] = 0.0F;
    }
    pattern_.pointCount = static_cast<std::int32_t>(points);
    pattern_.twoThetaStart = *start32;
    pattern_.twoThetaStep = *step32;
    pattern_.twoThetaEnd = *AsFloat(start + static_cast<double>(points - 1) * step);
    pattern_.countTime = 0;
    if (words > points) {
      input_.note("the file holds " + std::to_string(words - points) +
                  (words - points == 1 ? " word" : " words") + " past the scan: not read");
    }
    std::string title = NameAt(bytes_, kSampleName, kSampleNameLength);
    if (title.empty()) title = NameAt(bytes_, kFileName, kFileNameLength);
    pattern_.title.assign(title);
    takeWavelengths();
    return true;
  }

 private:
  void takeWavelengths() {
    const std::optional<float> alpha1 = AsFloat(DoubleAt(bytes_, kAlpha1));
    const std::optional<float> alpha2 = AsFloat(DoubleAt(bytes_, kAlpha2));
    if (!alpha1 || !(*alpha1 > 0.0F)) {
      input_.session().questions.askWavelengths(pattern_);
      return;
    }
    pattern_.wavelength1 = *alpha1;
    if (alpha2 && *alpha2 > *alpha1) {
      pattern_.wavelength2 = *alpha2;
      pattern_.intensityRatio = kUsualRatio;
      input_.note("the file holds no intensity ratio alpha2/alpha1: 0.5 is taken");
    } else {
      pattern_.wavelength2 = 0.0F;
      pattern_.intensityRatio = 0.0F;
    }
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string_view bytes_;
};

}  // namespace

ConversionStatus ReadPhilipsRd(Session& session) {
  ScanInput input(session);
  const std::optional<std::string> bytes = ReadAllBytes(input.channel());
  if (!bytes) {
    input.failAt(ConversionStatus::conversionError, 0);
    return input.status();
  }
  RdReader(input, *bytes).read();
  return input.status();
}

Likeness DetectPhilipsRd(const FileSample& sample) {
  return sample.bytes.starts_with(kVersion3) || sample.bytes.starts_with(kVersion5)
             ? Likeness::certain
             : Likeness::none;
}

}  // namespace kavit
