#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavit {

// The start of a file, as far as telling its format by its content needs: a cheap look at the
// first bytes, never a reading. The bytes are looked through once, for every detector:
// SampleOf (formats/support/sample_lines.h) fills in what they are.
struct FileSample {
  std::string_view bytes;  // the first bytes of the file, at most a window's worth
  bool whole = false;      // the bytes are the whole file
  bool text = false;       // no zero bytes, no control characters but tabs, line ends, form feeds
  // The complete lines of the bytes, each without its line end: a last line that a window cut
  // short is left out.
  std::vector<std::string_view> lines;
};

// How sure a look at a file's content is that it belongs to a format.
enum class Likeness : std::int32_t {
  none = 0,      // not this format
  possible = 1,  // nothing against it, little for it (a single line of numbers, say)
  likely = 2,    // the layout fits throughout, without a signature to prove it
  certain = 3,   // the format's own signature or keywords
};

// Looks at a sample of a file: how likely it is that the format's reader reads it. Never reads
// outside `sample.bytes`.
using DetectFunction = Likeness (*)(const FileSample& sample);

}  // namespace kavit
