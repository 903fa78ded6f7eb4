#pragma once

#include <zip.h>

#include <array>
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

}  // namespace kavit::test
