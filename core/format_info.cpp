/*
 * Cuts names out of strings by searching for separators, without touching the file system.
 */
#include "core/format_info.h"

namespace kavit {

std::string ExtensionOf(std::string_view fileName) {
  // The search stops at the first full stop, so "run1.2.gsa" gives "2.g".
  const std::size_t stop = fileName.find('.');
  const std::string_view rest =
      stop == std::string_view::npos ? fileName : fileName.substr(stop + 1);
  std::string extension(rest.substr(0, 3));
  extension.resize(3, ' ');
  return extension;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace kavit
