#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

// Telling a file's format by its content: every format's detector (in the registry) and the
// look-alikes, formats of the same instruments and programs that no reader here reads, look at
// the first bytes of the file. Nothing here reads a scan.

// How much of a file detection looks at.
inline constexpr std::size_t kDetectionWindow = 64 * 1024;

// What the content of a file looks like.
struct ContentDetection {
  FormatIndex format = 1;  // the most likely format; 1 when none is likely at all
  Likeness likeness = Likeness::none;
  std::string_view lookAlike;  // the name of a format no reader here reads ("BRUKER RAW"), when
                               // the file is recognised as one; then `format` is 1
};

// Every format's detector on a sample, and the look-alikes before them. Of two formats equally
// likely, `preferred` wins (the one the file's extension names), then the earlier in the
// registry.
ContentDetection DetectContent(const FileSample& sample, FormatIndex preferred = 1);

// The first kDetectionWindow bytes of a file; nothing when it cannot be opened or read.
std::optional<std::string> ReadDetectionWindow(std::string_view path, bool& whole);

// DetectContent on the start of a file; a file that cannot be read looks like nothing.
ContentDetection DetectFile(std::string_view path, FormatIndex preferred = 1);

// The format a file is read with when the user names none: its extension's, unless its content
// says otherwise.
struct InputFormatChoice {
  FormatIndex byExtension = 1;  // the preselection by extension alone (1: none)
  ContentDetection content;     // what the content looks like
  FormatIndex chosen = 1;       // the format to read it with (1: none)
  // The content overrode an extension that names another format: worth a warning.
  bool contentDisagrees = false;
};

// The extension decides unless the content fits another format better: always where the
// extension names no format, or is shared with that format (".asc"); where the extension names
// another format only when the content is at least likely of it, with a warning. Ties go to the
// extension.
InputFormatChoice ChooseInputFormat(std::string_view path);
// The same for a file's name and a sample of its content (SampleOf).
InputFormatChoice ChooseInputFormatOf(std::string_view fileName, const FileSample& sample);

// Why a file read as `readingFormat` is not of it, when its content tells: "IT LOOKS LIKE A
// BRUKER RAW FILE" for a look-alike, or for another format than the one being read that the
// content is at least likely of. Nothing when the content looks like the format being read, or
// like nothing known. Without a format being read (below kFirstRealFormat) only look-alikes are
// named.
std::optional<std::string> ContentLooksLike(std::string_view path, FormatIndex readingFormat);
// The same for a sample of the content (SampleOf).
std::optional<std::string> ContentLooksLikeOf(const FileSample& sample, FormatIndex readingFormat);

// The name detection gives a format in messages: its name in upper case.
std::string FormatNameForMessages(FormatIndex format);

// The word for a likeness ("certain", "likely", "possible", "none").
std::string_view LikenessWord(Likeness likeness);

// ---- what detectors share -----------------------------------------------------------------------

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
