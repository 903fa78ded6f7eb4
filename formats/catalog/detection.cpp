#include "formats/catalog/detection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "core/text.h"
#include "formats/catalog/format_registry.h"
#include "formats/catalog/look_alikes.h"

namespace kavit {

namespace {

// The detector of a registry entry on a sample; an entry without one never fits.
Likeness LikenessOf(FormatIndex format, const FileSample& sample) {
  const DetectFunction detect = FormatAt(format).detect;
  return detect != nullptr ? detect(sample) : Likeness::none;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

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
