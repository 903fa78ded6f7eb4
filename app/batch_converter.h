#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kavit {

// Exit statuses of the batch converter.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Console {
  std::function<void(std::string_view)> out;  // one line, without its line end
  std::function<void(std::string_view)> err;
};

// kavit-convert: converts files without a desktop, through the same main dialog, driver,
// codecs and option dialogs as the desktop program, with the user's part played from the
// command line. Returns the exit status.
int RunBatchConverter(std::span<const std::string> args, const Console& console);

}  // namespace kavit
