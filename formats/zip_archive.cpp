#include "formats/zip_archive.h"

#include <zip.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/conversion_status.h"
#include "formats/scan_input.h"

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
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::size_t most) const {
  if (archive_ == nullptr) return std::nullopt;
  const std::string wanted(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_, wanted.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      stat.size > most) {
    return std::nullopt;
  }
  const auto close = [](zip_file_t* file) { zip_fclose(file); };
  const std::unique_ptr<zip_file_t, decltype(close)> file(zip_fopen_index(archive_, stat.index, 0),
                                                          close);
  if (!file) return std::nullopt;
  // The size the directory states is checked again as the member unpacks: a damaged or hostile
  // archive may state less than it holds.
  std::string content;
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (content.size() + static_cast<std::size_t>(got) > most) return std::nullopt;
    content.append(chunk.data(), static_cast<std::size_t>(got));
  }
  if (content.size() != stat.size) return std::nullopt;
  return content;
}

std::optional<std::string> ReadAllBytes(Channel& channel, std::size_t most) {
  std::string content;
  std::array<std::byte, 64 * 1024> chunk{};
  for (;;) {
    const std::optional<std::size_t> got = channel.readUpTo(chunk);
    if (!got || content.size() + *got > most) return std::nullopt;
    content.append(reinterpret_cast<const char*>(chunk.data()), *got);
    if (*got < chunk.size()) return content;
  }
}

std::unique_ptr<ZipArchive> OpenZippedScan(ScanInput& input, std::string& bytes) {
  std::optional<std::string> read = ReadAllBytes(input.channel());
  if (!read) {
    input.failAt(ConversionStatus::conversionError, 0);
    return nullptr;
  }
  bytes = std::move(*read);
  if (bytes.empty()) {
    input.fail(ConversionStatus::unexpectedEnd);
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
