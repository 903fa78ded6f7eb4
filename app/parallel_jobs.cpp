#include "app/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kavit {

namespace {

// The lines of one job, each marked for standard output or standard error, in the order written.
struct KeptOutput {
  std::vector<std::pair<bool, std::string>> lines;  // (to standard error, text)
  bool succeeded = false;
  bool finished = false;
};

void PrintKept(const KeptOutput& kept, const Console& console) {
  for (const auto& [toError, text] : kept.lines) (toError ? console.err : console.out)(text);
}

}  // namespace

unsigned DefaultJobThreads() { return std::max(1U, std::thread::hardware_concurrency()); }

std::vector<bool> RunJobsInOrder(std::size_t count, unsigned threads, const BatchJob& job,
                                 const Console& console) {
  std::vector<bool> results(count, false);
  const std::size_t workers = std::min<std::size_t>(threads, count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) results[i] = job(i, console);
    return results;
  }

  // Whichever worker finishes the job that is to be printed next prints it, and every job after
  // it that is finished too: no thread waits on another to print.
  std::vector<KeptOutput> kept(count);
  std::mutex guard;
  std::size_t printed = 0;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      KeptOutput output;
      const Console keeper{
          [&output](std::string_view line) { output.lines.emplace_back(false, line); },
          [&output](std::string_view line) { output.lines.emplace_back(true, line); }};
      output.succeeded = job(i, keeper);
      output.finished = true;
      const std::lock_guard lock(guard);
      kept[i] = std::move(output);
      for (; printed < count && kept[printed].finished; ++printed) {
        PrintKept(kept[printed], console);
        results[printed] = kept[printed].succeeded;
        kept[printed].lines = {};
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  }  // every worker joined
  return results;
}

}  // namespace kavit
