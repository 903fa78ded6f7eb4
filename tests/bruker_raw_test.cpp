/*
 * Tests the Bruker RAW reader on files built in memory, with a description struct for each of the
 * four versions. A test alters a few defaults, the matching builder lays the fields at fixed
 * offsets, and the fixture's read hands the bytes to ReadBrukerRaw. The outcome is judged by the
 * status, the pattern p, and the notes and refusal kept in the session. Tests loop over cases with
 * one fixture, so p and the session carry over, and spoil must run before a read whose effects are
 * to be told from the last one's. Detection and the batch converter are tested without that
 * fixture.
 */
#include "formats/bruker_raw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_converter.h"
#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "formats/stoe_raw.h"
#include "tests/test_support.h"
#include "ui/control_ids.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ---- files made here ------------------------------------------------------------------------

// Little-endian fields laid into a file's bytes; the file grows with zero bytes to hold them.
class RawBytes {
 public:
  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

  // Overwrites in place and never inserts: grow first makes the whole field exist, so replace
  // swaps equal lengths and nothing behind it moves. Fields can therefore be laid in any order. A
  // text of 32 characters put at 8 in a buffer of 6 bytes grows it to 40 and leaves bytes 6 and 7
  // zero.
  RawBytes& text(std::size_t at, std::string_view t) {
    grow(at + t.size());
    bytes_.replace(at, t.size(), t);
    return *this;
  }
  RawBytes& u8(std::size_t at, std::uint8_t v) { return put(at, v, 1); }
  RawBytes& u16(std::size_t at, std::uint16_t v) { return put(at, v, 2); }
  RawBytes& u32(std::size_t at, std::uint32_t v) { return put(at, v, 4); }
  // The cast keeps the exact bit pattern of the float, so a NaN or a denormal count reaches the
  // file bit for bit; CountsAreTakenAsTheirBitsSay depends on that.
  RawBytes& f32(std::size_t at, float v) { return put(at, std::bit_cast<std::uint32_t>(v), 4); }
  RawBytes& f64(std::size_t at, double v) { return put(at, std::bit_cast<std::uint64_t>(v), 8); }
  // Zero bytes up to `size`.
  RawBytes& pad(std::size_t size) {
    grow(size);
    return *this;
  }
  // The offset is the size at the moment of the call, so in a chain such as pad(156).append(...)
  // the text starts at 156.
  RawBytes& append(std::string_view more) { return text(size(), more); }

 private:
  // Shifting puts the low byte first whatever the byte order of the machine: put(4, 0x0102, 2)
  // stores 02 at 4 and 01 at 5. The cast to char keeps the low eight bits of each shifted value.
  RawBytes& put(std::size_t at, std::uint64_t bits, std::size_t width) {
    grow(at + width);
    for (std::size_t i = 0; i < width; ++i) bytes_[at + i] = static_cast<char>(bits >> (8 * i));
    return *this;
  }
  // Never shrinks: a size below the present one changes nothing, so padding to a length already
  // passed is harmless and later fields stay where they were laid.
  void grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }

  std::string bytes_;
};

// A text padded to its field with blanks (as the first versions pad) or zero bytes.
std::string Padded(std::string_view text, std::size_t width, char pad) {
  // A text longer than its field is cut to the width, so the result has exactly width characters
  // and cannot run into the next field.
  std::string field(text.substr(0, width));
  field.resize(width, pad);
  return field;
}

// One range of a file: its 2-theta steps and its counts.
struct TestRange {
  // Start and step are doubles because versions 3 and 4 store them as float64. The builders of
  // versions 1 and 2 narrow them to float32, so what is read back there is the nearest float and
  // not the decimal written in the test.
  double start = 10.0;
  double step = 0.02;
  std::vector<float> counts;
  float countTime = 1.0F;
};

// Counts rise by one from first, so a test can work out any of them: the count at index i is first
// + i. Counts(4, 222) is 222, 223, 224, 225, all exact in a float.
std::vector<float> Counts(std::size_t n, float first) {
  std::vector<float> counts;
  for (std::size_t i = 0; i < n; ++i) counts.push_back(first + static_cast<float>(i));
  return counts;
}

// A datum of 8 bytes is a float32 count followed by a 32-bit tag of 1. Any other size still lays
// plain 4-byte counts, so a range header can claim 12 bytes for a datum without this function
// knowing that size.
std::string CountBytes(const std::vector<float>& counts, std::uint32_t datumSize = 4) {
  RawBytes data;
  for (const float count : counts) {
    // The offset is taken once, before the count is laid, because laying it grows the buffer; the
    // tag then goes to at + 4 and the next datum starts at the new end.
    const std::size_t at = data.size();
    data.f32(at, count);
    if (datumSize == 8) data.u32(at + 4, 1);
  }
  return data.bytes();
}

// An empty initialiser keeps all the defaults: Version1({}) is a file that reads without a note
// and without a question about wavelengths.
struct Version1File {
  TestRange range{4.98, 0.04, Counts(5, 665.0F), 4.0F};
  std::string title = "VINAIGRE";
  float alpha1 = 1.5406F;
  float alpha2 = 1.54443F;
  std::uint32_t furtherRange = 0;
};

// The header takes 156 bytes and the counts follow it directly, so the default file of five points
// is 156 + 5 x 4 = 176 bytes long. Start and step are float32 here. There is no field for the
// ratio of the two lines, which is why the wavelength test expects an assumed 0.5.
std::string Version1(const Version1File& f) {
  RawBytes b;
  b.text(0, "RAW ");
  b.u32(4, static_cast<std::uint32_t>(f.range.counts.size()));
  b.f32(8, f.range.countTime);
  b.f32(12, static_cast<float>(f.range.step));
  b.u32(16, 6536);
  b.f32(24, static_cast<float>(f.range.start));
  b.text(40, Padded(f.title, 32, ' '));
  b.f32(72, f.alpha1).f32(76, f.alpha2);
  b.text(80, "RAW  EXE");  // leftover bytes that mean nothing
  b.u32(152, f.furtherRange);
  b.pad(156).append(CountBytes(f.range.counts));
  return b.bytes();
}

struct Version2File {
  std::vector<TestRange> ranges{{5.0, 0.02, Counts(4, 222.0F), 3.0F}};
  std::vector<std::uint16_t> headerLengths{60};  // one for each range
  std::string title = "ZINCITE.DAT";
  float ratio = 0.514F;
};

