#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"

struct zip;  // libzip's archive

namespace kavit {

// The most a zipped scan file or one of its members may hold once unpacked. A real BRML or RASX
// member is a few megabytes; a member that claims more is refused before it is unpacked, so that
// a small hostile archive cannot fill the memory.
inline constexpr std::size_t kMostUnpackedBytes = 256u * 1024u * 1024u;

// A zip archive held in memory: the containers of Bruker BRML and Rigaku RASX files, which hold
// XML and text members.
class ZipArchive final {
 public:
  // Opens an archive from its bytes, which must outlive it; isOpen() is false when the bytes
  // are no zip archive.
  explicit ZipArchive(std::string_view bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool isOpen() const { return archive_ != nullptr; }
  // The names of the members, in the archive's order.
  std::vector<std::string> names() const;
  // The whole of one member, unpacked; nothing when the archive has no such member, when it
  // cannot be unpacked (damaged, encrypted) or when it would unpack to more than `most` bytes.
  std::optional<std::string> read(std::string_view name,
                                  std::size_t most = kMostUnpackedBytes) const;

 private:
  ::zip* archive_ = nullptr;
};

class ScanInput;

// The start of a zip archive's first member: what a zipped scan file begins with.
inline constexpr std::string_view kZipSignature = "PK\x03\x04";

// What a reader of a zipped scan format begins with: the file read whole into `bytes` (which must
// outlive the archive) and opened as an archive. Nothing once the reading has ended: a file that
// cannot be read (an error before line 1), an empty one, one cut short (it begins as an archive,
// or as much of its signature as it holds, but its directory at the end is missing: an
// unexpected end), and one that is no zip archive at all (refused).
std::unique_ptr<ZipArchive> OpenZippedScan(ScanInput& input, std::string& bytes);

// Every byte of a file from where its channel stands, at most `most`; nothing when the file is
// larger or cannot be read.
std::optional<std::string> ReadAllBytes(Channel& channel, std::size_t most = kMostUnpackedBytes);

}  // namespace kavit
