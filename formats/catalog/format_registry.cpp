/*
 * Turns one compile-time table of format entries into the input and output lists, the lookups by
 * row, extension, batch id and file pattern, and the dispatch to a format's reader or writer. A
 * format is identified by its place in the table counted from 1, so a list row is first turned
 * into an index, and that index picks the entry. The lists hold indices rather than entries, so
 * the output list can leave formats out without renumbering the others. Reading adds a step to the
 * dispatch: after a notThisFormat answer the input is sampled again, so that the session can say
 * what the content resembles.
 */
#include "formats/catalog/format_registry.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/session.h"
#include "core/text.h"
#include "formats/ascii_xy.h"
#include "formats/ascii_xye.h"
#include "formats/bruker_brml.h"
#include "formats/bruker_raw.h"
#include "formats/catalog/detection.h"
#include "formats/column_table.h"
#include "formats/dbw.h"
#include "formats/fit2d_chi.h"
#include "formats/fullprof_xys.h"
#include "formats/gsas.h"
#include "formats/gsas_cif.h"
#include "formats/gsas_fxye.h"
#include "formats/ill_d1a.h"
#include "formats/ill_d1b.h"
#include "formats/mdi_asc.h"
#include "formats/mdi_mdi.h"
#include "formats/philips_rd.h"
#include "formats/philips_udf.h"
#include "formats/psi_dmc.h"
#include "formats/riet7.h"
#include "formats/rigaku_dat.h"
#include "formats/rigaku_ras.h"
#include "formats/rigaku_rasx.h"
#include "formats/scintag_ard.h"
#include "formats/siemens_uxd.h"
#include "formats/stoe_ascii.h"
#include "formats/stoe_raw.h"
#include "formats/xrdml.h"

