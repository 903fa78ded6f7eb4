#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/text.h"
#include "ui/conversion_observer.h"

namespace kavit {

// Keeps what the last conversion will lose into its output format, as the scan was read.
class LossCollector final : public ConversionObserver {
 public:
  void scanRead(const Session&, std::span<const ConversionLoss> losses) override {
    losses_.assign(losses.begin(), losses.end());
  }
  const std::vector<ConversionLoss>& losses() const { return losses_; }

 private:
  std::vector<ConversionLoss> losses_;
};

// The notes on one conversion, each a line: first what its reading had to assume, then what
// the output file does not hold.
inline std::vector<std::string> ConversionNotes(const Session& session,
                                                std::span<const ConversionLoss> losses) {
  std::vector<std::string> notes = session.readingNotes;
  for (const ConversionLoss& loss : losses) notes.push_back(loss.text);
  return notes;
}

// The last notes on a conversion: how it ended, and for a failed write the reason behind its
// status where the notes on the scan know one. A writer refuses more points than its format can
// count with the plain "ERROR WRITING OUTPUT FILE"; the user needs the count that did not fit.
inline std::vector<std::string> OutcomeNotes(bool converted, std::string_view message,
                                             std::int32_t points, std::string_view outputName,
                                             std::span<const ConversionLoss> losses) {
  if (converted) {
    return {"Converted: " + std::to_string(points) + (points == 1 ? " point" : " points") +
            " written to " + std::string(outputName)};
  }
  message = DropTrailingBlanks(message);
  std::vector<std::string> notes{"Not converted: " + std::string(message)};
  const auto tooMany = std::find_if(losses.begin(), losses.end(), [](const ConversionLoss& loss) {
    return loss.kind == ConversionLoss::Kind::points;
  });
  if (message == "ERROR WRITING OUTPUT FILE") {
    notes.push_back(tooMany != losses.end()
                        ? "Why: " + tooMany->text
                        : std::string("Why: the file could not be written whole (a full disk, or a "
                                      "folder that cannot be written in); nothing was put in its "
                                      "place"));
  } else if (message == "THIS DATA FORMAT NOT YET AVAILABLE") {
    notes.push_back("Why: the output format is read here but not written");
  }
  return notes;
}

}  // namespace kavit
