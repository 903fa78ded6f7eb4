#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"

namespace kavit {

// The most a file read whole may hold: a file larger than this cannot be read as bytes.
inline constexpr std::size_t kMostUnpackedBytes = 256u * 1024u * 1024u;

// What a scan of maxPoints (100 000) points may need, with room to spare, and no more: past
// these bounds a file is refused before its content is unpacked or parsed, so that a small
// hostile file cannot fill the memory or take minutes.
// - A zipped scan file or an XML scan file, read whole: 128 MiB. A BRML of 2 500 points is
//   170 KB zipped, its raw data 45 KB of it; 100 000 points of raw data zip to about 2 MB, so
//   this leaves room for dozens of such scans in one archive.
// - One member of an archive, unpacked: 64 MiB. The raw data of 2 500 points are 160 KB (65
//   bytes a point), so 100 000 points are under 7 MB; a Rigaku profile is 30 bytes a point.
// - Members of an archive: 65 535, what a zip directory holds without its 64-bit extension. A
//   file of several scans holds two or three members for each scan.
inline constexpr std::size_t kMostScanFileBytes = 128u * 1024u * 1024u;
inline constexpr std::size_t kMostMemberBytes = 64u * 1024u * 1024u;
inline constexpr std::uint64_t kMostMembers = 65535;

// A zip archive held in memory: the containers of Bruker BRML and Rigaku RASX files, which hold
// XML and text members. Its directory is read, and checked against the bytes, as it opens; a
// member is found by the directory and unpacked (stored or deflated) only when it is taken, its
// size and CRC-32 checked.
class ZipArchive final {
 public:
  // Opens an archive from its bytes, which must outlive it; isOpen() is false when the bytes
  // are no zip archive, or its directory does not lie whole within them.
  explicit ZipArchive(std::string_view bytes);
  ~ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool isOpen() const { return open_; }
  // The names of the members, in the archive's order.
  std::vector<std::string> names() const;
  // What becomes of reading a member.
  enum class Taken {
    whole,     // the member is unpacked, whole
    missing,   // the archive has no member of that name
    damaged,   // it cannot be unpacked (damaged, encrypted, packed by a method other than
               // deflate), or unpacks to another size or CRC-32 than the archive states
    tooLarge,  // it states more than `most` bytes: refused before it is unpacked
  };
  // Unpacks one member into `content`, never more than `most` bytes of it.
  Taken take(std::string_view name, std::string& content,
             std::size_t most = kMostMemberBytes) const;
  // The whole of one member, unpacked; nothing when take() does not give it whole.
  std::optional<std::string> read(std::string_view name, std::size_t most = kMostMemberBytes) const;

 private:
  // A member as the directory states it.
  struct Member {
    std::string_view name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderAt = 0;
  };
  bool readDirectory(std::size_t endRecordAt);
  const Member* find(std::string_view name) const;

  std::string_view bytes_;
  bool open_ = false;
  std::vector<Member> members_;        // in the archive's order
  std::vector<std::uint32_t> byName_;  // indices of members_, by name, the first of a name first
};

class ScanInput;

// The start of a zip archive's first member: what a zipped scan file begins with.
inline constexpr std::string_view kZipSignature = "PK\x03\x04";

// What a reader of a zipped scan format begins with: the file read whole into `bytes` (which must
// outlive the archive) and opened as an archive. Nothing once the reading has ended: a file that
// cannot be read (an error before line 1), an empty one, one cut short (it begins as an archive,
// or as much of its signature as it holds, but its directory at the end is missing: an
// unexpected end), one that is no zip archive at all (refused), and one larger than
// kMostScanFileBytes or whose directory states more than kMostMembers members (refused as too
// large to be a scan).
std::unique_ptr<ZipArchive> OpenZippedScan(ScanInput& input, std::string& bytes);

// The members an archive's directory states it holds, as its end record (or the 64-bit record
// that one points to) gives them; nothing when the bytes end in no such record.
std::optional<std::uint64_t> StatedMemberCount(std::string_view bytes);

// Every byte of a file from where its channel stands, at most `most`; nothing when the file is
// larger or cannot be read.
std::optional<std::string> ReadAllBytes(Channel& channel, std::size_t most = kMostUnpackedBytes);

// A scan file read whole into `bytes`, at most `most` of them. False once the reading has ended:
// a file that cannot be read (an error before line 1) or a larger one (refused as too large).
bool ReadScanFile(ScanInput& input, std::string& bytes, std::size_t most = kMostScanFileBytes);

}  // namespace kavit
