/*
 * Turns what is known of one scan file into a report, either as labelled lines or as one JSON
 * object. ScanValuesOf copies the figures out of a scan; they travel inside a ScanInfo, which
 * InfoLines and InfoJson render independently of each other. Both renderers apply the same two
 * tests: a format index counts as a format only from kFirstRealFormat up, and the figures are
 * written only when the reading gave some. Finite floats go through ShortestText in both reports,
 * while escaping through JsonText happens in the JSON report alone.
 */
#include "app/scan_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/text.h"
#include "formats/catalog/format_registry.h"

namespace kavit {

namespace {

// How many counts are taken from each end of the scan.
constexpr std::size_t kCountsShown = 3;
constexpr float kLeastSigma = 0.001F;  // below it a sigma means that none is known

std::string Joined(const std::vector<float>& values) {
  std::string text;
  for (const float value : values) text += (text.empty() ? "" : " ") + ShortestText(value);
  return text;
}

// Values start at column 18 under one another: "  title" is filled up from 7 characters, and "
// intensity ratio" from 17. A longer label still gets one blank before its value.
std::string Padded(std::string_view label) {
  std::string line = "  " + std::string(label);
  line.resize(std::max<std::size_t>(line.size() + 1, 18), ' ');
  return line;
}

// A float as a JSON number; JSON has none for infinities and NaN.
std::string JsonNumber(float value) { return std::isfinite(value) ? ShortestText(value) : "null"; }

std::string JsonNumbers(const std::vector<float>& values) {
  std::string text = "[";
  for (const float value : values) text += (text.size() > 1 ? "," : "") + JsonNumber(value);
  return text + "]";
}

// Turns "not known" into null. The title goes through JsonString instead, so an empty title stays
// an empty string.
std::string JsonNameOrNull(std::string_view name) {
  return name.empty() ? "null" : JsonString(name);
}

// The length of the UTF-8 sequence that starts the text; 0 when it starts with none.
std::size_t Utf8SequenceLength(std::string_view text) {
  // Reads the first byte unconditionally, so the text must not be empty. Leads C0 and C1 could
  // only start overlong forms and leads above F4 only codes past U+10FFFF, so they are refused by
  // the ranges below.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t least = 0;  // the smallest code point of that length: no overlong forms
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80U) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, which
    // is at least 0x800 and so gives length 3. E0 80 80 ends as 0, below that least value, and
    // gives 0.
    code = (code << 6U) | (next & 0x3FU);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= least && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

ScanValues ScanValuesOf(const Scan& scan) {
  ScanValues values;
  values.title = scan.title;
  values.twoThetaStart = scan.twoThetaStart;
  values.twoThetaEnd = scan.twoThetaEnd;
  values.twoThetaStep = scan.twoThetaStep;
  values.points = static_cast<std::int32_t>(scan.size());
  values.countTime = scan.countTime;
  values.wavelength1 = scan.alpha1;
  values.wavelength2 = scan.alpha2;
  values.intensityRatio = scan.ratio;
  // One point with a usable sigma is enough; a list that is empty or holds only smaller values
  // counts as having none.
  values.sigmas =
      std::any_of(scan.sigmas.begin(), scan.sigmas.end(), [](float s) { return s >= kLeastSigma; });
  const std::size_t held = scan.size();
  // With fewer than six points the two lists overlap: a scan of two points gives both points in
  // each, and an empty scan gives two empty lists.
  const std::size_t shown = std::min(held, kCountsShown);
  const auto counts = scan.intensities.begin();
  values.firstCounts.assign(counts, counts + static_cast<std::ptrdiff_t>(shown));
  values.lastCounts.assign(counts + static_cast<std::ptrdiff_t>(held - shown),
                           counts + static_cast<std::ptrdiff_t>(held));
  return values;
}

std::string ShortestText(float value) {
  // The buffer needs no length check: the shortest form of a float, sign and exponent included, is
  // far below 32 characters. The text is not terminated by a null, hence the end pointer.
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return {text.data(), end};
}

namespace {
// Declared ahead of its body because the two public functions that follow call it.
std::string JsonText(std::string_view text, bool bytesAsSurrogates);
}  // namespace

std::string JsonString(std::string_view text) { return JsonText(text, false); }

std::string JsonFileName(std::string_view name) { return JsonText(name, true); }

namespace {
std::string JsonText(std::string_view text, bool bytesAsSurrogates) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string json = "\"";
  // The step is left out of the loop head because it varies: a valid UTF-8 sequence is copied
  // whole and skipped by its length, anything else moves on by one byte. A stray lead byte
  // therefore does not swallow the valid text behind it.
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(text.substr(at)); length > 0) {
        json.append(text.substr(at, length));
        at += length;
        continue;
      }
      if (bytesAsSurrogates) {
        // A file name is bytes: one that is no UTF-8 is kept as the lone surrogate U+DC80 + its
        // value, as Python's file names hold it (os.fsencode gives the bytes back).
        json += "\\udc";
        json += kHex[byte >> 4U];
        json += kHex[byte & 0x0FU];
      } else {
        // A byte of another encoding: taken as the Latin-1 character of its value.
        json += static_cast<char>(0xC0U | (byte >> 6U));
        json += static_cast<char>(0x80U | (byte & 0x3FU));
      }
    } else if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      json += kHex[byte >> 4U];
      json += kHex[byte & 0x0FU];
    } else {
      json += c;
    }
    ++at;
  }
  return json + "\"";
}
}  // namespace

