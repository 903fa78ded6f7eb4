#include "core/channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kavit {

namespace {

// Bytes taken from or given to the file at a time.
constexpr std::size_t kBlockSize = std::size_t{1} << 16;

// File names here are case-sensitive: "Scan.uxd" and "scan.uxd" are two files.
bool SameFileName(std::string_view a, std::string_view b) { return a == b; }

// Only a regular file has a length to cut and a name to give up: a device named as output, such
// as /dev/null or /dev/full, is written as it stands and never removed.
bool IsRegularFile(std::FILE* file) {
  struct stat info {};
  return ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsRegularOrMissing(const std::string& path, bool& exists) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    exists = false;
    return true;
  }
  exists = true;
  return !S_ISDIR(info.st_mode);
}

}  // namespace

Channel::~Channel() { close(); }

bool Channel::open(std::string_view path, const char* mode, bool writing, bool truncatePending) {
  close();
  std::string name(path);
  bool exists = false;
  // A folder opens as a stream on some systems; it is never a data file.
  if (name.empty() || !IsRegularOrMissing(name, exists)) return false;
  file_ = std::fopen(name.c_str(), mode);
  if (file_ == nullptr) return false;
  path_ = std::move(name);
  writing_ = writing;
  truncatePending_ = truncatePending;
  failed_ = false;
  lastRecordStart_ = -1;
  forgetInput();
  inputEnd_ = 0;
  outputUsed_ = 0;
  return true;
}

bool Channel::openForReading(std::string_view path) {
  if (isOpen() && !writing_ && SameFileName(path, path_)) return true;
  return open(path, "rb", false, false);
}

bool Channel::openForWriting(std::string_view path) {
  if (isOpen() && writing_ && SameFileName(path, path_)) return true;
  bool exists = false;
  const std::string name(path);
  if (!IsRegularOrMissing(name, exists)) return false;
  // An existing file is opened without truncation: it keeps its content until the first write.
  return exists ? open(path, "r+b", true, true) : open(path, "w+b", true, false);
}

bool Channel::createForWriting(std::string_view path) { return open(path, "w+b", true, false); }

bool Channel::startWriting() {
  if (file_ == nullptr || !writing_) return false;
  if (truncatePending_) {
    truncatePending_ = false;
    if (std::fflush(file_) != 0 || (IsRegularFile(file_) && ::ftruncate(::fileno(file_), 0) != 0)) {
      return false;
    }
    std::rewind(file_);
  }
  return true;
}

// Moves the bytes not yet read to the front of the block and reads more of the file after them;
// the block grows only while one line fills it. Returns how many bytes came (0 at the end of the
// file or on a read error).
std::size_t Channel::fill() {
  if (taken_ > 0) {
    std::memmove(input_.data(), input_.data() + taken_, held_ - taken_);
    held_ -= taken_;
    taken_ = 0;
  }
  if (input_.size() - held_ < kBlockSize)
    input_.resize(std::max(2 * input_.size(), held_ + kBlockSize));
  const std::size_t got = std::fread(input_.data() + held_, 1, input_.size() - held_, file_);
  held_ += got;
  inputEnd_ += static_cast<long long>(got);
  return got;
}

void Channel::forgetInput() {
  taken_ = 0;
  held_ = 0;
}

// A record is the bytes up to the next LF, the CR before it dropped; the last line of a file
// needs no LF. Of a line longer than kMaxRecordLength only its start is kept.
IoOutcome Channel::nextRecord(std::string_view& record) {
  if (file_ == nullptr || writing_) return IoOutcome::conversionError;
  const long long start = inputEnd_ - static_cast<long long>(held_ - taken_);
  bool overlong = false;          // record_ holds the kept start; the rest of the line is dropped
  std::size_t searched = taken_;  // no LF before this
  const char* lineFeed = nullptr;
  for (;;) {
    if (held_ > searched) {
      lineFeed =
          static_cast<const char*>(std::memchr(input_.data() + searched, '\n', held_ - searched));
      if (lineFeed != nullptr) break;
    }
    if (!overlong && held_ - taken_ > kMaxRecordLength) {
      record_.assign(input_.data() + taken_, kMaxRecordLength);
      overlong = true;
    }
    if (overlong) taken_ = held_;
    const std::size_t pending = held_ - taken_;
    if (fill() == 0) break;
    searched = pending;
  }
  if (std::ferror(file_) != 0) return IoOutcome::conversionError;
  const std::size_t end =
      lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - input_.data()) : held_;
  if (lineFeed == nullptr && !overlong && end == taken_) return IoOutcome::endOfFile;
  std::string_view line =
      overlong ? std::string_view(record_)
               : std::string_view(input_.data() + taken_, std::min(end - taken_, kMaxRecordLength));
  if (lineFeed != nullptr && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  taken_ = lineFeed != nullptr ? end + 1 : held_;
  lastRecordStart_ = start;
  record = line;
  return IoOutcome::done;
}

