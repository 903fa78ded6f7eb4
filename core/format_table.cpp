/*
 * Matches a file name's extension to a format row: ExtensionOf cuts out a blank-padded key of the
 * form ExtensionToFormat compares with slices of one packed code string.
 */
#include "core/format_table.h"

#include <algorithm>

namespace kavit {

namespace {

char FoldToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

FormatIndex ExtensionToFormat(std::string_view extension, std::int32_t rowCount) {
  std::string folded(3, ' ');
  for (std::size_t i = 0; i < 3 && i < extension.size(); ++i) folded[i] = FoldToUpper(extension[i]);
  // Clamped so that no slice starts past the codes; a count below 2 skips the loop and gives 1.
  const std::int32_t lastRow = std::clamp(rowCount, std::int32_t{1}, kInputFormatCount);
  for (std::int32_t row = 2; row <= lastRow; ++row) {
    // Row 3 starts at offset 6: "GSA".
    if (kExtensionCodes.substr(static_cast<std::size_t>(row - 1) * 3, 3) == folded) return row;
  }
  return 1;
}

std::string ExtensionOf(std::string_view fileName) {
  const std::size_t stop = fileName.find('.');
  const std::string_view rest = stop == std::string_view::npos ? fileName : fileName.substr(stop + 1);
  std::string extension(rest.substr(0, 3));
  extension.resize(3, ' ');
  return extension;
}

// The result points into the caller's characters and must not outlive them.
std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace kavit
