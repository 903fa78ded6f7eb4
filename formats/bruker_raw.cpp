#include "formats/bruker_raw.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/session.h"
#include "formats/support/little_endian.h"
#include "formats/support/scan_input.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

// ---- where each version keeps its fields ------------------------------------------------------

constexpr std::string_view kVersion1 = "RAW ";
constexpr std::string_view kVersion2 = "RAW2";
constexpr std::string_view kVersion3{"RAW1.01\0", 8};
constexpr std::string_view kVersion4{"RAW4.00\0", 8};
// Later minor versions of the last two would begin alike; their layouts are not known here.
constexpr std::string_view kVersion3Stem = "RAW1.";
constexpr std::string_view kVersion4Stem = "RAW4.";

// Version 1: one header, then the counts; the header is the range.
constexpr std::uint64_t kV1HeaderSize = 156;
constexpr std::uint64_t kV1Points = 4;
constexpr std::uint64_t kV1CountTime = 8;
constexpr std::uint64_t kV1Step = 12;
constexpr std::uint64_t kV1Start = 24;
constexpr std::uint64_t kV1Title = 40;
constexpr std::uint64_t kV1TitleWidth = 32;
constexpr std::uint64_t kV1Alpha1 = 72;
constexpr std::uint64_t kV1Alpha2 = 76;
constexpr std::uint64_t kV1FurtherRange = 152;  // non-zero where another range would follow

// Version 2: a file header, then each range's header (of the length it states) and counts.
constexpr std::uint64_t kV2HeaderSize = 256;
constexpr std::uint64_t kV2RangeCount = 4;  // 16 bits
constexpr std::uint64_t kV2Title = 8;
constexpr std::uint64_t kV2TitleWidth = 32;
constexpr std::uint64_t kV2Alpha1 = 190;
constexpr std::uint64_t kV2Alpha2 = 194;
constexpr std::uint64_t kV2Ratio = 198;
constexpr std::uint64_t kV2RangeLength = 0;  // 16 bits, the range header's own length
constexpr std::uint64_t kV2Points = 2;       // 16 bits
constexpr std::uint64_t kV2CountTime = 8;
constexpr std::uint64_t kV2Step = 12;
constexpr std::uint64_t kV2Start = 16;
constexpr std::uint64_t kV2RangeFieldsRead = 20;

// Version 3: a file header, then each range's header, its supplementary header and counts.
constexpr std::uint64_t kV3HeaderSize = 712;
constexpr std::uint64_t kV3RangeCount = 12;
constexpr std::uint64_t kV3Title = 326;
constexpr std::uint64_t kV3TitleWidth = 60;
constexpr std::uint64_t kV3AlphaAverage = 616;
constexpr std::uint64_t kV3Alpha1 = 624;
constexpr std::uint64_t kV3Alpha2 = 632;
constexpr std::uint64_t kV3Ratio = 648;
constexpr std::uint64_t kV3RangeLength = 0;
constexpr std::uint64_t kV3Points = 4;
constexpr std::uint64_t kV3Start = 16;  // 2-theta; the theta at +8 need not be its half
constexpr std::uint64_t kV3Step = 176;
constexpr std::uint64_t kV3CountTime = 192;
constexpr std::uint64_t kV3SupplementLength = 256;
constexpr std::uint64_t kV3RangeFieldsRead = 260;

// Version 4: a preamble, a chain of typed records, then each range's fixed header, its nested
// records and its counts.
constexpr std::uint64_t kV4PreambleSize = 61;
constexpr std::uint64_t kV4RecordsLength = 56;
constexpr std::uint64_t kV4RecordType = 0;
constexpr std::uint64_t kV4RecordLength = 4;
constexpr std::uint64_t kV4RecordHead = 8;
constexpr std::uint32_t kV4TextRecord = 10;
constexpr std::uint64_t kV4TextKey = 12;
constexpr std::uint64_t kV4TextKeyWidth = 24;
constexpr std::uint64_t kV4TextValue = 36;
constexpr std::string_view kV4SampleKey = "SAMPLEID";
constexpr std::uint32_t kV4SourceRecord = 30;
constexpr std::uint64_t kV4SourceAlpha1 = 80;
constexpr std::uint64_t kV4SourceAlpha2 = 88;
constexpr std::uint64_t kV4SourceRatio = 104;
constexpr std::uint64_t kV4SourceFieldsRead = 112;
constexpr std::uint64_t kV4RangeHeaderSize = 160;
constexpr std::uint64_t kV4Points = 4;
constexpr std::uint64_t kV4ScanType = 32;
constexpr std::uint64_t kV4ScanTypeWidth = 24;
constexpr std::uint64_t kV4Start = 72;
constexpr std::uint64_t kV4Step = 80;
// The time per step as stored: for a strip detector the time summed over its channels, so that
// steps of 1.5 s and 2 s on a 192-channel strip store 288 and 384. It is what the counts of a
// step were gathered in, and kept so.
constexpr std::uint64_t kV4CountTime = 92;
constexpr std::uint64_t kV4RangeWavelength = 112;
constexpr std::uint64_t kV4DatumSize = 136;
constexpr std::uint64_t kV4ExtraLength = 140;

