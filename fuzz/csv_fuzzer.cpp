// CSV as KAVIT writes it (a names line, then 2-theta, intensity and sigma), read by the table
// reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "csv");
  return 0;
}
