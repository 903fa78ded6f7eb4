#pragma once

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The 64-bit end record, at `recordAt`, stating the members and the directory, then its locator.
inline std::string Zip64EndAndLocator(std::uint64_t recordAt, std::uint64_t members,
                                      std::uint64_t directorySize, std::uint64_t directoryAt) {
  return "PK\6\6" + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
         LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(members, 8) +
         LittleEndian(members, 8) + LittleEndian(directorySize, 8) + LittleEndian(directoryAt, 8) +
         "PK\6\7" + LittleEndian(0, 4) + LittleEndian(recordAt, 8) + LittleEndian(1, 4);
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
  zipped += Zip64EndAndLocator(recordAt, members, directorySize, directoryAt);
  zipped += "PK\5\6" + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0xFFFF, 2) +
            LittleEndian(0xFFFF, 2) + LittleEndian(0xFFFFFFFF, 4) + LittleEndian(0xFFFFFFFF, 4) +
            LittleEndian(0, 2);
  return zipped;
}

// ---- archives made by hand ----------------------------------------------------------------------

// The data of `content` deflated raw, as a zip archive holds them; empty when zlib fails.
inline std::string Deflated(const std::string& content) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  std::string packed(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const bool ended = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return ended ? packed : std::string();
}

// A member of an archive made by hand: deflated, its sizes and CRC-32 stated as they are, unless
// a test states them otherwise.
struct HandMember {
  HandMember(std::string memberName, std::string memberContent)
      : name(std::move(memberName)), content(std::move(memberContent)) {}

  std::string name;
  std::string content;       // what the member unpacks to
  std::uint16_t method = 8;  // 0 stored, 8 deflated; any other: `content` kept as it is
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;   // the content's CRC-32 unless set
  std::optional<std::uint64_t> size;  // the content's size unless set
  std::size_t packedCut = 0;          // bytes dropped from the end of the packed data
  std::string localExtra;             // extra fields of the local header only
  bool zip64 = false;  // its sizes and offset stated in the 64-bit extra field, as all ones

  HandMember withMethod(std::uint16_t value) const { return With(&HandMember::method, value); }
  HandMember withFlags(std::uint16_t value) const { return With(&HandMember::flags, value); }
  HandMember withCrc(std::uint32_t value) const { return With(&HandMember::crc, value); }
  HandMember withSize(std::uint64_t value) const { return With(&HandMember::size, value); }
  HandMember withPackedCut(std::size_t value) const { return With(&HandMember::packedCut, value); }
  HandMember withLocalExtra(std::string value) const {
    return With(&HandMember::localExtra, std::move(value));
  }
  HandMember in64Bits() const { return With(&HandMember::zip64, true); }

 private:
  template <typename Field, typename Value>
  HandMember With(Field HandMember::*field, Value value) const {
    HandMember changed = *this;
    changed.*field = std::move(value);
    return changed;
  }
};

// The bytes of an archive made field by field: each member's local header and data, the
// directory, then, for `zip64End`, a 64-bit end record and its locator, and the end record
// (its fields all ones then) followed by `comment`.
inline std::string HandZipOf(const std::vector<HandMember>& members, bool zip64End = false,
                             const std::string& comment = "") {
  std::string zipped;
  std::string directory;
  for (const HandMember& member : members) {
    std::string packed = member.method == 8 ? Deflated(member.content) : member.content;
    packed.resize(packed.size() - std::min(member.packedCut, packed.size()));
    const std::uint64_t size = member.size.value_or(member.content.size());
    const std::uint32_t crc = member.crc.value_or(static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(member.content.data()), member.content.size())));
    const std::uint64_t at = zipped.size();
    const std::uint64_t allOnes = 0xFFFFFFFF;
    const std::uint16_t version = member.zip64 ? 45 : 20;
    const std::string common = LittleEndian(member.flags, 2) + LittleEndian(member.method, 2) +
                               LittleEndian(0, 4) + LittleEndian(crc, 4);
    const std::string sizes = member.zip64 ? LittleEndian(allOnes, 4) + LittleEndian(allOnes, 4)
                                           : LittleEndian(packed.size(), 4) + LittleEndian(size, 4);
    std::string localExtra = member.localExtra;
    std::string extra;
    if (member.zip64) {
      localExtra += LittleEndian(1, 2) + LittleEndian(16, 2) + LittleEndian(size, 8) +
                    LittleEndian(packed.size(), 8);
      extra = LittleEndian(1, 2) + LittleEndian(24, 2) + LittleEndian(size, 8) +
              LittleEndian(packed.size(), 8) + LittleEndian(at, 8);
    }
    zipped += "PK\3\4" + LittleEndian(version, 2) + common + sizes +
              LittleEndian(member.name.size(), 2) + LittleEndian(localExtra.size(), 2) +
              member.name + localExtra + packed;
    directory += "PK\1\2" + LittleEndian(version, 2) + LittleEndian(version, 2) + common + sizes +
                 LittleEndian(member.name.size(), 2) + LittleEndian(extra.size(), 2) +
                 LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0, 4) +
                 LittleEndian(member.zip64 ? allOnes : at, 4) + member.name + extra;
  }
  const std::uint64_t directoryAt = zipped.size();
  zipped += directory;
  std::uint64_t count = members.size();
  std::uint64_t directorySize = directory.size();
  std::uint64_t directoryOffset = directoryAt;
  if (zip64End) {
    const std::uint64_t recordAt = zipped.size();
    zipped += Zip64EndAndLocator(recordAt, count, directorySize, directoryOffset);
    count = 0xFFFF;
    directorySize = 0xFFFFFFFF;
    directoryOffset = 0xFFFFFFFF;
  }
  zipped += "PK\5\6" + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(count, 2) +
            LittleEndian(count, 2) + LittleEndian(directorySize, 4) +
            LittleEndian(directoryOffset, 4) + LittleEndian(comment.size(), 2) + comment;
  return zipped;
}

}  // namespace kavit::test