bool Channel::backspace() {
  if (file_ == nullptr || writing_ || lastRecordStart_ < 0) return false;
  const long long blockStart = inputEnd_ - static_cast<long long>(held_);
  if (lastRecordStart_ >= blockStart) {
    taken_ = static_cast<std::size_t>(lastRecordStart_ - blockStart);
  } else {
    if (::fseeko(file_, static_cast<off_t>(lastRecordStart_), SEEK_SET) != 0) return false;
    forgetInput();
    inputEnd_ = lastRecordStart_;
  }
  lastRecordStart_ = -1;
  return true;
}

IoOutcome Channel::flushOutput() {
  if (outputUsed_ == 0) return IoOutcome::done;
  const bool written = std::fwrite(output_.data(), 1, outputUsed_, file_) == outputUsed_;
  outputUsed_ = 0;
  if (written) return IoOutcome::done;
  failed_ = true;
  return IoOutcome::conversionError;
}

// Adds bytes, and a CR LF after them for a record, to the output block; what would not fit goes
// to the file first, and bytes too many for a block go straight to it.
IoOutcome Channel::append(std::string_view bytes, bool lineEnd) {
  const std::size_t size = bytes.size() + (lineEnd ? 2 : 0);
  if (outputUsed_ + size > output_.size()) {
    if (flushOutput() != IoOutcome::done) return IoOutcome::conversionError;
    if (output_.size() < kBlockSize) output_.resize(kBlockSize);
    if (size > output_.size()) {
      const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
                           (!lineEnd || std::fwrite("\r\n", 1, 2, file_) == 2);
      if (written) return IoOutcome::done;
      failed_ = true;
      return IoOutcome::conversionError;
    }
  }
  char* out = output_.data() + outputUsed_;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  if (lineEnd) {
    out[bytes.size()] = '\r';
    out[bytes.size() + 1] = '\n';
  }
  outputUsed_ += size;
  return IoOutcome::done;
}

IoOutcome Channel::putRecord(std::string_view record) {
  if (!startWriting()) return IoOutcome::conversionError;
  return append(record, true);
}

IoOutcome Channel::readBytes(std::span<std::byte> bytes) {
  const std::optional<std::size_t> got = readUpTo(bytes);
  if (!got) return IoOutcome::conversionError;
  return *got == bytes.size() ? IoOutcome::done : IoOutcome::endOfFile;
}

std::optional<std::size_t> Channel::readUpTo(std::span<std::byte> bytes) {
  if (file_ == nullptr || writing_) return std::nullopt;
  // Bytes already taken from the file first, then straight from the file.
  const std::size_t buffered = std::min(bytes.size(), held_ - taken_);
  if (buffered > 0) std::memcpy(bytes.data(), input_.data() + taken_, buffered);
  taken_ += buffered;
  std::size_t got = buffered;
  if (got < bytes.size()) {
    forgetInput();
    const std::size_t more = std::fread(bytes.data() + got, 1, bytes.size() - got, file_);
    inputEnd_ += static_cast<long long>(more);
    got += more;
  }
  if (got < bytes.size() && std::ferror(file_) != 0) return std::nullopt;
  return got;
}

IoOutcome Channel::writeBytes(std::span<const std::byte> bytes) {
  if (!startWriting()) return IoOutcome::conversionError;
  return append({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, false);
}

bool Channel::finishWriting() {
  // A writer that wrote its file through a channel of its own leaves nothing open here.
  if (file_ == nullptr || !writing_) return true;
  return startWriting();
}

bool Channel::close() {
  if (file_ == nullptr) return true;
  bool ok = flushOutput() == IoOutcome::done;
  ok = !failed_ && ok;
  if (writing_ && !truncatePending_ && IsRegularFile(file_)) {
    // The file ends after the last record written, even where an older, longer file stood.
    ok = std::fflush(file_) == 0 && ok;
    const long long end = ::ftello(file_);
    ok = end >= 0 && ::ftruncate(::fileno(file_), static_cast<off_t>(end)) == 0 && ok;
  }
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  writing_ = false;
  truncatePending_ = false;
  failed_ = false;
  lastRecordStart_ = -1;
  forgetInput();
  outputUsed_ = 0;
  return ok;
}

bool Channel::closeAndDelete() {
  const std::string name = path_;
  const bool regular = isOpen() && IsRegularFile(file_);
  close();
  return regular && std::remove(name.c_str()) == 0;
}

}  // namespace kavit
