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
#include "formats/support/sample_lines.h"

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

}  // namespace kavit
