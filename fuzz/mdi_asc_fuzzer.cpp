// MDI asc files: keyword header lines, then one count per line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "mdi-asc");
  return 0;
}