// A file header of 256 bytes, then for each range its own header and its counts. The number of
// ranges and the number of points are 16-bit fields, so a test must stay below 65536 of either.
// headerLengths is indexed along with ranges and needs an entry for each of them.
std::string Version2(const Version2File& f) {
  RawBytes b;
  b.text(0, "RAW2").u16(4, static_cast<std::uint16_t>(f.ranges.size()));
  b.text(8, Padded(f.title, 32, ' '));
  b.text(40, Padded("Converted from UXD format", 128, ' '));
  b.text(168, Padded("19-12-199721:57", 20, ' ')).text(188, "Cu");
  b.f32(190, 1.5406F).f32(194, 1.5443F).f32(198, f.ratio).f32(206, 1.3924F);
  b.pad(256);
  for (std::size_t k = 0; k < f.ranges.size(); ++k) {
    const TestRange& r = f.ranges[k];
    // The buffer's end is where the counts of the previous range stopped, so ranges follow each
    // other without a gap. With a first header of 60 bytes and four counts, the second range
    // starts at 256 + 60 + 16 = 332.
    const std::size_t at = b.size();
    const std::uint16_t length = f.headerLengths[k];
    b.u16(at, length).u16(at + 2, static_cast<std::uint16_t>(r.counts.size()));
    b.u16(at + 4, 10).f32(at + 8, r.countTime);
    b.f32(at + 12, static_cast<float>(r.step)).f32(at + 16, static_cast<float>(r.start));
    b.f32(at + 20, static_cast<float>(r.start / 2));
    // Fills the rest of the header with a value that is plainly no scan data, so a reader using a
    // wrong offset shows it. A length of 90 is filled up to byte 88 and pad adds the last two as
    // zeros; a length of 16 gets no filler, and its counts start at 24, after the fields already
    // laid.
    for (std::size_t o = 24; o + 4 <= length; o += 4) b.f32(at + o, -1000000.0F);
    b.pad(at + length).append(CountBytes(r.counts));
  }
  return b.bytes();
}

struct Version3File {
  std::vector<TestRange> ranges{{10.0, 0.1, Counts(4, 10.0F), 0.1F}};
  std::vector<std::uint32_t> supplements{0};  // supplementary header length of each range
  std::string title = "BT86";
  double alphaAverage = 1.54184;
  double alpha1 = 1.5406;
  std::uint32_t headerLength = 304;
  // Lets a test contradict the ranges really laid, such as announcing 0 while one range follows.
  std::optional<std::uint32_t> announcedRanges;  // the range count, where it is not the truth
  std::optional<double> firstTheta;  // the start theta of the first range, if not half of 2-theta
};

// A file header of 712 bytes, then for each range a header, an optional supplementary header and
// the counts. supplements is read for each range even when the header is too short to state it, so
// it must be as long as ranges.
std::string Version3(const Version3File& f) {
  RawBytes b;
  // The explicit length of 8 takes in the zero byte that ends the signature; a view made from the
  // literal alone would stop at seven characters. Detection tells this signature from a text
  // starting with RAW1.01 by that byte.
  b.text(0, std::string_view("RAW1.01\0", 8)).u32(8, 1);
  b.u32(12, f.announcedRanges.value_or(static_cast<std::uint32_t>(f.ranges.size())));
  b.text(16, "03/22/00").text(26, "12:21:35").text(36, "Administrator");
  b.text(326, Padded(f.title, 60, '\0')).text(608, "Cu");
  b.f64(616, f.alphaAverage).f64(624, f.alpha1).f64(632, 1.54439).f64(640, 1.39222);
  b.f64(648, 0.5).pad(712);
  for (std::size_t k = 0; k < f.ranges.size(); ++k) {
    const TestRange& r = f.ranges[k];
    const std::size_t at = b.size();
    b.u32(at, f.headerLength).u32(at + 4, static_cast<std::uint32_t>(r.counts.size()));
    // The start is stored twice, as theta and as 2-theta. Only the first range can be given a
    // theta that is not the half, which shows up a reader that doubles theta instead of taking
    // 2-theta.
    b.f64(at + 8, k == 0 && f.firstTheta ? *f.firstTheta : r.start / 2).f64(at + 16, r.start);
    b.f64(at + 176, r.step).f32(at + 192, r.countTime).u32(at + 196, 130);
    // These fields lie beyond a header of 200 bytes. Laying them anyway would grow the buffer past
    // the stated length, and the counts would no longer start where the header says.
    if (f.headerLength >= 260) b.f64(at + 240, 1.5406).u32(at + 252, 4);
    if (f.headerLength >= 260) b.u32(at + 256, f.supplements[k]);
    b.pad(at + f.headerLength);
    // The supplementary header stands between the range header and the counts, and its length is
    // not part of the range header's. With 304 and 40 bytes the counts start 344 bytes into the
    // range.
    if (f.supplements[k] > 0) {
      const std::size_t s = b.size();
      b.u32(s, 110).u32(s + 4, f.supplements[k]).f64(s + 8, -0.832).pad(s + f.supplements[k]);
    }
    b.append(CountBytes(r.counts));
  }
  return b.bytes();
}

// Version 4 records: a key and a text, and the tube's lines.
std::string TextRecord(std::string_view key, std::string_view value) {
  RawBytes r;
  // The stated length covers the whole record: 12 bytes of head, 24 of key and then the text,
  // which has no terminator. SAMPLEID with TiO2 makes 36 + 4 = 40 bytes, and the next record of
  // the chain starts right there.
  r.u32(0, 10).u32(4, static_cast<std::uint32_t>(36 + value.size()));
  r.text(12, Padded(key, 24, '\0')).append(value);
  return r.bytes();
}
std::string SourceRecord(double alpha1, double alpha2, double ratio) {
  RawBytes r;
  // The mean wavelength at 72 is set apart from alpha1 at 80, so a reader that takes the wrong one
  // yields 1.54184 where a test expects 1.5406.
  r.u32(0, 30).u32(4, 136).f64(72, 1.54184).f64(80, alpha1).f64(88, alpha2);
  r.f64(96, 1.39222).f64(104, ratio).text(116, "Cu").pad(136);
  return r.bytes();
}
// An axis of the instrument at its position when the scan began.
std::string DriveRecord(std::string_view name, double position) {
  RawBytes r;
  r.u32(0, 50).u32(4, 92).text(12, Padded(name, 24, '\0')).f64(56, position).pad(92);
  return r.bytes();
}

struct Version4Range {
  TestRange scan{37.0001, 0.02045454498, Counts(4, 7264.0F), 288.0F};
  std::string scanType = "Locked Coupled";
  std::uint32_t datumSize = 4;
  double wavelength = 1.5418;
};

struct Version4File {
  std::vector<std::string> records{TextRecord("USER", "Yanyan"), TextRecord("SAMPLEID", "TiO2"),
                                   TextRecord("COMMENT", ""), SourceRecord(1.5406, 1.54439, 0.5)};
  // The range carries a wavelength of its own, 1.5418, while the default tube record says 1.5406.
  // The two differ so that a test can see which of them was used.
  std::vector<Version4Range> ranges{Version4Range{}};
};

