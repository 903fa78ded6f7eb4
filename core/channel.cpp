#include "core/channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace kavit {

namespace {

// Bytes taken from or given to the file at a time.
constexpr std::size_t kBlockSize = std::size_t{1} << 16;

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

// Devices, pipes and the process's own streams are written as they stand: they have no folder
// to hold a second file, and their name is not theirs to give away. Standard output stays so
// when it is redirected to a file: the name is the stream's, not the file's.
bool WrittenAsItStands(const std::string& path) {
  for (const std::string_view stream : {"/dev/stdout", "/dev/stderr", "/dev/stdin"}) {
    if (path == stream) return true;
  }
  if (path.starts_with("/proc/") || path.starts_with("/dev/fd/")) return true;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The file a path names, through symbolic links, so that replacing it keeps the links; a link
// to nowhere names the file it would make.
std::string ResolvedTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
  return target;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside `target` for its output before that output is complete: hidden, saying whose it
// is, and new (the caller creates it exclusively). Long names are cut to stay within a name's
// limit.
std::string StagedName(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 100) name.resize(100);
  std::random_device random;
  const auto tag = (static_cast<unsigned long long>(random()) << 32U) ^ random();
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string suffix(16, '0');
  for (std::size_t i = 0; i < suffix.size(); ++i) suffix[i] = kHex[(tag >> (4 * i)) & 0xFU];
  return folder + "." + name + ".kavit-" + suffix;
}

}  // namespace