// Each count is a float32, in the last version followed by a 32-bit number of its own.
constexpr std::uint64_t kCountSize = 4;
constexpr std::uint64_t kCountWithTagSize = 8;

// A file that gives an alpha2 line but not its intensity: half that of alpha1.
constexpr float kAssumedAlpha2Ratio = 0.5F;

// ---- the bytes of the file ----------------------------------------------------------------------

// Little-endian fields of a file held whole in memory. A field that does not lie wholly within
// the bytes reads as zero, so that no header can make a read stray outside them; the reader
// checks with holds() that what it takes is there.
class FileBytes {
 public:
  explicit FileBytes(std::string_view bytes) : bytes_(bytes) {}

  std::string_view view() const { return bytes_; }
  std::uint64_t size() const { return bytes_.size(); }
  // Whether `length` bytes from `at` lie within the file.
  bool holds(std::uint64_t at, std::uint64_t length) const {
    return at <= size() && length <= size() - at;
  }

  std::uint16_t u16(std::uint64_t at) const {
    return static_cast<std::uint16_t>(bits<std::uint16_t>(at));
  }
  std::uint32_t u32(std::uint64_t at) const { return bits<std::uint32_t>(at); }
  float f32(std::uint64_t at) const { return std::bit_cast<float>(u32(at)); }
  double f64(std::uint64_t at) const { return std::bit_cast<double>(bits<std::uint64_t>(at)); }

  // The bytes of a text field, cut at the end of the file.
  std::string_view field(std::uint64_t at, std::uint64_t width) const {
    if (at >= size()) return {};
    return bytes_.substr(static_cast<std::size_t>(at),
                         static_cast<std::size_t>(std::min(width, size() - at)));
  }

 private:
  template <class Bits>
  Bits bits(std::uint64_t at) const {
    return holds(at, sizeof(Bits)) ? LittleEndianAt<Bits>(bytes_, static_cast<std::size_t>(at)) : 0;
  }

  std::string_view bytes_;
};

// A fixed-width text field: up to its first zero byte, control characters as blanks, without
// the padding blanks around it.
std::string FieldText(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  std::string text(field);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// ---- what a range and a file say
// ------------------------------------------------------------------

// One range as the reader takes it: 2-theta widened to double where the file holds float32.
struct Range {
  double start = 0;
  double step = 0;
  std::uint64_t points = 0;
  float countTime = 0;
  std::uint64_t dataAt = 0;
  std::uint64_t datumSize = kCountSize;
};

// The tube's lines as the file gives them; an alpha1 of 0 (or no number) gives none.
struct Wavelengths {
  double alpha1 = 0;
  double alpha2 = 0;
  std::optional<double> ratio;  // none given: assumed where there is an alpha2 line
};

// A wavelength or ratio that a pattern's field can hold and that means something: above zero.
std::optional<float> Positive(double value) {
  const std::optional<float> single = AsFloat(value);
  if (!single || !(*single > 0.0F)) return std::nullopt;
  return single;
}

// Scan types named after an axis other than 2-theta, or after an omega scan: the detector does
// not step through 2-theta, or only with the sample tilted or turned out of the diffraction plane.
constexpr std::string_view kOtherAxisWords[] = {"omega", "rocking", "chi", "phi", "psi"};
// Names of scans in which 2-theta steps: coupled, locked coupled, a detector scan, or 2-theta
// named (an omega-2theta scan is coupled too).
constexpr std::string_view kTwoThetaWords[] = {"coupled", "locked", "detector", "2theta",
                                               "twotheta"};

std::vector<std::string> LowerCaseWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool inWord = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (inWord) {
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? byte + ('a' - 'A') : byte);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

enum class ScanKind { twoTheta, otherAxis, unknown };

ScanKind KindOfScan(std::string_view scanType) {
  const std::vector<std::string> words = LowerCaseWords(scanType);
  const auto any = [&](const auto& list) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
      return std::find(std::begin(list), std::end(list), word) != std::end(list);
    });
  };
  if (words.empty() || any(kTwoThetaWords)) return ScanKind::twoTheta;
  return any(kOtherAxisWords) ? ScanKind::otherAxis : ScanKind::unknown;
}

