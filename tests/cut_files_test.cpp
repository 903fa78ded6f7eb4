// Files cut short, as an interrupted copy or download leaves them. Of a format that states how
// much it holds (a point count, a 2-theta range, an end marker, a closing tag, a binary size),
// every cut either fails or reads exactly as the whole file does: a cut may convert only where
// what it removed was not needed (line ends, trailing blanks, slots past the last point).
//
// One cut cannot be told: inside the digits of the very last value, a reader of numbers of any
// width sees a shorter number ("10" for "109."). Such a cut may convert with that last value
// alone changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/scan_files.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using namespace test::scan_files;  // NOLINT: the files of every format, made to order
using test::CrLf;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

// What a reading gives: its status and, when it succeeds, every field a reader sets.
struct Reading {
  ConversionStatus status = ConversionStatus::success;
  std::string title;
  std::vector<float> scan;  // start, end, step, count time, wavelengths, ratio
  std::int32_t pointCount = 0;
  std::vector<float> intensities;
  std::vector<float> sigmas;
};

// Compares floats by their bits, so that a NaN read from a file equals itself.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
         });
}

Reading Read(const TempDir& dir, FormatIndex format, const std::string& bytes) {
  TestSession t;
  PowderPattern& p = t.pattern();
  const std::string path = dir.file("cut");
  std::filesystem::remove(path);
  WriteFile(path, bytes);
  t.selection().inputPath.assign(path);
  EXPECT_TRUE(t.session->inputChannel.openForReading(path));
  p.maxPoints = PowderPattern::kCapacity;
  Reading r;
  r.status = ReadFormat(format, *t.session);
  t.session->inputChannel.close();
  if (r.status != ConversionStatus::success) return r;
  r.title = std::string(p.title.view());
  r.scan = {p.twoThetaStart, p.twoThetaEnd, p.twoThetaStep,  p.countTime,
            p.wavelength1,   p.wavelength2, p.intensityRatio};
  r.pointCount = p.pointCount;
  const auto held =
      static_cast<std::ptrdiff_t>(std::clamp(p.pointCount, 0, PowderPattern::kCapacity));
  r.intensities.assign(p.intensities.begin(), p.intensities.begin() + held);
  r.sigmas.assign(p.sigmas.begin(), p.sigmas.begin() + held);
  return r;
}

// Whether a cut reading differs from the whole one in the last point's values alone.
bool OnlyTheLastValueDiffers(const Reading& cut, const Reading& whole) {
  if (cut.title != whole.title || !SameBits(cut.scan, whole.scan) ||
      cut.pointCount != whole.pointCount || cut.intensities.empty() ||
      cut.intensities.size() != whole.intensities.size()) {
    return false;
  }
  const auto allButLast = [](std::vector<float> v) {
    v.pop_back();
    return v;
  };
  return SameBits(allButLast(cut.intensities), allButLast(whole.intensities)) &&
         SameBits(allButLast(cut.sigmas), allButLast(whole.sigmas));
}

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

struct CutCase {
  std::string name;
  FormatIndex format;
  std::string whole;
  bool text = true;  // a text file, in which a cut may fall inside the digits of the last value
  // A fault known in a reader that this test does not mend: its wrong cuts are listed, not
  // failed, until that reader reads them right (then the mark goes).
  const char* knownFault = nullptr;
};

FormatIndex FormatOf(std::string_view id) {
  return FormatByBatchId(id, FormatList::input).value_or(1);
}

