#include "formats/catalog/look_alikes.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "formats/support/scan_input.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

bool StartsWith(const FileSample& sample, std::string_view signature) {
  return sample.bytes.starts_with(signature);
}

bool Holds(const FileSample& sample, std::string_view text) {
  return sample.bytes.find(text) != std::string_view::npos;
}

// The text after a UTF-8 byte order mark and the blanks and line ends before the first sign.
std::string_view TextStart(const FileSample& sample) {
  std::string_view text = sample.bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// ---- GSAS banks of another layout than constant-step counts -----------------------------------

// Whether the BANK line of a GSAS file holds one of the words.
bool BankLineHolds(const FileSample& sample, std::initializer_list<std::string_view> words) {
  const std::optional<std::string> bank = GsasBankLine(sample);
  if (!bank) return false;
  const std::vector<std::string_view> found = WordsIn(*bank);
  return std::any_of(found.begin(), found.end(), [&](std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  });
}

bool GsasAlt(const FileSample& sample) { return BankLineHolds(sample, {"ALT"}); }
bool GsasRalf(const FileSample& sample) { return BankLineHolds(sample, {"RALF"}); }

// Time-of-flight banks are binned in time: TIME_MAP, TIME and the logarithmic SLOG and LOG6.
bool GsasTimeOfFlight(const FileSample& sample) {
  const std::optional<std::string> bank = GsasBankLine(sample);
  if (!bank) return false;
  const std::vector<std::string_view> words = WordsIn(*bank);
  return std::any_of(words.begin(), words.end(), [](std::string_view word) {
    return word.starts_with("TIME") || word == "SLOG" || word == "LOG6";
  });
}

// ---- CIF ---------------------------------------------------------------------------------------

bool IsCif(const FileSample& sample) {
  const std::span<const std::string_view> lines = FirstLines(sample, kHeaderLines);
  return sample.text && std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
           return LineStartsWith(line, "data_");
         });
}

bool TimeOfFlightCif(const FileSample& sample) {
  return IsCif(sample) && Holds(sample, "_pd_meas_time_of_flight");
}

// A CIF seen whole that describes a structure and holds no powder pattern at all.
bool StructureCif(const FileSample& sample) {
  if (!sample.whole || !IsCif(sample)) return false;
  return (Holds(sample, "_cell_length_a") || Holds(sample, "_atom_site_")) &&
         !Holds(sample, "_pd_");
}

// ---- text and XML of other instruments ----------------------------------------------------------

// XML and zip archives hold the scans of some formats read here: such a container is named only
// when no reader here is certain of the file.
bool NoFormatIsCertain(const FileSample& sample) {
  const std::span<const FormatInfo> formats = FormatRegistry();
  return std::none_of(formats.begin(), formats.end(), [&sample](const FormatInfo& format) {
    return format.detect != nullptr && format.detect(sample) == Likeness::certain;
  });
}

bool Xml(const FileSample& sample) {
  const std::string_view text = TextStart(sample);
  return (text.starts_with("<?xml") || text.starts_with("<!--")) && NoFormatIsCertain(sample);
}

// ---- archives ----------------------------------------------------------------------------------

bool ZipArchive(const FileSample& sample) {
  return (StartsWith(sample, kZipSignature) || StartsWith(sample, "PK\x05\x06")) &&
         NoFormatIsCertain(sample);
}

bool GzipArchive(const FileSample& sample) { return StartsWith(sample, "\x1F\x8B"); }

// ---- pictures and documents --------------------------------------------------------------------

bool PngImage(const FileSample& sample) { return StartsWith(sample, "\x89PNG\r\n\x1A\n"); }
bool JpegImage(const FileSample& sample) { return StartsWith(sample, "\xFF\xD8\xFF"); }
bool GifImage(const FileSample& sample) {
  return StartsWith(sample, "GIF87a") || StartsWith(sample, "GIF89a");
}
bool TiffImage(const FileSample& sample) {
  return StartsWith(sample, std::string_view("II*\0", 4)) ||
         StartsWith(sample, std::string_view("MM\0*", 4));
}
// "BM", the file size, then four reserved bytes that are zero: a text that happens to begin
// with "BM" has no zero bytes there.
bool BmpImage(const FileSample& sample) {
  constexpr std::size_t kFileHeader = 14;
  return StartsWith(sample, "BM") && sample.bytes.size() >= kFileHeader &&
         sample.bytes.substr(6, 4) == std::string_view("\0\0\0\0", 4);
}
bool PdfDocument(const FileSample& sample) { return StartsWith(sample, "%PDF-"); }

constexpr std::array<LookAlike, 14> kLookAlikes{{
    {"GSAS RALF", GsasRalf},  // RALF banks hold ALT records: the binning names them
    {"GSAS TIME-OF-FLIGHT", GsasTimeOfFlight},
    {"GSAS ALT", GsasAlt},
    {"TIME-OF-FLIGHT CIF", TimeOfFlightCif},
    {"CRYSTAL STRUCTURE CIF", StructureCif},
    {"XML", Xml},
    {"ZIP ARCHIVE", ZipArchive},
    {"GZIP ARCHIVE", GzipArchive},
    {"PNG IMAGE", PngImage},
    {"JPEG IMAGE", JpegImage},
    {"GIF IMAGE", GifImage},
    {"TIFF IMAGE", TiffImage},
    {"BMP IMAGE", BmpImage},
    {"PDF DOCUMENT", PdfDocument},
}};

}  // namespace

std::span<const LookAlike> LookAlikes() { return kLookAlikes; }

std::string_view RecogniseLookAlike(const FileSample& sample) {
  for (const LookAlike& lookAlike : kLookAlikes) {
    if (lookAlike.recognise(sample)) return lookAlike.name;
  }
  return {};
}

}  // namespace kavit