// A file header of 61 bytes, the chain of records, then for each range a header of 160 bytes, its
// extra records and its counts. The default records take 42 + 40 + 36 + 136 = 254 bytes, so the
// first range starts at 315.
std::string Version4(const Version4File& f) {
  RawBytes b;
  b.text(0, std::string_view("RAW4.00\0", 8)).u32(8, 65519);
  b.text(12, "07/11/2018").text(24, "15:55:31").u32(36, 1).u32(40, 1).u32(44, 1);
  // The zero byte at 60 brings the buffer to 61 bytes. Without it the records appended next would
  // start at 60, one byte before their place.
  b.f32(48, 782.3F).f32(52, 8.57F).u8(60, 0);
  std::string records;
  for (const std::string& record : f.records) records += record;
  b.u32(56, static_cast<std::uint32_t>(records.size())).append(records);
  for (const Version4Range& range : f.ranges) {
    const TestRange& r = range.scan;
    const auto points = static_cast<std::uint32_t>(r.counts.size());
    // Drive records name 2-theta at other positions than the range's start: only the range
    // header's start counts.
    const std::string extra = TextRecord("PSD_DISCRIM", "0.11;0.25") + DriveRecord("2Theta", 20.0) +
                              DriveRecord("Theta", r.start / 2) +
                              DriveRecord("2Theta", r.start + 1.0);
    const std::size_t at = b.size();
    // The number of points is laid at 4, 8 and 88 of the range header. The test of overstated
    // headers changes the one at 4 alone and expects that to end the reading.
    b.u32(at, 0).u32(at + 4, points).u32(at + 8, points).u32(at + 12, 2);
    b.text(at + 32, Padded(range.scanType, 24, '\0'));
    b.f64(at + 72, r.start).f64(at + 80, r.step).u32(at + 88, points).f32(at + 92, r.countTime);
    b.f32(at + 100, 40.0F).f32(at + 104, 40.0F).f64(at + 112, range.wavelength);
    b.u32(at + 124, range.datumSize == 8 ? 2 : 1).u32(at + 136, range.datumSize);
    // The extra records lie between the range header and the counts, and this length is what leads
    // past them: 45 bytes of text record and three drive records of 92 give 321, so the counts
    // start 160 + 321 = 481 bytes into the range.
    b.u32(at + 140, static_cast<std::uint32_t>(extra.size()));
    b.pad(at + 160).append(extra).append(CountBytes(r.counts, range.datumSize));
  }
  return b.bytes();
}

// ---- the fixture ----------------------------------------------------------------------------

FormatIndex BrukerRawFormat() {
  // An id that the input list does not know gives index 1 instead of an empty result; the refusal
  // texts expected below would then no longer match a reader chosen by its own id.
  return FormatByBatchId("bruker-raw", FormatList::input).value_or(1);
}

class BrukerRawFixture : public test::CodecFixture {
 protected:
  BrukerRawFixture() : CodecFixture(ReadBrukerRaw, nullptr) {}
  void SetUp() override {
    // The base is set up first, so nothing it does can replace the format chosen below.
    CodecFixture::SetUp();
    // As the driver reads it: the format chosen, so that a refusal can say what the file is.
    chosen.inputFormat = BrukerRawFormat();
  }

  // A pattern that no reading has touched, to tell what a failed reading changed.
  void spoil() {
    // Each value is one that no file built here leads to, so finding it again means that the
    // reader did not write there. The notes and the refusal are emptied because they would
    // otherwise carry over from the previous case of a loop.
    p.title.assign("untouched");
    p.pointCount = -7;
    p.twoThetaStart = -1.0F;
    p.intensities[0] = -9.0F;
    t.session->readingNotes.clear();
    t.session->refusal.clear();
  }
  void expectUntouched() {
    EXPECT_EQ(p.title.trimmed(), "untouched");
    EXPECT_EQ(p.pointCount, -7);
    EXPECT_EQ(p.twoThetaStart, -1.0F);
    EXPECT_EQ(p.intensities[0], -9.0F);
  }

  int wavelengthQuestions() const {
    int shown = 0;
    // Counts since the toolkit's list was last cleared, not since the last read. A test that wants
    // the figure for one case has to call clearShown first; one that expects zero throughout need
    // not.
    for (const ShownDialog& d : t.toolkit.shown()) {
      if (d.templateId == wavelength_dialog::kTemplate) ++shown;
    }
    return shown;
  }

  std::vector<float> counts() const {
    // A spoiled pattern has a count of -7, which would put the end before the beginning; the clamp
    // to 0 makes that an empty vector.
    return {p.intensities.begin(), p.intensities.begin() + std::max(p.pointCount, 0)};
  }
};

// ---- the four versions ------------------------------------------------------------------------

struct ScanCase {
  std::string name;
  std::string bytes;
  std::string title;
  float start;
  float step;
  float end;
  std::int32_t points;
  float countTime;
  std::vector<float> counts;
};

