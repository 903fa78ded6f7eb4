// MDI mdi files: a title, seven free-format header values and eight counts to a line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "mdi");
  return 0;
}
