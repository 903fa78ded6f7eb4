#include "formats/detection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "core/text.h"
#include "formats/format_registry.h"
#include "formats/look_alikes.h"

namespace kavit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kEndOfFileMark = '\x1A';
constexpr std::string_view kBank = "BANK";
// A GSAS file's BANK line stands among its first lines; the header lines before it are few.
constexpr std::size_t kMostLinesBeforeBank = 200;

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
}

bool IsText(std::string_view text) {
  // An end-of-file mark ends the text that old editors wrote; nothing may follow it but more.
  bool marked = false;
  for (const char c : text) {
    if (c == kEndOfFileMark) {
      marked = true;
    } else if (marked || IsControl(c)) {
      return false;
    }
  }
  return true;
}

// The detector of a registry entry on a sample; an entry without one never fits.
Likeness LikenessOf(FormatIndex format, const FileSample& sample) {
  const DetectFunction detect = FormatAt(format).detect;
  return detect != nullptr ? detect(sample) : Likeness::none;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

FileSample SampleOf(std::string_view bytes, bool whole) {
  FileSample sample{bytes, whole, IsText(bytes), {}};
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* line = begin;
  for (const char* at = begin; at != end; ++at) {
    if (*at != '\n' && *at != '\r') continue;
    sample.lines.emplace_back(line, static_cast<std::size_t>(at - line));
    if (*at == '\r' && at + 1 != end && at[1] == '\n') ++at;
    line = at + 1;
  }
  // The rest of a partial window may be a line cut short.
  if (line != end && whole) sample.lines.emplace_back(line, static_cast<std::size_t>(end - line));
  return sample;
}

std::span<const std::string_view> LinesToLastFilled(const FileSample& sample) {
  std::size_t count = sample.lines.size();
  while (count > 0 && TrimmedText(sample.lines[count - 1]).empty()) --count;
  return std::span(sample.lines).first(count);
}

std::span<const std::string_view> FirstLines(const FileSample& sample, std::size_t most) {
  return std::span(sample.lines).first(std::min(most, sample.lines.size()));
}

std::string_view TrimmedText(std::string_view text) {
  // Plain loops: a line is looked at by every detector, and this is their most common step.
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  std::size_t end = text.size();
  while (end > first && IsBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

bool LineStartsWith(std::string_view line, std::string_view word) {
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  return line.substr(first).starts_with(word);
}

Likeness PointLinesLikeness(const FileSample& sample,
                            std::size_t (*pointColumns)(std::string_view line, double& x)) {
  constexpr std::size_t kHeaderLinesUsual = 1;  // a title line, or a wavelength
  constexpr std::size_t kHeaderLinesMost = 100;
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.empty()) return Likeness::none;
  double next = 0;
  const std::size_t columns = pointColumns(lines.back(), next);
  if (columns == 0) return Likeness::none;
  std::size_t first = lines.size() - 1;
  int direction = 0;
  double x = 0;
  while (first > 0 && pointColumns(lines[first - 1], x) == columns) {
    const int step = x < next ? 1 : (x > next ? -1 : 0);
    if (step != 0 && direction != 0 && step != direction) break;
    if (step != 0) direction = step;
    next = x;
    --first;
  }
  const std::size_t headerLines = first;
  const std::size_t points = lines.size() - first;
  if (headerLines > kHeaderLinesMost) return Likeness::none;
  if (points >= 2 && headerLines <= kHeaderLinesUsual) return Likeness::likely;
  return points >= 2 || headerLines <= kHeaderLinesUsual ? Likeness::possible : Likeness::none;
}

std::optional<std::string> GsasBankLine(const FileSample& sample) {
  // A GSAS title line is 80 free columns, where a program may have left stray bytes (a control
  // character, a byte of another encoding); every record after it is text.
  if (!sample.text) {
    const std::size_t titleEnd = sample.bytes.find('\n');
    if (titleEnd == std::string_view::npos || !IsText(sample.bytes.substr(titleEnd + 1))) {
      return std::nullopt;
    }
  }
  const std::span<const std::string_view> lines = FirstLines(sample, kMostLinesBeforeBank);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view text = TrimmedText(lines[i]);
    if (text.size() < kBank.size()) continue;
    bool bank = true;
    for (std::size_t k = 0; k < kBank.size(); ++k) bank = bank && AsciiUpper(text[k]) == kBank[k];
    // "BANK 1", "BANK1": the word BANK and the bank's number, not a word that begins with BANK.
    if (!bank || (text.size() > kBank.size() && !IsBlank(text[kBank.size()]) &&
                  !IsDigit(text[kBank.size()]))) {
      continue;
    }
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
  }
  return std::nullopt;
}

ContentDetection DetectContent(const FileSample& sample, FormatIndex preferred) {
  ContentDetection found;
  if (sample.bytes.empty()) return found;  // an empty file is no scan
  found.lookAlike = RecogniseLookAlike(sample);
  if (!found.lookAlike.empty()) return found;
  const auto consider = [&](FormatIndex format) {
    const Likeness likeness = LikenessOf(format, sample);
    if (likeness > found.likeness) found = {format, likeness, {}};
  };
  if (preferred >= kFirstRealFormat && preferred <= InputFormatCount()) consider(preferred);
  for (FormatIndex format = kFirstRealFormat; format <= InputFormatCount(); ++format) {
    if (format != preferred) consider(format);
  }
  return found;
}

std::optional<std::string> ReadDetectionWindow(std::string_view path, bool& whole) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(std::string(path).c_str(), "rb"));
  if (!file) return std::nullopt;
  // In blocks, so that a small file costs no more than its size; one byte more than the window
  // tells whether the file goes on past it.
  constexpr std::size_t kBlock = 4096;
  std::string bytes;
  std::array<char, kBlock> block{};
  while (bytes.size() <= kDetectionWindow) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    bytes.append(block.data(), got);
    if (got < block.size()) break;
  }
  if (std::ferror(file.get()) != 0) return std::nullopt;
  whole = bytes.size() <= kDetectionWindow;
  bytes.resize(std::min(bytes.size(), kDetectionWindow));
  return bytes;
}

