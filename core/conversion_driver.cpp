#include "core/conversion_driver.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>

#include "core/record_format.h"
#include "core/session.h"
#include "core/text.h"

namespace kavit {

namespace {

constexpr std::string_view kReadErrorLayout = "('ERROR READING INPUT FILE AFTER LINE', I5)";
constexpr std::string_view kWriteError = "ERROR WRITING OUTPUT FILE";
constexpr std::string_view kTooManyPoints = "NO. DATA EXCEEDED MAXIMUM OF ";
constexpr std::string_view kUnexpectedEnd = "UNEXPECTED END OF FILE";
constexpr std::string_view kNotAvailable = "THIS DATA FORMAT NOT YET AVAILABLE";
constexpr std::string_view kNotThisFormat = "FILE NOT IN THE FORMAT CHOSEN";
constexpr std::string_view kInputTooLarge = "INPUT FILE TOO LARGE TO BE A SCAN";

// maxPoints in full, without leading blanks: an I layout as wide as its digits.
FixedText<100> TooManyPointsMessage(std::int32_t maxPoints) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), maxPoints).ptr;
  return FixedText<100>(std::string(kTooManyPoints) + std::string(digits, end));
}

}  // namespace

FixedText<100> BuildStatusMessage(ConversionStatus status, Direction direction,
                                  const PowderPattern& pattern, std::string_view formatName,
                                  std::string_view refusal) {
  FixedText<100> message;
  switch (status) {
    case ConversionStatus::success:
      break;
    case ConversionStatus::conversionError:
      if (direction == Direction::writing) {
        message.assign(kWriteError);
      } else {
        static const RecordFormat layout(kReadErrorLayout);
        layout.writeText(message.span(), {pattern.errorLine});
      }
      break;
    case ConversionStatus::tooManyPoints:
      message = TooManyPointsMessage(pattern.maxPoints);
      break;
    case ConversionStatus::unexpectedEnd:
      message.assign(kUnexpectedEnd);
      break;
    case ConversionStatus::notAvailable:
      message.assign(kNotAvailable);
      break;
    case ConversionStatus::inputTooLarge:
      message.assign(kInputTooLarge);
      break;
    case ConversionStatus::notThisFormat: {
      std::string text(kNotThisFormat);
      if (!formatName.empty()) text += " (" + std::string(formatName) + ")";
      if (!refusal.empty()) text += ": " + std::string(refusal);
      for (char& c : text) c = AsciiUpper(c);
      message.assign(text);
      break;
    }
  }
  return message;
}

void IntensityFloor(PowderPattern& pattern) {
  if (pattern.pointCount < 1) return;
  const auto points =
      std::span(pattern.intensities)
          .first(static_cast<std::size_t>(std::min(pattern.pointCount, PowderPattern::kCapacity)));
  constexpr float kFloor = 0.001F;
  // A NaN compares false and so never counts as below the floor.
  if (std::none_of(points.begin(), points.end(), [](float v) { return v < kFloor; })) return;
  for (float& v : points) v += kFloor;
}

// Every sigma of the pattern 0 (none known), as a reading starts. Mostly they are already: a
// session's record comes zero-filled, and most scans have none. Looked at first, in one pass
// that the compiler makes vector instructions of, they are written only when some are not, so
// that the pages of a fresh record are never written (reading them maps the system's zero page).
void ClearSigmas(PowderPattern& pattern) {
  std::uint32_t bits = 0;
  for (const float sigma : pattern.sigmas) bits |= std::bit_cast<std::uint32_t>(sigma);
  if (bits != 0) pattern.sigmas.fill(0.0F);
}

// A format without a reader or a writer is answered with "not available".
ReadReport ReadInput(Session& session, const FormatInfo& format, RefusalExplainer explain) {
  PowderPattern& pattern = session.pattern;
  pattern.maxPoints = PowderPattern::kCapacity;
  ClearSigmas(pattern);
  session.refusal.clear();
  session.readingNotes.clear();
  ReadReport report;
  report.status = format.read != nullptr ? format.read(session) : ConversionStatus::notAvailable;
  if (report.status == ConversionStatus::notThisFormat && explain != nullptr) {
    if (std::optional<std::string> seen = explain(session)) session.refusal = std::move(*seen);
  }
  // A reading that ran into the input's size limit met no scan but an endless stream.
  if (report.status != ConversionStatus::success && session.inputChannel.inputTooLarge()) {
    report.status = ConversionStatus::inputTooLarge;
  }
  session.inputChannel.close();
  report.notes = std::move(session.readingNotes);
  session.readingNotes.clear();
  if (report.status == ConversionStatus::success) return report;
  report.refusal = session.refusal;
  if (report.status == ConversionStatus::conversionError) report.line = pattern.errorLine;
  report.message = DropTrailingBlanks(
      BuildStatusMessage(report.status, Direction::reading, pattern, format.name, session.refusal)
          .view());
  return report;
}

WriteReport WriteOutput(Session& session, const FormatInfo& format) {
  Channel& out = session.outputChannel;
  WriteReport report;
  report.status = format.write != nullptr ? format.write(session) : ConversionStatus::notAvailable;
  if (report.status == ConversionStatus::success && !out.finishWriting()) {
    report.status = ConversionStatus::conversionError;
  }
  // The output takes the file's place only when the whole of it was written; output still
  // buffered when the writer returned can fail to reach the disk (a full device), and that is a
  // failed write, never a success. A failed write leaves an older file as it was.
  if (report.status != ConversionStatus::success) {
    out.discard();
  } else if (!out.close()) {
    report.status = ConversionStatus::conversionError;
  }
  if (report.status != ConversionStatus::success) {
    report.message = DropTrailingBlanks(
        BuildStatusMessage(report.status, Direction::writing, session.pattern).view());
  }
  return report;
}

void ConversionDriver::convert() {
  PowderPattern& pattern = session_.pattern;
  Selection& selection = session_.selection;
  selection.inputFormat = dialogs_.inputListSelection();
  if (selection.inputFormat < kFirstRealFormat || selection.inputFormat > FormatCount()) return;

  session_.refusal.clear();
  session_.readingNotes.clear();
  // Writing over the file being read would destroy the one copy of the measurement.
  if (SameFile(selection.inputPath.trimmed(), selection.outputPath.trimmed())) {
    session_.inputChannel.close();
    statusMessage_.assign(kOutputIsInput);
    dialogs_.showFailure(statusMessage_.view());
    dialogs_.resetMainDialog();
    return;
  }
  const ReadReport read = ReadInput(session_, format(selection.inputFormat), explain_);
  // The notes stay with the session for whoever shows them with the scan.
  session_.readingNotes = read.notes;
  session_.refusal = read.refusal;
  if (!read.succeeded()) {
    statusMessage_.assign(read.message);
    dialogs_.showFailure(statusMessage_.view());
    dialogs_.resetMainDialog();
    return;
  }

  dialogs_.showParameters();
  IntensityFloor(pattern);

  selection.outputFormat = dialogs_.outputListSelection();
  if (selection.outputFormat < kFirstRealFormat || selection.outputFormat > FormatCount() ||
      !format(selection.outputFormat).offeredForOutput) {
    return;
  }

  const WriteReport written = WriteOutput(session_, format(selection.outputFormat));
  if (written.succeeded()) {
    dialogs_.showSuccess();
  } else {
    statusMessage_.assign(written.message);
    dialogs_.showFailure(statusMessage_.view());
  }
  dialogs_.resetMainDialog();
}

}  // namespace kavit
