// Values separated by blanks or commas, over as many lines as they take.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzFreeFormatRead({data, size});
  return 0;
}
