// Rigaku RAS files: header blocks of quoted values, possibly Shift-JIS, and blocks of data lines,
// one scan of several chosen.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "ras");
  return 0;
}
