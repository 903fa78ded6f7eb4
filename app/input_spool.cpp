/*
 * Turns an input that can be read only once into a file that can be read again. Regular files,
 * folders and paths that stat fails on pass straight through take; other inputs are copied by
 * CopyBounded into numbered subfolders of one temporary folder, made on first need. The destructor
 * removes the copies, so their paths hold only as long as the spool.
 */
#include "app/input_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/channel.h"
#include "core/format_info.h"

namespace kavit {

namespace {

constexpr std::string_view kStandardInput = "-";

// Copies everything `from` holds into `to`, up to kMaxInputBytes; false with the reason when
// it could not, or when there was more.
bool CopyBounded(int from, int to, std::string& error) {
  std::array<char, std::size_t{1} << 16> block{};
  long long copied = 0;
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "ERROR READING INPUT FILE";
      return false;
    }
    if (got == 0) return true;
    copied += got;
    // Checked before the block is written, so the copy never grows past the limit; an input of
    // exactly kMaxInputBytes still passes.
    if (copied > kMaxInputBytes) {
      error = "INPUT FILE TOO LARGE TO BE A SCAN";
      return false;
    }
    // write may take less than asked: after 4096 of 65536 bytes the next call starts at 4096 with
    // 61440 left.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put =
          ::write(to, block.data() + written, static_cast<std::size_t>(got - written));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = "ERROR READING INPUT FILE: NO ROOM TO KEEP IT";
        return false;
      }
      written += put;
    }
  }
}

}  // namespace

InputSpool::~InputSpool() {
  // rmdir removes only empty folders, hence the order: file, its own folder, then the shared one.
  for (const std::string& file : files_) {
    std::remove(file.c_str());
    ::rmdir(file.substr(0, file.rfind('/')).c_str());
  }
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

bool InputSpool::makeFolder() {
  if (!folder_.empty()) return true;
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  pattern += "/kavit-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  folder_ = pattern;
  return true;
}

bool InputSpool::take(const std::string& input, std::string& path, std::string& error) {
  path = input;
  const bool standardInput = input == kStandardInput;
  struct stat info {};
  if (!standardInput &&
      (::stat(input.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
    return true;
  }
  const int from = standardInput ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return true;  // the reading reports the file that could not be opened
  // Each copy in a folder of its own, so that two inputs of one name stay apart.
  std::string copy;
  bool kept = makeFolder();
  if (kept) {
    copy = folder_ + "/" + std::to_string(files_.size());
    kept = ::mkdir(copy.c_str(), 0700) == 0;
  }
  int to = -1;
  if (kept) {
    const std::string_view name = standardInput ? "stdin" : FileNamePart(input);
    copy += "/" + std::string(name.empty() ? "input" : name);
    to = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    kept = to >= 0;
    // Recorded before the copying, so that a partial copy is removed too.
    if (kept) files_.push_back(copy);
  }
  if (!kept) {
    error = "ERROR READING INPUT FILE: NO ROOM TO KEEP IT";
  } else {
    kept = CopyBounded(from, to, error);
    // close stands first in the test so that it runs even after a failed copy, and its own failure
    // counts as well.
    kept = ::close(to) == 0 && kept;
  }
  if (!standardInput) ::close(from);
  if (kept) path = copy;
  return kept;
}

}  // namespace kavit