namespace kavit {

namespace {

// The blank entry of the lists, then every format in the order of the main dialog's lists: each
// codec declares its own entry beside its reader and writer.
constexpr FormatInfo kBlankFormat{.filterDescription = "All Files",
                                  .filterPattern = "*.*",
                                  .extensionCode = "   ",
                                  .offeredForOutput = true};

// The output list shows the entries up to and including Scintag ARD, which cannot be written
// and is answered with "not yet available"; the rest are read only.
constexpr std::array kRegistry{
    kBlankFormat,       kAsciiXyFormat,     kGsasFormat,     kStoeRawFormat,   kSiemensUxdFormat,
    kScintagArdFormat,  kDbwFormat,         kMdiAscFormat,   kMdiMdiFormat,    kGsasCifFormat,
    kStoeAsciiFormat,   kPhilipsUdfFormat,  kXrdmlFormat,    kBrukerRawFormat, kBrukerBrmlFormat,
    kRigakuRasFormat,   kRigakuRasxFormat,  kGsasFxyeFormat, kAsciiXyeFormat,  kFit2dChiFormat,
    kFullprofXysFormat, kColumnTableFormat, kCsvFormat,      kPhilipsRdFormat, kRigakuDatFormat,
    kPsiDmcFormat,      kRiet7Format,       kIllD1aFormat,   kIllD1bFormat,
};

// The rows of a list, as format indices: every entry for the input list, the entries offered for
// output (in the registry's order) for the output list.
template <bool kOutput>
constexpr auto ListedFormats() {
  // The length of an array is part of its type, so a first pass counts the entries. Its condition
  // must stay the same as that of the filling loop below: a count too small would not compile, one
  // too large would leave zeros at the end.
  constexpr std::size_t kCount = [] {
    std::size_t n = 0;
    for (const FormatInfo& format : kRegistry) n += !kOutput || format.offeredForOutput ? 1 : 0;
    return n;
  }();
  std::array<FormatIndex, kCount> formats{};
  std::size_t row = 0;
  for (std::size_t i = 0; i < kRegistry.size(); ++i) {
    // The place in the table, not the row, gives the index: kAsciiXyFormat at place 1 becomes
    // index 2 in whichever list it stands.
    if (!kOutput || kRegistry[i].offeredForOutput) formats[row++] = static_cast<FormatIndex>(i + 1);
  }
  return formats;
}

constexpr auto kInputFormats = ListedFormats<false>();
constexpr auto kOutputFormats = ListedFormats<true>();

}  // namespace

std::span<const FormatInfo> FormatRegistry() { return kRegistry; }

const FormatInfo& FormatAt(FormatIndex index) {
  // An index of 0 wraps to a huge unsigned value in the cast, so at() throws std::out_of_range for
  // it just as for an index past the end.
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
  // A row handed back unchanged is not an index to look up: FormatAt throws for 0.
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
  // Padded with blanks and cut at three characters to match the width of the codes: "xy" becomes
  // "XY " and "rasx" becomes "RAS". The comparison below is exact, so the codes in the table must
  // be in upper case.
  std::string folded(3, ' ');
  for (std::size_t i = 0; i < 3 && i < extension.size(); ++i) folded[i] = AsciiUpper(extension[i]);
  for (const FormatIndex format : ListFormats(list)) {
    if (format >= kFirstRealFormat && FormatAt(format).extensionCode == folded) return format;
  }
  return 1;
}

// Further names the files of a format go by, beside its own pattern: names that tell no
// format, whose content gives them to this one.
struct OtherNames {
  // Must equal the batchId of a registry entry; with an id that no entry has, the patterns would
  // be left out without an error.
  std::string_view batchId;
  // A format with a single further name can leave the second place empty, since ReadablePatterns
  // skips empty patterns.
  std::array<std::string_view, 2> patterns;
};
constexpr std::array kOtherNames{
    OtherNames{"ascii-xy", {"*.xy", "*.txt"}},
    OtherNames{"gsas", {"*.gda", "*.gss"}},
};

std::vector<std::string_view> ReadablePatterns() {
  std::vector<std::string_view> patterns;
  const auto add = [&patterns](std::string_view pattern) {
    // A linear search instead of a set keeps the order in which the patterns were first met.
    if (!pattern.empty() && std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
      patterns.push_back(pattern);
  };
  for (const FormatIndex format : kInputFormats) {
    const FormatInfo& info = FormatAt(format);
    // The blank entry must stay out because its "*.*" matches any file. A format without a reader
    // still has its row in the input list but adds no pattern.
    if (format < kFirstRealFormat || info.read == nullptr) continue;
    add(info.filterPattern);
    for (const OtherNames& other : kOtherNames) {
      if (other.batchId != info.batchId) continue;
      for (const std::string_view pattern : other.patterns) add(pattern);
    }
  }
  return patterns;
}

std::optional<FormatIndex> FormatByBatchId(std::string_view id, FormatList list) {
  for (const FormatIndex format : ListFormats(list)) {
    // The id is compared exactly, so unlike in ExtensionToFormat the case of letters matters.
    if (format >= kFirstRealFormat && FormatAt(format).batchId == id) return format;
  }
  return std::nullopt;
}

std::optional<std::string> ExplainRefusal(const Session& session) {
  const Channel& in = session.inputChannel;
  const FormatIndex reading = session.selection.inputFormat;
  // Input held in memory has no file to sample, so this is asked before any path is used.
  if (const std::optional<std::string_view> bytes = in.memoryInput()) {
    // Some recognisers need to know that nothing follows the sample: StructureCif, for one,
    // answers only for a file seen whole. Input exactly as long as the window still counts as
    // whole.
    const bool whole = bytes->size() <= kDetectionWindow;
    return ContentLooksLikeOf(SampleOf(bytes->substr(0, kDetectionWindow), whole), reading);
  }
  const std::string& path = in.path();
  return ContentLooksLike(path.empty() ? session.selection.inputPath.trimmed() : path, reading);
}

ConversionStatus ReadFormat(FormatIndex format, Session& session) {
  const ReadFunction reader = FormatAt(format).read;
  const ConversionStatus status =
      reader != nullptr ? reader(session) : ConversionStatus::notAvailable;
  if (status == ConversionStatus::notThisFormat) {
    // The refusal is replaced only when the content tells something; otherwise session.refusal
    // keeps what it held.
    if (std::optional<std::string> seen = ExplainRefusal(session)) session.refusal = *seen;
  }
  return status;
}

ConversionStatus WriteFormat(FormatIndex format, Session& session) {
  const WriteFunction writer = FormatAt(format).write;
  return writer != nullptr ? writer(session) : ConversionStatus::notAvailable;
}

}  // namespace kavit
