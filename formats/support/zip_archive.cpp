#include "formats/support/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/conversion_status.h"
#include "formats/support/little_endian.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// The records at the end of an archive: the end of its directory, which a comment of up to
// 65 535 bytes may follow, and, for the 64-bit extension, a locator just before it that gives
// the offset of a second end record.
constexpr std::string_view kEndRecord = "PK\x05\x06";
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMostCommentSize = 65535;
constexpr std::size_t kEndRecordCountAt = 10;    // total members, 2 bytes
constexpr std::size_t kEndRecordCommentAt = 20;  // the comment's length, 2 bytes
constexpr std::string_view kEnd64Locator = "PK\x06\x07";
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64LocatorOffsetAt = 8;  // where the 64-bit end record lies, 8 bytes
constexpr std::string_view kEnd64Record = "PK\x06\x06";
constexpr std::size_t kEnd64RecordSize = 56;
constexpr std::size_t kEnd64RecordCountAt = 32;  // total members, 8 bytes
constexpr std::uint64_t kCountIn64BitRecord = 0xFFFF;

// A directory entry and a member's local header, each followed by the member's name and its
// extra fields (the entry by a comment too); the local header by the member's data.
constexpr std::string_view kDirectoryEntry = "PK\x01\x02";
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::string_view kLocalHeader = "PK\x03\x04";
constexpr std::size_t kLocalHeaderSize = 30;
// The extra field that holds the sizes and the offset too large for the entry's own fields,
// which then hold all ones.
constexpr std::uint64_t kZip64ExtraId = 0x0001;
constexpr std::uint64_t kIn64BitField = 0xFFFFFFFF;

constexpr std::uint16_t kEncrypted = 0x0001;  // general purpose flag bit 0
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Room reserved for what a member states only up to a little: a stated size costs nothing to
// write, and the content grows as its bytes actually come.
constexpr std::size_t kRoomTrusted = std::size_t{1} << 20;

// Where a record of `size` bytes at `at` lies wholly within the bytes.
bool Fits(std::string_view bytes, std::uint64_t at, std::uint64_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

// The values an entry's 64-bit extra field holds in place of its fields of all ones, in their
// order: unpacked size, packed size, local header offset. False when the extra fields are
// malformed, or when values are wanted and not there.
bool Read64BitValues(std::string_view extra, std::uint64_t& size, std::uint64_t& packedSize,
                     std::uint64_t& localHeaderAt) {
  bool wanted =
      size == kIn64BitField || packedSize == kIn64BitField || localHeaderAt == kIn64BitField;
  // A field is an id and a length of 2 bytes each, then its data; fewer than 4 bytes left over
  // are padding (some tools align the data so).
  while (extra.size() >= 4) {
    const std::uint64_t id = LittleEndianAt<std::uint16_t>(extra, 0);
    const auto length = static_cast<std::size_t>(LittleEndianAt<std::uint16_t>(extra, 2));
    if (length > extra.size() - 4) return false;
    std::string_view data = extra.substr(4, length);
    extra.remove_prefix(4 + length);
    if (id != kZip64ExtraId || !wanted) continue;
    wanted = false;  // the first such field counts
    for (std::uint64_t* value : {&size, &packedSize, &localHeaderAt}) {
      if (*value != kIn64BitField) continue;
      if (data.size() < 8) return false;
      *value = LittleEndianAt<std::uint64_t>(data, 0);
      data.remove_prefix(8);
    }
  }
  return !wanted;
}

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Inflates the raw deflate data `packed` into `content`, which ends as exactly `stated` bytes
// or the member is damaged: data that unpack to more are not unpacked past that size, and data
// that end short, or do not end, are damaged too.
ZipArchive::Taken Inflate(std::string_view packed, std::size_t stated, std::string& content) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return ZipArchive::Taken::damaged;
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ended(&stream, inflateEnd);
  constexpr std::size_t kMostAtOnce = std::numeric_limits<uInt>::max();
  content.resize(std::min(stated, kRoomTrusted));
  std::size_t out = 0;
  // One byte past the stated size: inflate writing into it means the data hold more.
  unsigned char past = 0;
  for (;;) {
    if (stream.avail_in == 0 && !packed.empty()) {
      const std::size_t given = std::min(packed.size(), kMostAtOnce);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
      stream.avail_in = static_cast<uInt>(given);
      packed.remove_prefix(given);
    }
    if (out == content.size() && out < stated) {
      content.resize(out + std::min(stated - out, std::max(out, kRoomTrusted)));
    }
    const bool full = out == stated;
    stream.next_out = full ? &past : reinterpret_cast<Bytef*>(content.data() + out);
    stream.avail_out = full ? 1 : static_cast<uInt>(std::min(content.size() - out, kMostAtOnce));
    const uInt room = stream.avail_out;
    const uInt left = stream.avail_in;
    // Z_FINISH: the whole of a member of known size inflates in one call, with no window kept.
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t made = room - stream.avail_out;
    if (full && made > 0) return ZipArchive::Taken::damaged;
    if (!full) out += made;
    if (result == Z_STREAM_END) break;
    // Z_BUF_ERROR only says that more room or more data are needed; no progress at all means
    // the data have run out before their end.
    if ((result != Z_OK && result != Z_BUF_ERROR) || (made == 0 && left == stream.avail_in)) {
      return ZipArchive::Taken::damaged;
    }
  }
  if (out != stated) return ZipArchive::Taken::damaged;
  content.resize(out);
  return ZipArchive::Taken::whole;
}

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes) : bytes_(bytes) {
  if (bytes.size() < kEndRecordSize) return;
  // The end record is searched back from the end, over a comment of up to 65 535 bytes: the one
  // whose comment ends the bytes, else the last whose comment fits in them (bytes may follow an
  // archive). Only that one is read: the signature may recur in a comment or in packed data,
  // and reading the directory of each would cost a hostile file's size for every one.
  const std::size_t lastStart = bytes.size() - kEndRecordSize;
  const std::size_t firstStart = lastStart - std::min(lastStart, kMostCommentSize);
  std::optional<std::size_t> chosen;
  for (std::size_t at = bytes.rfind(kEndRecord, lastStart);
       at != std::string_view::npos && at >= firstStart;
       at = at == 0 ? std::string_view::npos : bytes.rfind(kEndRecord, at - 1)) {
    const std::uint64_t comment = LittleEndianAt<std::uint16_t>(bytes, at + kEndRecordCommentAt);
    const std::size_t after = bytes.size() - at - kEndRecordSize;
    if (comment == after) {
      chosen = at;
      break;
    }
    if (comment < after && !chosen) chosen = at;
  }
  open_ = chosen && readDirectory(*chosen);
  if (!open_) {
    members_.clear();
    byName_.clear();
  }
}

