// Telling a file's format by its content: every detector and look-alike on any bytes, taken as
// a whole file and as the start of a longer one. The bytes are copied into a buffer of their
// exact size, so a detector that reads past them is caught by the address sanitizer. Aborts,
// naming the breach, when an answer is not one detection can give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "formats/catalog/look_alikes.h"

namespace {

[[noreturn]] void Breach(const char* what) {
  std::fprintf(stderr, "kavit fuzz: detection: %s\n", what);
  std::abort();
}

bool IsLikeness(kavit::Likeness likeness) {
  return likeness >= kavit::Likeness::none && likeness <= kavit::Likeness::certain;
}

void Check(const kavit::FileSample& sample) {
  using kavit::FormatIndex;
  using kavit::Likeness;
  const kavit::ContentDetection found = kavit::DetectContent(sample);
  if (found.format < 1 || found.format > kavit::InputFormatCount()) Breach("format out of range");
  if (!IsLikeness(found.likeness)) Breach("no likeness");
  if ((found.format == 1) != (found.likeness == Likeness::none)) {
    Breach("a format without likeness, or a likeness without a format");
  }
  if (!found.lookAlike.empty() && found.format != 1) Breach("a look-alike read by a format");
  if (found.lookAlike != kavit::RecogniseLookAlike(sample)) Breach("look-alike not the table's");

  // The best likeness does not depend on which format the extension prefers, and no format's
  // own detector is surer than the best.
  for (FormatIndex format = kavit::kFirstRealFormat; format <= kavit::InputFormatCount();
       ++format) {
    const Likeness own = kavit::FormatAt(format).detect(sample);
    if (!IsLikeness(own)) Breach("a detector gave no likeness");
    if (found.lookAlike.empty() && own > found.likeness) Breach("a surer format passed over");
    if (kavit::DetectContent(sample, format).likeness != found.likeness) {
      Breach("the preferred format changed the likeness");
    }
  }

  const char* begin = sample.bytes.data();
  const char* end = begin + sample.bytes.size();
  for (const std::string_view line : sample.lines) {
    if (!line.empty() && (line.data() < begin || line.data() + line.size() > end)) {
      Breach("a line outside the sample");
    }
    if (line.find_first_of("\r\n") != std::string_view::npos) Breach("a line end in a line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view text(bytes.get(), size);
  Check(kavit::SampleOf(text, true));
  Check(kavit::SampleOf(text, false));
  return 0;
}
