#include "formats/support/sample_lines.h"

#include <algorithm>

#include "core/text.h"

namespace kavit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kEndOfFileMark = '\x1A';
constexpr std::string_view kBank = "BANK";
// A GSAS file's BANK line stands among its first lines; the header lines before it are few.
constexpr std::size_t kMostLinesBeforeBank = 200;

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
}

bool IsText(std::string_view text) {
  // An end-of-file mark ends the text that old editors wrote; nothing may follow it but more.
  bool marked = false;
  for (const char c : text) {
    if (c == kEndOfFileMark) {
      marked = true;
    } else if (marked || IsControl(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

FileSample SampleOf(std::string_view bytes, bool whole) {
  FileSample sample{bytes, whole, IsText(bytes), {}};
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* line = begin;
  for (const char* at = begin; at != end; ++at) {
    if (*at != '\n' && *at != '\r') continue;
    sample.lines.emplace_back(line, static_cast<std::size_t>(at - line));
    if (*at == '\r' && at + 1 != end && at[1] == '\n') ++at;
    line = at + 1;
  }
  // The rest of a partial window may be a line cut short.
  if (line != end && whole) sample.lines.emplace_back(line, static_cast<std::size_t>(end - line));
  return sample;
}

std::span<const std::string_view> LinesToLastFilled(const FileSample& sample) {
  std::size_t count = sample.lines.size();
  while (count > 0 && TrimmedText(sample.lines[count - 1]).empty()) --count;
  return std::span(sample.lines).first(count);
}

std::span<const std::string_view> FirstLines(const FileSample& sample, std::size_t most) {
  return std::span(sample.lines).first(std::min(most, sample.lines.size()));
}

std::string_view TrimmedText(std::string_view text) {
  // Plain loops: a line is looked at by every detector, and this is their most common step.
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  std::size_t end = text.size();
  while (end > first && IsBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

bool LineStartsWith(std::string_view line, std::string_view word) {
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  return line.substr(first).starts_with(word);
}

Likeness PointLinesLikeness(const FileSample& sample,
                            std::size_t (*pointColumns)(std::string_view line, double& x)) {
  constexpr std::size_t kHeaderLinesUsual = 1;  // a title line, or a wavelength
  constexpr std::size_t kHeaderLinesMost = 100;
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.empty()) return Likeness::none;
  double next = 0;
  const std::size_t columns = pointColumns(lines.back(), next);
  if (columns == 0) return Likeness::none;
  std::size_t first = lines.size() - 1;
  int direction = 0;
  double x = 0;
  while (first > 0 && pointColumns(lines[first - 1], x) == columns) {
    const int step = x < next ? 1 : (x > next ? -1 : 0);
    if (step != 0 && direction != 0 && step != direction) break;
    if (step != 0) direction = step;
    next = x;
    --first;
  }
  const std::size_t headerLines = first;
  const std::size_t points = lines.size() - first;
  if (headerLines > kHeaderLinesMost) return Likeness::none;
  if (points >= 2 && headerLines <= kHeaderLinesUsual) return Likeness::likely;
  return points >= 2 || headerLines <= kHeaderLinesUsual ? Likeness::possible : Likeness::none;
}

std::optional<std::string> GsasBankLine(const FileSample& sample) {
  // A GSAS title line is 80 free columns, where a program may have left stray bytes (a control
  // character, a byte of another encoding); every record after it is text.
  if (!sample.text) {
    const std::size_t titleEnd = sample.bytes.find('\n');
    if (titleEnd == std::string_view::npos || !IsText(sample.bytes.substr(titleEnd + 1))) {
      return std::nullopt;
    }
  }
  const std::span<const std::string_view> lines = FirstLines(sample, kMostLinesBeforeBank);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view text = TrimmedText(lines[i]);
    if (text.size() < kBank.size()) continue;
    bool bank = true;
    for (std::size_t k = 0; k < kBank.size(); ++k) bank = bank && AsciiUpper(text[k]) == kBank[k];
    // "BANK 1", "BANK1": the word BANK and the bank's number, not a word that begins with BANK.
    if (!bank || (text.size() > kBank.size() && !IsBlank(text[kBank.size()]) &&
                  !IsDigit(text[kBank.size()]))) {
      continue;
    }
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
  }
  return std::nullopt;
}

}  // namespace kavit
