#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format_info.h"
#include "formats/catalog/detection.h"
#include "kavit/kavit.h"

namespace kavit {

// What a reading of a file gives, as the dataset parameters dialog shows it: the numbers as the
// pattern holds them.
struct ScanValues {
  std::string title;  // without trailing blanks
  float twoThetaStart = 0;
  float twoThetaEnd = 0;
  float twoThetaStep = 0;
  std::int32_t points = 0;
  float countTime = 0;
  float wavelength1 = 0;
  float wavelength2 = 0;
  float intensityRatio = 0;
  bool sigmas = false;             // some point has a sigma (0.001 or more)
  std::vector<float> firstCounts;  // the first three intensities, fewer for a shorter scan
  std::vector<float> lastCounts;   // the last three
};

// The values of a scan just read.
ScanValues ScanValuesOf(const Scan& scan);

// Everything `kavit-convert --info` says of one file.
struct ScanInfo {
  std::string file;
  FormatIndex format = 1;            // the format it was read with; 1: none
  std::string_view chosenBy;         // "--from", "extension" or "content"; empty without a format
  ContentDetection content;          // what its content looks like
  std::optional<ScanValues> values;  // what the reading gave; nothing when it failed
  std::string failure;               // why it failed, as a conversion says it
};

// The report as lines: the file, then each value after its label.
std::vector<std::string> InfoLines(const ScanInfo& info);

// The report as one JSON object on one line.
std::string InfoJson(const ScanInfo& info);

// A text as a JSON string, quoted and escaped: quotation marks, backslashes and control
// characters escaped; bytes that are no UTF-8 taken as Latin-1 characters, so the result is
// always valid UTF-8.
std::string JsonString(std::string_view text);

// A file name as a JSON string: as JsonString, but a byte that is no UTF-8 is written as the
// escaped lone surrogate U+DC80 + its value, so that the name's bytes come back from the text.
std::string JsonFileName(std::string_view name);

// The shortest decimal text that reads back as exactly this float.
std::string ShortestText(float value);

}  // namespace kavit