// ---- reading ------------------------------------------------------------------------------------

class BrukerRawReader {
 public:
  BrukerRawReader(ScanInput& input, std::string_view bytes)
      : input_(input), pattern_(input.pattern()), bytes_(bytes) {}

  void read() {
    const std::optional<Range> range = chosenRange();
    if (range) take(*range);
  }

 private:
  std::optional<Range> chosenRange() {
    const std::string_view start = bytes_.view();
    if (start.starts_with(kVersion1)) return version1();
    if (start.starts_with(kVersion2)) return version2();
    if (start.starts_with(kVersion3)) return version3();
    if (start.starts_with(kVersion4)) return version4();
    // A file cut short within its signature (an empty one among them) ended too soon.
    for (const std::string_view signature : {kVersion1, kVersion2, kVersion3, kVersion4}) {
      if (start.size() < signature.size() && signature.starts_with(start)) return ended();
    }
    if (start.starts_with(kVersion3Stem) || start.starts_with(kVersion4Stem)) {
      return refused("VERSION " + FieldText(start.substr(0, kVersion3.size())) + " NOT READ");
    }
    return refused("NO BRUKER RAW SIGNATURE");
  }

  std::optional<Range> version1() {
    if (!bytes_.holds(0, kV1HeaderSize)) return ended();
    if (!input_.chooseScan(1)) return std::nullopt;
    title_ = FieldText(bytes_.field(kV1Title, kV1TitleWidth));
    wavelengths_ = {bytes_.f32(kV1Alpha1), bytes_.f32(kV1Alpha2), std::nullopt};
    if (bytes_.u32(kV1FurtherRange) != 0) input_.note("a further range may follow: not read");
    return Range{bytes_.f32(kV1Start),     bytes_.f32(kV1Step), bytes_.u32(kV1Points),
                 bytes_.f32(kV1CountTime), kV1HeaderSize,       kCountSize};
  }

  std::optional<Range> version2() {
    if (!bytes_.holds(0, kV2HeaderSize)) return ended();
    title_ = FieldText(bytes_.field(kV2Title, kV2TitleWidth));
    wavelengths_ = {bytes_.f32(kV2Alpha1), bytes_.f32(kV2Alpha2), bytes_.f32(kV2Ratio)};
    const std::optional<std::int32_t> chosen =
        chooseAmong(bytes_.u16(kV2RangeCount), kV2HeaderSize, kV2RangeFieldsRead);
    if (!chosen) return std::nullopt;
    std::uint64_t at = kV2HeaderSize;
    for (std::int32_t k = 0;; ++k) {
      if (!bytes_.holds(at, kV2RangeFieldsRead)) return ended();
      const std::uint64_t length = bytes_.u16(at + kV2RangeLength);
      if (length < kV2RangeFieldsRead) return shortRangeHeader(length);
      const Range range{bytes_.f32(at + kV2Start),
                        bytes_.f32(at + kV2Step),
                        bytes_.u16(at + kV2Points),
                        bytes_.f32(at + kV2CountTime),
                        at + length,
                        kCountSize};
      if (k == *chosen) return range;
      at = range.dataAt + range.points * range.datumSize;
    }
  }

  std::optional<Range> version3() {
    if (!bytes_.holds(0, kV3HeaderSize)) return ended();
    title_ = FieldText(bytes_.field(kV3Title, kV3TitleWidth));
    const double alpha1 = bytes_.f64(kV3Alpha1);
    wavelengths_ = {alpha1 > 0 ? alpha1 : bytes_.f64(kV3AlphaAverage), bytes_.f64(kV3Alpha2),
                    bytes_.f64(kV3Ratio)};
    const std::optional<std::int32_t> chosen =
        chooseAmong(bytes_.u32(kV3RangeCount), kV3HeaderSize, kV3RangeFieldsRead);
    if (!chosen) return std::nullopt;
    std::uint64_t at = kV3HeaderSize;
    for (std::int32_t k = 0;; ++k) {
      if (!bytes_.holds(at, kV3RangeFieldsRead)) return ended();
      const std::uint64_t length = bytes_.u32(at + kV3RangeLength);
      if (length < kV3RangeFieldsRead) return shortRangeHeader(length);
      const Range range{bytes_.f64(at + kV3Start),
                        bytes_.f64(at + kV3Step),
                        bytes_.u32(at + kV3Points),
                        bytes_.f32(at + kV3CountTime),
                        at + length + bytes_.u32(at + kV3SupplementLength),
                        kCountSize};
      if (k == *chosen) return range;
      at = range.dataAt + range.points * range.datumSize;
    }
  }

