#pragma once

#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavit::test {

// One member of an archive: its name and its bytes.
using ZipMember = std::pair<std::string, std::string>;

// The bytes of a zip archive that holds the members in the order given, deflated, as the
// instruments' zipped scan files are; made by libzip in memory. Empty when libzip fails.
inline std::string ZipOf(const std::vector<ZipMember>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (buffer == nullptr) return {};
  zip_source_keep(buffer);  // the archive's bytes stay in it once the archive is closed
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  bool made = archive != nullptr;
  for (const auto& [name, content] : members) {
    if (!made) break;
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    made = source != nullptr && zip_file_add(archive, name.c_str(), source, 0) >= 0;
    if (source != nullptr && !made) zip_source_free(source);
  }
  made = made && zip_close(archive) == 0;
  if (!made && archive != nullptr) zip_discard(archive);
  std::string bytes;
  if (made && zip_source_open(buffer) == 0) {
    std::array<char, 4096> chunk{};
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk.data(), chunk.size())) > 0;) {
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

// ---- archives altered after they are made -------------------------------------------------------

// The little-endian number of `size` bytes written over `bytes` at `at`.
inline void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value,
                            std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

inline std::string LittleEndian(std::uint64_t value, std::size_t size) {
  std::string bytes(size, '\0');
  PutLittleEndian(bytes, 0, value, size);
  return bytes;
}

// An archive of ZipOf whose headers state `size` unpacked bytes for the member named: in its
// local header and in the directory, as a hostile or damaged archive may. The deflated data are
// left as they are.
inline std::string WithStatedSize(std::string bytes, const std::string& name, std::uint32_t size) {
  constexpr std::size_t kLocalSizeAt = 22;      // in "PK\3\4" headers
  constexpr std::size_t kDirectorySizeAt = 24;  // in "PK\1\2" headers
  constexpr std::size_t kLocalNameAt = 30;
  constexpr std::size_t kDirectoryNameAt = 46;
  for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    if (at >= kDirectoryNameAt && bytes.compare(at - kDirectoryNameAt, 4, "PK\1\2") == 0) {
      PutLittleEndian(bytes, at - kDirectoryNameAt + kDirectorySizeAt, size, 4);
    } else if (at >= kLocalNameAt && bytes.compare(at - kLocalNameAt, 4, "PK\3\4") == 0) {
      PutLittleEndian(bytes, at - kLocalNameAt + kLocalSizeAt, size, 4);
    }
  }
  return bytes;
}

// An archive of ZipOf (without a comment) ended as a 64-bit archive is: a 64-bit end record that
// states `members`, its locator, and an end record whose fields say to look there. Empty when the
// archive does not end as ZipOf ends one.
inline std::string With64BitEnd(const std::string& bytes, std::uint64_t members) {
  constexpr std::size_t kEndSize = 22;
  if (bytes.size() < kEndSize || bytes.compare(bytes.size() - kEndSize, 4, "PK\5\6") != 0) {
    return {};
  }
  const std::string end = bytes.substr(bytes.size() - kEndSize);
  const auto number = [&end](std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
      value = (value << 8) | static_cast<unsigned char>(end[at + i]);
    return value;
  };
  const std::uint64_t directorySize = number(12, 4);
  const std::uint64_t directoryAt = number(16, 4);
  std::string zipped = bytes.substr(0, bytes.size() - kEndSize);
  const std::uint64_t recordAt = zipped.size();
  zipped += "PK\6\6" + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
            LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(members, 8) +
            LittleEndian(members, 8) + LittleEndian(directorySize, 8) +
            LittleEndian(directoryAt, 8);
  zipped += "PK\6\7" + LittleEndian(0, 4) + LittleEndian(recordAt, 8) + LittleEndian(1, 4);
  zipped += "PK\5\6" + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0xFFFF, 2) +
            LittleEndian(0xFFFF, 2) + LittleEndian(0xFFFFFFFF, 4) + LittleEndian(0xFFFFFFFF, 4) +
            LittleEndian(0, 2);
  return zipped;
}

}  // namespace kavit::test
