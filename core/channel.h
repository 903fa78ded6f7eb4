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
  // Opens a file for writing, creating it when it does not exist. An existing file keeps its
  // content until the first record or byte is written, which replaces it; the file then ends
  // after the last record written.
  bool openForWriting(std::string_view path);
  // Opens a new, empty file for writing, replacing any file of that name.
  bool createForWriting(std::string_view path);

  bool isOpen() const { return file_ != nullptr; }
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

  // Ends a complete write: the file holds exactly what was written, and an older file's content
  // is gone even when nothing was written. False when the file could not be emptied.
  bool finishWriting();
  // Closes keeping the file. False when buffered output could not be written (a full device),
  // so that a failed write is never reported as a success.
  bool close();
  // Closes and removes the file; a device named as output (/dev/null) is closed and kept.
  bool closeAndDelete();

 private:
  bool open(std::string_view path, const char* mode, bool writing, bool truncatePending);
  bool startWriting();
  std::size_t fill();
  void forgetInput();
  IoOutcome flushOutput();
  IoOutcome append(std::string_view bytes, bool lineEnd);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool writing_ = false;
  bool truncatePending_ = false;  // an existing output file is replaced at the first write
  bool failed_ = false;           // a write failed since opening
  long long lastRecordStart_ = -1;
  // Reading goes through a block of the file: input_[taken_, held_) are the bytes not yet
  // read, and inputEnd_ is the file position just after input_[held_ - 1].
  std::vector<char> input_;
  std::size_t taken_ = 0;
  std::size_t held_ = 0;
  long long inputEnd_ = 0;
  std::string record_;  // the kept start of a line longer than kMaxRecordLength
  // Writing collects records and bytes into one block, output_[0, outputUsed_), passed on to the
  // file when the next would not fit.
  std::vector<char> output_;
  std::size_t outputUsed_ = 0;
};

}  // namespace kavit
