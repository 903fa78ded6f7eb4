#pragma once

namespace kavit {

// A local date and time of day, as a file's date stamp records it.
struct LocalDateTime {
  int year = 0;    // e.g. 2003
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() const = 0;
};

// The machine's local time.
class SystemClock final : public Clock {
 public:
  LocalDateTime now() const override;
};

// A clock that always tells the same moment; for tests and reproducible output.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalDateTime moment) : moment_(moment) {}
  LocalDateTime now() const override { return moment_; }

 private:
  LocalDateTime moment_;
};

}  // namespace kavit
