// Bruker raw files: four versions of little-endian headers, record chains and ranges of counts.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "bruker-raw");
  return 0;
}
