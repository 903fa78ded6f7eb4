#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_sample.h"

namespace kavit {

// What the detectors of every format share: a sample of a file looked through once, and its lines.

// A sample of bytes, looked through once: whether it is text (no zero bytes and no control
// characters but tabs, line ends, form feeds and an end-of-file mark), and its lines, each
// without its line end (LF, CR LF or a lone CR) and a UTF-8 byte order mark before the first.
// When the bytes are not the whole file their last line may be cut, so it is left out.
FileSample SampleOf(std::string_view bytes, bool whole);

// The lines of a sample up to its last that holds more than blanks.
std::span<const std::string_view> LinesToLastFilled(const FileSample& sample);

// The first lines of a sample, at most `most`: where the header keywords of a format stand.
std::span<const std::string_view> FirstLines(const FileSample& sample, std::size_t most);

// A text without the blanks and tabs around it.
std::string_view TrimmedText(std::string_view text);

// Whether a line, after leading blanks, begins with `word`.
bool LineStartsWith(std::string_view line, std::string_view word);

// Header lines: a format's keywords stand among the first this many lines.
inline constexpr std::size_t kHeaderLines = 1000;

// The upper-cased BANK line of a GSAS file: the first line after the title that begins with
// "BANK" (in any case), among the header lines before any data; nothing when there is none.
std::optional<std::string> GsasBankLine(const FileSample& sample);

// How likely the text of a sample is a file of point lines (x-y, x-y-e): the data are the
// longest run of lines that ends the sample which `pointColumns` takes for points (it gives a
// line's number of columns and its 2-theta in `x`, 0 for a line that is no point), all of as
// many columns as the last and with 2-theta never turning back. A title or a wavelength line
// before them is usual; up to a hundred header lines are allowed.
Likeness PointLinesLikeness(const FileSample& sample,
                            std::size_t (*pointColumns)(std::string_view line, double& x));

}  // namespace kavit
