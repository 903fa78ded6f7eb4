#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/fixed_text.h"

namespace kavit {

// How the texts typed into the option dialogs' boxes are read: only the first w characters
// count, blanks are ignored, an empty box gives 0 and a number without a decimal point takes the
// implied decimals.
inline constexpr std::string_view kWavelengthLayout = "(F8.5)";
inline constexpr std::string_view kCountTimeLayout = "(F10.0)";
inline constexpr std::string_view kHeaderLinesLayout = "(I5)";
inline constexpr std::string_view kTitleLayout = "(A60)";

// How many characters of a typed text a box holds.
inline constexpr std::size_t kTypedTextLength = 100;

// A typed text read as a number with one of the layouts above; nothing when it is no number.
std::optional<float> ReadTypedReal(std::string_view text, std::string_view layout);
std::optional<std::int32_t> ReadTypedInteger(std::string_view text, std::string_view layout);
// A typed title, as its box and kTitleLayout keep it.
FixedText<60> ReadTypedTitle(std::string_view text);

}  // namespace kavit
