#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "app/batch_converter.h"

namespace kavit {

// One job of a batch: its number (from 0) and the console its lines go to; true when it did
// what it was asked.
using BatchJob = std::function<bool(std::size_t job, const Console& console)>;

// Runs jobs 0 … count − 1 on up to `threads` threads. Each job's lines are kept until the jobs
// before it have printed theirs, then passed to `console` in the order the job wrote them, so
// that the output is line for line that of the jobs run one after the other; `console` is called
// by one thread at a time. With one thread the jobs run on the calling thread, printing as they
// go. Returns each job's result.
std::vector<bool> RunJobsInOrder(std::size_t count, unsigned threads, const BatchJob& job,
                                 const Console& console);

// The threads a batch runs on when the user names no number: one per processor.
unsigned DefaultJobThreads();

}  // namespace kavit
