#pragma once

#include <cstdint>
#include <string_view>

namespace kavit {

// How a writer puts one number of the scan into its file.
struct WrittenNumber {
  enum class Form {
    none,       // not written at all
    binary,     // as the single-precision value it is: nothing lost
    rounded,    // in a fixed-point field of `decimals` decimals, rounded to nearest
    truncated,  // as a whole number, its fraction cut off toward zero
  };
  Form form = Form::none;
  std::int32_t decimals = 0;
  // The file holds the value times this (GSAS keeps angles in centidegrees: 100).
  double scale = 1.0;
  // The field as the notes name it: "F8.3", "I7 and I8".
  std::string_view layout{};
};

// What one format's writer keeps of a scan, as its layouts allow: the description from which
// the notes on what a conversion loses are worked out. A format that cannot be written keeps
// nothing and loses nothing, since nothing is written.
// The end of the range is not described: it follows from the start, the step and the count.
struct OutputCapacity {
  WrittenNumber twoThetaStart{};
  WrittenNumber twoThetaStep{};
  // The positions are written point by point, each from the start and the step, rather than as
  // start and step in a header.
  bool twoThetaEachPoint = false;
  WrittenNumber intensities{};
  bool sigmas = false;
  // Where the scan knows no sigma for a point (below 0.001), whether the writer puts the
  // counting-statistics one in its sigma column.
  enum class CountingSigmas {
    never,
    always,           // the format has a sigma for every point
    besideKnownOnes,  // only in a scan that knows some sigmas; one without any has no column
  };
  CountingSigmas countingSigmas = CountingSigmas::never;
  std::int32_t titleWidth = 0;          // characters of the title the file has room for (0: none)
  bool titleEndsAtThreeBlanks = false;  // the title is written up to its first run of three blanks
  bool wavelengths = false;             // alpha1 and alpha2
  bool alpha1Only = false;              // with wavelengths: alpha1 alone, neither alpha2 nor ratio
  bool intensityRatio = false;
  bool countTime = false;
  std::int32_t mostPoints = 0;         // 0: as many as a pattern holds
  std::string_view pointCountField{};  // the field that sets mostPoints: "_STEPCOUNT, I5"
};

}  // namespace kavit
