// Rigaku RASX members: the input is a scan's MesurementConditions0.xml and, after a member
// marker, its Profile0.txt; the harness zips them, so that the fuzzer changes the conditions
// and the profile themselves rather than an archive whose checksums it would have to keep
// right. An input without a profile is read with a short one of three points.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_reader.h"

namespace {

constexpr std::array<kavit::fuzz::ZipMemberSlot, 2> kMembers{{
    {"Data0/MesurementConditions0.xml", std::nullopt},
    {"Data0/Profile0.txt", "10.0000\t100\t1\r\n10.0200\t101\t1\r\n10.0400\t102\t1\r\n"},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavit::fuzz::FuzzZippedMembers({data, size}, "rasx", kMembers);
  return 0;
}
