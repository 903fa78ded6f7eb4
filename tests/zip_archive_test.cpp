/*
 * Checks what ZipArchive lists and unpacks, using archives built in memory. Well-formed ones come
 * from ZipOf, which uses libzip; ones with chosen or false header fields come from HandZipOf or
 * from patching ZipOf's bytes. The main test is a table: a row holds an archive's bytes and the
 * expected names, result and content, and one loop puts every row through isOpen, names, take and
 * read. A second test breaks one member's local header and checks that its neighbour still
 * unpacks.
 */
#include "formats/support/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/zip_files.h"

namespace kavit {
namespace {

using test::HandMember;
using test::HandZipOf;
using test::PutLittleEndian;
using test::ZipOf;
using Taken = ZipArchive::Taken;

// Fields of the end record of an archive ZipOf made (no comment: the record ends the bytes).
constexpr std::size_t kEndSize = 22;
// The record states its member count twice, in two-byte fields at 8 and 10. A case that changes
// the count writes both, the other as kEndCountAt - 2, so that the two agree and only the
// directory contradicts them.
constexpr std::size_t kEndCountAt = 10;
constexpr std::size_t kEndDirectorySizeAt = 12;
constexpr std::size_t kEndDirectoryAt = 16;
constexpr std::size_t kEndCommentSizeAt = 20;

// `field` is an offset within the end record. The bytes must end with that record, so a comment is
// appended after this call, not before. The length stays the same, which lets calls be nested.
std::string WithEndField(std::string bytes, std::size_t field, std::uint64_t value,
                         std::size_t size) {
  // In an archive of 100 bytes the record starts at 78, so the directory offset (field 16, four
  // bytes) is written at 94 to 97.
  PutLittleEndian(bytes, bytes.size() - kEndSize + field, value, size);
  return bytes;
}

// An archive of ZipOf whose first directory entry states a name of `size` bytes.
std::string WithDirectoryNameSize(std::string bytes, std::uint16_t size) {
  constexpr std::size_t kNameSizeAt = 28;
  // The first central header signature belongs to the first member listed; the local headers
  // before it begin with PK\3\4 instead.
  PutLittleEndian(bytes, bytes.find("PK\1\2") + kNameSizeAt, size, 2);
  return bytes;
}

// Text that deflates to far less than it holds: more than the room first reserved for a member.
std::string Lines(std::size_t count) {
  std::string text;
  // std::to_string writes six decimals, so the first line is "10.000000", a tab, "4471" and CR LF:
  // 16 bytes. Forty lines make 640 bytes.
  for (std::size_t i = 0; i < count; ++i)
    text += std::to_string(10.0 + 0.01 * static_cast<double>(i)) + "\t4471\r\n";
  return text;
}

// What an archive's bytes give: the names it lists (none: it does not open) and what taking one
// member gives.
struct Case {
  std::string what;
  std::string bytes;
  std::vector<std::string> names;
  std::string name;  // the member taken
  Taken taken = Taken::missing;
  std::string content = "";  // when taken whole
  std::size_t most = kMostMemberBytes;
};

// Computed as HandZipOf does for a member without a CRC of its own; a view lets a case take the
// CRC of a prefix without copying it.
std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST(ZipArchive, OpensListsAndUnpacksOnlyWhatTheBytesHold) {
  const std::string profile = Lines(40);
  const std::string large = Lines(150'000);  // 2.5 MB
  // The names are deliberately unsorted: sorted by bytes, "a" would come before "b.xml", so a
  // listing in sorted order would fail.
  const std::string three = ZipOf({{"Data0/Profile0.txt", profile}, {"b.xml", "<b/>"}, {"a", "1"}});
  const std::vector<std::string> threeNames{"Data0/Profile0.txt", "b.xml", "a"};
  // Five bytes, to try the limit on both sides: `most` of 5 still gives the member whole, 4 gives
  // tooLarge.
  const std::string one = ZipOf({{"a", "12345"}});
  const std::string name = "Data0/Profile0.txt";
  // The base of many cases below. Its with... methods return altered copies, so no case affects
  // another.
  const HandMember text(name, profile);
  // Flipping the lowest bit guarantees a value other than the right CRC.
  const std::uint32_t wrongCrc = Crc32(profile) ^ 1;
  // Twenty members of one name: the first is the one found, however the names are sorted.
  std::vector<HandMember> same;
  // The contents "0" to "19" differ, so the content taken shows which duplicate was found.
  for (int i = 0; i < 20; ++i) same.emplace_back("a", std::to_string(i));
  const std::string zip64 = HandZipOf({HandMember("a", "first").in64Bits()}, true);
  std::string zip64WithoutField = zip64;
  // Bytes 1, 0, 24, 0 are the id and length of the 64-bit extra field in the directory; the local
  // header's copy has length 16 and does not match. Overwriting just the id keeps every offset
  // valid, but leaves sizes of all ones with no field to explain them. The explicit length 4 keeps
  // the zero bytes in the search string.
  zip64WithoutField.replace(zip64.rfind(std::string("\1\0\x18\0", 4)), 2, "\x99\x99");
  // Rows that leave out the result expect `missing` and empty content, which is also what an
  // archive that does not open must give.
  const std::vector<Case> cases{
      // Made by libzip, a maker of archives independent of the reader.
      {"deflated members, listed in the archive's order", three, threeNames, "b.xml", Taken::whole,
       "<b/>"},
      {"a member larger than the room first reserved",
       ZipOf({{"big", large}}),
       {"big"},
       "big",
       Taken::whole,
       large},
      {"a comment after the end record", WithEndField(three, kEndCommentSizeAt, 7, 2) + "made by",
       threeNames, "a", Taken::whole, "1"},
      {"other bytes after the archive", three + "trailing", threeNames, "a", Taken::whole, "1"},
      {"a name not present (names are exact)", three, threeNames, "B.xml", Taken::missing},
      {"a member of just `most` bytes", one, {"a"}, "a", Taken::whole, "12345", 5},
      {"a member stating more than `most`", one, {"a"}, "a", Taken::tooLarge, "", 4},
      {"cut by one byte", three.substr(0, three.size() - 1), {}, "a"},
      {"cut in half", three.substr(0, three.size() / 2), {}, "a"},
      {"a comment longer than the bytes left",
       WithEndField(three, kEndCommentSizeAt, 7, 2) + "made",
       {},
       "a"},
      {"a directory offset past the end",
       WithEndField(three, kEndDirectoryAt, three.size() + 1, 4),
       {},
       "a"},
      {"a directory running into the end record",
       WithEndField(three, kEndDirectorySizeAt, three.size(), 4),
       {},
       "a"},
      {"one member more stated than the directory holds",
       WithEndField(WithEndField(three, kEndCountAt, 4, 2), kEndCountAt - 2, 4, 2),
       {},
       "a"},
      {"one member fewer stated than the directory holds",
       WithEndField(WithEndField(three, kEndCountAt, 2, 2), kEndCountAt - 2, 2, 2),
       {},
       "a"},
      {"a name running past the directory", WithDirectoryNameSize(three, 0xFFFF), {}, "a"},
      // Made field by field with zlib.
      {"stored",
       HandZipOf({HandMember("a.txt", "as it is").withMethod(0)}),
       {"a.txt"},
       "a.txt",
       Taken::whole,
       "as it is"},
      {"ZIP64: sizes, offset and end records in their 64-bit forms",
       HandZipOf({HandMember("a", "first"), text.in64Bits()}, true),
       {"a", name},
       name,
       Taken::whole,
       profile},
      {"a 64-bit end record and a comment",
       HandZipOf({HandMember("a", "first").in64Bits()}, true, "made by"),
       {"a"},
       "a",
       Taken::whole,
       "first"},
      {"ZIP64 sizes without their extra field", zip64WithoutField, {}, "a"},
      {"a local header with extra fields of its own",
       HandZipOf({text.withLocalExtra(std::string("\x34\x12\x04\0abcd", 8))}),
       {name},
       name,
       Taken::whole,
       profile},
      {"an empty member, deflated",
       HandZipOf({HandMember("empty", "")}),
       {"empty"},
       "empty",
       Taken::whole,
       ""},
      {"duplicate names: the first", HandZipOf(same), std::vector<std::string>(20, "a"), "a",
       Taken::whole, "0"},
      {"a damaged CRC", HandZipOf({text.withCrc(wrongCrc)}), {name}, name, Taken::damaged},
      {"a damaged CRC, stored",
       HandZipOf({text.withMethod(0).withCrc(wrongCrc)}),
       {name},
       name,
       Taken::damaged},
      {"encrypted", HandZipOf({text.withFlags(1)}), {name}, name, Taken::damaged},
      {"packed by another method (bzip2)",
       HandZipOf({text.withMethod(12)}),
       {name},
       name,
       Taken::damaged},
      // The CRC-32 of what is stated: only the size tells.
      {"inflating to one byte more than stated",
       HandZipOf({text.withSize(profile.size() - 1)
                      .withCrc(Crc32(std::string_view(profile).substr(0, profile.size() - 1)))}),
       {name},
       name,
       Taken::damaged},
      {"inflating to one byte less than stated",
       HandZipOf({text.withSize(profile.size() + 1)}),
       {name},
       name,
       Taken::damaged},
      {"stating 60 MiB of 10 bytes",
       HandZipOf({HandMember("a", "0123456789").withSize(60 << 20)}),
       {"a"},
       "a",
       Taken::damaged},
      {"deflated data cut before their end",
       HandZipOf({text.withPackedCut(3)}),
       {name},
       name,
       Taken::damaged},
      {"stored data shorter than stated",
       HandZipOf({text.withMethod(0).withSize(profile.size() + 1)}),
       {name},
       name,
       Taken::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ZipOf returns nothing when libzip fails; without this stop, such a row could pass as an
    // archive that rightly does not open.
    ASSERT_FALSE(c.bytes.empty());
    const ZipArchive zip(c.bytes);
    // An empty list of names stands for "does not open", so this table cannot express an archive
    // that opens with no members.
    EXPECT_EQ(zip.isOpen(), !c.names.empty());
    EXPECT_EQ(zip.names(), c.names);
    // Filled beforehand so that a failed take must clear the string, not merely leave it alone.
    std::string content = "left over";
    EXPECT_EQ(zip.take(c.name, content, c.most), c.taken);
    EXPECT_EQ(content, c.content);
    // read folds missing, tooLarge and damaged into nullopt, while an empty member taken whole
    // still gives a string, an empty one.
    const std::optional<std::string> read = zip.read(c.name, c.most);
    EXPECT_EQ(read, c.taken == Taken::whole ? std::optional(c.content) : std::nullopt);
  }
}

// A member's local header found elsewhere than the directory says: damaged, and only that member.
TEST(ZipArchive, AMemberWhoseLocalHeaderIsNotWhereTheDirectorySays) {
  std::string bytes = HandZipOf({HandMember("a", "first"), HandMember("b", "second")});
  // The header of "a" starts at 0, so searching from 1 finds that of "b". Its signature no longer
  // matches, while the directory still points there.
  bytes[bytes.find("PK\3\4", 1)] = 'Q';
  const ZipArchive zip(bytes);
  // The directory is intact, so the archive must open; the damage shows only when the member is
  // taken.
  ASSERT_TRUE(zip.isOpen());
  std::string content;
  EXPECT_EQ(zip.take("b", content), Taken::damaged);
  // Taken after the failure on "b", so this also shows that a failed take does not spoil the next
  // one.
  EXPECT_EQ(zip.take("a", content), Taken::whole);
  EXPECT_EQ(content, "first");
}

}  // namespace
}  // namespace kavit