  std::optional<Range> version4() {
    if (!bytes_.holds(0, kV4PreambleSize)) return ended();
    const std::uint64_t recordsLength = bytes_.u32(kV4RecordsLength);
    if (!bytes_.holds(kV4PreambleSize, recordsLength)) return ended();
    takeRecords(kV4PreambleSize, kV4PreambleSize + recordsLength);

    // No field counts the ranges: they follow one another to the end of the file. A range cut
    // short by the end of the file counts, and so does one whose size cannot be told.
    std::vector<std::uint64_t> ranges;
    for (std::uint64_t at = kV4PreambleSize + recordsLength; at < bytes_.size();) {
      ranges.push_back(at);
      const std::uint64_t datumSize = bytes_.u32(at + kV4DatumSize);
      if (!bytes_.holds(at, kV4RangeHeaderSize) || !KnownDatumSize(datumSize)) break;
      at += kV4RangeHeaderSize + bytes_.u32(at + kV4ExtraLength) +
            bytes_.u32(at + kV4Points) * datumSize;
    }
    if (ranges.empty()) return ended();
    const std::optional<std::int32_t> chosen =
        input_.chooseScan(static_cast<std::int32_t>(ranges.size()));
    if (!chosen) return std::nullopt;

    const std::uint64_t at = ranges[static_cast<std::size_t>(*chosen)];
    if (!bytes_.holds(at, kV4RangeHeaderSize)) return ended();
    const std::uint32_t datumSize = bytes_.u32(at + kV4DatumSize);
    if (!KnownDatumSize(datumSize)) {
      return refused("COUNTS OF " + std::to_string(datumSize) + " BYTES NOT READ");
    }
    const std::string scanType = FieldText(bytes_.field(at + kV4ScanType, kV4ScanTypeWidth));
    switch (KindOfScan(scanType)) {
      case ScanKind::twoTheta:
        break;
      case ScanKind::otherAxis:
        return refused("NOT A 2-THETA SCAN: " + scanType);
      case ScanKind::unknown:
        input_.note("the scan type \"" + scanType + "\" is read as a 2-theta scan");
        break;
    }
    if (!Positive(wavelengths_.alpha1)) {
      // The wavelength the range was measured with, where the file names no tube lines.
      wavelengths_ = {bytes_.f64(at + kV4RangeWavelength), 0, 0};
    }
    return Range{bytes_.f64(at + kV4Start),
                 bytes_.f64(at + kV4Step),
                 bytes_.u32(at + kV4Points),
                 bytes_.f32(at + kV4CountTime),
                 at + kV4RangeHeaderSize + bytes_.u32(at + kV4ExtraLength),
                 datumSize};
  }

  static bool KnownDatumSize(std::uint64_t size) {
    return size == kCountSize || size == kCountWithTagSize;
  }

  // The sample's name and the tube's lines from the records of a version 4 file. The chain
  // stops at a record that does not fit in it; the data do not depend on it.
  void takeRecords(std::uint64_t at, std::uint64_t end) {
    while (end - at >= kV4RecordHead) {
      const std::uint32_t type = bytes_.u32(at + kV4RecordType);
      const std::uint64_t length = bytes_.u32(at + kV4RecordLength);
      if (length < kV4RecordHead || length > end - at) return;
      if (type == kV4TextRecord && length >= kV4TextValue &&
          FieldText(bytes_.field(at + kV4TextKey, kV4TextKeyWidth)) == kV4SampleKey) {
        title_ = FieldText(bytes_.field(at + kV4TextValue, length - kV4TextValue));
      } else if (type == kV4SourceRecord && length >= kV4SourceFieldsRead) {
        wavelengths_ = {bytes_.f64(at + kV4SourceAlpha1), bytes_.f64(at + kV4SourceAlpha2),
                        bytes_.f64(at + kV4SourceRatio)};
      }
      at += length;
    }
  }