std::vector<std::string> InfoLines(const ScanInfo& info) {
  std::vector<std::string> lines{info.file};
  const auto line = [&lines](std::string_view label, const std::string& value) {
    lines.push_back(Padded(label) + value);
  };
  // FormatAt is asked only after this test, since lower indexes stand for no format.
  if (info.format >= kFirstRealFormat) {
    const FormatInfo& format = FormatAt(info.format);
    const std::string how =
        info.chosenBy == "--from" ? "named by --from" : "from its " + std::string(info.chosenBy);
    line("format", std::string(format.batchId) + " (" + std::string(format.name) + "), " + how);
  } else {
    line("format", "none");
  }
  // A look-alike is reported ahead of any format that the content detection also gave.
  if (!info.content.lookAlike.empty()) {
    line("content", "looks like a " + std::string(info.content.lookAlike) + " file, not read here");
  } else if (info.content.format >= kFirstRealFormat) {
    line("content", std::string(FormatAt(info.content.format).batchId) + ", " +
                        std::string(LikenessWord(info.content.likeness)));
  } else {
    line("content", "not a scan read here");
  }
  // Without a reading the report ends after the format and content lines; the reason in
  // info.failure is not among them, whereas InfoJson writes it as "error".
  if (!info.values) return lines;
  const ScanValues& v = *info.values;
  line("title", v.title);
  line("2theta start", ShortestText(v.twoThetaStart));
  line("2theta end", ShortestText(v.twoThetaEnd));
  line("2theta step", ShortestText(v.twoThetaStep));
  line("points", std::to_string(v.points));
  line("count time", ShortestText(v.countTime));
  line("wavelengths", ShortestText(v.wavelength1) + " " + ShortestText(v.wavelength2));
  line("intensity ratio", ShortestText(v.intensityRatio));
  line("sigmas", v.sigmas ? "yes" : "no");
  line("first counts", Joined(v.firstCounts));
  line("last counts", Joined(v.lastCounts));
  return lines;
}

std::string InfoJson(const ScanInfo& info) {
  const bool formatKnown = info.format >= kFirstRealFormat;
  const bool contentKnown = info.content.format >= kFirstRealFormat;
  std::string json = "{\"file\":" + JsonFileName(info.file);
  json += ",\"format\":" + JsonNameOrNull(formatKnown ? FormatAt(info.format).batchId : "");
  json += ",\"chosenBy\":" + JsonNameOrNull(formatKnown ? info.chosenBy : "");
  json +=
      ",\"content\":" + JsonNameOrNull(contentKnown ? FormatAt(info.content.format).batchId : "");
  json += ",\"likeness\":" + JsonString(LikenessWord(info.content.likeness));
  json += ",\"lookAlike\":" + JsonNameOrNull(info.content.lookAlike);
  // The object has either an "error" or the figures, so a consumer can tell the two cases apart by
  // that key.
  if (!info.values) return json + ",\"error\":" + JsonString(info.failure) + "}";
  const ScanValues& v = *info.values;
  json += ",\"title\":" + JsonString(v.title);
  json += ",\"twoThetaStart\":" + JsonNumber(v.twoThetaStart);
  json += ",\"twoThetaEnd\":" + JsonNumber(v.twoThetaEnd);
  json += ",\"twoThetaStep\":" + JsonNumber(v.twoThetaStep);
  json += ",\"points\":" + std::to_string(v.points);
  json += ",\"countTime\":" + JsonNumber(v.countTime);
  json += ",\"wavelength1\":" + JsonNumber(v.wavelength1);
  json += ",\"wavelength2\":" + JsonNumber(v.wavelength2);
  json += ",\"intensityRatio\":" + JsonNumber(v.intensityRatio);
  // The std::string is needed: a literal cannot be added to the plain character pointer that the
  // choice yields.
  json += std::string(",\"sigmas\":") + (v.sigmas ? "true" : "false");
  json += ",\"firstCounts\":" + JsonNumbers(v.firstCounts);
  json += ",\"lastCounts\":" + JsonNumbers(v.lastCounts);
  return json + "}";
}

}  // namespace kavit
