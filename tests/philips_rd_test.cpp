/*
 * Builds Philips RD files as byte strings, patches single header fields in place and checks what
 * the reader makes of them: the unpacked counts, the number of points and the status for damaged
 * files. The patches rest on fixed header offsets, 214 for the step, 222 for the start and 230 for
 * the end, each a double of eight bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "kavit/kavit.h"
#include "tests/scan_files.h"

namespace kavit {
namespace {

namespace files = test::scan_files;

// Writes the low byte first whatever the host's byte order: 0.25 ends in the bytes D0 3F. It
// overwrites without growing the string, so `at + 8` must lie within it.
void PutDouble(std::string& bytes, std::size_t at, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
}

ReadResult ReadRd(const std::string& bytes) {
  return ReadScanFromMemory(bytes, "scan.rd", {.format = "philips-rd"});
}

TEST(PhilipsRd, ReadsTheSquareRootPackedCountsWhereTheVersionPutsThem) {
  for (const char* version : {"V3RD", "V5RD"}) {
    SCOPED_TRACE(version);
    const ReadResult read = ReadRd(files::PhilipsRd(files::Scan{5}, version));
    ASSERT_TRUE(read.ok()) << read.message;
    // Words 100 to 104: their squares over 100, rounded down.
    EXPECT_EQ(read.scan.intensities, (std::vector<float>{100, 102, 104, 106, 108}));
    EXPECT_EQ(read.scan.title, "Quartz");
    EXPECT_EQ(read.scan.twoThetaStart, 10.0F);
    EXPECT_EQ(read.scan.twoThetaStep, 0.25F);
    EXPECT_EQ(read.scan.twoThetaEnd, 11.0F);
    EXPECT_EQ(read.scan.alpha1, 1.540562F);
    EXPECT_EQ(read.scan.alpha2, 1.54439F);
    EXPECT_EQ(read.scan.ratio, 0.5F);
  }
}

// Files converted from other formats hold their range as single-precision values widened, and
// one word more than the scan: their header's end is the last point or a step beyond it.
TEST(PhilipsRd, AConvertedFileIsItsWordsLessOne) {
  // Widening 0.02F gives a double that differs from 0.02, which marks a converted file. With 11
  // words, an end 10 steps on spans 11 points and one 9 steps on spans 10, yet both must give 10.
  const auto converted = [](std::int32_t words, double endSteps) {
    std::string bytes = files::PhilipsRd(files::Scan{words});
    const double step = static_cast<double>(0.02F);
    PutDouble(bytes, 214, step);
    PutDouble(bytes, 222, static_cast<double>(4.99F));
    PutDouble(bytes, 230, static_cast<double>(static_cast<float>(4.99 + endSteps * 0.02)));
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t points;
  };
  for (const Case& c : std::vector<Case>{
           {"the end a step beyond the last point", converted(11, 10), 10},
           {"the end the last point", converted(11, 9), 10},
       }) {
    SCOPED_TRACE(c.what);
    const ReadResult read = ReadRd(c.bytes);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.scan.size(), c.points);
    EXPECT_EQ(read.scan.intensities.back(), 118.0F);  // word 109, not the word past the scan
    EXPECT_EQ(read.scan.twoThetaStart, 4.99F);
  }
  // The diffractometer's own files (a range of exact doubles) hold the range's count exactly.
  std::string own = files::PhilipsRd(files::Scan{11});
  // In doubles 10.2 - 10 falls just short of 0.2, so the quotient by 0.02 is slightly under 10;
  // cutting it off instead of rounding would lose the eleventh point.
  PutDouble(own, 214, 0.02);
  PutDouble(own, 230, 10.2);
  EXPECT_EQ(ReadRd(own).scan.size(), 11U);
}

TEST(PhilipsRd, WhatIsNoWholeRdFileIsNotRead) {
  const std::string whole = files::PhilipsRd(files::Scan{10});
  std::string noRange = whole;
  PutDouble(noRange, 214, 0.0);
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
  };
  for (const Case& c : std::vector<Case>{
           {"a file cut in its counts", whole.substr(0, whole.size() - 3), Status::unexpectedEnd},
           {"a file cut in its header", whole.substr(0, 200), Status::unexpectedEnd},
           {"another signature", "V4RD" + whole.substr(4), Status::notThisFormat},
           {"a step of 0", noRange, Status::notThisFormat},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadRd(c.bytes).status, c.status);
  }
  // The name says .dat, so the content has to decide.
  EXPECT_EQ(DetectFormatInMemory(whole, "scan.dat").format, "philips-rd");
}

}  // namespace
}  // namespace kavit
