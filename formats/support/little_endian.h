#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace kavit {

// A number as binary scan files and zip archives store it, little-endian: the unsigned integer
// of sizeof(Bits) bytes from `at`, which must all lie within `bytes`. On a little-endian machine
// the bytes are copied whole.
template <class Bits>
Bits LittleEndianAt(const void* bytes, std::size_t at) {
  static_assert(std::is_unsigned_v<Bits>);
  const auto* from = static_cast<const unsigned char*>(bytes) + at;
  Bits value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, from, sizeof(Bits));
  } else {
    for (std::size_t i = sizeof(Bits); i-- > 0;) value = static_cast<Bits>((value << 8) | from[i]);
  }
  return value;
}

template <class Bits>
Bits LittleEndianAt(std::string_view bytes, std::size_t at) {
  return LittleEndianAt<Bits>(bytes.data(), at);
}

// The other way: `value` put little-endian into the sizeof(Bits) bytes from `at`.
template <class Bits>
void PutLittleEndian(void* bytes, std::size_t at, Bits value) {
  static_assert(std::is_unsigned_v<Bits>);
  auto* into = static_cast<unsigned char*>(bytes) + at;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(into, &value, sizeof(Bits));
  } else {
    for (std::size_t i = 0; i < sizeof(Bits); ++i) {
      into[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFU);
    }
  }
}

}  // namespace kavit
