#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavit {

class ScanInput;

// 2-theta positions listed point by point, taken as a constant step.
//
// Positions are even when every one lies within a tolerance of the line through the first and
// the last: the larger of a hundredth of the step and what printing moves them. A position
// printed to three decimals is up to 0.0005 degrees off by its printing alone, and the two ends
// the line is drawn through are off by as much again: a unit of the last decimal, where the
// reader knows the decimals the file printed (the x-y reader, from the texts); half a unit of
// the decimals the values show, where only the values are known (they show at most the decimals
// printed). Files whose steps
// alternate (0.075 and 0.1 degrees by turns) or change in the middle (merged ranges) are not even:
// spread evenly between their ends, positions would move by whole tenths of a degree.

// The decimals a number's text prints: the digits after its decimal point, less the power of
// ten of an exponent ("1.0250E+01" prints three decimals of a degree). A text without a
// decimal point prints whole units; a number printed coarser than whole units is counted as
// whole units, so that the printing never excuses more than half a degree.
std::int32_t DecimalsPrinted(std::string_view text);

// For readers that keep only the values: the fewest decimals that every position shows (a
// value read from "10.0200" shows two). Trailing zeros the file printed are not seen, so the
// tolerance this gives is never tighter than that of the texts. Values that no short decimal
// holds (a single-precision value widened, say) count as fifteen decimals: printing excuses
// nothing of them.
std::int32_t DecimalsShown(std::span<const double> positions);

// Whether the decimals are those the file printed, or those its values show (at most as many).
enum class PrintedDecimals { asPrinted, atLeast };

struct PositionsEvenness {
  double spacing = 0;           // of the line through the first and the last position
  double largestDeviation = 0;  // of a position from that line, in degrees
  double tolerance = 0;         // the largest deviation an even scan may have
  bool even = true;
};

// How far listed positions lie from the line through their ends; `decimalsPrinted` as
// DecimalsPrinted or DecimalsShown give it.
PositionsEvenness EvennessOfPositions(std::span<const double> positions,
                                      std::int32_t decimalsPrinted, PrintedDecimals known);

// For even positions that stray from their line by more than a thousandth of a step: the note
// that says by how much. Nothing for positions that keep closer to it.
std::optional<std::string> DeviationNote(const PositionsEvenness& evenness);

inline constexpr std::string_view kUnevenlyStepped = "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED";

// The constant step listed positions are taken as: the start and the end as single-precision
// values, the step as four decimals give it where every position keeps within a thousandth of a
// step to it, else the spacing of the line through the ends (0.02626 must not become 0.0263).
// Positions that are not even, or that do not move, are refused with the reason.
struct ListedStep {
  float start = 0;
  float step = 0;
  float end = 0;
  PositionsEvenness evenness{};
  std::string_view refusal{};        // empty when the positions are a constant-step scan
  std::vector<std::string> notes{};  // the step taken, and how far the positions stray from it
};
ListedStep StepOfListedPositions(std::span<const double> positions, std::int32_t decimalsPrinted);

// The start, end and step of a scan whose positions are listed (see
// ScanInput::takeListedPositions).
bool TakeListedPositions(ScanInput& input, std::span<const double> positions,
                         std::int32_t decimalsPrinted);

}  // namespace kavit
