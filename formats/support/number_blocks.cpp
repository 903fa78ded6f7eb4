/*
 * Tests whether sample lines fall into two blocks of `count` numbers, and reads such a scan into
 * the pattern. The test keeps a tally of the block it is in and stops once two are complete. The
 * reader makes two passes over the same input, so the intensities must be taken before the sigmas.
 */
#include "formats/support/number_blocks.h"

#include <cstddef>
#include <vector>

#include "formats/support/scan_input.h"

namespace kavit {

namespace {
constexpr std::size_t kNumbersPerLine = 10;
}  // namespace

Likeness NumberBlocksLikeness(std::span<const std::string_view> lines, std::int64_t count,
                              bool whole) {
  if (count < 1) return Likeness::none;
  std::vector<double> numbers;
  std::int64_t inBlock = 0;
  std::int64_t blocksDone = 0;
  for (const std::string_view line : lines) {
    if (blocksDone == 2) break;
    if (!NumbersInLine(line, numbers) || numbers.empty()) return Likeness::none;
    const auto held = static_cast<std::int64_t>(numbers.size());
    const std::int64_t left = count - inBlock;
    // For a count of 25 the lines must hold 10, 10 and 5 numbers: none may run past its block, and
    // one that leaves it open must be full.
    if (held > left || (held < left && held != static_cast<std::int64_t>(kNumbersPerLine))) {
      return Likeness::none;
    }
    inBlock += held;
    if (inBlock == count) {
      inBlock = 0;
      ++blocksDone;
    }
  }
  if (whole && blocksDone < 2) return Likeness::none;
  return blocksDone > 0 || inBlock > 0 ? Likeness::likely : Likeness::none;
}

bool ReadIntensitiesAndSigmas(ScanInput& input, std::int64_t count) {
  const bool intensities = input.readNumbers(count, [&input](std::int64_t i, double value) {
    // A value such as 1E39 parses as a double but no float holds it: a conversion error.
    const std::optional<float> stored = AsFloat(value);
    if (!stored) return input.fail(ConversionStatus::conversionError);
    return input.storeIntensity(i, *stored) || input.fail(ConversionStatus::tooManyPoints);
  });
  if (!intensities) return false;
  PowderPattern& pattern = input.pattern();
  return input.readNumbers(count, [&input, &pattern](std::int64_t i, double value) {
    const std::optional<float> stored = AsFloat(value);
    if (!stored) return input.fail(ConversionStatus::conversionError);
    // The sigmas are indexed directly, so the room is checked before the write.
    if (i >= input.room()) return input.fail(ConversionStatus::tooManyPoints);
    pattern.sigmas[static_cast<std::size_t>(i)] = *stored;
    return true;
  });
}

}  // namespace kavit