ContentDetection DetectFile(std::string_view path, FormatIndex preferred) {
  bool whole = false;
  const std::optional<std::string> bytes = ReadDetectionWindow(path, whole);
  if (!bytes) return {};
  return DetectContent(SampleOf(*bytes, whole), preferred);
}

InputFormatChoice ChooseInputFormat(std::string_view path) {
  bool whole = false;
  const std::optional<std::string> bytes = ReadDetectionWindow(path, whole);
  if (!bytes) {
    InputFormatChoice choice;
    choice.byExtension = ExtensionToFormat(ExtensionOf(FileNamePart(path)), FormatList::input);
    choice.chosen = choice.byExtension;
    return choice;
  }
  return ChooseInputFormatOf(FileNamePart(path), SampleOf(*bytes, whole));
}

InputFormatChoice ChooseInputFormatOf(std::string_view fileName, const FileSample& sample) {
  InputFormatChoice choice;
  choice.byExtension = ExtensionToFormat(ExtensionOf(fileName), FormatList::input);
  choice.chosen = choice.byExtension;
  choice.content = DetectContent(sample, choice.byExtension);
  const FormatIndex seen = choice.content.format;
  if (seen < kFirstRealFormat || seen > InputFormatCount() || seen == choice.byExtension)
    return choice;
  if (choice.byExtension < kFirstRealFormat) {
    choice.chosen = seen;  // the extension says nothing: any fit will do
    return choice;
  }
  // Ties went to the extension's format, so the content fits `seen` better than it.
  // A shared extension (".asc") names both formats: the content picks between them.
  if (FormatAt(seen).extensionCode == FormatAt(choice.byExtension).extensionCode) {
    choice.chosen = seen;
  } else if (choice.content.likeness >= Likeness::likely) {
    choice.chosen = seen;
    choice.contentDisagrees = true;
  }
  return choice;
}

std::string FormatNameForMessages(FormatIndex format) {
  std::string name(FormatAt(format).name);
  for (char& c : name) c = AsciiUpper(c);
  return name;
}

std::optional<std::string> ContentLooksLike(std::string_view path, FormatIndex readingFormat) {
  bool whole = false;
  const std::optional<std::string> bytes = ReadDetectionWindow(path, whole);
  return ContentLooksLikeOf(bytes ? SampleOf(*bytes, whole) : FileSample{}, readingFormat);
}

std::optional<std::string> ContentLooksLikeOf(const FileSample& sample, FormatIndex readingFormat) {
  const ContentDetection content = sample.bytes.empty() && !sample.whole
                                       ? ContentDetection{}
                                       : DetectContent(sample, readingFormat);
  if (!content.lookAlike.empty()) {
    return "IT LOOKS LIKE A " + std::string(content.lookAlike) + " FILE";
  }
  // Another format is named only on good evidence: a mere possibility says too little.
  if (readingFormat < kFirstRealFormat || content.format < kFirstRealFormat ||
      content.format == readingFormat || content.likeness < Likeness::likely) {
    return std::nullopt;
  }
  return "IT LOOKS LIKE A " + FormatNameForMessages(content.format) + " FILE";
}

std::string_view LikenessWord(Likeness likeness) {
  switch (likeness) {
    case Likeness::certain:
      return "certain";
    case Likeness::likely:
      return "likely";
    case Likeness::possible:
      return "possible";
    case Likeness::none:
      break;
  }
  return "none";
}

}  // namespace kavit
