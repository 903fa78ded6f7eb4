/*
 * Checks a codec that stores a powder scan in a binary file of 512-byte blocks and reads it back.
 * Writer tests fill the fixture's pattern p with scan(), call write() and decode the resulting
 * bytes with Bits, Int16, Int32 and Real32. Reader tests go the other way: HeaderFile and
 * InstrumentFile build files in memory through RawFile, and read() turns them into p. Since p and
 * the session live through all the cases of a test, loops reset the parts they check, often to
 * marker values such as -9 or -7 that reveal an unwanted store. The final test runs the batch
 * converter over both directions.
 */
#include "formats/stoe_raw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_converter.h"
#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Blocks count from zero, so block 3 starts at byte 1536 and block 4 at 2048. A literal such as
// 1570 is therefore offset 34 in block 3, the same field that InstrumentFile reaches as range +
// 34.
constexpr std::size_t kBlock = 512;

// Little-endian fields of a file held as bytes.
std::uint32_t Bits(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t bits = 0;
  // Going from the last byte to the first leaves the first byte lowest: 81 00 in hex gives 0x0081,
  // which is 129. The cast to unsigned char stops bytes from 0x80 up from being sign-extended over
  // the others, and at() throws when a file is too short instead of reading past its end.
  for (int i = width - 1; i >= 0; --i) {
    bits = (bits << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return bits;
}
std::int32_t Int16(const std::string& bytes, std::size_t at) {
  // Reinterpreting at 16 bits before widening keeps the sign: 0xFFFC becomes -4, where widening
  // first would give 65532.
  return std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(Bits(bytes, at, 2)));
}
std::int32_t Int32(const std::string& bytes, std::size_t at) {
  return std::bit_cast<std::int32_t>(Bits(bytes, at, 4));
}
float Real32(const std::string& bytes, std::size_t at) {
  // The bit pattern is taken over unchanged, so tests can compare header reals with EXPECT_EQ and
  // need no tolerance.
  return std::bit_cast<float>(Bits(bytes, at, 4));
}

// A hand-made file: blocks of zero bytes with fields set where a test needs them.
struct RawFile {
  std::string bytes;
  explicit RawFile(std::size_t blocks) : bytes(blocks * kBlock, '\0') {}
  // Mirror of Bits: the lowest byte goes first, and width says how many bytes are stored. Returns
  // the file itself so that fields can be chained; a field reaching past the last block throws
  // through at().
  RawFile& put(std::size_t at, std::uint32_t bits, int width) {
    for (int i = 0; i < width; ++i) {
      bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((bits >> (8 * i)) & 0xFFU);
    }
    return *this;
  }
  RawFile& int16(std::size_t at, std::int16_t v) {
    // Passing through uint16_t keeps a negative value from filling the upper half of the 32-bit
    // argument; put then stores just the low two bytes.
    return put(at, std::bit_cast<std::uint16_t>(v), 2);
  }
  RawFile& int32(std::size_t at, std::int32_t v) {
    return put(at, std::bit_cast<std::uint32_t>(v), 4);
  }
  RawFile& real32(std::size_t at, float v) { return put(at, std::bit_cast<std::uint32_t>(v), 4); }
  RawFile& text(std::size_t at, const std::string& t) {
    // Swaps equal lengths, so the file keeps its size and later offsets stay put. That holds only
    // while the text ends inside the file. No terminator is added, and bytes after the text keep
    // what they had.
    bytes.replace(at, t.size(), t);
    return *this;
  }
};

class StoeRawFixture : public test::CodecFixture {
 protected:
  StoeRawFixture() : CodecFixture(ReadStoeRaw, WriteStoeRaw) {}

  // The codec opens its files again by their paths, as the main dialog chose them.
  ConversionStatus write() {
    chosen.outputPath.assign(dir.file("out"));
    return CodecFixture::write();
  }
  ConversionStatus read(const std::string& bytes) {
    chosen.inputPath.assign(dir.file("in"));
    return CodecFixture::read(bytes);
  }
  // A path that may name no file at all, or no file that can be read.
  ConversionStatus readPath(const std::string& path) {
    chosen.inputPath.assign(path);
    // The outcome of opening is not checked here, because a missing file or a folder must still
    // reach the codec, whose own status is what the caller tests.
    t.session->inputChannel.openForReading(path);
    const ConversionStatus status = ReadStoeRaw(*t.session);
    t.session->inputChannel.close();
    return status;
  }

  // Fills p with an even scan from 10 degrees in steps of 0.02, its end computed for the last
  // point: 129 points end at 10 + 128 * 0.02 = 12.56. Tests that need an odd value must set it
  // after this call, which would overwrite it otherwise.
  void scan(std::int32_t points) {
    p.title.assign("Quartz");
    p.wavelength1 = 1.5406F;
    p.wavelength2 = 1.5444F;
    // Differs on purpose from the 0.5 that the reader supplies for a file with an alpha2 line, so
    // the round trip can tell the two apart.
    p.intensityRatio = 0.25F;
    p.twoThetaStart = 10.0F;
    p.twoThetaStep = 0.02F;
    p.twoThetaEnd = 10.0F + 0.02F * static_cast<float>(points - 1);
    p.countTime = 2.5F;
    p.pointCount = points;
    // Each count differs from its neighbours, so a shifted or skipped point shows. Slots from
    // points on are not cleared and keep what an earlier case left there.
    for (std::int32_t i = 0; i < points; ++i) {
      p.intensities[static_cast<std::size_t>(i)] = 100.0F + static_cast<float>(i);
    }
  }
};

TEST_F(StoeRawFixture, WritesEveryHeaderFieldAtItsOffsetAndZerosEverywhereElse) {
  scan(129);
  // These two become the smallest and the largest count, and both have fractions: the data and the
  // extremes at 1656 and 1660 must hold -4 and 91234, not -5 and 91235.
  p.intensities[5] = -4.7F;
  p.intensities[7] = 91234.9F;
  ASSERT_EQ(write(), ConversionStatus::success);
  const std::string f = written();
  // 129 counts of four bytes take 516 bytes, four more than a block holds, so two data blocks
  // follow the four header blocks: 6 * 512 = 3072.
  ASSERT_EQ(f.size(), 3072U);

  // One flag for each byte of the file. Every field compared below marks its bytes, and the last
  // loop demands zero in all the others, so a value written at a wrong offset fails even if nobody
  // looks for it there.
  std::vector<bool> checked(f.size(), false);
  const auto mark = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i) checked[i] = true;
  };
  // Text fields are padded with blanks, not zeros: the six letters of the title and 66 blanks fill
  // bytes 32 to 103. The stamp at 16 is the form StoeRawDateStamp gives for 5 March 2003, 09:07.
  const std::vector<std::pair<std::size_t, std::string>> texts{
      {0, "RAW_1.03"},
      {8, "UNKNOWN "},
      {16, " 5-MAR- 3 09:07 "},
      {32, "Quartz" + std::string(66, ' ')},
      {104, std::string(200, ' ')},
      {440, std::string(16, ' ')},
      {456, std::string(6, ' ')},
      {1536, "??" + std::string(14, ' ')},
      {1552, "??" + std::string(14, ' ')},
  };
  for (const auto& [at, text] : texts) {
    SCOPED_TRACE(at);
    EXPECT_EQ(f.substr(at, text.size()), text);
    mark(at, text.size());
  }
  // For this scan 474 and 476 both hold the total of 6 blocks, 480 the first data block, 496 the 2
  // data blocks and 1570 the 129 points. The code at 310 depends on the wavelength and has its own
  // test.
  const std::vector<std::pair<std::size_t, std::int32_t>> int16s{
      {306, 1000}, {310, 3}, {312, 1}, {358, 2}, {360, 3}, {378, 1},
      {470, 1},    {474, 6}, {476, 6}, {480, 4}, {496, 2}, {1570, 129}};
  for (const auto& [at, value] : int16s) {
    SCOPED_TRACE(at);
    EXPECT_EQ(Int16(f, at), value);
    mark(at, 2);
  }
  const std::vector<std::pair<std::size_t, std::int32_t>> int32s{
      {466, 129}, {1656, -4}, {1660, 91234}};
  for (const auto& [at, value] : int32s) {
    SCOPED_TRACE(at);
    EXPECT_EQ(Int32(f, at), value);
    mark(at, 4);
  }
  // The angles and the step are each followed by half their value: 10 by 5, 0.02 by 0.01. The end
  // angle is compared with p itself, since scan() computes it in float and a literal might differ
  // in the last bit.
  const std::vector<std::pair<std::size_t, float>> reals{
      {322, 1.5406F}, {326, 1.5444F},        {1580, 10.0F},
      {1584, 5.0F},   {1588, p.twoThetaEnd}, {1592, p.twoThetaEnd * 0.5F},
      {1596, 0.02F},  {1600, 0.01F},         {1604, 2.5F}};
  for (const auto& [at, value] : reals) {
    SCOPED_TRACE(at);
    EXPECT_EQ(Real32(f, at), value);
    mark(at, 4);
  }
  // The counts, truncated toward zero, from block 4 on; the rest of the last block is zeros.
  for (std::size_t k = 0; k < 129; ++k) {
    const float expected = k == 5 ? -4.0F : k == 7 ? 91234.0F : 100.0F + static_cast<float>(k);
    EXPECT_EQ(static_cast<float>(Int32(f, 2048 + 4 * k)), expected) << k;
    mark(2048 + 4 * k, 4);
  }
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (!checked[i]) {
      EXPECT_EQ(f[i], '\0') << "byte " << i;
    }
  }
}

