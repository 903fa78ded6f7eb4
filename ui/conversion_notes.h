#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/session.h"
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

}  // namespace kavit
