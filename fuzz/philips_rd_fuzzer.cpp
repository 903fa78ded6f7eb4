// Philips RD files: a binary header of doubles, then square-root packed 16-bit counts.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "philips-rd");
  return 0;
}
