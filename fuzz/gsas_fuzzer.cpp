// GSAS constant-wavelength files: a title, a BANK line and records of ten values.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "gsas");
  return 0;
}
