#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// Plain x-y text files: one scan point per line, 2-theta, intensity and optionally its sigma,
// separated by commas (or by blanks or tabs, in columns of any width). The file carries no
// wavelengths, counting time or fixed header, so the reader asks for them; the writer asks whether
// to write a title line and a sigma column.
ConversionStatus ReadAsciiXy(Session& session);
ConversionStatus WriteAsciiXy(Session& session);

// Lines of two or three numbers after at most a few header lines.
Likeness DetectAsciiXy(const FileSample& sample);

}  // namespace kavit