bool ZipArchive::readDirectory(std::size_t endAt) {
  const std::string_view bytes = bytes_;
  // One archive in one file: no archive split over disks.
  std::uint64_t disk = LittleEndianAt<std::uint16_t>(bytes, endAt + 4);
  std::uint64_t directoryDisk = LittleEndianAt<std::uint16_t>(bytes, endAt + 6);
  std::uint64_t countOnDisk = LittleEndianAt<std::uint16_t>(bytes, endAt + 8);
  std::uint64_t count = LittleEndianAt<std::uint16_t>(bytes, endAt + kEndRecordCountAt);
  std::uint64_t directorySize = LittleEndianAt<std::uint32_t>(bytes, endAt + 12);
  std::uint64_t directoryAt = LittleEndianAt<std::uint32_t>(bytes, endAt + 16);
  // Where the directory must end: before the end records.
  std::uint64_t directoryEnd = endAt;
  if (endAt >= kEnd64LocatorSize &&
      bytes.substr(endAt - kEnd64LocatorSize, kEnd64Locator.size()) == kEnd64Locator) {
    const std::size_t locator = endAt - kEnd64LocatorSize;
    const std::uint64_t recordDisk = LittleEndianAt<std::uint32_t>(bytes, locator + 4);
    const std::uint64_t disks = LittleEndianAt<std::uint32_t>(bytes, locator + 16);
    const std::uint64_t record =
        LittleEndianAt<std::uint64_t>(bytes, locator + kEnd64LocatorOffsetAt);
    if (recordDisk != 0 || disks > 1 || record > locator || locator - record < kEnd64RecordSize ||
        bytes.substr(static_cast<std::size_t>(record), kEnd64Record.size()) != kEnd64Record) {
      return false;
    }
    const auto at = static_cast<std::size_t>(record);
    disk = LittleEndianAt<std::uint32_t>(bytes, at + 16);
    directoryDisk = LittleEndianAt<std::uint32_t>(bytes, at + 20);
    countOnDisk = LittleEndianAt<std::uint64_t>(bytes, at + 24);
    count = LittleEndianAt<std::uint64_t>(bytes, at + kEnd64RecordCountAt);
    directorySize = LittleEndianAt<std::uint64_t>(bytes, at + 40);
    directoryAt = LittleEndianAt<std::uint64_t>(bytes, at + 48);
    directoryEnd = record;
  }
  if (disk != 0 || directoryDisk != 0 || countOnDisk != count) return false;
  if (directoryAt > directoryEnd || directorySize > directoryEnd - directoryAt) return false;
  // Every entry takes at least its fixed part: a count the directory cannot hold reserves
  // nothing.
  if (count > directorySize / kDirectoryEntrySize ||
      count > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  std::string_view directory =
      bytes.substr(static_cast<std::size_t>(directoryAt), static_cast<std::size_t>(directorySize));
  members_.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directory.size() < kDirectoryEntrySize ||
        directory.substr(0, kDirectoryEntry.size()) != kDirectoryEntry) {
      return false;
    }
    const auto nameSize = static_cast<std::size_t>(LittleEndianAt<std::uint16_t>(directory, 28));
    const auto extraSize = static_cast<std::size_t>(LittleEndianAt<std::uint16_t>(directory, 30));
    const auto commentSize = static_cast<std::size_t>(LittleEndianAt<std::uint16_t>(directory, 32));
    const std::size_t entrySize = kDirectoryEntrySize + nameSize + extraSize + commentSize;
    if (entrySize > directory.size()) return false;
    Member member;
    member.name = directory.substr(kDirectoryEntrySize, nameSize);
    member.flags = static_cast<std::uint16_t>(LittleEndianAt<std::uint16_t>(directory, 8));
    member.method = static_cast<std::uint16_t>(LittleEndianAt<std::uint16_t>(directory, 10));
    member.crc = static_cast<std::uint32_t>(LittleEndianAt<std::uint32_t>(directory, 16));
    member.packedSize = LittleEndianAt<std::uint32_t>(directory, 20);
    member.size = LittleEndianAt<std::uint32_t>(directory, 24);
    member.localHeaderAt = LittleEndianAt<std::uint32_t>(directory, 42);
    if (!Read64BitValues(directory.substr(kDirectoryEntrySize + nameSize, extraSize), member.size,
                         member.packedSize, member.localHeaderAt)) {
      return false;
    }
    members_.push_back(member);
    directory.remove_prefix(entrySize);
  }
  // The directory holds the members it states, no more and no less.
  if (!directory.empty()) return false;
  byName_.resize(members_.size());
  for (std::uint32_t i = 0; i < byName_.size(); ++i) byName_[i] = i;
  std::stable_sort(byName_.begin(), byName_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return members_[a].name < members_[b].name;
  });
  return true;
}

