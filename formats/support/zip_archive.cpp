#include "formats/support/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "core/conversion_status.h"
#include "formats/support/scan_input.h"

namespace kavit {

ZipArchive::ZipArchive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The source only borrows the bytes (freep 0); the archive takes the source over once open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source != nullptr) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) zip_source_free(source);
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> names;
  if (archive_ == nullptr) return names;
  const zip_int64_t count = std::min<zip_int64_t>(zip_get_num_entries(archive_, 0),
                                                  static_cast<zip_int64_t>(kMostMembers));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

ZipArchive::Taken ZipArchive::take(std::string_view name, std::string& content,
                                   std::size_t most) const {
  content.clear();
  if (archive_ == nullptr) return Taken::missing;
  const std::string wanted(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_, wanted.c_str(), 0, &stat) != 0) return Taken::missing;
  if ((stat.valid & ZIP_STAT_SIZE) == 0) return Taken::damaged;
  if (stat.size > most) return Taken::tooLarge;
  const auto close = [](zip_file_t* file) { zip_fclose(file); };
  const std::unique_ptr<zip_file_t, decltype(close)> file(zip_fopen_index(archive_, stat.index, 0),
                                                          close);
  if (!file) return Taken::damaged;
  // The size the directory states bounds the unpacking too: a damaged or hostile archive may
  // state less than its compressed data hold, and nothing past that size is kept.
  const auto stated = static_cast<std::size_t>(stat.size);
  // Room for what the member states only up to a little: a stated size costs nothing to write,
  // and the content grows as its bytes actually come.
  constexpr std::size_t kRoomTrusted = std::size_t{1} << 20;
  content.reserve(std::min(stated, kRoomTrusted));
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) return Taken::damaged;
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > stated - content.size()) return Taken::damaged;
    content.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return content.size() == stated ? Taken::whole : Taken::damaged;
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::size_t most) const {
  std::string content;
  if (take(name, content, most) != Taken::whole) return std::nullopt;
  return content;
}

namespace {

// The little-endian number of `size` bytes at `at`; the bytes must hold it.
std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The records at the end of an archive: the end of its directory, which a comment of up to
// 65 535 bytes may follow, and, for the 64-bit extension, a locator just before it that gives
// the offset of a second end record.
constexpr std::string_view kEndRecord = "PK\x05\x06";
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMostCommentSize = 65535;
constexpr std::size_t kEndRecordCountAt = 10;  // total members, 2 bytes
constexpr std::string_view kEnd64Locator = "PK\x06\x07";
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64LocatorOffsetAt = 8;  // where the 64-bit end record lies, 8 bytes
constexpr std::string_view kEnd64Record = "PK\x06\x06";
constexpr std::size_t kEnd64RecordCountAt = 32;  // total members, 8 bytes
constexpr std::uint64_t kCountIn64BitRecord = 0xFFFF;

}  // namespace

std::optional<std::uint64_t> StatedMemberCount(std::string_view bytes) {
  if (bytes.size() < kEndRecordSize) return std::nullopt;
  const std::size_t lastStart = bytes.size() - kEndRecordSize;
  const std::size_t firstStart = lastStart - std::min(lastStart, kMostCommentSize);
  const std::size_t end = bytes.rfind(kEndRecord, lastStart);
  if (end == std::string_view::npos || end < firstStart) return std::nullopt;
  const std::uint64_t count = LittleEndianAt(bytes, end + kEndRecordCountAt, 2);
  if (count != kCountIn64BitRecord || end < kEnd64LocatorSize) return count;
  const std::size_t locator = end - kEnd64LocatorSize;
  if (bytes.substr(locator, kEnd64Locator.size()) != kEnd64Locator) return count;
  const std::uint64_t record = LittleEndianAt(bytes, locator + kEnd64LocatorOffsetAt, 8);
  if (record > locator || locator - record < kEnd64RecordCountAt + 8 ||
      bytes.substr(static_cast<std::size_t>(record), kEnd64Record.size()) != kEnd64Record) {
    return count;
  }
  return LittleEndianAt(bytes, static_cast<std::size_t>(record) + kEnd64RecordCountAt, 8);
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
