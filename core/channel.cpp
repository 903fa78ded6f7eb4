#include "core/channel.h"

#include <unistd.h>

#include <cstdio>
#include <sys/stat.h>

namespace kavit {

namespace {

// File names here are case-sensitive: "Scan.uxd" and "scan.uxd" are two files.
bool SameFileName(std::string_view a, std::string_view b) { return a == b; }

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
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0) return false;
    std::rewind(file_);
  }
  return true;
}

IoOutcome Channel::nextRecord(std::string_view& record) {
  if (file_ == nullptr || writing_) return IoOutcome::conversionError;
  const long long start = ::ftello(file_);
  record_.clear();
  bool any = false;
  int c = 0;
  while ((c = ::getc_unlocked(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (record_.size() < kMaxRecordLength) record_.push_back(static_cast<char>(c));
  }
  if (std::ferror(file_) != 0) return IoOutcome::conversionError;
  if (!any) return IoOutcome::endOfFile;
  if (c == '\n' && !record_.empty() && record_.back() == '\r') record_.pop_back();
  lastRecordStart_ = start;
  record = record_;
  return IoOutcome::done;
}

bool Channel::backspace() {
  if (file_ == nullptr || writing_ || lastRecordStart_ < 0) return false;
  if (::fseeko(file_, static_cast<off_t>(lastRecordStart_), SEEK_SET) != 0) return false;
  lastRecordStart_ = -1;
  return true;
}

IoOutcome Channel::putRecord(std::string_view record) {
  if (!startWriting()) return IoOutcome::conversionError;
  if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() ||
      std::fwrite("\r\n", 1, 2, file_) != 2) {
    failed_ = true;
    return IoOutcome::conversionError;
  }
  return IoOutcome::done;
}

IoOutcome Channel::readBytes(std::span<std::byte> bytes) {
  if (file_ == nullptr || writing_) return IoOutcome::conversionError;
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
  if (got == bytes.size()) return IoOutcome::done;
  return std::ferror(file_) != 0 ? IoOutcome::conversionError : IoOutcome::endOfFile;
}

IoOutcome Channel::writeBytes(std::span<const std::byte> bytes) {
  if (!startWriting()) return IoOutcome::conversionError;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    return IoOutcome::conversionError;
  }
  return IoOutcome::done;
}

bool Channel::close() {
  if (file_ == nullptr) return true;
  bool ok = !failed_;
  if (writing_ && !truncatePending_) {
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
  return ok;
}

bool Channel::closeAndDelete() {
  const std::string name = path_;
  const bool wasOpen = isOpen();
  close();
  return wasOpen && std::remove(name.c_str()) == 0;
}

}  // namespace kavit