// The expected end is start + (points - 1) x step, so four points from 10 by 0.1 end at 10.3 and
// not at 10.4. Titles of version 4 come from the SAMPLEID record and not from USER or COMMENT.
std::vector<ScanCase> ScanCases() {
  Version2File v2Long;
  // A length of 90 is not a multiple of four, so the counts start at 256 + 90 = 346, an offset
  // that is not aligned for a float.
  v2Long.headerLengths = {90};
  Version3File v3Supplement;
  v3Supplement.supplements = {40};
  // The theta stored beside 2-theta need not be its half.
  Version3File v3Theta;
  v3Theta.ranges = {{5.0, 0.02, Counts(3, 2552.0F), 0.5F}};
  // 2-theta starts at 5 while the stored theta is 3: a reader that doubled theta would report 6.
  v3Theta.firstTheta = 3.0;
  Version3File v3Fractional;
  v3Fractional.title = "40,40_ge111_6mm_tube";
  v3Fractional.ranges = {{5.0, 0.014493, {282.65005F, 258.01672F, 182.07056F}, 0.5F}};
  Version4File v4Tagged;
  // With 8 bytes to a datum the reader must step over each tag; stepping by four would deliver the
  // first tag as the second count.
  v4Tagged.ranges[0].datumSize = 8;
  v4Tagged.ranges[0].scan.counts = {-20.759947F, -14.689193F, 1.0F, 0.25F};
  Version4File v4OnePoint;
  // A step of zero is accepted here because a single point needs none, and the end equals the
  // start. The same step with five points is refused in RefusesWhatItCannotReadAsA2ThetaScan.
  v4OnePoint.ranges[0].scan = {12.5, 0.0, {42.0F}, 1.0F};
  Version1File v1Falling;
  v1Falling.range = {30.0, -0.5, Counts(3, 7.0F), 2.0F};
  return {
      {"version 1", Version1({}), "VINAIGRE", 4.98F, 0.04F, 5.14F, 5, 4.0F, Counts(5, 665.0F)},
      {"version 1, falling 2-theta", Version1(v1Falling), "VINAIGRE", 30.0F, -0.5F, 29.0F, 3, 2.0F,
       Counts(3, 7.0F)},
      {"version 2", Version2({}), "ZINCITE.DAT", 5.0F, 0.02F, 5.06F, 4, 3.0F, Counts(4, 222.0F)},
      {"version 2, a longer range header", Version2(v2Long), "ZINCITE.DAT", 5.0F, 0.02F, 5.06F, 4,
       3.0F, Counts(4, 222.0F)},
      {"version 3", Version3({}), "BT86", 10.0F, 0.1F, 10.3F, 4, 0.1F, Counts(4, 10.0F)},
      {"version 3, a supplementary header", Version3(v3Supplement), "BT86", 10.0F, 0.1F, 10.3F, 4,
       0.1F, Counts(4, 10.0F)},
      {"version 3, theta not half of 2-theta", Version3(v3Theta), "BT86", 5.0F, 0.02F, 5.04F, 3,
       0.5F, Counts(3, 2552.0F)},
      {"version 3, fractional counts",
       Version3(v3Fractional),
       "40,40_ge111_6mm_tube",
       5.0F,
       0.014493F,
       5.028986F,
       3,
       0.5F,
       {282.65005F, 258.01672F, 182.07056F}},
      {"version 4", Version4({}), "TiO2", 37.0001F, 0.02045454498F, 37.06146363F, 4, 288.0F,
       Counts(4, 7264.0F)},
      {"version 4, a count and a tag to each point",
       Version4(v4Tagged),
       "TiO2",
       37.0001F,
       0.02045454498F,
       37.06146363F,
       4,
       288.0F,
       {-20.759947F, -14.689193F, 1.0F, 0.25F}},
      {"version 4, one point and no step",
       Version4(v4OnePoint),
       "TiO2",
       12.5F,
       0.0F,
       12.5F,
       1,
       1.0F,
       {42.0F}},
  };
}

TEST_F(BrukerRawFixture, ReadsEachVersion) {
  for (const ScanCase& c : ScanCases()) {
    SCOPED_TRACE(c.name);
    spoil();
    // An ASSERT ends the whole test at the first case that fails, and the refusal printed with it
    // tells why the reader declined.
    ASSERT_EQ(read(c.bytes), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.title.trimmed(), c.title);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaStep, c.step);
    // The end is compared within a few units in the last place, since a float32 step widened to
    // double is not the decimal in the table. The next test compares it exactly.
    EXPECT_FLOAT_EQ(p.twoThetaEnd, c.end);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.countTime, c.countTime);
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(t.session->readingNotes, std::vector<std::string>{});
    // The list of dialogs is not cleared in this loop, so zero here holds for all the cases read
    // so far.
    EXPECT_EQ(wavelengthQuestions(), 0);
  }
}

// The last 2-theta is start + (points - 1) x step worked out in double precision, from the
// float32 fields widened (versions 1 and 2) or from the float64 ones: in single precision it
// would come out a step's rounding away.
TEST_F(BrukerRawFixture, TheLastTwoThetaIsWorkedOutInDoublePrecision) {
  struct Case {
    std::string name;
    std::string bytes;
    float end;  // the nearest float to what the instrument's scan reached
  };
  Version4File v4;
  // Many points make a rounding error of the step visible: 37.0001 + 4058 x 0.02045454498 =
  // 120.0046435, where an error in the step counts 4058 times.
  v4.ranges[0].scan.counts = Counts(4059, 1.0F);
  Version3File v3;
  v3.ranges = {{5.0, 0.014493, Counts(5863, 1.0F), 0.5F}};
  Version1File v1;
  v1.range.counts = Counts(876, 1.0F);
  const std::vector<Case> cases{
      {"version 4", Version4(v4), 120.004643529F},
      {"version 3", Version3(v3), 89.957966F},
      {"version 1", Version1(v1), 39.979999F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(c.bytes), ConversionStatus::success);
    EXPECT_EQ(p.twoThetaEnd, c.end);
  }
}

