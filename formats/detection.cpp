#include "formats/detection.h"

#include <algorithm>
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

// The detector of a registry entry on a sample; an entry without one never fits.
Likeness LikenessOf(FormatIndex format, const FileSample& sample) {
  const DetectFunction detect = FormatAt(format).detect;
  return detect != nullptr ? detect(sample) : Likeness::none;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::vector<std::string_view> SampleLines(const FileSample& sample, std::size_t most) {
  std::string_view text = sample.bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size() && lines.size() < most) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      // The rest of a partial window may be a line cut short.
      if (sample.whole) lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

bool IsTextSample(const FileSample& sample) {
  std::string_view text = sample.bytes;
  // An end-of-file mark ends the text that old editors wrote; nothing may follow it but more.
  const std::size_t mark = text.find(kEndOfFileMark);
  if (mark != std::string_view::npos) {
    if (text.find_first_not_of(kEndOfFileMark, mark) != std::string_view::npos) return false;
    text = text.substr(0, mark);
  }
  return std::none_of(text.begin(), text.end(), IsControl);
}

std::string_view TrimmedText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool LineStartsWith(std::string_view line, std::string_view word) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line.substr(first).starts_with(word);
}

std::vector<std::string_view> BlankSeparatedWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t begin = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    if (at > begin) words.push_back(text.substr(begin, at - begin));
  }
  return words;
}

std::optional<std::string> GsasBankLine(const std::vector<std::string_view>& lines) {
  const std::size_t last = std::min(lines.size(), kMostLinesBeforeBank);
  for (std::size_t i = 1; i < last; ++i) {
    std::string upper(TrimmedText(lines[i]));
    for (char& c : upper) c = AsciiUpper(c);
    if (!upper.starts_with(kBank)) continue;
    // "BANK 1", "BANK1": the word BANK and the bank's number, not a word that begins with BANK.
    if (upper.size() > kBank.size() && !IsBlank(upper[kBank.size()]) &&
        !IsDigit(upper[kBank.size()])) {
      continue;
    }
    return upper;
  }
  return std::nullopt;
}

ContentDetection DetectContent(const FileSample& sample, FormatIndex preferred) {
  ContentDetection found;
  if (sample.bytes.empty()) return found;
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
  // One byte more than the window tells whether the file goes on past it.
  std::string bytes(kDetectionWindow + 1, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) return std::nullopt;
  whole = got <= kDetectionWindow;
  bytes.resize(std::min(got, kDetectionWindow));
  return bytes;
}

ContentDetection DetectFile(std::string_view path, FormatIndex preferred) {
  bool whole = false;
  const std::optional<std::string> bytes = ReadDetectionWindow(path, whole);
  if (!bytes) return {};
  return DetectContent({*bytes, whole}, preferred);
}

InputFormatChoice ChooseInputFormat(std::string_view path, std::int32_t rowCount) {
  InputFormatChoice choice;
  choice.byExtension = ExtensionToFormat(ExtensionOf(FileNamePart(path)), rowCount);
  choice.chosen = choice.byExtension;
  bool whole = false;
  const std::optional<std::string> bytes = ReadDetectionWindow(path, whole);
  if (!bytes) return choice;
  const FileSample sample{*bytes, whole};
  choice.content = DetectContent(sample, choice.byExtension);
  const FormatIndex seen = choice.content.format;
  if (seen < kFirstRealFormat || seen > rowCount || seen == choice.byExtension) return choice;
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
  const ContentDetection content = DetectFile(path, readingFormat);
  if (!content.lookAlike.empty()) {
    return "IT LOOKS LIKE A " + std::string(content.lookAlike) + " FILE";
  }
  if (readingFormat < kFirstRealFormat || content.format < kFirstRealFormat ||
      content.format == readingFormat) {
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
