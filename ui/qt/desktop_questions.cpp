/*
 * Lets the user pick one scan of a file that holds several, before the conversion reads it.
 * beforeReading makes a trial reading in a session of its own to learn the count, reads each scan
 * once more for its description, and stores the choice in the followed session. When the real
 * reading then asks its question, askScan hands back the proposed number instead of opening a
 * second dialog. The two share chosenBeforeReading_, so beforeReading has to run ahead of each
 * conversion.
 */
#include "ui/qt/desktop_questions.h"

#include <charconv>
#include <memory>
#include <utility>

#include "core/clock.h"
#include "core/conversion_driver.h"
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
  // to_chars writes no terminating zero, so the returned end marks where the text stops.
  return std::string(digits, end);
}

}  // namespace

std::vector<std::string> ScanDescriptions(std::string_view path, FormatIndex format,
                                          std::int32_t scanCount) {
  std::vector<std::string> entries;
  // Settled once for the whole list: 200 scans are each read and described, 201 are all left as
  // bare numbers. The range test also keeps FormatAt from being called with a format outside the
  // list.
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
    // Added even when the read failed, so the entry at index n is always scan n + 1.
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::int32_t> ScanCountOf(std::string_view path, FormatIndex format) {
  if (format < kFirstRealFormat || format > static_cast<FormatIndex>(FormatRegistry().size()))
    return std::nullopt;
  // Questions that answer as their dialogs open, and take note of the count of scans.
  struct Counting final : CodecQuestions {
    void askWavelengths(PowderPattern&) override {}
    XyInputAnswers askXyInput(PowderPattern&) override { return {}; }
    bool askSlitConfiguration() override { return false; }
    AsciiOutputAnswers askAsciiOutput(PowderPattern&) override { return {}; }
    std::int32_t askScan(std::int32_t scanCount, std::int32_t proposed) override {
      scans = scanCount;
      return proposed;
    }
    TableColumns askColumns(std::span<const std::string>, TableColumns proposed) override {
      return proposed;
    }
    std::optional<std::int32_t> scans;
  } counting;
  const SystemClock clock;
  auto session = std::make_unique<Session>(counting, clock);
  if (!session->inputChannel.openForReading(path)) return std::nullopt;
  // The result is not looked at: a count noted before the reading failed still stands.
  ReadInput(*session, FormatAt(format));
  return counting.scans;
}

void DesktopQuestions::beforeReading() {
  // Cleared first, since a conversion that ended before asking its question would leave the flag
  // set for the next file.
  chosenBeforeReading_ = false;
  if (session_ == nullptr) return;
  // Keeps the number chosen for an earlier file from carrying over to this one.
  session_->scanNumber = 1;
  const std::string path(session_->selection.inputPath.trimmed());
  const FormatIndex format = session_->selection.inputFormat;
  const std::optional<std::int32_t> scans = ScanCountOf(path, format);
  if (!scans || *scans < 2) return;
  const std::vector<std::string> entries = ScanDescriptions(path, format, *scans);
  session_->scanNumber = ScanDialog(toolkit_, entries, 1);
  chosenBeforeReading_ = true;
}

std::int32_t DesktopQuestions::askScan(std::int32_t scanCount, std::int32_t proposed) {
  if (session_ == nullptr) return dialogs_.askScan(scanCount, proposed);
  // Chosen before the reading began: the scan the session names is the one read.
  if (std::exchange(chosenBeforeReading_, false)) return proposed;
  const std::vector<std::string> entries = ScanDescriptions(
      session_->selection.inputPath.trimmed(), session_->selection.inputFormat, scanCount);
  return ScanDialog(toolkit_, entries, proposed);
}

}  // namespace kavit