bool SameFile(std::string_view a, std::string_view b) {
  struct stat first {};
  struct stat second {};
  return ::stat(std::string(a).c_str(), &first) == 0 &&
         ::stat(std::string(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

Channel::~Channel() {
  if (staged_) {
    discard();
  } else {
    close();
  }
}

bool Channel::open(std::string_view path, const char* mode, bool writing) {
  discard();
  std::string name(path);
  bool exists = false;
  // A folder opens as a stream on some systems; it is never a data file.
  if (name.empty() || !IsRegularOrMissing(name, exists)) return false;
  file_ = std::fopen(name.c_str(), mode);
  if (file_ == nullptr) return false;
  path_ = std::move(name);
  writing_ = writing;
  failed_ = false;
  lastRecordStart_ = -1;
  forgetInput();
  inputEnd_ = 0;
  tooLarge_ = false;
  readFailed_ = false;
  setOutputUsed(0);
  return true;
}

bool Channel::openStaged(std::string_view path, bool replaceEvenIfEmpty) {
  discard();
  std::string name(path);
  const std::string target = ResolvedTarget(name);
  bool exists = false;
  if (target.empty() || !IsRegularOrMissing(target, exists)) return false;
  // The output is made in the file's folder and then takes its name: both need the folder.
  const std::string folder = FolderOf(target);
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
      ::access(folder.c_str(), W_OK | X_OK) != 0) {
    return false;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;
  path_ = std::move(name);
  target_ = target;
  writing_ = true;
  staged_ = true;
  stagedPending_ = true;
  replaceEvenIfEmpty_ = replaceEvenIfEmpty;
  failed_ = false;
  return true;
}

// Makes the file that the output goes to: where the system allows, an unnamed file of the
// target's folder, which a program stopped half-way leaves no trace of; else a new hidden file
// beside the target, created exclusively.
bool Channel::startStaged() {
  stagedPending_ = false;
  const std::string folder = FolderOf(target_);
  int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  unnamed_ = descriptor >= 0;
  stagedName_.clear();
  for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
    stagedName_ = StagedName(target_);
    descriptor = ::open(stagedName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    stagedName_.clear();
    return false;
  }
  file_ = ::fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    ::close(descriptor);
    if (!stagedName_.empty()) std::remove(stagedName_.c_str());
    stagedName_.clear();
    return false;
  }
  setOutputUsed(0);
  return true;
}

// Puts a complete staged output in the target's place: its bytes on the disk, the older file's
// permissions, then the one step of a rename. On any failure the staged file is removed and the
// target is as it was.
bool Channel::commitStaged() {
  bool ok = flushOutput() == IoOutcome::done && !failed_;
  ok = std::fflush(file_) == 0 && ok;
  const int descriptor = ::fileno(file_);
  struct stat older {};
  if (ok && ::stat(target_.c_str(), &older) == 0) {
    ok = ::fchmod(descriptor, older.st_mode & 07777) == 0;
    // The owner is kept where the system lets us; a file of another owner becomes ours otherwise.
    (void)::fchown(descriptor, older.st_uid, older.st_gid);
  }
  if (ok && unnamed_) {
    // An unnamed file gets a name beside the target first: a link cannot replace a file.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
      stagedName_ = StagedName(target_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, stagedName_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        break;
      const bool taken = errno == EEXIST;
      stagedName_.clear();
      if (!taken) break;
    }
    ok = !stagedName_.empty();
  }
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok) ok = std::rename(stagedName_.c_str(), target_.c_str()) == 0;
  if (!ok && !stagedName_.empty()) std::remove(stagedName_.c_str());
  stagedName_.clear();
  return ok;
}

bool Channel::openForReading(std::string_view path) {
  if (isOpen() && !writing_ && SameFileName(path, path_)) return true;
  return open(path, "rb", false);
}

bool Channel::openForWriting(std::string_view path) {
  if (isOpen() && writing_ && SameFileName(path, path_)) return true;
  bool exists = false;
  const std::string name(path);
  if (!IsRegularOrMissing(name, exists)) return false;
  if (!WrittenAsItStands(name)) return openStaged(path, false);
  // A device, a pipe or standard output takes the output as it comes (appended where it is a
  // file, as a shell's ">>" asks); none is made where there is none.
  return exists && open(path, "ab", true);
}

void Channel::openInMemory(std::string_view bytes, std::string_view name) {
  discard();
  const std::size_t kept = std::min(bytes.size(), static_cast<std::size_t>(kMaxInputBytes));
  input_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
  taken_ = 0;
  held_ = kept;
  inputEnd_ = static_cast<long long>(kept);
  memoryTooLarge_ = bytes.size() > kept;
  tooLarge_ = false;
  readFailed_ = false;
  inMemory_ = true;
  writing_ = false;
  failed_ = false;
  lastRecordStart_ = -1;
  path_ = std::string(name);
}

void Channel::openMemoryOutput(std::string_view name) {
  discard();
  written_.clear();
  inMemory_ = true;
  writing_ = true;
  failed_ = false;
  setOutputUsed(0);
  path_ = std::string(name);
}

std::string Channel::takeWritten() { return std::exchange(written_, std::string()); }

std::optional<std::string_view> Channel::memoryInput() const {
  if (!inMemory_ || writing_) return std::nullopt;
  return std::string_view(input_.data(), held_);
}

bool Channel::rewind() {
  if (writing_) return false;
  if (inMemory_) {
    taken_ = 0;
  } else {
    if (file_ == nullptr || ::fseeko(file_, 0, SEEK_SET) != 0) return false;
    std::clearerr(file_);
    forgetInput();
    inputEnd_ = 0;
    readFailed_ = false;
  }
  tooLarge_ = false;
  lastRecordStart_ = -1;
  return true;
}

bool Channel::startAgain(std::string_view path) {
  if (inMemory_ && writing_) {
    written_.clear();
    failed_ = false;
    return true;
  }
  closeAndDelete();
  return createForWriting(path);
}

bool Channel::createForWriting(std::string_view path) {
  const std::string name(path);
  if (!WrittenAsItStands(name)) return openStaged(path, true);
  return openForWriting(path);
}

bool Channel::startWriting() {
  if (!writing_) return false;
  if (inMemory_) return true;
  if (stagedPending_ && !startStaged()) {
    failed_ = true;
    return false;
  }
  if (file_ == nullptr) return false;
  return true;
}

// Moves the bytes not yet read to the front of the block and reads more of the file after them;
// the block grows only while one line fills it. Returns how many bytes came (0 at the end of the
// file or on a read error).
std::size_t Channel::fill() {
  // Bytes in memory are all in the block from the start: nothing more comes.
  if (inMemory_) {
    tooLarge_ = tooLarge_ || memoryTooLarge_;
    return 0;
  }
  if (taken_ > 0) {
    std::memmove(input_.data(), input_.data() + taken_, held_ - taken_);
    held_ -= taken_;
    taken_ = 0;
  }
  if (input_.size() - held_ < kBlockSize)
    input_.resize(std::max(2 * input_.size(), held_ + kBlockSize));
  // One byte past the limit is asked for, to tell a file of exactly the limit from a longer one.
  const auto left = static_cast<std::size_t>(std::max(0LL, kMaxInputBytes + 1 - inputEnd_));
  const std::size_t want = std::min(input_.size() - held_, left);
  const std::size_t got = want > 0 ? std::fread(input_.data() + held_, 1, want, file_) : 0;
  if (got < want && std::ferror(file_) != 0) readFailed_ = true;
  held_ += got;
  inputEnd_ += static_cast<long long>(got);
  if (inputEnd_ > kMaxInputBytes) {
    tooLarge_ = true;
    return 0;
  }
  return got;
}

void Channel::forgetInput() {
  taken_ = 0;
  held_ = 0;
}

// A record is the bytes up to the next LF, the CR before it dropped; the last line of a file
// needs no LF. Of a line longer than kMaxRecordLength only its start is kept.
IoOutcome Channel::nextRecord(std::string_view& record) {
  if ((file_ == nullptr && !inMemory_) || writing_) return IoOutcome::conversionError;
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
  if (readFailed_ || tooLarge_) return IoOutcome::conversionError;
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
  if ((file_ == nullptr && !inMemory_) || writing_ || lastRecordStart_ < 0) return false;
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
  if (outputUsed() == 0) return IoOutcome::done;
  const bool written = std::fwrite(output_.data(), 1, outputUsed(), file_) == outputUsed();
  setOutputUsed(0);
  if (written) return IoOutcome::done;
  failed_ = true;
  return IoOutcome::conversionError;
}

// Adds bytes, and a CR LF after them for a record, to the output block; what would not fit goes
// to the file first, and bytes too many for a block go straight to it.
IoOutcome Channel::append(std::string_view bytes, bool lineEnd) {
  if (inMemory_) {
    written_.append(bytes);
    if (lineEnd) written_.append("\r\n");
    return IoOutcome::done;
  }
  const std::size_t size = bytes.size() + (lineEnd ? 2 : 0);
  if (outputUsed() + size > output_.size()) {
    if (flushOutput() != IoOutcome::done) return IoOutcome::conversionError;
    if (output_.size() < kBlockSize) {
      output_.resize(kBlockSize);
      setOutputUsed(0);  // the block has moved
    }
    if (size > output_.size()) {
      const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
                           (!lineEnd || std::fwrite("\r\n", 1, 2, file_) == 2);
      if (written) return IoOutcome::done;
      failed_ = true;
      return IoOutcome::conversionError;
    }
  }
  char* out = output_.data() + outputUsed();
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  if (lineEnd) {
    out[bytes.size()] = '\r';
    out[bytes.size() + 1] = '\n';
  }
  // The room offered, if any, is what is left of the block; none offered stays none.
  roomAt_ += size;
  roomEnd_ = std::max(roomEnd_, roomAt_);
  return IoOutcome::done;
}

IoOutcome Channel::putRecord(std::string_view record) {
  if (!startWriting()) return IoOutcome::conversionError;
  return append(record, true);
}

// Room only in an output block already started, of a file: the first record, a staged output
// still to be made and a full block go through putRecord, which makes and passes on the block.
void Channel::setOutputUsed(std::size_t used) {
  roomAt_ = output_.data() + used;
  const bool room = writing_ && !inMemory_ && !stagedPending_ && file_ != nullptr;
  roomEnd_ = room ? output_.data() + output_.size() : roomAt_;
}

IoOutcome Channel::readBytes(std::span<std::byte> bytes) {
  const std::optional<std::size_t> got = readUpTo(bytes);
  if (!got) return IoOutcome::conversionError;
  return *got == bytes.size() ? IoOutcome::done : IoOutcome::endOfFile;
}

std::optional<std::size_t> Channel::readUpTo(std::span<std::byte> bytes) {
  if ((file_ == nullptr && !inMemory_) || writing_) return std::nullopt;
  // Bytes already taken from the file first, then straight from the file.
  const std::size_t buffered = std::min(bytes.size(), held_ - taken_);
  if (buffered > 0) std::memcpy(bytes.data(), input_.data() + taken_, buffered);
  taken_ += buffered;
  std::size_t got = buffered;
  if (got < bytes.size() && inMemory_) {
    tooLarge_ = tooLarge_ || memoryTooLarge_;
  } else if (got < bytes.size()) {
    forgetInput();
    const auto left = static_cast<std::size_t>(std::max(0LL, kMaxInputBytes + 1 - inputEnd_));
    const std::size_t want = std::min(bytes.size() - got, left);
    const std::size_t more = want > 0 ? std::fread(bytes.data() + got, 1, want, file_) : 0;
    if (more < want && std::ferror(file_) != 0) readFailed_ = true;
    inputEnd_ += static_cast<long long>(more);
    got += more;
    if (inputEnd_ > kMaxInputBytes) tooLarge_ = true;
  }
  if (tooLarge_ || (got < bytes.size() && readFailed_)) return std::nullopt;
  return got;
}

IoOutcome Channel::writeBytes(std::span<const std::byte> bytes) {
  if (!startWriting()) return IoOutcome::conversionError;
  return append({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, false);
}

bool Channel::finishWriting() {
  // A writer that wrote its file through a channel of its own leaves nothing open here.
  if (!isOpen() || !writing_) return true;
  replaceEvenIfEmpty_ = true;
  return startWriting();
}

bool Channel::close() {
  if (staged_) {
    // Nothing written and nothing asked to be replaced: the file is left as it was.
    bool ok = !failed_;
    if (ok && file_ == nullptr && stagedPending_ && replaceEvenIfEmpty_) ok = startStaged();
    if (file_ != nullptr) ok = commitStaged() && ok;
    endStaged();
    return ok;
  }
  if (inMemory_) {
    const bool ok = !failed_;
    inMemory_ = false;
    memoryTooLarge_ = false;
    writing_ = false;
    failed_ = false;
    lastRecordStart_ = -1;
    forgetInput();
    input_.clear();
    return ok;
  }
  if (file_ == nullptr) return true;
  bool ok = flushOutput() == IoOutcome::done;
  ok = !failed_ && ok;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  writing_ = false;
  failed_ = false;
  lastRecordStart_ = -1;
  forgetInput();
  setOutputUsed(0);
  return ok;
}

void Channel::discard() {
  if (inMemory_ && writing_) written_.clear();
  if (!staged_) {
    close();
    return;
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!stagedName_.empty()) std::remove(stagedName_.c_str());
  stagedName_.clear();
  endStaged();
}

void Channel::endStaged() {
  staged_ = false;
  stagedPending_ = false;
  replaceEvenIfEmpty_ = false;
  writing_ = false;
  failed_ = false;
  setOutputUsed(0);
}

bool Channel::closeAndDelete() {
  // Output to a data file is staged, and dropping it leaves the file as it was; anything else
  // (a device, a pipe, standard output) is closed and kept.
  if (staged_) {
    discard();
    return true;
  }
  return close();
}

}  // namespace kavit
