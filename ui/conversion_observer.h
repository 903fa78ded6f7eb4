#pragma once

#include <span>

#include "core/conversion_losses.h"

namespace kavit {

struct Session;

// Follows the conversions of a main dialog from beside it: the desktop draws the scan while
// its parameters are shown, the batch converter collects what the conversion will lose. Every
// call comes from inside the conversion, on the one thread.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  // The scan has been read; its parameters dialog opens next. The losses are those of writing it
  // in the output format chosen (none when that format cannot be written); the session's
  // readingNotes say what the reading assumed.
  virtual void scanRead(const Session& session, std::span<const ConversionLoss> losses) = 0;
  // The parameters dialog has been closed.
  virtual void parametersClosed() {}
  // The conversion has ended, with the success dialog or with a failure: the read or the write
  // failed. Called before the main dialog is reset.
  virtual void conversionEnded(bool converted) { static_cast<void>(converted); }
};

}  // namespace kavit
