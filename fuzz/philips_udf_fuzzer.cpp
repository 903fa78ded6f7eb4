// Philips UDF files: keyed header lines, then eight counts to a line.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "udf");
  return 0;
}
