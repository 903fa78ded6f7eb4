#include "formats/stoe_raw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/little_endian.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

constexpr std::size_t kBlockSize = 512;
using Block = std::array<std::byte, kBlockSize>;

// Blocks 0 to 3 are the file header, two empty blocks and the range header; counts follow.
constexpr std::int32_t kHeaderBlocks = 4;
constexpr std::int32_t kInt32CountsPerBlock = 128;
constexpr std::int32_t kInt16CountsPerBlock = 256;

// Only the int16 copy of the point count is read back, so no longer scan has a faithful form.
constexpr std::int32_t kMostPointsWritten = 32767;
constexpr std::int32_t kFewestPointsWritten = -32768;

constexpr std::string_view kDateStampLayout = "(I2, '-', A3, '-', I2, ' ', I2.2, ':', I2.2)";
constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

constexpr std::string_view kSignature = "RAW_1.03";
constexpr std::string_view kInstrument = "UNKNOWN ";
constexpr std::string_view kUnknownRange = "??";
constexpr std::size_t kTitleFieldWidth = 72;

// Anode codes by the K-alpha1 wavelength of the tube (angstrom); anything else, copper
// included, is code 3.
struct Anode {
  double wavelength;
  std::int16_t code;
};
constexpr std::array<Anode, 3> kAnodes{{{2.2896, 6}, {1.7889, 4}, {0.7093, 2}}};
constexpr std::int16_t kOtherAnode = 3;
constexpr double kAnodeTolerance = 0.1;

// Where the reader finds its fields: in the file header block (block 0) ...
constexpr std::string_view kSignatureStem = "RAW_";  // "RAW_1.03", "RAW_1.06Powdat", ...
constexpr std::size_t kTitleAt = 32;
constexpr std::size_t kWavelength1At = 322;
constexpr std::size_t kWavelength2At = 326;
// (Its block count at 474 and each range's count of data blocks at 496 are not read: the point
// count says how many blocks hold counts.)
// One entry per range: the number of its first data block (counting blocks from 0), its range
// header being the block before. A range that is not there
// has 0; a header that leaves these fields at 0 keeps its range header in block 3.
constexpr std::size_t kFirstDataBlockAt = 480;
constexpr std::size_t kSecondRangeFirstBlockAt = 482;
// ... and in the range header block, counted from the start of that block.
constexpr std::size_t kPointCountAt = 1570 - 3 * kBlockSize;
constexpr std::size_t kCountWidthAt = 1574 - 3 * kBlockSize;
constexpr std::size_t kStartAt = 1580 - 3 * kBlockSize;
constexpr std::size_t kEndAt = 1588 - 3 * kBlockSize;
constexpr std::size_t kStepAt = 1596 - 3 * kBlockSize;
constexpr std::size_t kCountTimeAt = 1604 - 3 * kBlockSize;

// A second wavelength beyond this is a real alpha2 line, taken at half the alpha1 intensity.
constexpr float kAlpha2Present = 0.1F;
constexpr float kAssumedAlpha2Ratio = 0.5F;

const RecordFormat& DateStampLayout() {
  static const RecordFormat layout(kDateStampLayout);
  return layout;
}

// ---- writing ----------------------------------------------------------------------------------

// Fills one block field by field, each number as little-endian bytes; the rest stays zero.
class BlockWriter {
 public:
  explicit BlockWriter(Block& block) : block_(block) { block_.fill(std::byte{0}); }

  void int16(std::int16_t value) { put(std::bit_cast<std::uint16_t>(value)); }
  void int32(std::int32_t value) { put(std::bit_cast<std::uint32_t>(value)); }
  void real32(float value) { put(std::bit_cast<std::uint32_t>(value)); }
  void int16s(std::int16_t value, int count) {
    for (int i = 0; i < count; ++i) int16(value);
  }
  void int32s(std::int32_t value, int count) {
    for (int i = 0; i < count; ++i) int32(value);
  }
  void real32s(float value, int count) {
    for (int i = 0; i < count; ++i) real32(value);
  }
  // Eight-bit characters padded with blanks, no terminator.
  void text(std::string_view chars, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      byte(static_cast<std::byte>(i < chars.size() ? chars[i] : ' '));
    }
  }

 private:
  // A number's bytes, least significant first; a field that does not fit is cut at the end of
  // the block.
  template <class Bits>
  void put(Bits bits) {
    if (block_.size() - at_ >= sizeof(Bits)) {
      PutLittleEndian(block_.data(), at_, bits);
      at_ += sizeof(Bits);
      return;
    }
    for (std::size_t i = 0; i < sizeof(Bits); ++i) {
      byte(static_cast<std::byte>((bits >> (8 * i)) & 0xFFU));
    }
  }
  void byte(std::byte b) {
    if (at_ < block_.size()) block_[at_++] = b;
  }

  Block& block_;
  std::size_t at_ = 0;
};

