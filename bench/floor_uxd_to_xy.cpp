// The least a program has to do to turn a UXD scan of whole counts into x-y lines: one read of
// the file, the start and step from the header, the counts from their columns of eight, and each
// point printed as "  F7.3,F10.3" with whole-number arithmetic into one output block. It uses no
// KAVIT code and trusts its input to be well formed (bench/make_scan.sh uxd): it is the floor that
// bench/floor_ratio.sh measures kavit-convert's own conversion against.
//
//   floor_uxd_to_xy INPUT OUTPUT
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The whole file in one read.
std::vector<char> ReadWhole(const char* path) {
  std::vector<char> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    std::rewind(file);
    if (size > 0) bytes.resize(static_cast<std::size_t>(size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  }
  std::fclose(file);
  return bytes;
}

// The output through one block, passed on whenever the next line might not fit.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  char* room() {
    if (used_ + kLongestLine > sizeof block_) flush();
    return block_ + used_;
  }
  void advance(char* end) { used_ = static_cast<std::size_t>(end - block_); }
  bool flush() {
    ok_ = ok_ && std::fwrite(block_, 1, used_, file_) == used_;
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr std::size_t kLongestLine = 64;
  std::FILE* file_;
  char block_[1 << 16];
  std::size_t used_ = 0;
  bool ok_ = true;
};

float ValueAfter(std::string_view line, std::string_view key) {
  float value = 0;
  line.remove_prefix(key.size());
  std::from_chars(line.data(), line.data() + line.size(), value);
  return value;
}

// The exact value of a float times 1000, rounded to nearest with ties to even: a float is
// m * 2^e, so that is m * 1000 / 2^-e in whole numbers.
std::uint64_t Thousandths(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  std::uint64_t mantissa = bits & 0x7FFFFFU;
  const auto biased = static_cast<int>(bits >> 23);
  int exponent = -149;
  if (biased != 0) {
    mantissa |= 0x800000U;
    exponent = biased - 150;
  }
  if (exponent >= 0) return (mantissa << exponent) * 1000;
  const int shift = -exponent;
  if (shift > 63) return 0;
  const std::uint64_t product = mantissa * 1000;
  std::uint64_t whole = product >> shift;
  const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return whole;
}

// The value with three decimals, right-justified in `width` columns from `out`.
char* PutFixed3(char* out, float value, int width) {
  std::uint64_t n = Thousandths(value < 0 ? -value : value);
  const bool minus = value < 0 && n != 0;
  char text[32];
  char* p = text + sizeof text;
  for (int i = 0; i < 3; ++i, n /= 10) *--p = static_cast<char>('0' + n % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (minus) *--p = '-';
  const auto length = static_cast<int>(text + sizeof text - p);
  for (int i = length; i < width; ++i) *out++ = ' ';
  std::memcpy(out, p, static_cast<std::size_t>(length));
  return out + length;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor_uxd_to_xy INPUT OUTPUT\n", stderr);
    return 2;
  }
  const std::vector<char> bytes = ReadWhole(argv[1]);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  static Output out(file);
  const std::string_view text(bytes.data(), bytes.size());
  float start = 0;
  float step = 0;
  bool inCounts = false;
  std::size_t k = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!inCounts) {
      if (line.starts_with("_START=")) start = ValueAfter(line, "_START=");
      if (line.starts_with("_STEPSIZE=")) step = ValueAfter(line, "_STEPSIZE=");
      inCounts = line == "_COUNTS";
      continue;
    }
    for (std::size_t field = 0; field + 8 <= line.size(); field += 8, ++k) {
      std::int32_t count = 0;
      for (std::size_t i = field; i < field + 8; ++i) {
        if (line[i] != ' ') count = count * 10 + (line[i] - '0');
      }
      const auto twoTheta = static_cast<float>(static_cast<double>(start) +
                                               static_cast<double>(k) * static_cast<double>(step));
      char* p = out.room();
      *p++ = ' ';
      *p++ = ' ';
      p = PutFixed3(p, twoTheta, 7);
      *p++ = ',';
      p = PutFixed3(p, static_cast<float>(count), 10);
      *p++ = '\r';
      *p++ = '\n';
      out.advance(p);
    }
  }
  const bool written = out.flush();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