// The tube's lines as each version gives them; only a file that names none asks for them.
TEST_F(BrukerRawFixture, TakesTheWavelengthsOfTheFileAndAsksOnlyWhenItHasNone) {
  struct Case {
    std::string name;
    std::string bytes;
    float alpha1;
    float alpha2;
    float ratio;
    bool asked;
  };
  // The default lines are taken away one at a time to walk down the order in which they are used.
  // Without alpha2 the ratio becomes 0 as well. Version 3 falls back from alpha1 to the mean, and
  // version 4 from the tube's record to the wavelength of the range; the user is asked only when
  // that is 0 too.
  Version1File v1NoAlpha2;
  v1NoAlpha2.alpha2 = 0.0F;
  Version1File v1None;
  v1None.alpha1 = 0.0F;
  Version3File v3AverageOnly;
  v3AverageOnly.alpha1 = 0.0;
  Version3File v3None;
  v3None.alpha1 = 0.0;
  v3None.alphaAverage = 0.0;
  Version4File v4NoSource;
  v4NoSource.records = {TextRecord("SAMPLEID", "TiO2")};
  Version4File v4Monochromatic;
  v4Monochromatic.records = {SourceRecord(1.5406, 0.0, 0.0)};
  Version4File v4NanSource;
  // A NaN for alpha1 makes the whole record count for nothing: its alpha2 of 1.5 and ratio of 0.5
  // are not kept, and the result is the range's 1.5418 with zeros for the others.
  v4NanSource.records = {SourceRecord(std::numeric_limits<double>::quiet_NaN(), 1.5, 0.5)};
  Version4File v4None;
  v4None.records = {};
  v4None.ranges[0].wavelength = 0.0;
  const std::vector<Case> cases{
      {"version 1: no ratio, half assumed", Version1({}), 1.5406F, 1.54443F, 0.5F, false},
      {"version 1 without alpha2", Version1(v1NoAlpha2), 1.5406F, 0.0F, 0.0F, false},
      {"version 1 without alpha1", Version1(v1None), 0.7093F, 0.71359F, 0.52F, true},
      {"version 2", Version2({}), 1.5406F, 1.5443F, 0.514F, false},
      {"version 3", Version3({}), 1.5406F, 1.54439F, 0.5F, false},
      {"version 3 with the mean of alpha1 and 2 only", Version3(v3AverageOnly), 1.54184F, 1.54439F,
       0.5F, false},
      {"version 3 without any", Version3(v3None), 0.7093F, 0.71359F, 0.52F, true},
      {"version 4", Version4({}), 1.5406F, 1.54439F, 0.5F, false},
      {"version 4 without the tube's record: the range's", Version4(v4NoSource), 1.5418F, 0.0F,
       0.0F, false},
      {"version 4, monochromatic", Version4(v4Monochromatic), 1.5406F, 0.0F, 0.0F, false},
      {"version 4, no number for alpha1", Version4(v4NanSource), 1.5418F, 0.0F, 0.0F, false},
      {"version 4 without any", Version4(v4None), 0.7093F, 0.71359F, 0.52F, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing before each case makes the number of questions below that of this case alone.
    t.toolkit.clearShown();
    if (c.asked) {
      // The answers must be queued before the read, because the dialog comes up during it. The
      // typed values differ from all wavelengths in the built files, so they cannot be mistaken
      // for something read.
      t.toolkit.queuePlay(wavelength_dialog::kTemplate, [](MemoryUser& u) {
        u.type(wavelength_dialog::kAlpha1, "0.70930");
        u.type(wavelength_dialog::kAlpha2, "0.71359");
        u.type(wavelength_dialog::kRatio, "0.52");
        u.press(1);
      });
    }
    ASSERT_EQ(read(c.bytes), ConversionStatus::success);
    EXPECT_EQ(wavelengthQuestions(), c.asked ? 1 : 0);
    EXPECT_EQ(p.wavelength1, c.alpha1);
    EXPECT_EQ(p.wavelength2, c.alpha2);
    EXPECT_EQ(p.intensityRatio, c.ratio);
  }
}

TEST_F(BrukerRawFixture, TheTitleIsTheSampleWithoutItsPadding) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string title;
  };
  Version1File v1;
  v1.title = "  ZK";
  Version2File v2;
  v2.title = "CORK\tLZ20";
  Version3File v3;
  v3.title = "";
  Version4File v4Empty;
  // An empty sample record gives an empty title; neither the user nor the comment takes its place.
  v4Empty.records = {TextRecord("USER", "mrichter"), TextRecord("SAMPLEID", ""),
                     TextRecord("COMMENT", "Integrate frame")};
  Version4File v4None;
  // The key must match as a whole: SAMPLEIDENT begins with SAMPLEID and still does not give the
  // title.
  v4None.records = {TextRecord("USER", "mrichter"), TextRecord("SAMPLEIDENT", "not this")};
  Version4File v4Long;
  // The text has 59 + 7 = 66 characters and the expected title keeps 60 of them, so the last one
  // left is the b.
  v4Long.records = {TextRecord("SAMPLEID", std::string(59, 'a') + "bcdefgh")};
  const std::vector<Case> cases{
      {"blanks around it", Version1(v1), "ZK"},
      {"a tab inside", Version2(v2), "CORK LZ20"},
      {"zero bytes only", Version3(v3), ""},
      {"an empty sample record", Version4(v4Empty), ""},
      {"no sample record", Version4(v4None), ""},
      {"longer than a title", Version4(v4Long), std::string(59, 'a') + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the cases that expect an empty title could pass or fail on the title of the
    // case before.
    spoil();
    ASSERT_EQ(read(c.bytes), ConversionStatus::success);
    EXPECT_EQ(p.title.trimmed(), c.title);
  }
}

// ---- several ranges ---------------------------------------------------------------------------

TEST_F(BrukerRawFixture, TheScanAskedForIsReadOfSeveralRanges) {
  Version2File v2;
  v2.ranges = {{5.0, 0.02, Counts(4, 100.0F), 1.0F}, {20.0, 0.05, Counts(6, 200.0F), 2.0F}};
  // Two different lengths make the reader use each range's own header length, both to reach the
  // second range and to find the counts in it.
  v2.headerLengths = {60, 90};
  Version3File v3;
  v3.ranges = {{10.0, 0.1, Counts(101, 1000.0F), 0.1F},
               {30.0, 0.2, Counts(26, 2000.0F), 0.2F},
               {40.0, 0.1, Counts(51, 3000.0F), 0.1F}};
  // The supplementary header sits in the middle range, so scan 3 is found only if its 40 bytes are
  // stepped over: range 2 starts at 712 + 304 + 404 = 1420 and range 3 at 1420 + 304 + 40 + 104 =
  // 1868.
  v3.supplements = {0, 40, 0};
  Version4File v4;
  v4.ranges.push_back(
      Version4Range{{50.0, 0.5, Counts(3, 500.0F), 9.0F}, "Locked Coupled", 8, 1.5418});
  struct Case {
    std::string name;
    std::string bytes;
    std::int32_t scan;
    float start;
    float end;
    std::int32_t points;
    float countTime;
    float firstCount;
    std::string note;
  };
  const std::string v4Note = "the file holds 2 scans: scan ";
  const std::vector<Case> cases{
      {"version 2", Version2(v2), 1, 5.0F, 5.06F, 4, 1.0F, 100.0F,
       "the file holds 2 scans: scan 1 is read"},
      {"version 2", Version2(v2), 2, 20.0F, 20.25F, 6, 2.0F, 200.0F,
       "the file holds 2 scans: scan 2 is read"},
      {"version 3", Version3(v3), 1, 10.0F, 20.0F, 101, 0.1F, 1000.0F,
       "the file holds 3 scans: scan 1 is read"},
      {"version 3", Version3(v3), 2, 30.0F, 35.0F, 26, 0.2F, 2000.0F,
       "the file holds 3 scans: scan 2 is read"},
      {"version 3", Version3(v3), 3, 40.0F, 45.0F, 51, 0.1F, 3000.0F,
       "the file holds 3 scans: scan 3 is read"},
      {"version 4", Version4(v4), 1, 37.0001F, 37.06146363F, 4, 288.0F, 7264.0F,
       v4Note + "1 is read"},
      {"version 4", Version4(v4), 2, 50.0F, 51.0F, 3, 9.0F, 500.0F, v4Note + "2 is read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", scan " + std::to_string(c.scan));
    spoil();
    // Scans are numbered from 1. The number stays in the session, so each case sets it anew before
    // reading.
    t.session->scanNumber = c.scan;
    ASSERT_EQ(read(c.bytes), ConversionStatus::success) << t.session->refusal;
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_FLOAT_EQ(p.twoThetaEnd, c.end);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.countTime, c.countTime);
    EXPECT_EQ(p.intensities[0], c.firstCount);
    // Counts rise by one, so the last is the first plus points - 1; for scan 2 of version 3 that
    // is 2000 + 25 = 2025. A shift of a single count in the offset would show here or in the line
    // before.
    EXPECT_EQ(p.intensities[static_cast<std::size_t>(c.points - 1)],
              c.firstCount + static_cast<float>(c.points - 1));
    EXPECT_EQ(t.session->readingNotes, std::vector<std::string>{c.note});
  }
  // Each number is one more than the file holds, which is what lets the expected text be worked
  // out from it below: scan 4 of version 3 gives "NO SCAN 4: THE FILE HOLDS 3 SCANS". A single
  // scan is put in words.
  const std::vector<std::pair<std::string, std::int32_t>> missing{
      {Version2(v2), 3}, {Version3(v3), 4}, {Version4(v4), 3}, {Version1({}), 2}};
  for (const auto& [bytes, scan] : missing) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    spoil();
    t.session->scanNumber = scan;
    EXPECT_EQ(read(bytes), ConversionStatus::notThisFormat);
    const std::string held = scan == 2 ? "ONE SCAN" : std::to_string(scan - 1) + " SCANS";
    EXPECT_EQ(t.session->refusal, "NO SCAN " + std::to_string(scan) + ": THE FILE HOLDS " + held);
    expectUntouched();
  }
}

