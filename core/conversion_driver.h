#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// The failure messages of a file that cannot be opened.
inline constexpr std::string_view kInputOpenError = "ERROR OPENING INPUT DATA FILE";
inline constexpr std::string_view kOutputOpenError = "ERROR OPENING OUTPUT DATA FILE";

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

// What one reading reports: its status, the message a conversion shows for it (without trailing
// blanks; empty for a success), the line after which a conversion error happened, why a file is
// not in the format chosen (when the reader could tell), and what the reading had to assume.
struct ReadReport {
  ConversionStatus status = ConversionStatus::success;
  std::string message;
  std::int32_t line = 0;
  std::string refusal;
  std::vector<std::string> notes;
  bool succeeded() const { return status == ConversionStatus::success; }
};

// What the content of an input refused by its reader looks like, when that says more than the
// reader's own reason ("IT LOOKS LIKE A BRUKER RAW FILE"): the catalogue of every format knows,
// from the input still open in the session. Nothing when the content tells nothing.
using RefusalExplainer = std::optional<std::string> (*)(const Session& session);

// Reads the session's open input channel with a format into its pattern, as a conversion does:
// at most the pattern's capacity of points, no sigmas but those read, the reader run (a format
// without one is "not available"), a refusal explained where `explain` can, an input past
// kMaxInputBytes "too large", the input closed.
ReadReport ReadInput(Session& session, const FormatInfo& format,
                     RefusalExplainer explain = nullptr);

// What one writing reports: its status and the message a conversion shows for it.
struct WriteReport {
  ConversionStatus status = ConversionStatus::success;
  std::string message;
  bool succeeded() const { return status == ConversionStatus::success; }
};

// Writes the session's pattern to its open output channel with a format, as a conversion does:
// the output takes the file's place only when the whole of it was written (a format without a
// writer is "not available").
WriteReport WriteOutput(Session& session, const FormatInfo& format);

// The action behind Convert: read the input with its codec, show the scan, apply the intensity
// floor, write the output with its codec, report the outcome and reset the main dialog.
class ConversionDriver {
 public:
  // formats[i] is FormatIndex i + 1.
  ConversionDriver(Session& session, std::span<const FormatInfo> formats, DriverDialogs& dialogs,
                   RefusalExplainer explain = nullptr)
      : session_(session), formats_(formats), dialogs_(dialogs), explain_(explain) {}

  void convert();
  std::string_view statusMessage() const { return statusMessage_.view(); }

 private:
  FormatIndex FormatCount() const { return static_cast<FormatIndex>(formats_.size()); }
  const FormatInfo& format(FormatIndex index) const {
    return formats_[static_cast<std::size_t>(index - 1)];
  }

  Session& session_;
  std::span<const FormatInfo> formats_;
  DriverDialogs& dialogs_;
  RefusalExplainer explain_;
  FixedText<100> statusMessage_;
};

}  // namespace kavit