const ZipArchive::Member* ZipArchive::find(std::string_view name) const {
  const auto first = std::lower_bound(byName_.begin(), byName_.end(), name,
                                      [this](std::uint32_t index, std::string_view wanted) {
                                        return members_[index].name < wanted;
                                      });
  if (first == byName_.end() || members_[*first].name != name) return nullptr;
  return &members_[*first];
}

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> names;
  const std::size_t count = std::min<std::size_t>(members_.size(), kMostMembers);
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(members_[i].name);
  return names;
}

ZipArchive::Taken ZipArchive::take(std::string_view name, std::string& content,
                                   std::size_t most) const {
  content.clear();
  const Member* member = find(name);
  if (member == nullptr) return Taken::missing;
  if (member->size > most) return Taken::tooLarge;
  if ((member->flags & kEncrypted) != 0 ||
      (member->method != kStored && member->method != kDeflated)) {
    return Taken::damaged;
  }
  // The data follow the local header, its own name and extra fields, which need not be those
  // of the directory's entry.
  const std::uint64_t headerAt = member->localHeaderAt;
  if (!Fits(bytes_, headerAt, kLocalHeaderSize) ||
      bytes_.substr(static_cast<std::size_t>(headerAt), kLocalHeader.size()) != kLocalHeader) {
    return Taken::damaged;
  }
  const auto header = static_cast<std::size_t>(headerAt);
  const std::uint64_t dataAt = headerAt + kLocalHeaderSize +
                               LittleEndianAt<std::uint16_t>(bytes_, header + 26) +
                               LittleEndianAt<std::uint16_t>(bytes_, header + 28);
  if (!Fits(bytes_, dataAt, member->packedSize)) return Taken::damaged;
  const std::string_view packed =
      bytes_.substr(static_cast<std::size_t>(dataAt), static_cast<std::size_t>(member->packedSize));
  // The size the directory states bounds the unpacking too: a damaged or hostile archive may
  // state less than its data hold, and nothing past that size is kept.
  const auto stated = static_cast<std::size_t>(member->size);
  if (member->method == kStored) {
    if (packed.size() != stated) return Taken::damaged;
    content.assign(packed);
  } else if (Inflate(packed, stated, content) != Taken::whole) {
    content.clear();
    return Taken::damaged;
  }
  if (Crc32(content) != member->crc) {
    content.clear();
    return Taken::damaged;
  }
  return Taken::whole;
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::size_t most) const {
  std::string content;
  if (take(name, content, most) != Taken::whole) return std::nullopt;
  return content;
}

