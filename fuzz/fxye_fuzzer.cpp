// GSAS FXYE files: a title, comments, BANK lines and points of 2-theta, intensity and esd.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "fxye");
  return 0;
}
