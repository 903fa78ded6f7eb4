// Rigaku RINT dat files: `*KEY = value` headers, scans between *BEGIN and *END.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzReader({data, size}, "rigaku-dat");
  return 0;
}