// A range cut short by the end of the file is counted; only reading it fails.
TEST_F(BrukerRawFixture, ARangeCutShortFailsOnlyWhenItIsRead) {
  Version3File v3;
  v3.ranges = {{10.0, 0.1, Counts(5, 1.0F), 0.1F}, {30.0, 0.2, Counts(5, 2.0F), 0.2F}};
  // The default holds one entry only, and the builder reads one for each of the two ranges.
  v3.supplements = {0, 0};
  Version4File v4;
  v4.ranges.push_back(
      Version4Range{{50.0, 0.5, Counts(3, 500.0F), 9.0F}, "Locked Coupled", 4, 1.5418});
  for (std::string whole : {Version3(v3), Version4(v4)}) {
    // Two bytes less leaves half of the very last count, so the second range has its whole header
    // but not all its data, and the first is not affected.
    const std::string cut = whole.substr(0, whole.size() - 2);
    for (const std::int32_t scan : {1, 2}) {
      SCOPED_TRACE((whole.starts_with("RAW1") ? "version 3, scan " : "version 4, scan ") +
                   std::to_string(scan));
      spoil();
      t.session->scanNumber = scan;
      EXPECT_EQ(read(cut), scan == 1 ? ConversionStatus::success : ConversionStatus::unexpectedEnd);
      // The note is there for the failed read as well: it is made from the number of ranges,
      // before the counts of the chosen one turn out to be cut short.
      EXPECT_EQ(t.session->readingNotes,
                std::vector<std::string>{"the file holds 2 scans: scan " + std::to_string(scan) +
                                         " is read"});
    }
  }
}

// ---- what is not read ---------------------------------------------------------------------------

TEST_F(BrukerRawFixture, RefusesWhatItCannotReadAsA2ThetaScan) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  const auto v4Scan = [](const std::string& scanType) {
    Version4File f;
    f.ranges[0].scanType = scanType;
    return Version4(f);
  };
  Version4File v4Wide;
  // Only the header claims 12 bytes; the counts themselves are laid as 4-byte floats. The refusal
  // has to come from the stated size.
  v4Wide.ranges[0].datumSize = 12;
  Version2File v2Short;
  v2Short.headerLengths = {16};
  Version3File v3Short;
  v3Short.headerLength = 200;
  v3Short.ranges[0].counts = Counts(20, 1.0F);  // bytes enough for a range of the least length
  Version1File v1Empty;
  v1Empty.range.counts = {};
  Version1File v1Still;
  // Five points with no movement between them cannot make a scan, unlike the single point that
  // ReadsEachVersion accepts.
  v1Still.range.step = 0.0;
  Version3File v3NanStart;
  v3NanStart.ranges[0].start = std::numeric_limits<double>::quiet_NaN();
  Version4File v4HugeStep;
  // A finite double that no float32 can hold: narrowed to the pattern's precision it would be no
  // usable step.
  v4HugeStep.ranges[0].scan.step = 1.0e300;
  Version3File v3NoRanges;
  // One range is still laid in the file, so the refusal shows that the announced number decides
  // and not the bytes that follow.
  v3NoRanges.announcedRanges = 0;
  std::string v3Later = Version3({});
  // Changes the last digit of the signature, making RAW1.02, and below the first decimal of
  // version 4, making RAW4.10. The rest of each file stays readable, so only the version can be
  // the reason.
  v3Later[6] = '2';
  std::string v4Later = Version4({});
  v4Later[5] = '1';
  const std::vector<Case> cases{
      {"a rocking curve", v4Scan("Rocking Curve"), "NOT A 2-THETA SCAN: Rocking Curve"},
      {"an omega scan", v4Scan("Omega Scan"), "NOT A 2-THETA SCAN: Omega Scan"},
      {"a chi scan", v4Scan("Chi"), "NOT A 2-THETA SCAN: Chi"},
      {"a phi scan", v4Scan("PHI SCAN"), "NOT A 2-THETA SCAN: PHI SCAN"},
      {"counts of another size", Version4(v4Wide), "COUNTS OF 12 BYTES NOT READ"},
      {"a version 2 range header too short", Version2(v2Short), "A RANGE HEADER OF 16 BYTES"},
      {"a version 3 range header too short", Version3(v3Short), "A RANGE HEADER OF 200 BYTES"},
      {"no points", Version1(v1Empty), "THE RANGE HOLDS NO POINTS"},
      {"no step", Version1(v1Still), "2-THETA DOES NOT MOVE"},
      {"no number for the start", Version3(v3NanStart), "NO USABLE 2-THETA START OR STEP"},
      {"a step beyond single precision", Version4(v4HugeStep), "NO USABLE 2-THETA START OR STEP"},
      {"no ranges", Version3(v3NoRanges), "NO SCAN 1: THE FILE HOLDS 0 SCANS"},
      {"a later version 3", v3Later, "VERSION RAW1.02 NOT READ"},
      {"a later version 4", v4Later, "VERSION RAW4.10 NOT READ"},
      {"no signature", std::string(400, '\x01'), "NO BRUKER RAW SIGNATURE"},
      {"a Stoe raw file", "RAW_1.03" + std::string(2040, '\0'), "IT LOOKS LIKE A STOE RAW FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spoil();
    EXPECT_EQ(read(c.bytes), ConversionStatus::notThisFormat);
    EXPECT_EQ(t.session->refusal, c.reason);
    // A refusal must leave the pattern as it was, so the caller's previous data is not half
    // replaced.
    expectUntouched();
  }
}

