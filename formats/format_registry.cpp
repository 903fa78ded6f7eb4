#include "formats/format_registry.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text.h"
#include "formats/ascii_xy.h"
#include "formats/ascii_xye.h"
#include "formats/bruker_brml.h"
#include "formats/bruker_raw.h"
#include "formats/dbw.h"
#include "formats/gsas.h"
#include "formats/gsas_cif.h"
#include "formats/gsas_fxye.h"
#include "formats/mdi_asc.h"
#include "formats/mdi_mdi.h"
#include "formats/philips_udf.h"
#include "formats/rigaku_ras.h"
#include "formats/rigaku_rasx.h"
#include "formats/scintag_ard.h"
#include "formats/siemens_uxd.h"
#include "formats/stoe_ascii.h"
#include "formats/stoe_raw.h"
#include "formats/xrdml.h"

namespace kavit {

namespace {

// What each writer keeps of a scan, read off its layouts.
using Form = WrittenNumber::Form;

// "(2X, F7.3, ',', F10.3[, ',', F10.3])" for each point; the title line (A60) and the sigma
// column are the user's choice when the file is written, not limits of the format.
constexpr OutputCapacity kAsciiXyKeeps{
    .twoThetaStart = {Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaStep = {Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaEachPoint = true,
    .intensities = {Form::rounded, 3, 1.0, "F10.3"},
    .sigmas = true,
    .titleWidth = 60,
};

// Start and step in centidegrees on the BANK line (2F10.5), intensity and esd pairs
// "(5(F8.0, F8.2))", the title after three blanks (A60).
constexpr OutputCapacity kGsasKeeps{
    .twoThetaStart = {Form::rounded, 5, 100.0, "F10.5 centidegrees"},
    .twoThetaStep = {Form::rounded, 5, 100.0, "F10.5 centidegrees"},
    .intensities = {Form::rounded, 0, 1.0, "F8.0"},
    .sigmas = true,
    .titleWidth = 60,
};

// Binary reals for the angles, wavelengths and count time; counts as 32-bit integers; the
// title in a field of 72; the point count read back is the 16-bit one.
constexpr OutputCapacity kStoeRawKeeps{
    .twoThetaStart = {Form::binary, 0, 1.0, "a 32-bit real"},
    .twoThetaStep = {Form::binary, 0, 1.0, "a 32-bit real"},
    .intensities = {Form::truncated, 0, 1.0, "32-bit integers"},
    .titleWidth = 60,
    .wavelengths = true,
    .countTime = true,
    .mostPoints = 32767,
    .pointCountField = "a 16-bit point count",
};

// "_START=" F7.3, "_STEPSIZE=" F7.4, "_STEPCOUNT=" I5, counts "(8F8.0)"; the sample name up to
// its first run of three blanks; "_WL1", "_WL2", "_WLRATIO" and "_STEPTIME".
constexpr OutputCapacity kSiemensUxdKeeps{
    .twoThetaStart = {Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaStep = {Form::rounded, 4, 1.0, "F7.4"},
    .intensities = {Form::rounded, 0, 1.0, "F8.0"},
    .titleWidth = 60,
    .titleEndsAtThreeBlanks = true,
    .wavelengths = true,
    .intensityRatio = true,
    .countTime = true,
    .mostPoints = 99999,
    .pointCountField = "_STEPCOUNT, I5",
};

// "(3F8.3, 2X, A50)" for start, step, end and title; whole counts "(I7, 7I8)", truncated.
constexpr OutputCapacity kDbwKeeps{
    .twoThetaStart = {Form::rounded, 3, 1.0, "F8.3"},
    .twoThetaStep = {Form::rounded, 3, 1.0, "F8.3"},
    .intensities = {Form::truncated, 0, 1.0, "I7 and I8"},
    .titleWidth = 50,
};

// Every number of the scan as the shortest decimal that reads back as the same single-precision
// value; the positions point by point (in centidegrees), the start and the step on the BANK line.
// Each point has an esd; alpha1 alone as a comment line; the title line (A80) holds any title.
constexpr OutputCapacity kGsasFxyeKeeps{
    .twoThetaStart = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaStep = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaEachPoint = true,
    .intensities = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .sigmas = true,
    .countingSigmas = OutputCapacity::CountingSigmas::always,
    .titleWidth = 60,
    .wavelengths = true,
    .alpha1Only = true,
};

// As FXYE, in degrees; the sigma column only where the scan knows sigmas; alpha1 alone on the
// first line; no title.
constexpr OutputCapacity kAsciiXyeKeeps{
    .twoThetaStart = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaStep = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaEachPoint = true,
    .intensities = {Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .sigmas = true,
    .countingSigmas = OutputCapacity::CountingSigmas::besideKnownOnes,
    .wavelengths = true,
    .alpha1Only = true,
};

// The output list shows the entries up to and including Scintag ARD, which cannot be written
// and is answered with "not yet available"; the rest are read only.
constexpr std::array<FormatInfo, 19> kRegistry{{
    {"", "", "All Files", "*.*", "   ", "", true, nullptr, nullptr, nullptr},
    {"Ascii x-y", "Ascii x-y", "Ascii .dat", "*.dat", "DAT", "ascii-xy", true, DetectAsciiXy,
     ReadAsciiXy, WriteAsciiXy, kAsciiXyKeeps},
    {"GSAS cw data", "GSAS cw data", "GSAS cw data", "*.gsa", "GSA", "gsas", true, DetectGsas,
     ReadGsas, WriteGsas, kGsasKeeps},
    {"Stoe raw", "Stoe raw", "Stoe raw", "*.raw", "RAW", "stoe-raw", true, DetectStoeRaw,
     ReadStoeRaw, WriteStoeRaw, kStoeRawKeeps},
    {"Siemens uxd", "Siemans uxd", "Siemans uxd", "*.uxd", "UXD", "uxd", true, DetectSiemensUxd,
     ReadSiemensUxd, WriteSiemensUxd, kSiemensUxdKeeps},
    {"Scintag ard", "Scintag ard", "Scintag Files", "*.ard", "ARD", "ard", true, DetectScintagArd,
     ReadScintagArd, nullptr},
    {"DBW", "DBW", "DBW", "*.dbw", "DBW", "dbw", true, DetectDbw, ReadDbw, WriteDbw, kDbwKeeps},
    {"MDI asc", "MDI asc", "MDI asc", "*.asc", "ASC", "mdi-asc", false, DetectMdiAsc, ReadMdiAsc,
     nullptr},
    {"MDI mdi", "MDI mdi", "MDI mdi", "*.mdi", "MDI", "mdi", false, DetectMdiMdi, ReadMdiMdi,
     nullptr},
    {"GSAS cif", "GSAS cif", "GSAS cif", "*.cif", "CIF", "gsas-cif", false, DetectGsasCif,
     ReadGsasCif, nullptr},
    {"Stoe ascii", "Stoe ascii", "Stoe Ascii", "*.asc", "ASC", "stoe-ascii", false, DetectStoeAscii,
     ReadStoeAscii, nullptr},
    {"Philips udf", "Phillips udf", "Phillips udf", "*.udf", "UDF", "udf", false, DetectPhilipsUdf,
     ReadPhilipsUdf, nullptr},
    {"PANalytical xrdml", "PANalytical xrdml", "PANalytical xrdml", "*.xrdml", "XRD", "xrdml",
     false, DetectXrdml, ReadXrdml, nullptr},
    {"Bruker raw", "Bruker raw", "Bruker raw", "*.raw", "RAW", "bruker-raw", false, DetectBrukerRaw,
     ReadBrukerRaw, nullptr},
    {"Bruker brml", "Bruker brml", "Bruker brml", "*.brml", "BRM", "brml", false, DetectBrukerBrml,
     ReadBrukerBrml, nullptr},
    {"Rigaku ras", "Rigaku ras", "Rigaku ras", "*.ras", "RAS", "ras", false, DetectRigakuRas,
     ReadRigakuRas, nullptr},
    {"Rigaku rasx", "Rigaku rasx", "Rigaku rasx", "*.rasx", "RAS", "rasx", false, DetectRigakuRasx,
     ReadRigakuRasx, nullptr},
    {"GSAS fxye", "GSAS fxye", "GSAS fxye", "*.fxye", "FXY", "fxye", true, DetectGsasFxye,
     ReadGsasFxye, WriteGsasFxye, kGsasFxyeKeeps},
    {"Ascii xye", "Ascii xye", "Ascii xye", "*.xye", "XYE", "xye", true, DetectAsciiXye,
     ReadAsciiXye, WriteAsciiXye, kAsciiXyeKeeps},
}};

// The rows of a list, as format indices: every entry for the input list, the entries offered for
// output (in the registry's order) for the output list.
template <bool kOutput>
constexpr auto ListedFormats() {
  constexpr std::size_t kCount = [] {
    std::size_t n = 0;
    for (const FormatInfo& format : kRegistry) n += !kOutput || format.offeredForOutput ? 1 : 0;
    return n;
  }();
  std::array<FormatIndex, kCount> formats{};
  std::size_t row = 0;
  for (std::size_t i = 0; i < kRegistry.size(); ++i) {
    if (!kOutput || kRegistry[i].offeredForOutput) formats[row++] = static_cast<FormatIndex>(i + 1);
  }
  return formats;
}

constexpr auto kInputFormats = ListedFormats<false>();
constexpr auto kOutputFormats = ListedFormats<true>();

}  // namespace

std::span<const FormatInfo> FormatRegistry() { return kRegistry; }

const FormatInfo& FormatAt(FormatIndex index) {
  return kRegistry.at(static_cast<std::size_t>(index - 1));
}

std::span<const FormatIndex> ListFormats(FormatList list) {
  if (list == FormatList::output) return kOutputFormats;
  return kInputFormats;
}

std::int32_t InputFormatCount() { return static_cast<std::int32_t>(kInputFormats.size()); }

std::int32_t OutputFormatCount() { return static_cast<std::int32_t>(kOutputFormats.size()); }

FormatIndex FormatAtRow(FormatList list, std::int32_t row) {
  const std::span<const FormatIndex> formats = ListFormats(list);
  if (row < 1 || row > static_cast<std::int32_t>(formats.size())) return row;
  return formats[static_cast<std::size_t>(row - 1)];
}

std::int32_t RowOfFormat(FormatList list, FormatIndex format) {
  const std::span<const FormatIndex> formats = ListFormats(list);
  const auto found = std::find(formats.begin(), formats.end(), format);
  if (found == formats.end()) return format < kFirstRealFormat ? format : 1;
  return static_cast<std::int32_t>(found - formats.begin()) + 1;
}

FormatIndex ExtensionToFormat(std::string_view extension, FormatList list) {
  std::string folded(3, ' ');
  for (std::size_t i = 0; i < 3 && i < extension.size(); ++i) folded[i] = AsciiUpper(extension[i]);
  for (const FormatIndex format : ListFormats(list)) {
    if (format >= kFirstRealFormat && FormatAt(format).extensionCode == folded) return format;
  }
  return 1;
}

std::optional<FormatIndex> FormatByBatchId(std::string_view id, FormatList list) {
  for (const FormatIndex format : ListFormats(list)) {
    if (format >= kFirstRealFormat && FormatAt(format).batchId == id) return format;
  }
  return std::nullopt;
}

ConversionStatus ReadFormat(FormatIndex format, Session& session) {
  const ReadFunction reader = FormatAt(format).read;
  return reader != nullptr ? reader(session) : ConversionStatus::notAvailable;
}

ConversionStatus WriteFormat(FormatIndex format, Session& session) {
  const WriteFunction writer = FormatAt(format).write;
  return writer != nullptr ? writer(session) : ConversionStatus::notAvailable;
}

}  // namespace kavit
