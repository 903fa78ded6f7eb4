#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_reader.h"

namespace kavit::fuzz {

namespace {

[[noreturn]] void CannotZip(const char* what) {
  std::fprintf(stderr, "kavit fuzz: the members could not be zipped: %s\n", what);
  std::abort();
}

struct Member {
  std::string_view name;
  std::string_view content;
};

// The parts of an input between member markers, the first before any marker.
std::vector<std::string_view> PartsOf(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t marker = input.find(kMemberMarker);
    parts.push_back(input.substr(0, marker));
    if (marker == std::string_view::npos) return parts;
    input.remove_prefix(marker + kMemberMarker.size());
  }
}

// The CRC-32 a zip archive states for each member: the reader checks it as it unpacks.
std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

// Every member gets the same time, 2003-03-05 09:07 in the archive's packed form, so that one
// input always makes the same archive.
constexpr std::uint32_t kDosTime = (9U << 11) | (7U << 5);
constexpr std::uint32_t kDosDate = ((2003U - 1980U) << 9) | (3U << 5) | 5U;
constexpr std::uint32_t kNamesInUtf8 = 0x0800;
constexpr std::uint32_t kStoredNeeds = 10;  // version 1.0 unpacks a stored member

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kDirectoryEndSize = 22;

// A zip archive of the members, stored as they are: each member's local header and bytes, then
// the directory and its end. Written here rather than by libzip, whose writing costs more than
// most readings of the archive (a time zone looked up for every member).
std::string StoredZipOf(const std::vector<Member>& members) {
  std::size_t entries = 0;
  std::size_t total = kDirectoryEndSize;
  for (const Member& member : members) {
    if (member.content.size() > 0xFFFFFFFFU || member.name.size() > 0xFFFFU) {
      CannotZip("a member too large for a zip archive without its 64-bit extension");
    }
    entries += kDirectoryEntrySize + member.name.size();
    total += kLocalHeaderSize + member.name.size() + member.content.size();
  }
  total += entries;
  if (total > 0xFFFFFFFFU) CannotZip("members too large for a zip archive");
  std::string zip;
  zip.reserve(total);
  std::string directory;
  directory.reserve(entries);
  for (const Member& member : members) {
    const auto size = static_cast<std::uint32_t>(member.content.size());
    const auto offset = static_cast<std::uint32_t>(zip.size());
    const std::uint32_t crc = Crc32(member.content);
    // What the local header and the directory's entry share, from the version needed on.
    const auto putShared = [&](std::string& out) {
      for (const auto& [value, bytes] : {std::pair{kStoredNeeds, 2},
                                         {kNamesInUtf8, 2},
                                         {0U, 2},
                                         {kDosTime, 2},
                                         {kDosDate, 2},
                                         {crc, 4},
                                         {size, 4},
                                         {size, 4},
                                         {static_cast<std::uint32_t>(member.name.size()), 2},
                                         {0U, 2}}) {
        PutLittleEndian(out, value, bytes);
      }
    };
    zip.append("PK\x03\x04");
    putShared(zip);
    zip.append(member.name).append(member.content);
    directory.append("PK\x01\x02");
    PutLittleEndian(directory, kStoredNeeds, 2);  // made by
    putShared(directory);
    // No comment, the first disk, no attributes, the local header's offset.
    for (const auto& [value, bytes] : {std::pair{0U, 2}, {0U, 2}, {0U, 2}, {0U, 4}, {offset, 4}}) {
      PutLittleEndian(directory, value, bytes);
    }
    directory.append(member.name);
  }
  const auto count = static_cast<std::uint32_t>(members.size());
  const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
  const auto directorySize = static_cast<std::uint32_t>(directory.size());
  zip.append(directory).append("PK\x05\x06");
  for (const auto& [value, bytes] : {std::pair{0U, 2},
                                     {0U, 2},
                                     {count, 2},
                                     {count, 2},
                                     {directorySize, 4},
                                     {directoryOffset, 4},
                                     {0U, 2}}) {
    PutLittleEndian(zip, value, bytes);
  }
  return zip;
}

}  // namespace

void FuzzZippedMembers(std::span<const std::uint8_t> bytes, std::string_view formatId,
                       std::span<const ZipMemberSlot> members) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::vector<std::string_view> parts = PartsOf(input);
  std::vector<Member> zipped;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i < parts.size()) {
      zipped.push_back({members[i].name, parts[i]});
    } else if (members[i].fallback) {
      zipped.push_back({members[i].name, *members[i].fallback});
    }
  }
  // A read error names a line of the member it was read from.
  std::int32_t lines = 1;
  for (const Member& member : zipped) lines = std::max(lines, LinesIn(member.content));
  FuzzReader(StoredZipOf(zipped), lines, formatId);
}

}  // namespace kavit::fuzz