std::vector<CutCase> Cases() {
  const Scan ten{10};
  const Scan seventeen{17};  // lines of eight, ten and five all end part-filled
  return {
      {"GSAS, esd pairs", 3, CrLf(GsasLines(ten))},
      {"GSAS, esd pairs, 17 points", 3, CrLf(GsasLines(seventeen))},
      {"Stoe raw", 4, StoeRaw(ten), false},
      {"Stoe raw, 17 points", 4, StoeRaw(seventeen), false},
      {"Siemens UXD with a step count", 5, CrLf(UxdLines(ten))},
      {"Siemens UXD with a step count, 16 points", 5, CrLf(UxdLines(Scan{16}))},
      {"Scintag ARD", 6, CrLf(ArdLines(ten))},
      {"DBW", 7, CrLf(DbwLines(ten))},
      {"DBW, 17 points", 7, CrLf(DbwLines(seventeen))},
      {"MDI asc", 8, CrLf(MdiAscLines(ten))},
      {"MDI mdi", 9, CrLf(MdiMdiLines(ten))},
      {"MDI mdi, 16 points", 9, CrLf(MdiMdiLines(Scan{16}))},
      {"Stoe ascii", 11, CrLf(StoeAsciiLines(ten))},
      {"Stoe ascii, 17 points", 11, CrLf(StoeAsciiLines(seventeen))},
      {"Philips UDF", 12, CrLf(UdfLines(ten))},
      {"Philips UDF, 16 points", 12, CrLf(UdfLines(Scan{16}))},
      {"GSAS CIF", 10, CrLf(CifLines(ten))},
      {"PANalytical XRDML", FormatOf("xrdml"), CrLf(XrdmlLines(ten))},
      {"Bruker raw", FormatOf("bruker-raw"), BrukerRaw(ten), false},
      {"Bruker BRML", FormatOf("brml"), Brml(ten), false},
      {"Rigaku RAS", FormatOf("ras"), CrLf(RasLines(ten))},
      {"Rigaku RASX", FormatOf("rasx"), Rasx(ten), false},
      {"GSAS FXYE", FormatOf("fxye"), CrLf(FxyeLines(ten))},
      {"Fit2D chi", FormatOf("chi"), CrLf(ChiLines(ten))},
      {"Philips RD", FormatOf("philips-rd"), PhilipsRd(ten), false},
  };
}

// Every offset of the small files; a few hundred spread over a larger one, and every offset of
// its last few hundred bytes, where the data end.
std::vector<std::size_t> CutsOf(std::size_t size) {
  constexpr std::size_t kEveryByte = 4096;
  constexpr std::size_t kTail = 300;
  std::vector<std::size_t> cuts;
  const std::size_t step = size <= kEveryByte ? 1 : size / kEveryByte + 1;
  for (std::size_t cut = 0; cut < size; cut += step) cuts.push_back(cut);
  for (std::size_t cut = size > kTail ? size - kTail : 0; cut < size; ++cut) cuts.push_back(cut);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

TEST(CutFiles, EveryCutFailsOrReadsAsTheWholeFile) {
  const TempDir dir;
  for (const CutCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Reading whole = Read(dir, c.format, c.whole);
    ASSERT_EQ(whole.status, ConversionStatus::success);
    ASSERT_GT(whole.pointCount, 0);
    std::vector<std::size_t> wrong;
    for (const std::size_t cut : CutsOf(c.whole.size())) {
      const Reading part = Read(dir, c.format, c.whole.substr(0, cut));
      if (part.status != ConversionStatus::success) continue;
      const bool same = part.title == whole.title && SameBits(part.scan, whole.scan) &&
                        part.pointCount == whole.pointCount &&
                        SameBits(part.intensities, whole.intensities) &&
                        SameBits(part.sigmas, whole.sigmas);
      const bool insideLastDigits = c.text && cut > 0 && IsNumberCharacter(c.whole[cut - 1]) &&
                                    IsNumberCharacter(c.whole[cut]) &&
                                    OnlyTheLastValueDiffers(part, whole);
      if (!same && !insideLastDigits) wrong.push_back(cut);
    }
    std::string shown;
    for (const std::size_t cut : wrong) shown += " " + std::to_string(cut);
    if (c.knownFault != nullptr) {
      EXPECT_FALSE(wrong.empty()) << "the known fault is mended: drop its mark";
      RecordProperty(c.name, std::string(c.knownFault) + ": cuts after" + shown);
      continue;
    }
    EXPECT_TRUE(wrong.empty()) << "cuts after these many bytes convert otherwise:" << shown;
  }
}

// The cut that removes only the file's last line end, or a blank line after the data, reads as
// the whole file: nothing needed is gone.
TEST(CutFiles, ACutOfLineEndsAloneReadsAsTheWholeFile) {
  const TempDir dir;
  for (const CutCase& c : Cases()) {
    if (!c.text) continue;
    SCOPED_TRACE(c.name);
    const Reading whole = Read(dir, c.format, c.whole);
    ASSERT_EQ(whole.status, ConversionStatus::success);
    const Reading part = Read(dir, c.format, c.whole.substr(0, c.whole.size() - 2));
    ASSERT_EQ(part.status, ConversionStatus::success);
    EXPECT_EQ(part.pointCount, whole.pointCount);
    EXPECT_TRUE(SameBits(part.intensities, whole.intensities));
    EXPECT_TRUE(SameBits(part.sigmas, whole.sigmas));
  }
}

}  // namespace
}  // namespace kavit
