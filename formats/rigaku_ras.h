#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;
class ScanInput;

// Rigaku RAS text files: "*RAS_DATA_START", then for each scan a header block of `*KEY "value"`
// lines ("*RAS_HEADER_START" ... "*RAS_HEADER_END") and a block of data lines ("*RAS_INT_START"
// ... "*RAS_INT_END") of 2-theta, intensity and attenuator factor. Header values may be
// Shift-JIS. A file of several scans is read one scan at a time (the session's scanNumber).
ConversionStatus ReadRigakuRas(Session& session);

// "*RAS_DATA_START" (or a first header block) as the file's first line.
Likeness DetectRigakuRas(const FileSample& sample);

// ---- what the RAS and RASX readers share ------------------------------------------------------

// The measurement conditions of one scan as the file states them, as texts: RAS header values
// or the elements of a RASX conditions document. Empty where the file says nothing.
struct RigakuConditions {
  std::string axisId;         // the x axis as an ASCII id ("TwoThetaTheta", "Omega")
  std::string axisName;       // the x axis as shown to users, maybe not ASCII ("2θ/θ")
  std::string mode;           // "CONTINUOUS" or "STEP"
  std::string start;          // degrees
  std::string step;           // degrees
  std::string speed;          // degrees a minute (continuous) or seconds a step (step)
  std::string speedUnit;      // "deg/min", "sec"
  std::string dataCount;      // points; may be written as a real ("7251.0000000000")
  std::string intensityUnit;  // "counts" or "cps"
  std::string alpha1;         // angstrom
  std::string alpha2;
  std::string beta;
  std::string waveType;  // "Ka" (alpha1 and alpha2), "Ka1" (alpha1 alone), "Kb"
  std::string sample;    // the sample's name, maybe not ASCII
};

// The points of one Rigaku scan, taken a data line at a time, and the pattern they make with the
// scan's conditions. A data line holds x, the intensity and, in a third column, the factor of
// the attenuator the detector counted behind: the intensity is multiplied by it. Blank lines
// hold no point.
class RigakuScan {
 public:
  explicit RigakuScan(ScanInput& input);

  // Why the conditions show no 2-theta scan, in upper case; empty when they show one (or name
  // no axis at all).
  static std::string AxisRefusal(const RigakuConditions& conditions);

  // One data line; `linesBefore` is the line a read error is reported after. False once the
  // reading has failed: a line that is not two or three numbers, or a point beyond the room.
  bool take(std::string_view line, std::int32_t linesBefore);

  // The pattern of the points taken: positions, counts, time per step, wavelengths and title.
  // False once the reading has failed (no points, positions of no constant step).
  bool finish(const RigakuConditions& conditions);

 private:
  void takeWavelengths(const RigakuConditions& conditions);

  ScanInput& input_;
  std::vector<double> positions_;
  std::vector<double> numbers_;
  std::int64_t attenuated_ = 0;  // points multiplied by a factor other than 1
  std::int64_t noFactor_ = 0;    // points whose factor was 0 or less: taken as stored
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kRigakuRasFormat{
    .name = "Rigaku ras",
    .listText = "Rigaku ras",
    .filterDescription = "Rigaku ras",
    .filterPattern = "*.ras",
    .extensionCode = "RAS",
    .batchId = "ras",
    .offeredForOutput = false,
    .detect = DetectRigakuRas,
    .read = ReadRigakuRas,
};

}  // namespace kavit