  // The 0-based index of the range the session asks for among `count` that the header
  // announces; the file must have room for that many ranges of the smallest header.
  std::optional<std::int32_t> chooseAmong(std::uint64_t count, std::uint64_t firstRange,
                                          std::uint64_t smallestRange) {
    if (count > (bytes_.size() - firstRange) / smallestRange) return ended<std::int32_t>();
    return input_.chooseScan(static_cast<std::int32_t>(count));
  }

  bool take(const Range& range) {
    if (!bytes_.holds(range.dataAt, range.points * range.datumSize)) {
      return input_.fail(ConversionStatus::unexpectedEnd);
    }
    if (range.points == 0) return input_.refuse("THE RANGE HOLDS NO POINTS");
    if (range.points > static_cast<std::uint64_t>(input_.room())) {
      return input_.fail(ConversionStatus::tooManyPoints);
    }
    const std::optional<float> start = AsFloat(range.start);
    const std::optional<float> step = AsFloat(range.step);
    const std::optional<float> end =
        AsFloat(range.start + static_cast<double>(range.points - 1) * range.step);
    if (!start || !step || !end) return input_.refuse("NO USABLE 2-THETA START OR STEP");
    // Counts at one 2-theta (a time scan) are no 2-theta scan.
    if (*step == 0.0F && range.points > 1) return input_.refuse("2-THETA DOES NOT MOVE");
    pattern_.title.assign(title_);
    pattern_.twoThetaStart = *start;
    pattern_.twoThetaStep = *step;
    pattern_.twoThetaEnd = *end;
    pattern_.countTime = range.countTime;
    pattern_.pointCount = static_cast<std::int32_t>(range.points);
    takeWavelengths();
    for (std::uint64_t i = 0; i < range.points; ++i) {
      input_.storeIntensity(static_cast<std::int64_t>(i),
                            bytes_.f32(range.dataAt + i * range.datumSize));
    }
    return true;
  }

  void takeWavelengths() {
    const std::optional<float> alpha1 = Positive(wavelengths_.alpha1);
    if (!alpha1) {
      input_.session().questions.askWavelengths(pattern_);
      return;
    }
    const std::optional<float> alpha2 = Positive(wavelengths_.alpha2);
    const std::optional<float> ratio =
        wavelengths_.ratio ? AsFloat(*wavelengths_.ratio) : std::optional<float>();
    pattern_.wavelength1 = *alpha1;
    pattern_.wavelength2 = alpha2.value_or(0.0F);
    pattern_.intensityRatio = !alpha2 ? 0.0F : ratio ? std::max(*ratio, 0.0F) : kAssumedAlpha2Ratio;
  }

  template <typename T = Range>
  std::optional<T> ended() {
    input_.fail(ConversionStatus::unexpectedEnd);
    return std::nullopt;
  }

  std::optional<Range> refused(const std::string& reason) {
    input_.refuse(reason);
    return std::nullopt;
  }

  std::optional<Range> shortRangeHeader(std::uint64_t length) {
    return refused("A RANGE HEADER OF " + std::to_string(length) + " BYTES");
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  FileBytes bytes_;
  std::string title_;
  Wavelengths wavelengths_;
};

}  // namespace

ConversionStatus ReadBrukerRaw(Session& session) {
  ScanInput input(session);
  const std::optional<std::string> bytes = ReadAllBytes(input.channel());
  if (!bytes) {
    // No line of the file was read.
    input.failAt(ConversionStatus::conversionError, 0);
    return input.status();
  }
  BrukerRawReader(input, *bytes).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// "RAW " and "RAW2" are followed by binary counts and sizes, so zero bytes come within the first
// header; "RAW1.01" and "RAW4.00" (and their kin) end with a zero byte. A Stoe raw file begins
// "RAW_" and is none of them.
Likeness DetectBrukerRaw(const FileSample& sample) {
  const std::string_view bytes = sample.bytes;
  const auto zeroWithin = [&](std::uint64_t length) {
    return bytes.substr(0, static_cast<std::size_t>(length)).find('\0') != std::string_view::npos;
  };
  if (bytes.starts_with(kVersion1) || bytes.starts_with(kVersion2)) {
    return zeroWithin(kV1HeaderSize) ? Likeness::certain : Likeness::none;
  }
  if (bytes.starts_with(kVersion3Stem) || bytes.starts_with(kVersion4Stem)) {
    return zeroWithin(kVersion3.size()) ? Likeness::certain : Likeness::none;
  }
  return Likeness::none;
}

}  // namespace kavit
