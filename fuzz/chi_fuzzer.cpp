// Fit2D chi files: three lines of text, the point count, then a line of E-format numbers a point.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "chi");
  return 0;
}