TEST_F(StoeRawFixture, FileSizeAndBlockCountsFollowThePointCount) {
  struct Case {
    std::int32_t points;
    std::size_t size;
    std::int32_t dataBlocks;
  };
  // Data blocks are the points times four bytes, divided by 512 and rounded up: 128 points fill
  // one block exactly and 129 need a second. 32767, the largest int16, takes 131068 bytes and so
  // 256 blocks.
  const std::vector<Case> cases{{0, 2048, 0},   {1, 2560, 1},   {128, 2560, 1},
                                {129, 3072, 2}, {256, 3072, 2}, {32767, 2048 + 256 * kBlock, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    scan(c.points);
    // 55 is below every count of the scan, so running one slot too far would also pull the minimum
    // at 1656 down from 100, or up from 0 for the empty scan.
    p.intensities[static_cast<std::size_t>(c.points)] = 55.0F;  // past the scan: not written
    ASSERT_EQ(write(), ConversionStatus::success);
    const std::string f = written();
    ASSERT_EQ(f.size(), c.size);
    EXPECT_EQ(Int16(f, 474), 4 + c.dataBlocks);
    EXPECT_EQ(Int16(f, 476), 4 + c.dataBlocks);
    EXPECT_EQ(Int16(f, 496), c.dataBlocks);
    EXPECT_EQ(Int16(f, 1570), c.points);
    // Smallest and largest count; a scan without points has 0 for both.
    EXPECT_EQ(Int32(f, 1656), c.points > 0 ? 100 : 0);
    // The last count is the largest: 100 + (points - 1), which is 228 for 129 points.
    EXPECT_EQ(Int32(f, 1660), c.points > 0 ? 99 + c.points : 0);
    if (c.points > 0) {
      EXPECT_EQ(Int32(f, 2048 + 4 * static_cast<std::size_t>(c.points - 1)), 99 + c.points);
    }
    // Looks at the unused tail of the last data block, from byte 2564 for 129 points. With 128
    // points the block is full and the loop does not run.
    for (std::size_t at = 2048 + 4 * static_cast<std::size_t>(c.points); at < f.size(); ++at) {
      ASSERT_EQ(f[at], '\0') << at;
    }
  }
}

TEST_F(StoeRawFixture, AnodeCodeFollowsTheAlpha1Wavelength) {
  // Code 3 is also the answer for wavelengths that match no other code, among them 0. The values
  // 0.65 and 0.6 pin down one limit: the first still gives 2, the second already falls back to 3.
  const std::vector<std::pair<float, std::int32_t>> cases{
      {1.5406F, 3}, {0.71F, 2}, {1.79F, 4}, {2.29F, 6}, {0.65F, 2},
      {0.6F, 3},    {1.85F, 4}, {2.2F, 6},  {1.0F, 3},  {0.0F, 3}};
  for (const auto& [wavelength, code] : cases) {
    SCOPED_TRACE(wavelength);
    scan(3);
    p.wavelength1 = wavelength;
    ASSERT_EQ(write(), ConversionStatus::success);
    EXPECT_EQ(Int16(written(), 310), code);
  }
}

TEST(StoeRawDateStamp, DayMonthYearHourMinute) {
  // The year is cut to its last two digits, and like the day it is padded with a blank: 2003 gives
  // " 3". Hours and minutes are padded with zeros. A closing blank brings each stamp to the 16
  // characters of its header field.
  const std::vector<std::pair<LocalDateTime, std::string>> cases{
      {{2003, 3, 5, 9, 7}, " 5-MAR- 3 09:07 "},
      {{2009, 12, 31, 23, 59}, "31-DEC- 9 23:59 "},
      {{2010, 1, 1, 0, 0}, " 1-JAN-10 00:00 "},
      {{1999, 11, 30, 12, 5}, "30-NOV-99 12:05 "},
  };
  for (const auto& [moment, stamp] : cases) {
    EXPECT_EQ(StoeRawDateStamp(moment).view(), stamp);
  }
}

TEST_F(StoeRawFixture, TheDateStampComesFromTheSessionClock) {
  MemoryToolkit toolkit;
  const FixedClock clock(LocalDateTime{2009, 12, 31, 23, 59});
  ToolkitQuestions questions(toolkit);
  // A session takes its clock when it is constructed, so this test builds its own instead of using
  // the fixture's. Its moment differs from the stamp seen in the header test, so a fixed stamp
  // could not pass both.
  const auto session = std::make_unique<Session>(questions, clock);
  session->selection.outputPath.assign(dir.file("late.raw"));
  ConversionStatus status = ConversionStatus::notAvailable;
  status = WriteStoeRaw(*session);
  ASSERT_EQ(status, ConversionStatus::success);
  EXPECT_EQ(ReadFile(dir.file("late.raw")).substr(16, 16), "31-DEC- 9 23:59 ");
}

TEST_F(StoeRawFixture, RoundTripKeepsTheScanButTruncatesCountsAndDropsSigmas) {
  scan(130);
  // Pairs of the count written and the count expected back. Fractions are cut toward zero, so -0.5
  // turns into 0. The last two sit at the ends of the int32 range; floats just below 2^31 are 128
  // apart, which makes 2147483520 the highest that fits.
  const std::vector<std::pair<float, float>> intensities{
      {12.9F, 12.0F},
      {-4.7F, -4.0F},
      {0.5F, 0.0F},
      {-0.5F, 0.0F},
      {100000.75F, 100000.0F},
      {2147483520.0F, 2147483520.0F},  // the largest float below 2^31
      {-2147483648.0F, -2147483648.0F}};
  for (std::size_t k = 0; k < intensities.size(); ++k) p.intensities[k] = intensities[k].first;
  p.sigmas[0] = 3.5F;
  ASSERT_EQ(write(), ConversionStatus::success);
  const PowderPattern before = p;

  // Clears the pattern after the copy is taken, so values that match afterwards can only have come
  // from the file. The limit has to be set again, because the reader refuses a scan with more
  // points than maxPoints.
  p = PowderPattern();
  p.maxPoints = 100000;
  // An impossible ratio, so the 0.5 expected below must have been stored by the reader.
  p.intensityRatio = -1.0F;
  ASSERT_EQ(read(written()), ConversionStatus::success);
  EXPECT_EQ(p.title, before.title);
  EXPECT_EQ(p.wavelength1, before.wavelength1);
  EXPECT_EQ(p.wavelength2, before.wavelength2);
  EXPECT_EQ(p.intensityRatio, 0.5F);  // an alpha2 line is taken at half strength
  EXPECT_EQ(p.twoThetaStart, before.twoThetaStart);
  EXPECT_EQ(p.twoThetaEnd, before.twoThetaEnd);
  EXPECT_EQ(p.twoThetaStep, before.twoThetaStep);
  EXPECT_EQ(p.countTime, before.countTime);
  EXPECT_EQ(p.pointCount, 130);
  for (std::size_t k = 0; k < intensities.size(); ++k) {
    EXPECT_EQ(p.intensities[k], intensities[k].second) << k;
  }
  // The remaining counts are the whole numbers 107 to 229 from scan(), which truncation leaves as
  // they are.
  for (std::size_t k = intensities.size(); k < 130; ++k) {
    EXPECT_EQ(p.intensities[k], before.intensities[k]) << k;
  }
  EXPECT_EQ(p.sigmas[0], 0.0F);
}

// The header fields of a hand-made file, with its four header blocks and the given data blocks.
RawFile HeaderFile(std::int16_t points, std::int16_t totalBlocks, std::size_t blocksPresent,
                   std::int16_t countWidth = 0) {
  RawFile f(blocksPresent);
  // The title text is 72 characters long, 60 of T and 12 more. The reader keeps the first 60, so
  // DROPPED_TAIL must not turn up in the pattern.
  f.text(0, "RAW_1.03").text(32, std::string(60, 'T') + "DROPPED_TAIL");
  f.real32(322, 0.7093F).real32(326, 0.0F);
  // 9999 contradicts the point count at 1570. The tests expect the latter, so a reader that took
  // its count from 466 would fail.
  f.int16(474, totalBlocks).int32(466, 9999);
  // A count width of 1 marks int16 counts, and 0 marks int32.
  f.int16(1570, points).int16(1574, countWidth);
  // The end angle does not fit the other fields: 256 points would end at 5 + 255 * 0.01 = 7.55,
  // not 7.5. This shows whether the reader takes the stored end or computes one.
  f.real32(1580, 5.0F).real32(1588, 7.5F).real32(1596, 0.01F).real32(1604, 4.0F);
  return f;
}

// The same file with every int32 count of its data blocks set to one value.
RawFile WithCounts(RawFile f, std::int32_t value) {
  // Works on its own copy, so the file passed in stays as it was. Starting at 2048 spares the four
  // header blocks, and a file without data blocks comes back unchanged.
  for (std::size_t at = 2048; at + 4 <= f.bytes.size(); at += 4) f.int32(at, value);
  return f;
}

// A header that leaves the first-data-block and block-count fields at 0 keeps its range header
// in block 3 and its data blocks from block 4 on, their count the total less four.
TEST_F(StoeRawFixture, ReadsWhatTheFileSaysBeyondItsSignature) {
  struct Case {
    const char* name;
    RawFile file;
    std::int32_t points;
    std::function<float(std::size_t)> expected;  // intensity of point k
  };
  RawFile int16Counts = HeaderFile(256, 5, 5, 1);
  for (std::size_t i = 0; i < 256; ++i) {
    // Runs from -20000 to 5500, so both signs occur. 256 counts of two bytes fill a single block,
    // which would hold only 128 if they were taken as int32.
    int16Counts.int16(2048 + 2 * i, static_cast<std::int16_t>(100 * static_cast<int>(i) - 20000));
  }
  // 130 points need two blocks, and those have room for 256 counts. All 256 are filled, so storing
  // whole blocks instead of 130 points would overwrite the -9 markers.
  RawFile int32Counts = HeaderFile(130, 6, 6);
  for (std::size_t i = 0; i < 256; ++i) {
    int32Counts.int32(2048 + 4 * i, 1000000 * static_cast<std::int32_t>(i) - 7);
  }
  const std::vector<Case> cases{
      {"256 int16 counts from one block, sign-extended", int16Counts, 256,
       [](std::size_t k) {
         return k < 256 ? static_cast<float>(100 * static_cast<int>(k) - 20000) : -9.0F;
       }},
      {"int32 counts; values past the point count dropped", int32Counts, 130,
       [](std::size_t k) {
         // From k = 17 on the counts exceed 2^24, where float can no longer hold every integer.
         // The expected value is converted from the exact integer, so it has the same rounding as
         // a direct conversion of the stored count.
         return k < 130 ? static_cast<float>(1000000 * static_cast<std::int64_t>(k) - 7) : -9.0F;
       }},
      {"bytes after the announced blocks are ignored", WithCounts(HeaderFile(2, 5, 7), 3), 2,
       [](std::size_t k) { return k < 2 ? 3.0F : -9.0F; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.intensities.fill(-9.0F);
    p.intensityRatio = 0.3F;
    ASSERT_EQ(read(c.file.bytes), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.title.view(), std::string(60, 'T'));
    EXPECT_EQ(p.wavelength1, 0.7093F);
    EXPECT_EQ(p.wavelength2, 0.0F);
    EXPECT_EQ(p.intensityRatio, 0.3F);  // no alpha2 line: the ratio stays
    EXPECT_EQ(p.twoThetaStart, 5.0F);
    EXPECT_EQ(p.twoThetaEnd, 7.5F);  // as read, not computed
    EXPECT_EQ(p.twoThetaStep, 0.01F);
    EXPECT_EQ(p.countTime, 4.0F);
    // Goes on well past the 256 counts that two blocks can hold, so stores beyond the point count
    // are noticed.
    for (std::size_t k = 0; k < 400; ++k) ASSERT_EQ(p.intensities[k], c.expected(k)) << k;
  }
}

// As instruments write it: the range header is the block before the first data block that
// offset 480 names, and offset 496 counts the data blocks; the title is padded with zero bytes.
RawFile InstrumentFile(std::int16_t firstDataBlock, std::int16_t dataBlocks,
                       std::int16_t countWidth = 0) {
  const auto first = static_cast<std::size_t>(firstDataBlock);
  RawFile f(first + static_cast<std::size_t>(dataBlocks));
  // The length is given because the literal contains zero bytes; without it the string would end
  // after Powdat and the 16 bytes would not all be set.
  f.text(0, std::string("RAW_1.06Powdat\0\0", 16)).text(32, "Instrument title");
  f.real32(322, 1.5406F).real32(326, 1.5444F);
  // What the two block fields at 474 and 476 say differs from one version to the next.
  f.int16(474, dataBlocks).int16(476, static_cast<std::int16_t>(firstDataBlock + dataBlocks));
  f.int16(480, firstDataBlock).int16(496, dataBlocks);
  // With the first data block at 5 the range header starts at byte 2048; with 4 it starts at 1536,
  // where the writer puts it. The offsets below are relative to this start.
  const std::size_t range = (first - 1) * kBlock;
  f.int16(range + 34, 200).int16(range + 38, countWidth);
  f.real32(range + 44, 10.0F).real32(range + 52, 12.985F).real32(range + 60, 0.015F);
  f.real32(range + 68, 352.0F);
  // Fills the data blocks completely, 128 int32 counts in each. Two blocks give 4000 to 4255, of
  // which only the first 200 belong to the scan.
  for (std::size_t i = 0; i < 128 * static_cast<std::size_t>(dataBlocks); ++i) {
    f.int32(first * kBlock + 4 * i, 4000 + static_cast<std::int32_t>(i));
  }
  return f;
}

TEST_F(StoeRawFixture, ReadsTheRangeBeforeTheFirstDataBlock) {
  struct Case {
    const char* name;
    RawFile file;
    std::int32_t supplied;  // points with a count from the file; the rest are 0
    bool severalRanges;
  };
  RawFile int16Counts = InstrumentFile(5, 1, 1);
  for (std::size_t i = 0; i < 256; ++i) {
    // Replaces the int32 data of the block with the same sequence in int16, so this case shares
    // the expected values of the others.
    int16Counts.int16(5 * kBlock + 2 * i, static_cast<std::int16_t>(4000 + i));
  }
  // The second range is announced by entries at 482 and 498, right after those of the first. It
  // names block 8 although the file ends with block 6, so the read succeeds only if that range is
  // left alone.
  const std::vector<Case> cases{
      {"range header in block 4", InstrumentFile(5, 2), 200, false},
      {"range header in block 3, data blocks counted at 496 only", InstrumentFile(4, 2), 200,
       false},
      {"range header in block 7", InstrumentFile(8, 2), 200, false},
      {"int16 counts", int16Counts, 200, false},
      {"a second range", InstrumentFile(5, 2).int16(482, 8).int16(498, 2), 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session is shared by all cases, so a note left by one would be counted against the next.
    t.session->readingNotes.clear();
    p.intensities.fill(-9.0F);
    ASSERT_EQ(read(c.file.bytes), ConversionStatus::success);
    // The zero bytes after the 16 letters come back as blanks, up to the 60 characters the reader
    // keeps.
    EXPECT_EQ(p.title.view(), "Instrument title" + std::string(44, ' '));
    EXPECT_EQ(p.pointCount, 200);
    EXPECT_EQ(p.twoThetaStart, 10.0F);
    EXPECT_EQ(p.twoThetaEnd, 12.985F);
    EXPECT_EQ(p.twoThetaStep, 0.015F);
    EXPECT_EQ(p.countTime, 352.0F);
    EXPECT_EQ(p.wavelength1, 1.5406F);
    for (std::int32_t k = 0; k < 201; ++k) {
      const float expected = k >= 200         ? -9.0F
                             : k < c.supplied ? 4000.0F + static_cast<float>(k)
                                              : 0.0F;
      ASSERT_EQ(p.intensities[static_cast<std::size_t>(k)], expected) << k;
    }
    EXPECT_EQ(t.session->readingNotes,
              c.severalRanges ? std::vector<std::string>{"several ranges: the first is read"}
                              : std::vector<std::string>{});
  }
}

TEST_F(StoeRawFixture, AnotherMakersRawIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  // Puts a signature on an otherwise readable file, so that it alone decides. Only the bytes given
  // are replaced: "RAW " changes the fourth character and leaves 1.03 behind it.
  const auto withSignature = [](const std::string& signature) {
    return HeaderFile(10, 5, 5).text(0, signature).bytes;
  };
  // As the driver reads a file: with the format chosen, so that a refusal can name the format
  // that the content is of.
  chosen.inputFormat = FormatByBatchId("stoe-raw", FormatList::input).value_or(1);
  // Strings with a zero byte carry their length, or they would lose it. In the last case the
  // signature is right, but first data block 1 would make block 0, the file header, the range
  // header.
  const std::vector<Case> cases{
      {"no signature", withSignature(std::string(8, '\0')), "no RAW_ signature"},
      {"another maker's first version", withSignature("RAW "), "IT LOOKS LIKE A BRUKER RAW FILE"},
      {"another maker's version 1.01", withSignature(std::string("RAW1.01\0", 8)),
       "IT LOOKS LIKE A BRUKER RAW FILE"},
      {"another maker's version 4", withSignature(std::string("RAW4.00\0", 8)),
       "IT LOOKS LIKE A BRUKER RAW FILE"},
      {"lower case", withSignature("raw_1.03"), "no RAW_ signature"},
      {"data before any range header", InstrumentFile(5, 1).int16(480, 1).bytes,
       "no range header before the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Markers in the pattern, checked after the read: a refused file must leave both the counts
    // and the point count as they were.
    p.intensities.fill(-9.0F);
    p.pointCount = -7;
    EXPECT_EQ(read(c.bytes), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
    EXPECT_EQ(p.pointCount, -7);
    EXPECT_EQ(p.intensities[0], -9.0F);
  }
}

TEST_F(StoeRawFixture, EveryReadFailureHasItsStatus) {
  std::filesystem::create_directory(dir.file("folder.raw"));
  struct Case {
    const char* name;
    std::string path;  // read instead of the bytes when set
    std::string bytes;
    ConversionStatus status;
    std::int32_t errorLine;
  };
  // A file shorter than its header counts as ended too soon even without a signature, as the 300
  // bytes of x show. Further on the points decide: 300 need 1200 bytes and so three blocks, and
  // one is not enough, while 3 points are content with one block whatever the header announces.
  const std::vector<Case> cases{
      {"no such file", dir.file("missing.raw"), "", ConversionStatus::conversionError, 0},
      {"a folder", dir.file("folder.raw"), "", ConversionStatus::conversionError, 0},
      {"empty file", "", "", ConversionStatus::unexpectedEnd, -1},
      {"ends inside the file header", "", std::string(300, 'x'), ConversionStatus::unexpectedEnd,
       -1},
      {"ends inside the range header", "", HeaderFile(3, 5, 4).bytes.substr(0, 2000),
       ConversionStatus::unexpectedEnd, -1},
      {"ends before the announced data block", "", HeaderFile(3, 5, 4).bytes,
       ConversionStatus::unexpectedEnd, -1},
      {"ends inside a data block", "", HeaderFile(3, 5, 5).bytes.substr(0, 2300),
       ConversionStatus::unexpectedEnd, -1},
      // The point count decides how many blocks are read, not the blocks announced.
      {"32763 data blocks announced, the one the points need present", "",
       HeaderFile(3, 32767, 5).bytes, ConversionStatus::success, -1},
      {"300 points, one data block present", "", WithCounts(HeaderFile(300, 5, 5), 7).bytes,
       ConversionStatus::unexpectedEnd, -1},
      {"10 points, no data block present", "", HeaderFile(10, 4, 4).bytes,
       ConversionStatus::unexpectedEnd, -1},
      {"a point count of 0 states no scan", "", HeaderFile(0, -3, 4).bytes,
       ConversionStatus::notThisFormat, -1},
      {"a negative point count states no scan", "", HeaderFile(-5, 5, 5).bytes,
       ConversionStatus::notThisFormat, -1},
      {"ends before the range header that 480 places", "",
       InstrumentFile(5, 1).bytes.substr(0, 4 * kBlock), ConversionStatus::unexpectedEnd, -1},
      {"ends before the data blocks that 496 counts", "",
       InstrumentFile(5, 2).bytes.substr(0, 6 * kBlock + 100), ConversionStatus::unexpectedEnd, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so that the cases show who changes it: a path that cannot be read sets 0, and the
    // other outcomes leave -1.
    p.errorLine = -1;
    const ConversionStatus status = c.path.empty() ? read(c.bytes) : readPath(c.path);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(p.errorLine, c.errorLine);
  }
}

TEST_F(StoeRawFixture, NothingIsStoredPastTheMaximum) {
  p.maxPoints = 100;
  p.intensities.fill(-9.0F);
  // The limit is checked before anything is stored: 129 points against 100 leave every marker in
  // place, not just those past the limit.
  EXPECT_EQ(read(HeaderFile(129, 6, 6).bytes), ConversionStatus::tooManyPoints);
  for (std::size_t k = 0; k < 200; ++k) ASSERT_EQ(p.intensities[k], -9.0F) << k;

  // A scan of exactly maxPoints is still accepted. Its data blocks are zeros, so slot 99 turns to
  // 0 while slot 100 keeps its marker.
  EXPECT_EQ(read(HeaderFile(100, 6, 6).bytes), ConversionStatus::success);
  EXPECT_EQ(p.intensities[99], 0.0F);
  EXPECT_EQ(p.intensities[100], -9.0F);
}

TEST_F(StoeRawFixture, PatternsWithoutAFaithfulFormAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(PowderPattern&)> change;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Each case is just outside what the file can hold: 32768 is one more than an int16 point count
  // allows, 2^31 is one above the largest int32, and -2147483904 is the next float below -2^31.
  const std::vector<Case> cases{
      {"32768 points", [](PowderPattern& q) { q.pointCount = 32768; }},
      {"a count of 2^31", [](PowderPattern& q) { q.intensities[1] = 2147483648.0F; }},
      {"a count below -2^31", [](PowderPattern& q) { q.intensities[2] = -2147483904.0F; }},
      {"no number", [](PowderPattern& q) { q.intensities[0] = std::nanf(""); }},
      {"infinite", [inf](PowderPattern& q) { q.intensities[2] = inf; }},
      {"minus infinite", [inf](PowderPattern& q) { q.intensities[2] = -inf; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content shows that the pattern is checked before the output is opened, since opening
    // it for writing first would have emptied the file.
    WriteFile(dir.file("out"), "previous content");
    scan(3);
    // Comes after scan(), which would undo the change.
    c.change(p);
    EXPECT_EQ(write(), ConversionStatus::conversionError);
    EXPECT_EQ(written(), "previous content");
  }
}

TEST_F(StoeRawFixture, AnOutputThatCannotBeCreatedOrWrittenIsAWriteError) {
  std::filesystem::create_directory(dir.file("folder.raw"));
  // The first path lies in a folder that does not exist, and the second is itself a folder.
  std::vector<std::string> paths{dir.file("no/such/folder.raw"), dir.file("folder.raw")};
  // A device that is always full: the blocks are taken into the buffer, and fail on the way
  // out. The channel is never opened on it before the codec runs, so nothing can delete it.
  if (std::filesystem::is_character_file("/dev/full")) paths.push_back("/dev/full");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    scan(3);
    chosen.outputPath.assign(path);
    ConversionStatus status = ConversionStatus::notAvailable;
    // Calls the codec directly, because the fixture's write() would replace the path under test
    // with its own.
    status = WriteStoeRaw(*t.session);
    EXPECT_EQ(status, ConversionStatus::conversionError);
    t.session->outputChannel.close();
  }
}

// A data line of right-aligned eight-column fields.
std::string Fields(const std::vector<std::string>& values) {
  std::string line;
  // Values may have at most eight characters: with a longer one the unsigned subtraction wraps
  // around and the string constructor throws.
  for (const std::string& v : values) line += std::string(8 - v.size(), ' ') + v;
  return line;
}

TEST(StoeRawBatch, UxdToStoeRawToUxdKeepsTheScan) {
  TempDir dir;
  WriteFile(dir.file("scan.uxd"),
            CrLf({"_SAMPLE='Quartz run 7'", "_WL1=1.54056", "_WL2=1.54439", "_WLRATIO=0.25",
                  "_STEPTIME=2.000", "_STEPSIZE=0.02", "_START=10.000", "_STEPCOUNT=10", "_COUNTS",
                  Fields({"100.9", "200.", "300.", "12.7", "5.", "99999.", "1000.", "2."}),
                  Fields({"17.5", "18."})}));
  const Console quiet{[](std::string_view) {}, [](std::string_view) {}};
  const std::vector<std::string> there{dir.file("scan.uxd"), dir.file("scan.raw")};
  ASSERT_EQ(RunBatchConverter(there, quiet), kExitConverted);
  EXPECT_EQ(ReadFile(dir.file("scan.raw")).size(), 2560U);
  // Names the input format outright instead of relying on the .raw ending, which Bruker files use
  // as well.
  const std::vector<std::string> back{"--from", "stoe-raw", dir.file("scan.raw"),
                                      dir.file("back.uxd")};
  ASSERT_EQ(RunBatchConverter(back, quiet), kExitConverted);
  const std::string uxd = ReadFile(dir.file("back.uxd"));
  // What the trip through the binary file changes: 100.9, 12.7 and 17.5 lose their fractions, and
  // the ratio 0.25 returns as 0.5 because the file does not keep it.
  const std::string expected =
      CrLf({"_SAMPLE='Quartz run 7'", "_WL1= 1.54056", "_WL2= 1.54439", "_WLRATIO= 0.50000",
            "_STEPTIME=  2.000", "_STEPSIZE= 0.0200", "_START= 10.000", "_STEPCOUNT=   10",
            "_COUNTS", Fields({"100.", "200.", "300.", "12.", "5.", "99999.", "1000.", "2."}),
            Fields({"17.", "18."})});
  // Guards the next line: substr throws when its start lies past the end, which would hide what
  // the converter really wrote.
  ASSERT_GT(uxd.size(), 82U);
  EXPECT_EQ(uxd.substr(82), expected);  // after the line naming the input file
}

}  // namespace
}  // namespace kavit