// Everything the two header blocks say, worked out before the file is touched.
struct RawHeader {
  FixedText<16> dateStamp;
  std::int16_t anode = kOtherAnode;
  std::int32_t pointCount = 0;
  std::int32_t dataBlocks = 0;
  std::int32_t smallestCount = 0;  // 0 for a scan without points
  std::int32_t largestCount = 0;
};

std::int16_t AnodeCode(float wavelength1) {
  for (const Anode& anode : kAnodes) {
    if (std::fabs(static_cast<double>(wavelength1) - anode.wavelength) < kAnodeTolerance) {
      return anode.code;
    }
  }
  return kOtherAnode;
}

// Counts are whole numbers: an intensity is truncated toward zero. Nothing when the result would
// not be an int32 (or the intensity is no number at all).
std::optional<std::int32_t> TruncatedCount(float intensity) {
  constexpr float kLimit = 2147483648.0F;  // 2^31
  if (!(intensity >= -kLimit && intensity < kLimit)) return std::nullopt;
  return static_cast<std::int32_t>(intensity);
}

void PutFileHeader(Block& block, const PowderPattern& pattern, const RawHeader& header) {
  const auto totalBlocks = static_cast<std::int16_t>(kHeaderBlocks + header.dataBlocks);
  BlockWriter w(block);
  w.text(kSignature, 8);                                  //   0
  w.text(kInstrument, 8);                                 //   8
  w.text(header.dateStamp.view(), 16);                    //  16
  w.text(pattern.title.view(), kTitleFieldWidth);         //  32: the title and 12 blanks
  w.text({}, 200);                                        // 104
  w.int16(0);                                             // 304
  w.int16(1000);                                          // 306
  w.int16(0);                                             // 308
  w.int16(header.anode);                                  // 310
  w.int16(1);                                             // 312
  w.int16s(0, 4);                                         // 314
  w.real32(pattern.wavelength1);                          // 322
  w.real32(pattern.wavelength2);                          // 326
  w.real32(0.0F);                                         // 330
  w.int16s(0, 4);                                         // 334
  w.real32s(0.0F, 4);                                     // 342
  w.int16(2);                                             // 358
  w.int16(3);                                             // 360
  w.int16s(0, 7);                                         // 362
  w.int16(0);                                             // 376
  w.int16(1);                                             // 378
  w.int16(0);                                             // 380
  w.int16(0);                                             // 382
  w.real32s(0.0F, 9);                                     // 384
  w.int16s(0, 10);                                        // 420
  w.text({}, 16);                                         // 440
  w.text({}, 6);                                          // 456
  w.int16s(0, 2);                                         // 462
  w.int32(header.pointCount);                             // 466
  w.int16(1);                                             // 470
  w.int16(0);                                             // 472
  w.int16(totalBlocks);                                   // 474
  w.int16(totalBlocks);                                   // 476
  w.int16(0);                                             // 478
  w.int16(static_cast<std::int16_t>(kHeaderBlocks));      // 480: number of the first data block
  w.int16s(0, 7);                                         // 482
  w.int16(static_cast<std::int16_t>(header.dataBlocks));  // 496
  w.int16s(0, 7);                                         // 498
}

void PutRangeHeader(Block& block, const PowderPattern& pattern, const RawHeader& header) {
  BlockWriter w(block);
  w.text(kUnknownRange, 16);                              // 1536
  w.text(kUnknownRange, 16);                              // 1552
  w.int16(0);                                             // 1568
  w.int16(static_cast<std::int16_t>(header.pointCount));  // 1570
  w.int16(0);                                             // 1572
  w.int16(0);                                             // 1574: the counts are int32
  w.int32(0);                                             // 1576
  w.real32(pattern.twoThetaStart);                        // 1580
  w.real32(pattern.twoThetaStart * 0.5F);                 // 1584: theta
  w.real32(pattern.twoThetaEnd);                          // 1588
  w.real32(pattern.twoThetaEnd * 0.5F);                   // 1592
  w.real32(pattern.twoThetaStep);                         // 1596
  w.real32(pattern.twoThetaStep * 0.5F);                  // 1600
  w.real32(pattern.countTime);                            // 1604
  w.real32s(0.0F, 7);                                     // 1608
  w.int16s(0, 8);                                         // 1636
  w.int16(0);                                             // 1652
  w.int16(0);                                             // 1654
  w.int32(header.smallestCount);                          // 1656
  w.int32(header.largestCount);                           // 1660
  w.int16s(0, 64);                                        // 1664
  w.int32s(0, 64);                                        // 1792
}

