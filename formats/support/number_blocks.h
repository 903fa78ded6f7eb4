#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/file_sample.h"

namespace kavit {

class ScanInput;

// Neutron diffractometers write a scan's intensities, then its sigmas, as blocks of `count`
// numbers, ten to a line, each block starting on a line of its own.

// Whether the lines of a sample from its first data line on hold such blocks: lines of ten
// numbers, fewer only on the last line of a block; in a whole file both blocks complete (text
// may follow them). Likely when they do.
Likeness NumberBlocksLikeness(std::span<const std::string_view> lines, std::int64_t count,
                              bool whole);

// Reads the intensities, then the sigmas, of a scan of `count` points (at most room()).
bool ReadIntensitiesAndSigmas(ScanInput& input, std::int64_t count);

}  // namespace kavit
