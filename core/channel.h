#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_io.h"

namespace kavit {

// The most bytes read from one input file. A scan of the most points any format holds, with all
// its headers, needs a small part of this; a longer input (an endless stream, a line without
// end) is not a scan, and its reading stops here with a conversion error.
inline constexpr long long kMaxInputBytes = 256LL << 20;

// Whether two paths name one file (the same device and inode, through links). False when either
// does not exist.
bool SameFile(std::string_view a, std::string_view b);

// An open file, read or written sequentially: text records (CR LF written, LF read with a CR
// before it dropped) or, for binary formats, plain bytes.
class Channel final : public RecordSource, public RecordSink {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() override;

  // Opens an existing file for reading. Opening while open on another file closes that file
  // first; opening again on the same file keeps the connection and its position. False when
  // the file cannot be opened.
  bool openForReading(std::string_view path);
  // Opens a file for writing. Output to a data file (one that exists as a regular file, or does
  // not exist yet) is written whole or not at all: it goes to a new file of its own in the same
  // folder, and only close() puts it in the file's place, in one step, so that a write that fails
  // or is stopped half-way leaves an older file byte for byte as it was and creates no new one.
  // Nothing is created until the first record or byte is written. A device, a pipe or a stream
  // of the process (/dev/null, /dev/stdout, /proc/self/fd/N) is written as it stands. False when
  // the file could not be written: a folder, a folder that does not exist or cannot be written in,
  // a file that cannot be written.
  bool openForWriting(std::string_view path);
  // The same, for a new, empty file: when it is closed, the file holds what was written since,
  // even nothing, replacing any file of that name.
  bool createForWriting(std::string_view path);
  // Reads bytes held in memory as if they were a file of that name: records, bytes and the
  // bound on an input's size as a file gives them. The bytes are copied; the name is what
  // path() gives, for messages and for formats that record where a scan came from.
  void openInMemory(std::string_view bytes, std::string_view name);
  // Writes into memory rather than a file: close() keeps what was written for takeWritten().
  void openMemoryOutput(std::string_view name);
  // What a memory output holds, taken out of the channel.
  std::string takeWritten();
  // The whole input of a channel reading from memory; nothing for a file.
  std::optional<std::string_view> memoryInput() const;
  // Goes back to the first byte of the input, as if it had just been opened.
  bool rewind();
  // Drops what was written and begins the output again from nothing, as a new file of that
  // name (a memory output stays in memory).
  bool startAgain(std::string_view path);

  bool isOpen() const { return file_ != nullptr || stagedPending_ || inMemory_; }
  bool isWriting() const { return writing_; }
  const std::string& path() const { return path_; }

  IoOutcome nextRecord(std::string_view& record) override;
  IoOutcome putRecord(std::string_view record) override;
  bool refusesOverflow() const override { return true; }
  // Steps back one record: the next read returns the last record read again.
  bool backspace();

  // Binary reading: done when every byte arrived; endOfFile when the file ended first (the bytes
  // that came are in place); conversionError on a read failure.
  IoOutcome readBytes(std::span<std::byte> bytes);
  // As many bytes as the file still holds, up to the span's size: how many came (fewer only at
  // the end of the file), or nothing on a read failure.
  std::optional<std::size_t> readUpTo(std::span<std::byte> bytes);
  IoOutcome writeBytes(std::span<const std::byte> bytes);
  // Whether the reading stopped at kMaxInputBytes: the input is too large to be a scan.
  bool inputTooLarge() const { return tooLarge_; }

  // Ends a complete write: when closed, the file holds exactly what was written, and an older
  // file's content is gone even when nothing was written. False when the output could not be
  // started.
  bool finishWriting();
  // Closes keeping the file: output written is put in the file's place now. False when it could
  // not all reach the disk (a full device) or could not replace the file, so that a failed write
  // is never reported as a success; the older file is then as it was.
  bool close();
  // Closes without keeping what was written: an older file stays as it was, and a file that did
  // not exist is not created. A device is closed as it stands.
  void discard();
  // Closes and gives up the file: output not yet in place is dropped, as discard() does, and
  // the file itself is left to whatever is written next under its name. A device named as
  // output (/dev/null) is closed and kept.
  bool closeAndDelete();

 private:
  bool open(std::string_view path, const char* mode, bool writing);
  bool openStaged(std::string_view path, bool replaceEvenIfEmpty);
  bool startWriting();
  bool startStaged();
  bool commitStaged();
  void endStaged();
  std::size_t fill();
  void forgetInput();
  IoOutcome flushOutput();
  IoOutcome append(std::string_view bytes, bool lineEnd);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool writing_ = false;
  bool failed_ = false;  // a write failed since opening
  // Staged output: the file it will replace, whether the output file is still to be made, and
  // the name it goes under before it replaces the file (empty while it has none: an unnamed
  // file of the folder, named only when it is complete).
  std::string target_;
  bool staged_ = false;
  bool stagedPending_ = false;
  bool replaceEvenIfEmpty_ = false;
  bool unnamed_ = false;
  std::string stagedName_;
  long long lastRecordStart_ = -1;
  // Reading goes through a block of the file: input_[taken_, held_) are the bytes not yet
  // read, and inputEnd_ is the file position just after input_[held_ - 1].
  std::vector<char> input_;
  std::size_t taken_ = 0;
  std::size_t held_ = 0;
  long long inputEnd_ = 0;
  bool tooLarge_ = false;
  // A read of the file failed (ferror), as the reads that met it found: asked once a read comes
  // short, not for every record, since a stream's error flag is behind its lock.
  bool readFailed_ = false;
  std::string record_;  // the kept start of a line longer than kMaxRecordLength
  // Input from memory: all of it in input_ from the start (up to kMaxInputBytes; longer bytes
  // are too large once that much was read); output to memory: appended to written_.
  bool inMemory_ = false;
  bool memoryTooLarge_ = false;
  std::string written_;
  // Writing collects records and bytes into one block, output_[0, outputUsed()), passed on to
  // the file when the next would not fit. Where the block is used up to is the sink's roomAt_,
  // and the rest of it is offered as room for records once a file is being written.
  std::vector<char> output_;
  std::size_t outputUsed() const { return static_cast<std::size_t>(roomAt_ - output_.data()); }
  void setOutputUsed(std::size_t used);
};

}  // namespace kavit