std::optional<std::uint64_t> StatedMemberCount(std::string_view bytes) {
  if (bytes.size() < kEndRecordSize) return std::nullopt;
  const std::size_t lastStart = bytes.size() - kEndRecordSize;
  const std::size_t firstStart = lastStart - std::min(lastStart, kMostCommentSize);
  const std::size_t end = bytes.rfind(kEndRecord, lastStart);
  if (end == std::string_view::npos || end < firstStart) return std::nullopt;
  const std::uint64_t count = LittleEndianAt<std::uint16_t>(bytes, end + kEndRecordCountAt);
  if (count != kCountIn64BitRecord || end < kEnd64LocatorSize) return count;
  const std::size_t locator = end - kEnd64LocatorSize;
  if (bytes.substr(locator, kEnd64Locator.size()) != kEnd64Locator) return count;
  const std::uint64_t record =
      LittleEndianAt<std::uint64_t>(bytes, locator + kEnd64LocatorOffsetAt);
  if (record > locator || locator - record < kEnd64RecordCountAt + 8 ||
      bytes.substr(static_cast<std::size_t>(record), kEnd64Record.size()) != kEnd64Record) {
    return count;
  }
  return LittleEndianAt<std::uint64_t>(bytes,
                                       static_cast<std::size_t>(record) + kEnd64RecordCountAt);
}

namespace {

enum class WholeRead { read, tooLarge, failed };

WholeRead ReadWhole(Channel& channel, std::string& content, std::size_t most) {
  content.clear();
  std::array<std::byte, 64 * 1024> chunk{};
  for (;;) {
    const std::optional<std::size_t> got = channel.readUpTo(chunk);
    if (!got) return WholeRead::failed;
    if (*got > most - content.size()) return WholeRead::tooLarge;
    content.append(reinterpret_cast<const char*>(chunk.data()), *got);
    if (*got < chunk.size()) return WholeRead::read;
  }
}

}  // namespace

std::optional<std::string> ReadAllBytes(Channel& channel, std::size_t most) {
  std::string content;
  if (ReadWhole(channel, content, most) != WholeRead::read) return std::nullopt;
  return content;
}

bool ReadScanFile(ScanInput& input, std::string& bytes, std::size_t most) {
  switch (ReadWhole(input.channel(), bytes, most)) {
    case WholeRead::read:
      return true;
    case WholeRead::tooLarge:
      bytes.clear();
      bytes.shrink_to_fit();
      return input.tooLarge();
    case WholeRead::failed:
      break;
  }
  // No line of the file was read.
  return input.failAt(ConversionStatus::conversionError, 0);
}

std::unique_ptr<ZipArchive> OpenZippedScan(ScanInput& input, std::string& bytes) {
  if (!ReadScanFile(input, bytes)) return nullptr;
  if (bytes.empty()) {
    input.fail(ConversionStatus::unexpectedEnd);
    return nullptr;
  }
  // The archive's directory is read whole as it opens: how many members it states is checked
  // first.
  const std::optional<std::uint64_t> members = StatedMemberCount(bytes);
  if (members && *members > kMostMembers) {
    input.tooLarge();
    return nullptr;
  }
  auto archive = std::make_unique<ZipArchive>(bytes);
  if (archive->isOpen()) return archive;
  // Its directory stands at the end of an archive: a file that begins as one, or as much of its
  // signature as it holds, but cannot be opened is one broken off.
  if (kZipSignature.starts_with(std::string_view(bytes).substr(0, kZipSignature.size()))) {
    input.fail(ConversionStatus::unexpectedEnd);
  } else {
    input.refuse("NOT A ZIP ARCHIVE");
  }
  return nullptr;
}

}  // namespace kavit
