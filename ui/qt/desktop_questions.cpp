#include "ui/qt/desktop_questions.h"

#include <charconv>

#include "core/session.h"
#include "formats/catalog/format_registry.h"
#include "kavit/kavit.h"

namespace kavit {

namespace {

// A number with a fixed count of decimals, as the parameters dialog shows angles.
std::string Fixed(double value, int decimals) {
  char digits[64];
  const auto end =
      std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed, decimals)
          .ptr;
  return std::string(digits, end);
}

}  // namespace

std::vector<std::string> ScanDescriptions(std::string_view path, FormatIndex format,
                                          std::int32_t scanCount) {
  std::vector<std::string> entries;
  const bool readable = format >= kFirstRealFormat &&
                        format <= static_cast<FormatIndex>(FormatRegistry().size()) &&
                        scanCount <= kDescribedScans;
  for (std::int32_t scan = 1; scan <= scanCount; ++scan) {
    std::string entry = "Scan " + std::to_string(scan);
    if (readable) {
      ReadOptions options{.format = std::string(FormatAt(format).batchId)};
      options.answers.scan = scan;
      const ReadResult read = ReadScan(path, options);
      if (read.ok()) {
        entry += ": " + Fixed(read.scan.twoThetaStart, 3) + " to " +
                 Fixed(read.scan.twoThetaEnd, 3) + ", step " + Fixed(read.scan.twoThetaStep, 4) +
                 ", " + std::to_string(read.scan.size()) +
                 (read.scan.size() == 1 ? " point" : " points");
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::int32_t DesktopQuestions::askScan(std::int32_t scanCount, std::int32_t proposed) {
  if (session_ == nullptr) return dialogs_.askScan(scanCount, proposed);
  const std::vector<std::string> entries = ScanDescriptions(
      session_->selection.inputPath.trimmed(), session_->selection.inputFormat, scanCount);
  return ScanDialog(toolkit_, entries, proposed);
}

}  // namespace kavit