// The counts of one data block; positions past the last point are 0. (Every byte of the block
// is a count, so they are put in place without a writer.)
void PutDataBlock(Block& block, std::span<const std::int32_t> counts, std::int32_t blockIndex) {
  const auto first = static_cast<std::size_t>(blockIndex) * kInt32CountsPerBlock;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kInt32CountsPerBlock); ++i) {
    const std::size_t k = first + i;
    PutLittleEndian(block.data(), 4 * i,
                    std::bit_cast<std::uint32_t>(k < counts.size() ? counts[k] : 0));
  }
}

// The counts and the header of a pattern that the format can hold faithfully; nothing for a
// scan too long for the int16 point count or with an intensity that is no int32 count.
std::optional<RawHeader> PlanFile(const PowderPattern& pattern, const LocalDateTime& moment,
                                  std::vector<std::int32_t>& counts) {
  if (pattern.pointCount > kMostPointsWritten || pattern.pointCount < kFewestPointsWritten) {
    return std::nullopt;
  }
  const std::size_t points = PointsHeld(pattern);
  counts.resize(points);
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const auto count = TruncatedCount(pattern.intensities[k]);
    if (!count) return std::nullopt;
    counts[k] = *count;
  }
  RawHeader header;
  header.dateStamp = StoeRawDateStamp(moment);
  header.anode = AnodeCode(pattern.wavelength1);
  header.pointCount = pattern.pointCount;
  header.dataBlocks =
      (static_cast<std::int32_t>(points) + kInt32CountsPerBlock - 1) / kInt32CountsPerBlock;
  if (!counts.empty()) {
    const auto [smallest, largest] = std::minmax_element(counts.begin(), counts.end());
    header.smallestCount = *smallest;
    header.largestCount = *largest;
  }
  return header;
}

bool WriteBlock(Channel& out, const Block& block) {
  return out.writeBytes(block) == IoOutcome::done;
}

bool WriteRawFile(Session& session, const RawHeader& header, std::span<const std::int32_t> counts) {
  Channel& out = session.outputChannel;
  // The file was opened for text when it was chosen; it is made again from nothing.
  if (!out.startAgain(session.selection.outputPath.trimmed())) return false;
  Block block;
  PutFileHeader(block, session.pattern, header);
  if (!WriteBlock(out, block)) return false;
  block.fill(std::byte{0});
  if (!WriteBlock(out, block) || !WriteBlock(out, block)) return false;
  PutRangeHeader(block, session.pattern, header);
  if (!WriteBlock(out, block)) return false;
  for (std::int32_t b = 0; b < header.dataBlocks; ++b) {
    PutDataBlock(block, counts, b);
    if (!WriteBlock(out, block)) return false;
  }
  // Output still buffered can fail to reach the disk; that is a failed write.
  return out.close();
}

bool WriteAll(Session& session) {
  std::vector<std::int32_t> counts;
  const auto header = PlanFile(session.pattern, session.clock.now(), counts);
  // A refused pattern leaves the output file as it was chosen: nothing is written.
  return header && WriteRawFile(session, *header, counts);
}

// ---- reading ----------------------------------------------------------------------------------

std::int16_t Int16At(const Block& block, std::size_t offset) {
  return std::bit_cast<std::int16_t>(LittleEndianAt<std::uint16_t>(block.data(), offset));
}
std::int32_t Int32At(const Block& block, std::size_t offset) {
  return std::bit_cast<std::int32_t>(LittleEndianAt<std::uint32_t>(block.data(), offset));
}
float Real32At(const Block& block, std::size_t offset) {
  return std::bit_cast<float>(LittleEndianAt<std::uint32_t>(block.data(), offset));
}

// Every version of this format begins "RAW_"; another maker's RAW files begin "RAW1.01",
// "RAW4.00" or "RAW ".
bool HasSignature(const Block& fileHeader) {
  for (std::size_t i = 0; i < kSignatureStem.size(); ++i) {
    if (std::to_integer<char>(fileHeader[i]) != kSignatureStem[i]) return false;
  }
  return true;
}

class StoeRawReader {
 public:
  explicit StoeRawReader(ScanInput& input)
      : input_(input), pattern_(input.pattern()), in_(input.channel()) {}

  void read() {
    // The file was opened for text when it was chosen; it is read again from its first byte
    // (opened again where it cannot be wound back).
    if (!in_.rewind()) {
      in_.close();
      if (!in_.openForReading(input_.session().selection.inputPath.trimmed())) {
        input_.failAt(ConversionStatus::conversionError, blocksRead_);
        return;
      }
    }
    // The channel stays open for whoever explains a refusal; the reading's caller closes it.
    readAll();
  }

