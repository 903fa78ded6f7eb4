// ILL D1A files: title, step and start lines, (I2, I6) points up to a -1000 line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "ill-d1a");
  return 0;
}
