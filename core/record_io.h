#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavit {

// The longest record: of a longer line read from a file only its start is kept, and a longer
// record is never built for writing (the write is refused, nothing is allocated).
inline constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;

// The outcome of every record read or write.
enum class IoOutcome {
  done,
  endOfFile,        // a read needed a record and there was none
  conversionError,  // a bad character in a numeric field, output too long, or an I/O failure
};

// Where records come from: a file channel, or one text in memory.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The next record, without its line end. The view stays valid until the next call.
  virtual IoOutcome nextRecord(std::string_view& record) = 0;
};

// Where records go.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual IoOutcome putRecord(std::string_view record) = 0;
  // A data file refuses a record in which a number did not fit its field (the write ends with a
  // conversion error and the record is not written); a text in memory shows the asterisks.
  virtual bool refusesOverflow() const = 0;
  // Room in the sink's own output for a record of up to `length` characters and its line end,
  // written there and passed on by putRecordInRoom, which saves copying it; nullptr when the
  // sink has none at the moment (or never), and the record then goes through putRecord. Both run
  // for every record of a scan, so they are inline: a sink that has room offers it as the free
  // part of its output block, [roomAt_, roomEnd_).
  char* recordRoom(std::size_t length) const {
    return length + 2 <= static_cast<std::size_t>(roomEnd_ - roomAt_) ? roomAt_ : nullptr;
  }
  // The first `length` characters of the room recordRoom gave, as the next record: a CR LF
  // follows them, as in every file written.
  IoOutcome putRecordInRoom(std::size_t length) {
    roomAt_[length] = '\r';
    roomAt_[length + 1] = '\n';
    roomAt_ += length + 2;
    return IoOutcome::done;
  }

 protected:
  // The free part of the sink's output block where records may be made; empty (roomEnd_ ==
  // roomAt_) when there is none.
  char* roomAt_ = nullptr;
  char* roomEnd_ = nullptr;
};

// A fixed-length text read as a file of exactly one record.
class MemoryRecordSource final : public RecordSource {
 public:
  explicit MemoryRecordSource(std::string_view text) : text_(text) {}
  IoOutcome nextRecord(std::string_view& record) override {
    if (consumed_) return IoOutcome::endOfFile;
    consumed_ = true;
    record = text_;
    return IoOutcome::done;
  }

 private:
  std::string_view text_;
  bool consumed_ = false;
};

// A fixed-length text written as a file of exactly one record: the record is copied in and the
// rest blank-filled; a record longer than the text, or a second record, is a conversion error.
// A text shown in a dialog shows asterisks for a number too wide for its field; a record built
// in memory on its way to a data file refuses it, as the file itself would.
class MemoryRecordSink final : public RecordSink {
 public:
  enum class Overflow { showAsterisks, refuse };

  explicit MemoryRecordSink(std::span<char> text, Overflow overflow = Overflow::showAsterisks)
      : text_(text), overflow_(overflow) {}
  IoOutcome putRecord(std::string_view record) override;
  bool refusesOverflow() const override { return overflow_ == Overflow::refuse; }

 private:
  std::span<char> text_;
  Overflow overflow_;
  bool written_ = false;
};

// Several records held in memory, read in order; used by tests.
class StringRecordSource final : public RecordSource {
 public:
  explicit StringRecordSource(std::vector<std::string> records) : records_(std::move(records)) {}
  IoOutcome nextRecord(std::string_view& record) override {
    if (next_ >= records_.size()) return IoOutcome::endOfFile;
    record = records_[next_++];
    return IoOutcome::done;
  }

 private:
  std::vector<std::string> records_;
  std::size_t next_ = 0;
};

// Collects written records in memory; used by tests and by the batch converter's reports.
class StringRecordSink final : public RecordSink {
 public:
  IoOutcome putRecord(std::string_view record) override {
    records.emplace_back(record);
    return IoOutcome::done;
  }
  bool refusesOverflow() const override { return refuseOverflow; }

  std::vector<std::string> records;
  bool refuseOverflow = false;
};

}  // namespace kavit
