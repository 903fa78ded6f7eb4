#include "core/conversion_driver.h"

#include <algorithm>
#include <charconv>

#include "core/record_format.h"
#include "core/session.h"

namespace kavit {

namespace {

constexpr std::string_view kReadErrorLayout = "('ERROR READING INPUT FILE AFTER LINE', I5)";
constexpr std::string_view kWriteError = "ERROR WRITING OUTPUT FILE";
constexpr std::string_view kTooManyPoints = "NO. DATA EXCEEDED MAXIMUM OF ";
constexpr std::string_view kUnexpectedEnd = "UNEXPECTED END OF FILE";
constexpr std::string_view kNotAvailable = "THIS DATA FORMAT NOT YET AVAILABLE";

// maxPoints in full, without leading blanks: an I layout as wide as its digits.
FixedText<100> TooManyPointsMessage(std::int32_t maxPoints) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), maxPoints).ptr;
  return FixedText<100>(std::string(kTooManyPoints) + std::string(digits, end));
}

}  // namespace

FixedText<100> BuildStatusMessage(ConversionStatus status, CodecMode mode,
                                  const PowderPattern& pattern) {
  FixedText<100> message;
  switch (status) {
    case ConversionStatus::success:
      break;
    case ConversionStatus::conversionError:
      if (mode == CodecMode::write) {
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
  }
  return message;
}

void IntensityFloor(PowderPattern& pattern) {
  if (pattern.pointCount < 1) return;
  const auto points = std::span(pattern.intensities).first(
      static_cast<std::size_t>(std::min(pattern.pointCount, PowderPattern::kCapacity)));
  constexpr float kFloor = 0.001F;
  // A NaN compares false and so never counts as below the floor.
  if (std::none_of(points.begin(), points.end(), [](float v) { return v < kFloor; })) return;
  for (float& v : points) v += kFloor;
}

ConversionStatus ConversionDriver::runCodec(FormatIndex format, CodecMode mode) {
  ConversionStatus status = ConversionStatus::notAvailable;
  const auto slot = static_cast<std::size_t>(format);
  if (slot < codecs_.size() && codecs_[slot] != nullptr) codecs_[slot](session_, mode, status);
  return status;
}

void ConversionDriver::convert() {
  PowderPattern& pattern = session_.pattern;
  pattern.maxPoints = PowderPattern::kCapacity;
  pattern.sigmas.fill(0.0F);

  pattern.inputFormat = dialogs_.inputListSelection();
  if (pattern.inputFormat < 2 || pattern.inputFormat > kInputFormatCount) return;

  const ConversionStatus readStatus = runCodec(pattern.inputFormat, CodecMode::read);
  session_.inputChannel.close();
  if (readStatus != ConversionStatus::success) {
    statusMessage_ = BuildStatusMessage(readStatus, CodecMode::read, pattern);
    dialogs_.showFailure(statusMessage_.view());
    dialogs_.resetMainDialog();
    return;
  }

  dialogs_.showParameters();
  IntensityFloor(pattern);

  pattern.outputFormat = dialogs_.outputListSelection();
  if (pattern.outputFormat < 2 || pattern.outputFormat > kOutputFormatCount) return;

  ConversionStatus writeStatus = runCodec(pattern.outputFormat, CodecMode::write);
  // Output still buffered when the writer returned can fail to reach the disk (a full device):
  // that is a failed write, never a success.
  if (!session_.outputChannel.close() && writeStatus == ConversionStatus::success) {
    writeStatus = ConversionStatus::conversionError;
  }
  if (writeStatus == ConversionStatus::success) {
    dialogs_.showSuccess();
  } else {
    statusMessage_ = BuildStatusMessage(writeStatus, CodecMode::write, pattern);
    dialogs_.showFailure(statusMessage_.view());
  }
  dialogs_.resetMainDialog();
}

}  // namespace kavit
