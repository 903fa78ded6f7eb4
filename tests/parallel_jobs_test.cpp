#include "app/parallel_jobs.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace kavit {
namespace {

// Each even job waits until the job after it has finished, so that on several threads every pair
// finishes backwards; the lines must still come job by job, in the order each job wrote them.
TEST(ParallelJobs, LinesComeInJobOrderWhicheverJobFinishesFirst) {
  for (const unsigned threads : {2U, 3U, 16U}) {
    SCOPED_TRACE(threads);
    constexpr std::size_t kJobs = 10;
    std::vector<std::promise<void>> finished(kJobs);
    std::vector<std::shared_future<void>> awaited;
    for (std::promise<void>& done : finished) awaited.push_back(done.get_future().share());
    std::vector<std::string> printed;
    const Console console{
        [&](std::string_view line) { printed.push_back("out " + std::string(line)); },
        [&](std::string_view line) { printed.push_back("err " + std::string(line)); }};
    const auto job = [&](std::size_t i, const Console& jobConsole) {
      const std::string n = std::to_string(i);
      jobConsole.out(n);
      jobConsole.err(n);
      if (i % 2 == 0 && i + 1 < kJobs) awaited[i + 1].wait();
      jobConsole.out(n + " done");
      finished[i].set_value();
      return i != 3 && i != 8;
    };
    const std::vector<bool> results = RunJobsInOrder(kJobs, threads, job, console);

    std::vector<std::string> expected;
    std::vector<bool> expectedResults;
    for (std::size_t i = 0; i < kJobs; ++i) {
      const std::string n = std::to_string(i);
      expected.insert(expected.end(), {"out " + n, "err " + n, "out " + n + " done"});
      expectedResults.push_back(i != 3 && i != 8);
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(results, expectedResults);
  }
}

// One thread runs the jobs on the calling thread, one after the other, each printing as it goes.
TEST(ParallelJobs, OneThreadPrintsAsTheJobsGo) {
  std::vector<std::string> printed;
  const Console console{[&](std::string_view line) { printed.emplace_back(line); },
                        [&](std::string_view line) { printed.emplace_back(line); }};
  std::vector<std::size_t> seenWhenRun;
  const auto job = [&](std::size_t i, const Console& jobConsole) {
    seenWhenRun.push_back(printed.size());  // the earlier jobs' lines are out already
    jobConsole.out(std::to_string(i));
    return i % 2 == 0;
  };
  EXPECT_EQ(RunJobsInOrder(4, 1, job, console), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(seenWhenRun, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(printed, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_TRUE(RunJobsInOrder(0, 4, job, console).empty());
}

}  // namespace
}  // namespace kavit
