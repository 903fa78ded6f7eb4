// Rigaku RASX files: zip archives of tab-separated profiles and XML measurement conditions.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "rasx");
  return 0;
}
