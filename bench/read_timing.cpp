// The time of reading one file with the library, as a C++ program calls it: the median of RUNS
// readings, in seconds, on standard output. bench/python_read.sh sets it beside the same reading
// from Python.
//
//   kavit_read_timing FILE RUNS

#include <kavit/kavit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kavit_read_timing FILE RUNS\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  std::vector<double> seconds;
  std::size_t points = 0;
  for (int run = 0; run < runs; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    const kavit::ReadResult read = kavit::ReadScan(argv[1]);
    const auto end = std::chrono::steady_clock::now();
    if (!read.ok()) {
      std::fprintf(stderr, "%s\n", read.message.c_str());
      return 1;
    }
    points = read.scan.size();
    seconds.push_back(std::chrono::duration<double>(end - begin).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + runs / 2, seconds.end());
  std::printf("%.9f %zu\n", seconds[static_cast<std::size_t>(runs / 2)], points);
  return 0;
}
