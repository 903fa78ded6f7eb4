// Ascii x-y files: one 2-theta, intensity and sigma per line, under any number of header lines.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "ascii-xy");
  return 0;
}
