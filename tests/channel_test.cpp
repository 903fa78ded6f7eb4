/*
 * Runs Channel against real files and checks both what it returns and what the disk holds. Text
 * goes out with putRecord and comes back with nextRecord, raw bytes with writeBytes and readBytes.
 * ReadFile and WriteFile handle the same files without a Channel, so a mistake made alike in
 * writing and reading still shows. Newly written content is compared only after close(), because
 * until then it need not be on the disk.
 */
#include "core/channel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Copies each record, since the next call reassigns the view. The loop ends at any outcome other
// than done, so a failed read looks like the end here; a test that cares must ask nextRecord once
// more.
std::vector<std::string> ReadAll(Channel& channel) {
  std::vector<std::string> records;
  std::string_view record;
  while (channel.nextRecord(record) == IoOutcome::done) records.emplace_back(record);
  return records;
}

TEST(Channel, WritesCrLfAndReadsUpToLfDroppingTheCrBeforeIt) {
  TempDir dir;
  const std::string path = dir.file("a.txt");
  Channel out;
  ASSERT_TRUE(out.openForWriting(path));
  EXPECT_EQ(out.putRecord("one"), IoOutcome::done);
  EXPECT_EQ(out.putRecord(""), IoOutcome::done);
  EXPECT_EQ(out.putRecord("three "), IoOutcome::done);
  ASSERT_TRUE(out.close());
  // The empty record is a bare CR LF, and the blank after "three" is kept.
  EXPECT_EQ(ReadFile(path), "one\r\n\r\nthree \r\n");

  // Unix line ends, a lone CR inside a line and a last line without its line end.
  WriteFile(path, "a\r\nb\nc\rd\ne");
  Channel in;
  ASSERT_TRUE(in.openForReading(path));
  EXPECT_EQ(ReadAll(in), (std::vector<std::string>{"a", "b", "c\rd", "e"}));
  std::string_view record;
  EXPECT_EQ(in.nextRecord(record), IoOutcome::endOfFile);
}

TEST(Channel, StepsBackOneRecord) {
  TempDir dir;
  const std::string path = dir.file("a.txt");
  WriteFile(path, "first\r\nsecond\r\n");
  Channel in;
  ASSERT_TRUE(in.openForReading(path));
  std::string_view record;
  EXPECT_FALSE(in.backspace());  // nothing read yet
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  ASSERT_TRUE(in.backspace());
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "second");
}

TEST(Channel, AnExistingOutputKeepsItsContentUntilTheFirstWriteAndEndsAfterTheLastRecord) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  WriteFile(path, "a long old file that must not survive\r\n");
  Channel out;
  ASSERT_TRUE(out.openForWriting(path));
  EXPECT_EQ(ReadFile(path), "a long old file that must not survive\r\n");
  ASSERT_TRUE(out.close());
  EXPECT_EQ(ReadFile(path), "a long old file that must not survive\r\n");

  ASSERT_TRUE(out.openForWriting(path));
  ASSERT_EQ(out.putRecord("new"), IoOutcome::done);
  ASSERT_TRUE(out.close());
  // The new text is shorter than the old, so an exact match shows that no tail of the old content
  // is left.
  EXPECT_EQ(ReadFile(path), "new\r\n");
}

TEST(Channel, OpensFilesOnlyWhereTheyCanBe) {
  TempDir dir;
  // One channel takes all the refusals and then opens a new file: a failed open must not spoil the
  // next one.
  Channel channel;
  EXPECT_FALSE(channel.openForReading(dir.file("missing.uxd")));
  EXPECT_FALSE(channel.openForReading(dir.path().string()));  // a folder is no data file
  EXPECT_FALSE(channel.openForWriting(dir.path().string()));
  EXPECT_FALSE(channel.openForWriting(dir.file("no/such/folder/x.uxd")));
  EXPECT_FALSE(channel.openForReading(""));
  // A new output file is made only when its output is complete: given up, it never was.
  ASSERT_TRUE(channel.openForWriting(dir.file("new.uxd")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.uxd")));
  ASSERT_EQ(channel.putRecord("part"), IoOutcome::done);
  EXPECT_TRUE(channel.closeAndDelete());
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.uxd")));
}

TEST(Channel, ReopeningTheSameFileKeepsThePositionAnotherFileReplacesIt) {
  TempDir dir;
  WriteFile(dir.file("a"), "a1\na2\n");
  WriteFile(dir.file("b"), "b1\n");
  Channel in;
  ASSERT_TRUE(in.openForReading(dir.file("a")));
  std::string_view record;
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  // Opened again without a close: the same path goes on at a2, while b below starts at its first
  // record.
  ASSERT_TRUE(in.openForReading(dir.file("a")));
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "a2");
  ASSERT_TRUE(in.openForReading(dir.file("b")));
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "b1");
}

TEST(Channel, ReadsAndWritesBytes) {
  TempDir dir;
  const std::string path = dir.file("x.raw");
  Channel out;
  ASSERT_TRUE(out.createForWriting(path));
  const std::array<std::byte, 3> bytes{std::byte{1}, std::byte{0}, std::byte{255}};
  ASSERT_EQ(out.writeBytes(bytes), IoOutcome::done);
  ASSERT_TRUE(out.close());

  Channel in;
  ASSERT_TRUE(in.openForReading(path));
  std::array<std::byte, 2> two{};
  ASSERT_EQ(in.readBytes(two), IoOutcome::done);
  EXPECT_EQ(two[1], std::byte{0});
  std::array<std::byte, 2> rest{};
  // Three bytes less the two already read leave one for a request of two. The outcome is
  // endOfFile, yet that byte is delivered, so endOfFile does not mean an untouched buffer.
  EXPECT_EQ(in.readBytes(rest), IoOutcome::endOfFile);  // only one byte was left
  EXPECT_EQ(rest[0], std::byte{255});
}

TEST(Channel, AWriteThatCannotReachTheDiskIsAFailureNotASuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Channel out;
  ASSERT_TRUE(out.createForWriting("/dev/full"));
  // Outcomes are ignored because buffering may hide the failure until close(), which must then
  // report it.
  for (int i = 0; i < 10; ++i) (void)out.putRecord(std::string(100, 'x'));
  EXPECT_FALSE(out.close());
}

TEST(Channel, AVeryLongLineIsKeptUpToTheLimitAndTheNextLineFollows) {
  TempDir dir;
  const std::string path = dir.file("long.txt");
  WriteFile(path, std::string(kMaxRecordLength + 10, '7') + "\nnext\n");
  Channel in;
  ASSERT_TRUE(in.openForReading(path));
  std::string_view record;
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record.size(), kMaxRecordLength);
  // The ten characters past the limit are dropped with their line, not handed out as a record of
  // their own.
  ASSERT_EQ(in.nextRecord(record), IoOutcome::done);
  EXPECT_EQ(record, "next");
}

}  // namespace
}  // namespace kavit
