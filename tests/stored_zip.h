#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavit::test {

// Zip archives for the fixtures of the zipped scan formats, written byte by byte with their
// members stored as they are: small, readable in a dump, and open to any damage a test does.

// The CRC-32 of the zip format (reflected, polynomial 0xEDB88320).
inline std::uint32_t ZipCrc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

struct ZipMember {
  std::string name;
  std::string content;
};

// An archive of stored members: a local header and the bytes of each, then the central
// directory and its end record.
inline std::string StoredZip(const std::vector<ZipMember>& members) {
  const auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFU);
  };
  constexpr std::uint32_t kVersion = 20;
  constexpr std::uint32_t kDosDate = (0U << 9) | (1U << 5) | 1U;  // 1 January 1980
  std::string archive;
  std::string directory;
  for (const ZipMember& member : members) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = ZipCrc32(member.content);
    const auto size = static_cast<std::uint32_t>(member.content.size());
    const auto nameSize = static_cast<std::uint32_t>(member.name.size());
    put(archive, 0x04034B50U, 4);
    for (const std::uint32_t field : {kVersion, 0U, 0U, 0U, kDosDate}) put(archive, field, 2);
    for (const std::uint32_t field : {crc, size, size}) put(archive, field, 4);
    put(archive, nameSize, 2);
    put(archive, 0, 2);
    archive += member.name + member.content;

    put(directory, 0x02014B50U, 4);
    for (const std::uint32_t field : {kVersion, kVersion, 0U, 0U, 0U, kDosDate}) {
      put(directory, field, 2);
    }
    for (const std::uint32_t field : {crc, size, size}) put(directory, field, 4);
    for (const std::uint32_t field : {nameSize, 0U, 0U, 0U, 0U}) put(directory, field, 2);
    put(directory, 0, 4);  // external attributes
    put(directory, offset, 4);
    directory += member.name;
  }
  const auto count = static_cast<std::uint32_t>(members.size());
  const auto directoryAt = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  put(archive, 0x06054B50U, 4);
  for (const std::uint32_t field : {0U, 0U, count, count}) put(archive, field, 2);
  put(archive, static_cast<std::uint32_t>(directory.size()), 4);
  put(archive, directoryAt, 4);
  put(archive, 0, 2);
  return archive;
}

}  // namespace kavit::test