 private:
  bool readAll() {
    Block fileHeader;
    if (!readBlock(fileHeader)) return false;
    if (!HasSignature(fileHeader)) return input_.refuse("no RAW_ signature");

    // The range header is the block before the first data block; a header that does not say
    // where the data begin has it in block 3. The point count, not the blocks the header
    // announces, decides how many data blocks are read.
    std::int32_t firstDataBlock = Int16At(fileHeader, kFirstDataBlockAt);
    if (firstDataBlock <= 0) {
      firstDataBlock = kHeaderBlocks;
    } else if (firstDataBlock == 1) {
      return input_.refuse("no range header before the data");
    }
    if (Int16At(fileHeader, kSecondRangeFirstBlockAt) > 0) {
      input_.note("several ranges: the first is read");
    }
    Block rangeHeader;
    for (std::int32_t b = 1; b < firstDataBlock; ++b) {
      if (!readBlock(rangeHeader)) return false;
    }
    takeHeader(fileHeader, rangeHeader);
    if (pattern_.pointCount > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
    if (!input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement)) return false;
    const bool int16Counts = Int16At(rangeHeader, kCountWidthAt) != 0;
    return readCounts(int16Counts);
  }

  void takeHeader(const Block& fileHeader, const Block& rangeHeader) {
    // Instruments pad the title with zero bytes where this format's writer puts blanks.
    for (std::size_t i = 0; i < pattern_.title.size(); ++i) {
      const char c = std::to_integer<char>(fileHeader[kTitleAt + i]);
      pattern_.title[i] = c == '\0' ? ' ' : c;
    }
    pattern_.wavelength1 = Real32At(fileHeader, kWavelength1At);
    pattern_.wavelength2 = Real32At(fileHeader, kWavelength2At);
    pattern_.twoThetaStart = Real32At(rangeHeader, kStartAt);
    pattern_.twoThetaEnd = Real32At(rangeHeader, kEndAt);
    pattern_.twoThetaStep = Real32At(rangeHeader, kStepAt);
    pattern_.countTime = Real32At(rangeHeader, kCountTimeAt);
    pattern_.pointCount = Int16At(rangeHeader, kPointCountAt);
    if (pattern_.wavelength2 > kAlpha2Present) pattern_.intensityRatio = kAssumedAlpha2Ratio;
  }

  // The point count decides how many blocks are read: those that hold its counts, whatever
  // number of blocks the header announces. Counts past the point count are dropped; a file that
  // ends before the last count ends the read, and no count stands in for those missing.
  bool readCounts(bool int16Counts) {
    const std::size_t points = PointsHeld(pattern_);
    const std::size_t perBlock = int16Counts ? kInt16CountsPerBlock : kInt32CountsPerBlock;
    std::size_t supplied = 0;
    Block block;
    while (supplied < points) {
      if (!readBlock(block)) return false;
      const std::size_t taken = std::min(perBlock, points - supplied);
      float* const into = pattern_.intensities.data() + supplied;
      if (int16Counts) {
        for (std::size_t i = 0; i < taken; ++i) into[i] = Int16At(block, 2 * i);
      } else {
        for (std::size_t i = 0; i < taken; ++i) into[i] = static_cast<float>(Int32At(block, 4 * i));
      }
      supplied += taken;
    }
    return true;
  }

  bool readBlock(Block& block) {
    const IoOutcome outcome = in_.readBytes(block);
    if (outcome == IoOutcome::done) {
      ++blocksRead_;
      return true;
    }
    if (outcome == IoOutcome::endOfFile) return input_.fail(ConversionStatus::unexpectedEnd);
    return input_.failAt(ConversionStatus::conversionError, blocksRead_);
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  Channel& in_;
  // The file has no lines: a read error is reported after the 512-byte blocks read whole
  // before it.
  std::int32_t blocksRead_ = 0;
};

}  // namespace

FixedText<16> StoeRawDateStamp(const LocalDateTime& moment) {
  const bool knownMonth = moment.month >= 1 && moment.month <= 12;
  const std::string_view month =
      knownMonth ? kMonthNames.substr(3 * static_cast<std::size_t>(moment.month - 1), 3) : "   ";
  const std::int32_t year = (moment.year % 100 + 100) % 100;
  FixedText<16> stamp;
  // Fifteen characters; the sixteenth stays blank.
  DateStampLayout().writeText(stamp.span(), {moment.day, month, year, moment.hour, moment.minute});
  return stamp;
}

ConversionStatus ReadStoeRaw(Session& session) {
  ScanInput input(session);
  StoeRawReader(input).read();
  return input.status();
}

ConversionStatus WriteStoeRaw(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

// The signature "RAW_" and a binary header: the version follows ("RAW_1.03", "RAW_1.06Powdat"),
// and the header's numbers hold zero bytes within the first block.
Likeness DetectStoeRaw(const FileSample& sample) {
  constexpr std::string_view kStem = "RAW_";
  if (!sample.bytes.starts_with(kStem)) return Likeness::none;
  const bool binary = sample.bytes.substr(0, kBlockSize).find('\0') != std::string_view::npos;
  return binary ? Likeness::certain : Likeness::none;
}

}  // namespace kavit
