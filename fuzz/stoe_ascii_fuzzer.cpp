// Stoe ascii reports: title, wavelength, a range block and ten counts to a line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "stoe-ascii");
  return 0;
}
