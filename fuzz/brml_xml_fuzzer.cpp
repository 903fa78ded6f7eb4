// Bruker BRML raw data as XML: the input is an experiment's RawData0.xml and, after a member
// marker, its DataContainer.xml; the harness zips them, so that the fuzzer changes the XML
// itself rather than an archive whose checksums it would have to keep right.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

namespace {

constexpr std::array<kavit::fuzz::ZipMemberSlot, 2> kMembers{{
    {"Experiment0/RawData0.xml", std::nullopt},
    {"Experiment0/DataContainer.xml", std::nullopt},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzZippedMembers({data, size}, "brml", kMembers);
  return 0;
}
