// The time of reading one file with the library, as a C++ program calls it: the median of RUNS
// readings, in seconds, on standard output. bench/python_read.sh sets it beside the same reading
// from Python.
//
//   kavit_read_timing FILE RUNS
//   kavit_read_timing --threads FILE RUNS
//
// With --threads: the file read four times one after the other, then four times at once on a
// pool of four threads kept from round to round; the medians of RUNS rounds of each, in
// seconds, and their ratio (the threads' time over one thread's).

#include <kavit/kavit.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double SecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

bool ReadOnce(const std::string& file) {
  const kavit::ReadResult read = kavit::ReadScan(file);
  if (!read.ok()) std::fprintf(stderr, "%s\n", read.message.c_str());
  return read.ok();
}

// Four threads that each read the file once a round, when the round is started.
class ReadingPool {
 public:
  static constexpr int kThreads = 4;

  explicit ReadingPool(std::string file) : file_(std::move(file)) {
    for (int t = 0; t < kThreads; ++t) threads_.emplace_back([this] { work(); });
  }
  ReadingPool(const ReadingPool&) = delete;
  ReadingPool& operator=(const ReadingPool&) = delete;
  ~ReadingPool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // One round: every thread reads the file; false if a reading failed.
  bool round() {
    std::unique_lock lock(mutex_);
    finished_ = 0;
    ++round_;
    started_.notify_all();
    done_.wait(lock, [this] { return finished_ == kThreads; });
    return !failed_;
  }

 private:
  void work() {
    long seen = 0;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        started_.wait(lock, [&] { return round_ != seen || stopping_; });
        if (stopping_) return;
        seen = round_;
      }
      const bool ok = ReadOnce(file_);
      {
        const std::lock_guard lock(mutex_);
        failed_ = failed_ || !ok;
        ++finished_;
      }
      done_.notify_one();
    }
  }

  std::string file_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable done_;
  long round_ = 0;
  int finished_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

int OnThreads(const std::string& file, int runs) {
  ReadingPool pool(file);
  std::vector<double> one;
  std::vector<double> four;
  for (int run = 0; run < runs; ++run) {
    const auto begin = Clock::now();
    for (int k = 0; k < ReadingPool::kThreads; ++k) {
      if (!ReadOnce(file)) return 1;
    }
    one.push_back(SecondsSince(begin));
    const auto started = Clock::now();
    if (!pool.round()) return 1;
    four.push_back(SecondsSince(started));
  }
  const double alone = Median(one);
  const double together = Median(four);
  std::printf("%.9f %.9f %.3f\n", alone, together, together / alone);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool threads = argc == 4 && std::string(argv[1]) == "--threads";
  if (argc != 3 && !threads) {
    std::fprintf(stderr, "usage: kavit_read_timing [--threads] FILE RUNS\n");
    return 2;
  }
  const std::string file = argv[threads ? 2 : 1];
  const int runs = std::max(1, std::atoi(argv[threads ? 3 : 2]));
  if (threads) return OnThreads(file, runs);
  std::vector<double> seconds;
  std::size_t points = 0;
  for (int run = 0; run < runs; ++run) {
    const auto begin = Clock::now();
    const kavit::ReadResult read = kavit::ReadScan(file);
    const double taken = SecondsSince(begin);
    if (!read.ok()) {
      std::fprintf(stderr, "%s\n", read.message.c_str());
      return 1;
    }
    points = read.scan.size();
    seconds.push_back(taken);
  }
  std::printf("%.9f %zu\n", Median(seconds), points);
  return 0;
}
