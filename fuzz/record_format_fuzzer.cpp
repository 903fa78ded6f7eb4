// Fixed-column record layouts: the first line is the layout, the other lines its records.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzRecordFormat({data, size});
  return 0;
}