// Scans in which 2-theta steps are read, whatever else moves with it; a type not known here is
// read too, and the reading says so.
TEST_F(BrukerRawFixture, ScanTypesIn2ThetaAreRead) {
  struct Case {
    std::string scanType;
    std::vector<std::string> notes;
  };
  // The name of another axis alone does not decide: "Omega-2Theta" and "2Theta/Omega" are read,
  // while "Omega Scan" is refused in the test before. An empty type is read without a note.
  const std::vector<Case> cases{
      {"Locked Coupled", {}},
      {"Unlocked Coupled", {}},
      {"Detector Scan", {}},
      {"Omega-2Theta", {}},
      {"2Theta/Omega", {}},
      {"", {}},
      {"Tube Scan", {"the scan type \"Tube Scan\" is read as a 2-theta scan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanType);
    spoil();
    Version4File f;
    f.ranges[0].scanType = c.scanType;
    ASSERT_EQ(read(Version4(f)), ConversionStatus::success);
    EXPECT_EQ(p.pointCount, 4);
    EXPECT_EQ(t.session->readingNotes, c.notes);
  }
}

// A first version's header may say that another range follows; no such file has been seen, so
// its range is not read, and the reading says so.
TEST_F(BrukerRawFixture, AFirstVersionSaysWhenAFurtherRangeMayFollow) {
  Version1File f;
  f.furtherRange = 1;
  // The added bytes stand where a further range would, and the number of points staying at 5 shows
  // that they are not taken in.
  ASSERT_EQ(read(Version1(f) + std::string(200, '\x07')), ConversionStatus::success);
  EXPECT_EQ(p.pointCount, 5);
  EXPECT_EQ(t.session->readingNotes,
            std::vector<std::string>{"a further range may follow: not read"});
}

// ---- broken and hostile files -----------------------------------------------------------------

// Cut anywhere, a file of one range ends too soon, before anything of the scan is taken.
TEST_F(BrukerRawFixture, AFileCutAnywhereEndsTooSoon) {
  for (const std::string& whole : {Version1({}), Version2({}), Version3({}), Version4({})}) {
    SCOPED_TRACE(whole.substr(0, 7));
    // Starts at 0, so an empty file and a signature cut in the middle are included; both count as
    // ended too soon and not as another format. The loop stops one short of the whole file, which
    // would read.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
      spoil();
      ASSERT_EQ(read(whole.substr(0, cut)), ConversionStatus::unexpectedEnd);
      expectUntouched();
    }
  }
}

// Lengths and counts that a header states are checked against the bytes there are: a header
// that announces more than the file holds ends the reading at once, however large the number.
TEST_F(BrukerRawFixture, HeadersThatAnnounceMoreThanTheFileHolds) {
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t at;
    std::uint32_t value;
    int width;
  };
  const std::string v1 = Version1({});
  const std::string v2 = Version2({});
  const std::string v3 = Version3({});
  const std::string v4 = Version4({});
  std::size_t v4Range = 61;  // the range header follows the records
  // The default records add 254 bytes to the 61 of the file header, so the range header is found
  // at 315; summing them keeps the offset right if the defaults change.
  for (const std::string& record : Version4File{}.records) v4Range += record.size();
  // Every value is the largest its field can hold, which also catches arithmetic that wraps: in 32
  // bits 712 + 0xFFFFFFFF would give 711, an offset inside the file. Announcing more ranges than
  // there are fails as well, although scan 1 is whole.
  const std::vector<Case> cases{
      {"version 1 points", v1, 4, 0xFFFFFFFFU, 4},
      {"version 2 ranges", v2, 4, 0xFFFFU, 2},
      {"version 2 points", v2, 256 + 2, 0xFFFFU, 2},
      {"version 2 range header length", v2, 256, 0xFFFFU, 2},
      {"version 3 ranges", v3, 12, 0xFFFFFFFFU, 4},
      {"version 3 points", v3, 712 + 4, 0xFFFFFFFFU, 4},
      {"version 3 range header length", v3, 712, 0xFFFFFFFFU, 4},
      {"version 3 supplementary header length", v3, 712 + 256, 0xFFFFFFFFU, 4},
      {"version 4 records length", v4, 56, 0xFFFFFFFFU, 4},
      {"version 4 points", v4, v4Range + 4, 0xFFFFFFFFU, 4},
      {"version 4 extra header length", v4, v4Range + 140, 0xFFFFFFFFU, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes;
    for (int i = 0; i < c.width; ++i) {
      // Patches the field with its low byte first, as the builders lay it, and leaves the bytes
      // around it alone.
      bytes[c.at + static_cast<std::size_t>(i)] = static_cast<char>(c.value >> (8 * i));
    }
    spoil();
    EXPECT_EQ(read(bytes), ConversionStatus::unexpectedEnd);
    expectUntouched();
  }
}

// A record of the version 4 chain that does not fit in it ends the chain: the title and the
// tube's lines are taken from the records before it, and the range is read all the same.
TEST_F(BrukerRawFixture, ABrokenRecordChainLeavesTheRangeReadable) {
  Version4File f;
  f.records = {TextRecord("SAMPLEID", "TiO2"), SourceRecord(1.5406, 1.54439, 0.5)};
  std::string bytes = Version4(f);
  // The first record takes 40 bytes, so the tube's record starts at 101 and its length at 105.
  // That length was 136, which fits in the low byte, so changing this one byte makes it exactly 7.
  // The length of the whole chain at 56 is still right, and that is how the range is found.
  const std::size_t source = 61 + TextRecord("SAMPLEID", "TiO2").size();
  bytes[source + 4] = '\x07';  // a record shorter than its own head
  ASSERT_EQ(read(bytes), ConversionStatus::success);
  EXPECT_EQ(p.title.trimmed(), "TiO2");
  EXPECT_EQ(p.wavelength1, 1.5418F);  // the range's, since the tube's record is lost
  EXPECT_EQ(p.pointCount, 4);
}

TEST_F(BrukerRawFixture, MorePointsThanMaxPointsAreRefusedBeforeAnyIsStored) {
  // The limit itself is allowed: with maxPoints at 5, five points are read and six are refused.
  for (const std::int32_t points : {5, 6}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    Version3File f;
    f.ranges[0].counts = Counts(static_cast<std::size_t>(points), 1.0F);
    spoil();
    p.maxPoints = 5;
    const ConversionStatus status = read(Version3(f));
    if (points == 5) {
      ASSERT_EQ(status, ConversionStatus::success);
      EXPECT_EQ(counts(), Counts(5, 1.0F));
    } else {
      EXPECT_EQ(status, ConversionStatus::tooManyPoints);
      expectUntouched();
    }
  }
}

// Counts are taken as the file holds them, whatever the bits: a NaN or an infinity among them
// is not read as anything else.
TEST_F(BrukerRawFixture, CountsAreTakenAsTheirBitsSay) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Version4File f;
  f.ranges[0].scan.counts = {nan, inf, -inf, std::numeric_limits<float>::denorm_min()};
  f.ranges[0].scan.countTime = nan;
  ASSERT_EQ(read(Version4(f)), ConversionStatus::success);
  for (std::size_t i = 0; i < 4; ++i) {
    // Compared as bits because a NaN is not equal to itself, so comparing the floats would fail on
    // a correct reading.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.intensities[i]),
              std::bit_cast<std::uint32_t>(f.ranges[0].scan.counts[i]))
        << i;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(p.countTime), std::bit_cast<std::uint32_t>(nan));
}

