/*
 * Supplies the benchmarks with a reproducible test signal, fixed-width text fields for building
 * input files, and a temporary folder that lives as long as its object. The signal depends on the
 * point number alone, so every run works on the same data.
 */
#pragma once

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavit::bench {

// The counts of the synthetic scan that bench/make_scan.sh writes: a slowly varying background,
// a narrow peak every 1733 points and a little scatter.
inline std::int64_t SyntheticCount(std::int64_t i) {
  // The peak is centred where i % 1733 is 866 and falls to 1/e nine points away. Counts stay
  // between 140 and 6242: point 0 gives 180, point 866 gives 6204.
  const double peak = static_cast<double>(i % 1733 - 866) / 9.0;
  return static_cast<std::int64_t>(180.0 + 40.0 * std::sin(static_cast<double>(i) / 3000.0) +
                                   6000.0 * std::exp(-peak * peak) +
                                   static_cast<double>((i * 7919) % 23));
}

inline std::string RightJustified(std::string_view text, std::size_t width) {
  // Longer text is left whole; the test also keeps the unsigned difference from wrapping.
  std::string field(width > text.size() ? width - text.size() : 0, ' ');
  return field.append(text);
}

inline std::string LeftJustified(std::string_view text, std::size_t width) {
  std::string field(text);
  // Without this test, resize would cut longer text.
  if (field.size() < width) field.resize(width, ' ');
  return field;
}

inline std::string FixedDecimals(double value, int decimals) {
  char text[64];
  const auto end =
      std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals)
          .ptr;
  return {text, end};
}

inline std::string Whole(std::int64_t value) { return std::to_string(value); }

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X in place, so it needs this writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kavit-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kavit::bench
