// A channel reads and writes its file in large blocks; these tests pin what must not change with
// that: the order of records and bytes, positions across block boundaries, and stepping back.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/channel.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Lines "0000 xxx...", "0001 xxx...", ... of varied lengths, far more than one block.
std::vector<std::string> NumberedLines(int count) {
  // Each line starts with its own index, so a record that is lost, repeated or out of place can't
  // compare equal to the expected one.
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    // Pads to four digits, so 7 becomes "0007". The subtraction is unsigned and would wrap for a
    // five-digit index, so count must not exceed 10000.
    number.insert(0, 4 - number.size(), '0');
    // Lengths run from 5 to 101 characters and repeat only every 97 lines, which keeps line ends
    // from falling at regular offsets.
    lines.push_back(number + " " + std::string(static_cast<std::size_t>(i % 97), 'x'));
  }
  return lines;
}

TEST(ChannelBlocks, EveryRecordOfAFileFarLongerThanABlockComesInOrder) {
  TempDir dir;
  const std::vector<std::string> lines = NumberedLines(4000);  // about 200 KB
  WriteFile(dir.file("a.txt"), test::CrLf(lines));
  Channel in;
  ASSERT_TRUE(in.openForReading(dir.file("a.txt")));
  std::string_view record;
  for (const std::string& line : lines) {
    ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
    ASSERT_EQ(record, line);
  }
  // One read past the last line must report the end, not an extra empty record.
  EXPECT_EQ(in.nextRecord(record), IoOutcome::endOfFile);
}

TEST(ChannelBlocks, SteppingBackWorksAnywhereInTheFile) {
  TempDir dir;
  const std::vector<std::string> lines = NumberedLines(4000);
  WriteFile(dir.file("a.txt"), test::CrLf(lines));
  Channel in;
  ASSERT_TRUE(in.openForReading(dir.file("a.txt")));
  std::string_view record;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
    // Starts at i = 0, so stepping back to the very start of the file is covered too. The reread
    // leaves the channel after record i, where the next pass expects it.
    if (i % 7 == 0) {
      ASSERT_TRUE(in.backspace()) << i;
      ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
      ASSERT_EQ(record, lines[i]) << "again after stepping back";
    }
  }
}

TEST(ChannelBlocks, BytesReadAfterRecordsFollowTheLastRecordRead) {
  TempDir dir;
  WriteFile(dir.file("a.txt"),
            "first\r\nsecond\r\nABCD" + std::string(100000, 'z') + "\r\nlast\r\n");
  Channel in;
  ASSERT_TRUE(in.openForReading(dir.file("a.txt")));
  std::string_view record;
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "second");
  std::array<std::byte, 4> bytes{};
  ASSERT_EQ(in.readBytes(bytes), IoOutcome::done);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "ABCD");
  // Exactly as many bytes as there are 'z' characters, so the read stops just before the CR LF.
  std::vector<std::byte> many(100000);
  ASSERT_EQ(in.readBytes(many), IoOutcome::done);
  // A read that began one byte late would end on the CR instead.
  EXPECT_EQ(many.back(), std::byte{'z'});
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "");  // the CR LF after the bytes ends an empty record
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "last");
  // Stepping back after bytes were read goes to the last record read.
  ASSERT_TRUE(in.backspace());
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "last");
}

TEST(ChannelBlocks, RecordsAndBytesWrittenInTurnsReachTheFileInOrder) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  std::string expected;
  {
    Channel out;
    ASSERT_TRUE(out.openForWriting(path));
    for (int i = 0; i < 3000; ++i) {
      const std::string record =
          std::to_string(i) + std::string(static_cast<std::size_t>(i % 61), '.');
      ASSERT_EQ(out.putRecord(record), IoOutcome::done);
      expected += record + "\r\n";
      // True for i = 0, 500, ... 2500, so six runs of bytes land between records.
      if (i % 500 == 0) {
        // Sizes grow from 1 byte at i = 0 to 92501 at i = 2500; the + 1 keeps the first run from
        // being empty. Each run has a different letter.
        const std::string bytes(static_cast<std::size_t>(i) * 37 + 1,
                                static_cast<char>('a' + i % 26));
        ASSERT_EQ(out.writeBytes({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()}),
                  IoOutcome::done);
        // Raw bytes get no CR LF, so the next record follows them directly.
        expected += bytes;
      }
    }
    const std::string longRecord(200000, 'L');  // longer than a block
    ASSERT_EQ(out.putRecord(longRecord), IoOutcome::done);
    expected += longRecord + "\r\n";
    // A short record after the long one shows that order holds once the oversized record is
    // written.
    ASSERT_EQ(out.putRecord("end"), IoOutcome::done);
    expected += "end\r\n";
    // Closing comes before the file is read back, and its result is checked here.
    ASSERT_TRUE(out.close());
  }
  EXPECT_EQ(ReadFile(path), expected);
}

}  // namespace
}  // namespace kavit
