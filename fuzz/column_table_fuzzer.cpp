// Tables of named columns: a names line, then rows of cells (blank, tab, comma or semicolon
// separated).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "column-table");
  return 0;
}
