#include "formats/mdi_mdi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "core/free_format_read.h"
#include "core/record_format.h"
#include "core/session.h"

namespace kavit {

namespace {

constexpr std::string_view kTitleLine = "(A60)";
constexpr std::string_view kFullDataLine = "(8I8)";
constexpr std::int32_t kCountsPerLine = 8;

// A wavelength near 1.54 means a copper tube: its alpha1 and alpha2 lines and their ratio.
constexpr float kCopperWavelength = 1.54F;
constexpr float kCopperTolerance = 0.1F;
constexpr float kCopperAlpha1 = 1.5405F;
constexpr float kCopperAlpha2 = 1.54434F;
constexpr float kCopperRatio = 0.5F;

// Every layout of the codec, parsed once.
struct MdiLayouts {
  RecordFormat titleLine{kTitleLine};
  RecordFormat fullDataLine{kFullDataLine};
};

const MdiLayouts& Layouts() {
  static const MdiLayouts layouts;
  return layouts;
}

// Hands the input file's lines on and counts them, so that a read error can name the line it
// happened in, also when free-format values run over several lines.
class CountedLines final : public RecordSource {
 public:
  explicit CountedLines(RecordSource& source) : source_(source) {}

  IoOutcome nextRecord(std::string_view& record) override {
    ++lineNumber_;
    return source_.nextRecord(record);
  }

  // The number of lines read before the one now being read.
  std::int32_t linesBefore() const {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(lineNumber_ - 1, std::numeric_limits<std::int32_t>::max()));
  }

 private:
  RecordSource& source_;
  std::int64_t lineNumber_ = 0;  // free-format values may run over any number of lines
};

class MdiReader {
 public:
  MdiReader(Session& session, ConversionStatus& status)
      : pattern_(session.pattern),
        lines_(session.inputChannel),
        status_(status),
        capacity_(std::clamp(pattern_.maxPoints, 0, PowderPattern::kCapacity)) {}

  void read() {
    if (!check(Layouts().titleLine.read(lines_, {pattern_.title}))) return;
    if (!readHeaderValues()) return;
    if (pattern_.pointCount > capacity_) {
      status_ = ConversionStatus::tooManyPoints;
      return;
    }
    readCounts();
  }

 private:
  bool check(IoOutcome outcome) {
    if (outcome == IoOutcome::done) return true;
    if (outcome == IoOutcome::endOfFile) {
      status_ = ConversionStatus::unexpectedEnd;
    } else {
      status_ = ConversionStatus::conversionError;
      pattern_.errorLine = lines_.linesBefore();
    }
    return false;
  }

  // Start, step, a number and a word of no use here, the wavelength, the end and the count.
  // Only the wavelength's kind of tube is kept. A value left null keeps what it held: the
  // pattern's fields their previous values, the wavelength 0.
  bool readHeaderValues() {
    std::int32_t unusedNumber = 0;
    FixedText<2> unusedWord;
    float wavelength = 0;
    if (!check(FreeFormatRead(
            lines_, {pattern_.twoThetaStart, pattern_.twoThetaStep, unusedNumber, unusedWord,
                     wavelength, pattern_.twoThetaEnd, pattern_.pointCount}))) {
      return false;
    }
    const bool copper = std::fabs(wavelength - kCopperWavelength) < kCopperTolerance;
    pattern_.wavelength1 = copper ? kCopperAlpha1 : 0.0F;
    pattern_.wavelength2 = copper ? kCopperAlpha2 : 0.0F;
    pattern_.intensityRatio = copper ? kCopperRatio : 0.0F;
    return true;
  }

  // Full lines of eight counts in fixed columns, then the rest read free-format. That last
  // read always takes a line, even when nothing remains to be read from it.
  bool readCounts() {
    const std::int32_t fullLines = pattern_.pointCount / kCountsPerLine;  // toward zero
    for (std::int32_t k = 0; k < fullLines; ++k) {
      if (!check(Layouts().fullDataLine.read(lines_, {std::span<std::int32_t>(counts_)}))) {
        return false;
      }
      store(k * kCountsPerLine, kCountsPerLine);
    }
    const std::int32_t rest = std::max(pattern_.pointCount - fullLines * kCountsPerLine, 0);
    counts_.fill(0);  // a null count among the last ones is 0, not the count above it
    const std::span<std::int32_t> last(counts_.data(), static_cast<std::size_t>(rest));
    if (!check(FreeFormatRead(lines_, {last}))) return false;
    store(fullLines * kCountsPerLine, rest);
    return true;
  }

  // The first n counts of the work array, as reals, from intensities[first] on.
  void store(std::int32_t first, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      pattern_.intensities[static_cast<std::size_t>(first + i)] =
          static_cast<float>(counts_[static_cast<std::size_t>(i)]);
    }
  }

  PowderPattern& pattern_;
  CountedLines lines_;
  ConversionStatus& status_;
  const std::int32_t capacity_;
  std::array<std::int32_t, kCountsPerLine> counts_{};  // the counts of one line
};

}  // namespace

ConversionStatus ReadMdiMdi(Session& session) {
  ConversionStatus status = ConversionStatus::success;
  MdiReader(session, status).read();
  return status;
}

}  // namespace kavit