// ---- telling the file ---------------------------------------------------------------------------

TEST(BrukerRawDetection, EachVersionIsCertainAndNoStoeRawFile) {
  struct Case {
    std::string name;
    std::string bytes;
    Likeness bruker;
    Likeness stoe;
  };
  // The first four characters are not enough: "RAW " also begins a plain text, and RAW2 followed
  // by letters is no such file. A later version is still certain, so that the reader gets the file
  // and can name the version it refuses.
  const std::vector<Case> cases{
      {"version 1", Version1({}), Likeness::certain, Likeness::none},
      {"version 2", Version2({}), Likeness::certain, Likeness::none},
      {"version 3", Version3({}), Likeness::certain, Likeness::none},
      {"version 4", Version4({}), Likeness::certain, Likeness::none},
      {"a later version 3 (refused when read)", "RAW1.02" + std::string(800, '\0'),
       Likeness::certain, Likeness::none},
      {"a Stoe raw file", "RAW_1.03" + std::string(2040, '\0'), Likeness::none, Likeness::certain},
      {"a text that begins alike", "RAW scan of quartz\r\n10.0 100\r\n", Likeness::none,
       Likeness::none},
      {"RAW2 followed by text", "RAW2" + std::string(300, 'x'), Likeness::none, Likeness::none},
      {"RAW1.01 without its zero byte", "RAW1.01 of the run\r\n", Likeness::none, Likeness::none},
      {"lower case", "raw1.01" + std::string(800, '\0'), Likeness::none, Likeness::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The verdict has to be the same whether or not the sample is said to be the whole of its
    // file.
    for (const bool whole : {true, false}) {
      const FileSample sample = SampleOf(c.bytes, whole);
      EXPECT_EQ(DetectBrukerRaw(sample), c.bruker);
      EXPECT_EQ(DetectStoeRaw(sample), c.stoe);
    }
  }
}

// ---- through the batch converter ----------------------------------------------------------------

// A ".raw" file goes to the reader its content names, and --scan picks one of its ranges.
TEST(BrukerRawBatch, TheContentPicksTheReaderOfARawFileAndScanPicksTheRange) {
  TempDir dir;
  Version3File f;
  // The two ranges differ in start, step, number of points and counts, so the output shows which
  // one was converted. The negative count in the second is what brings the driver's lift into
  // play.
  f.ranges = {{10.0, 0.5, Counts(3, 1.0F), 0.1F}, {30.0, 0.25, {7.5F, -2.0F}, 0.2F}};
  f.supplements = {0, 0};
  WriteFile(dir.file("bruker.raw"), Version3(f));
  std::vector<std::string> err;
  // The first sink drops its lines; the second keeps them in err, so the test can demand that a
  // quiet conversion leaves none there.
  const Console console{[](std::string_view) {},
                        [&err](std::string_view line) { err.emplace_back(line); }};
  // No format is named for the input, which leaves the choice to the content, since the extension
  // .raw does not tell a Bruker file from a Stoe one.
  const std::vector<std::string> args{"--quiet",
                                      "--to",
                                      "ascii-xy",
                                      "--no-title-line",
                                      "--scan",
                                      "2",
                                      dir.file("bruker.raw"),
                                      dir.file("out.dat")};
  ASSERT_EQ(RunBatchConverter(args, console), kExitConverted);
  EXPECT_EQ(err, std::vector<std::string>{});
  // The driver lifts every count by 0.001 when one lies below that.
  EXPECT_EQ(ReadFile(dir.file("out.dat")),
            test::CrLf({"   30.000,     7.501", "   30.250,    -1.999"}));

  const std::vector<std::string> stoe{"--quiet", "--from", "stoe-raw", dir.file("bruker.raw"),
                                      dir.file("stoe.dat")};
  // The list still belongs to the first run; emptying it lets the next comparison demand exactly
  // one line.
  err.clear();
  EXPECT_EQ(RunBatchConverter(stoe, console), kExitFailed);
  EXPECT_EQ(err, std::vector<std::string>{"kavit-convert: " + dir.file("bruker.raw") +
                                          ": FILE NOT IN THE FORMAT CHOSEN (STOE RAW): IT LOOKS "
                                          "LIKE A BRUKER RAW FILE"});
}

// ---- real files -------------------------------------------------------------------------------

// Files of other programs under permissive licences (tests/data/PROVENANCE.md), with what other
// readers measured in them.
TEST_F(BrukerRawFixture, RealFilesReadAsMeasured) {
  const std::filesystem::path data = std::filesystem::path(KAVIT_TEST_DATA_DIR) / "detection";
  struct Case {
    std::string file;
    std::string title;
    std::int32_t points;
    float start;
    float end;
    std::vector<float> first;
    std::vector<float> last;
  };
  const std::vector<Case> cases{
      {"Tutorial_06.raw",
       "40,40_ge111_6mm_tube_none_v20_htk1200_zrw2o8_radsol_psd",
       5863,
       5.0F,
       89.957966F,
       {282.65005F, 258.01672F, 182.07056F},
       {3.4401915F, 4.1768465F, 3.4393206F}},
      {"pyxrd_brk_raw1.raw",
       "VINAIGRE",
       876,
       4.98F,
       39.979999F,
       {665.0F, 632.0F, 637.0F},
       {274.0F, 276.0F, 266.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFile((data / c.file).string());
    // An empty file would otherwise be reported as one that ended too soon, hiding that there was
    // nothing to read.
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(read(bytes), ConversionStatus::success);
    EXPECT_EQ(p.title.trimmed(), c.title);
    EXPECT_EQ(p.pointCount, c.points);
    EXPECT_EQ(p.twoThetaStart, c.start);
    EXPECT_EQ(p.twoThetaEnd, c.end);
    const std::vector<float> held = counts();
    // Has to stop the test on a mismatch: the ranges of three counts taken from each end below are
    // valid only if the vector holds at least three.
    ASSERT_EQ(held.size(), static_cast<std::size_t>(c.points));
    EXPECT_EQ(std::vector<float>(held.begin(), held.begin() + 3), c.first);
    EXPECT_EQ(std::vector<float>(held.end() - 3, held.end()), c.last);
  }
}

}  // namespace
}  // namespace kavit
