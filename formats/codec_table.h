#pragma once

#include <span>

#include "core/format_table.h"

namespace kavit {

// The codec of each FormatIndex (entry 0 unused); a format without a codec yet answers
// "not available" through the driver.
std::span<const Codec> CodecTable();

}  // namespace kavit
