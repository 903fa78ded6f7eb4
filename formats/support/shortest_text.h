#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/record_io.h"

namespace kavit {

struct PowderPattern;

// Below this a sigma of the pattern means that none is known.
inline constexpr float kLeastKnownSigma = 0.001F;

// The sigma a writer puts beside a count: the scan's own where it has one, else the
// counting-statistics one, the square root of the intensity. Taken of the magnitude it stays
// defined for the negative intensities of background-subtracted data; a zero intensity gets 1
// rather than a zero sigma, which a refinement program would turn into an infinite weight.
float SigmaToWrite(float sigma, float intensity);

// Numbers of the text formats whose readers take a number of any length (GSAS FXYE, x-y-e):
// each written as the shortest decimal that reads back as the very single-precision value, so
// that a scan leaves such a file and comes back bit for bit.

// Appends the shortest decimal that reads back (rounded once to single precision) as `value`, a
// finite float: "36.198", "1e+20", "-0".
void AppendShortest(std::string& text, float value);

// Appends `text` right-aligned in `width` columns, after at least one blank.
void AppendField(std::string& line, std::string_view text, std::size_t width);

// Whether a position written as `text`, read as a double, divided by 10^scaleDigits and rounded
// to single precision, is `value`: the way the readers of these formats take a 2-theta position.
bool PositionReadsBackAs(std::string_view text, int scaleDigits, float value);

// The 2-theta positions of a constant-step scan, start + i * step, as decimal text in degrees
// times 10^scaleDigits (2: the centidegrees of GSAS). The start and the step are texts that read
// back (as PositionReadsBackAs says) as the pattern's own. Where both are short decimals, as
// they mostly are ("49.9", "0.1"), the positions are their exact decimal sums, all with the
// same number of decimals ("49.900", "50.000"); else the sums in double precision, to as many
// digits as a double needs. Either way every position lies on the line the start and the step
// draw, far within a thousandth of a step.
class SteppedPositions;

// Puts one point line of a shortest-text format: position i right-aligned in `positionColumns`,
// the intensity and, when given, the sigma each in `valueColumns`. False for a value that is no
// finite number (which no reader would take back) or a record that could not be put. `line` and
// `number` are the caller's, kept from point to point so that no line allocates.
bool PutPointLine(RecordSink& out, const SteppedPositions& positions, std::int64_t i,
                  float intensity, const float* sigma, std::size_t positionColumns,
                  std::size_t valueColumns, std::string& line, std::string& number);

// The positions of a pattern about to be written in one of these formats; nothing when it cannot
// be written so that it reads back: no points, or a start, step or last position that is no
// finite single-precision number.
std::optional<SteppedPositions> PositionsToWrite(const PowderPattern& pattern, int scaleDigits);
// Whether the pattern knows a sigma for any of its points.
bool AnySigmaKnown(const PowderPattern& pattern);

class SteppedPositions {
 public:
  SteppedPositions(float start, float step, std::int64_t points, int scaleDigits);

  const std::string& startText() const { return startText_; }
  const std::string& stepText() const { return stepText_; }
  // Appends the text of position i (0 for the start).
  void append(std::string& text, std::int64_t i) const;

 private:
  bool stepInDecimals(float start, float step, std::int64_t points);

  int scaleDigits_;
  double start_;  // degrees times the scale, for the positions in double precision
  double step_;
  bool decimal_ = false;         // the positions as exact decimal sums:
  std::int64_t startUnits_ = 0;  // units of the last of `decimals_` decimals
  std::int64_t stepUnits_ = 0;
  int decimals_ = 0;
  std::string startText_;
  std::string stepText_;
};

}  // namespace kavit
