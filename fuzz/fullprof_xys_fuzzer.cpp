// FullProf x-y-sigma files: an XYDATA header with its INTER factors, or comment lines, then a
// line of three numbers a point.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "fullprof-xys");
  return 0;
}
