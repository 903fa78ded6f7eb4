#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/layout_parser.h"
#include "core/record_io.h"

namespace kavit {

// The one loop over a parsed layout that drives both reading and writing: which item comes next,
// repeat counts, groups and reversion. What an item does to a record is the transfer's part
// (RecordWriter, RecordReader). Everything here runs for every field, so it stays inline in the
// read and write that instantiate it.

// The values of a read or write in order, a run of values counting as that many.
template <class ValueItem>
class ValueCursor {
 public:
  explicit ValueCursor(std::span<const ValueItem> items) : items_(items) { settle(); }

  bool exhausted() const { return next_ == items_.size(); }
  ValueItem take() {
    ValueItem value = items_[next_].element(inRun_);
    advance();
    return value;
  }
  // The item that holds the next value, and that value's place in its run.
  const ValueItem& item() const { return items_[next_]; }
  std::size_t inRun() const { return inRun_; }
  void advance() {
    if (++inRun_ == runLength_) {
      ++next_;
      inRun_ = 0;
      settle();
    }
  }

 private:
  // Moves past empty runs to the next item that has a value.
  void settle() {
    while (next_ < items_.size() && (runLength_ = items_[next_].count()) == 0) ++next_;
  }

  std::span<const ValueItem> items_;
  std::size_t next_ = 0;
  std::size_t inRun_ = 0;
  std::size_t runLength_ = 0;  // the count of items_[next_]
};

// Repeat counts of the groups currently open.
class GroupCounters {
 public:
  void enter(int repeat) { left_[depth_++] = repeat; }
  // At a group's closing parenthesis: true when the group runs once more.
  bool again() {
    if (--left_[depth_ - 1] > 0) return true;
    --depth_;
    return false;
  }

 private:
  std::array<int, kMaxGroupDepth> left_;  // the first depth_ are set
  std::size_t depth_ = 0;
};

// Walks the items of a layout for one read or write. The transfer moves each value between the
// value list and the record and carries out skips, literals and record ends; this loop decides
// which item comes next: after the last value it goes on to the next item that needs one (or to
// the end) and stops there, and when values remain at the end it starts a new record at the
// reversion point.
// It is built into each read and write that uses it, so that the transfer's state (the column,
// the place in the value list) stays in registers instead of behind a reference.
template <class Transfer>
[[gnu::always_inline]] inline IoOutcome WalkLayout(const std::vector<LayoutItem>& items,
                                                   std::size_t reversionStart, Transfer& transfer) {
  GroupCounters groups;
  bool consumedThisPass = false;
  const std::size_t itemCount = items.size();
  std::size_t i = 0;
  for (;;) {
    if (i == itemCount) {
      if (transfer.exhausted()) return transfer.finish();
      // A pass that took no value would take none the next time either.
      if (!consumedThisPass) return IoOutcome::conversionError;
      if (const IoOutcome o = transfer.newRecord(); o != IoOutcome::done) return o;
      consumedThisPass = false;
      i = reversionStart;
      continue;
    }
    const LayoutItem& item = items[i];
    IoOutcome outcome = IoOutcome::done;
    switch (item.kind) {
      case LayoutItem::Kind::integer:
      case LayoutItem::Kind::real:
      case LayoutItem::Kind::text:
        for (int r = 0; r < item.repeat && outcome == IoOutcome::done; ++r) {
          if (transfer.exhausted()) return transfer.finish();
          outcome = transfer.value(item);
          consumedThisPass = true;
        }
        break;
      case LayoutItem::Kind::skip:
        transfer.skip(static_cast<std::size_t>(item.width));
        break;
      case LayoutItem::Kind::literal:
        outcome = transfer.literal(item.literal);
        break;
      case LayoutItem::Kind::slash:
        outcome = transfer.newRecord();
        break;
      case LayoutItem::Kind::groupOpen:
        groups.enter(item.repeat);
        break;
      case LayoutItem::Kind::groupClose:
        if (groups.again()) {
          i = static_cast<std::size_t>(item.partner) + 1;
          continue;
        }
        break;
    }
    if (outcome != IoOutcome::done) return outcome;
    ++i;
  }
}

}  // namespace kavit
