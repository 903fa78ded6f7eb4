// ILL D1B files: fixed-column header, a count, (I2, F8) points and a -1000 line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "ill-d1b");
  return 0;
}
