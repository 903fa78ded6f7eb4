#pragma once

#include <span>
#include <string_view>

#include "core/conversion_losses.h"

namespace kavit {

struct Session;

// Follows the conversions of a main dialog from beside it: the desktop draws the scan while
// its parameters are shown, the batch converter collects what the conversion will lose. Every
// call comes from inside the conversion, on the one thread.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  // Convert has been pressed: a new conversion begins, and what was shown of the last one ends.
  virtual void conversionStarted() {}
  // The scan has been read; its parameters dialog opens next. The losses are those of writing it
  // in the output format chosen (none when that format cannot be written); the session's
  // readingNotes say what the reading assumed.
  virtual void scanRead(const Session& session, std::span<const ConversionLoss> losses) = 0;
  // The parameters dialog has been closed.
  virtual void parametersClosed() {}
  // The conversion has ended, with the success dialog or with a failure: the read or the write
  // failed, with `message` (empty for a success). Called just before its result dialog is
  // shown, so that what is shown beside it can tell the outcome while the dialog is up.
  virtual void conversionEnded(bool converted, std::string_view message) {
    static_cast<void>(converted);
    static_cast<void>(message);
  }
};

}  // namespace kavit
