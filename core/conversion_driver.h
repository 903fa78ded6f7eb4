#pragma once

#include <span>
#include <string_view>

#include "core/conversion_status.h"
#include "core/fixed_text.h"
#include "core/format_info.h"
#include "core/powder_pattern.h"

namespace kavit {

struct Session;

// What the driver shows and asks through the main dialog and the result dialogs.
class DriverDialogs {
 public:
  virtual ~DriverDialogs() = default;
  virtual FormatIndex inputListSelection() = 0;
  virtual FormatIndex outputListSelection() = 0;
  virtual void showParameters() = 0;
  virtual void showFailure(std::string_view message) = 0;
  virtual void showSuccess() = 0;
  virtual void resetMainDialog() = 0;
};

// The failure message of a conversion whose output file is its input file.
inline constexpr std::string_view kOutputIsInput = "OUTPUT FILE IS THE INPUT FILE";

// Which half of a conversion a status comes from: a conversion error reads differently.
enum class Direction { reading, writing };

// The failure message of a status, as the driver shows it: 100 characters, blank-padded. A file
// of another format names the format chosen and, when the reader could tell, why.
FixedText<100> BuildStatusMessage(ConversionStatus status, Direction direction,
                                  const PowderPattern& pattern, std::string_view formatName = {},
                                  std::string_view refusal = {});

// When any of the first pointCount intensities lies below 0.001, adds 0.001 to all of them once,
// so that programs which take logarithms or weights of the counts never meet a zero.
void IntensityFloor(PowderPattern& pattern);

// The action behind Convert: read the input with its codec, show the scan, apply the intensity
// floor, write the output with its codec, report the outcome and reset the main dialog.
class ConversionDriver {
 public:
  // formats[i] is FormatIndex i + 1.
  ConversionDriver(Session& session, std::span<const FormatInfo> formats, DriverDialogs& dialogs)
      : session_(session), formats_(formats), dialogs_(dialogs) {}

  void convert();
  std::string_view statusMessage() const { return statusMessage_.view(); }

 private:
  FormatIndex FormatCount() const { return static_cast<FormatIndex>(formats_.size()); }
  ConversionStatus read(FormatIndex format);
  ConversionStatus write(FormatIndex format);

  Session& session_;
  std::span<const FormatInfo> formats_;
  DriverDialogs& dialogs_;
  FixedText<100> statusMessage_;
};

}  // namespace kavit
