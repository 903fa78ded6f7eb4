#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/powder_pattern.h"

namespace kavit {

struct XyInputAnswers {
  std::int32_t headerLineCount = 0;
  bool readSigma = false;
};

struct AsciiOutputAnswers {
  bool writeTitle = true;
  bool writeSigma = false;
};

// The columns of a table that hold 2-theta, the intensity and its sigma, counted from 1; 0 for
// none.
struct TableColumns {
  std::int32_t twoTheta = 0;
  std::int32_t intensity = 0;
  std::int32_t sigma = 0;
  bool operator==(const TableColumns&) const = default;
};

// The questions a reader or writer may ask the user in the middle of a conversion. The desktop
// asks them in dialogs; the batch converter answers them from its options.
class CodecQuestions {
 public:
  virtual ~CodecQuestions() = default;
  // Sets wavelength1, wavelength2 and intensityRatio.
  virtual void askWavelengths(PowderPattern& pattern) = 0;
  // Sets title and countTime; says how many header lines to skip and whether sigmas are read.
  virtual XyInputAnswers askXyInput(PowderPattern& pattern) = 0;
  // True when variable-slit intensities are to be renormalised to fixed slits.
  virtual bool askSlitConfiguration() = 0;
  // Replaces title with the edited text when the title line is to be written.
  virtual AsciiOutputAnswers askAsciiOutput(PowderPattern& pattern) = 0;
  // Which of the scans of a file that holds several to read: 1 to scanCount, or another number
  // (which the reading refuses) when `proposed`, the one the session names, lies outside.
  virtual std::int32_t askScan(std::int32_t scanCount, std::int32_t proposed) = 0;
  // Which columns of a table, named `names`, to read: `proposed` is what the names tell (0 where
  // none does). The answer counts from 1; a column out of range, or 0 for 2-theta or the
  // intensity, is refused by the reading.
  virtual TableColumns askColumns(std::span<const std::string> names, TableColumns proposed) = 0;
};

}  // namespace kavit
