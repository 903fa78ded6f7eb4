#include "formats/rigaku_rasx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/rigaku_ras.h"
#include "formats/support/scan_input.h"
#include "formats/support/xml_elements.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- the members of the archive ----------------------------------------------------------------

// A scan's profile, "Data<group>/Profile<number>.txt", and the numbers as the name writes them.
struct Profile {
  std::string name;
  std::uint64_t group = 0;
  std::uint64_t number = 0;
  std::string groupDigits;
  std::string numberDigits;
};

// The digits that begin a text, taken off it, and the number they write.
std::optional<std::uint64_t> LeadingNumber(std::string_view& text, std::string& digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  digits = text.substr(0, static_cast<std::size_t>(end - text.data()));
  text.remove_prefix(digits.size());
  return value;
}

std::optional<Profile> ProfileNamed(const std::string& name) {
  constexpr std::string_view kGroup = "Data";
  constexpr std::string_view kProfile = "/Profile";
  constexpr std::string_view kText = ".txt";
  Profile profile;
  profile.name = name;
  std::string_view rest = name;
  if (!rest.starts_with(kGroup)) return std::nullopt;
  rest.remove_prefix(kGroup.size());
  const std::optional<std::uint64_t> group = LeadingNumber(rest, profile.groupDigits);
  if (!group || !rest.starts_with(kProfile)) return std::nullopt;
  rest.remove_prefix(kProfile.size());
  const std::optional<std::uint64_t> number = LeadingNumber(rest, profile.numberDigits);
  if (!number || rest != kText) return std::nullopt;
  profile.group = *group;
  profile.number = *number;
  return profile;
}

// Every profile of the archive, in the order of their numbers, whatever the archive's order.
std::vector<Profile> ProfilesOf(const ZipArchive& zip) {
  std::vector<Profile> profiles;
  for (const std::string& name : zip.names()) {
    if (std::optional<Profile> profile = ProfileNamed(name)) profiles.push_back(*profile);
  }
  std::sort(profiles.begin(), profiles.end(), [](const Profile& a, const Profile& b) {
    return a.group != b.group ? a.group < b.group : a.number < b.number;
  });
  return profiles;
}

// The conditions of a profile stand beside it under the name the instruments misspell; the
// right spelling is taken too. What became of the last member tried: whole when one is read.
ZipArchive::Taken ConditionsOf(const ZipArchive& zip, const Profile& profile, std::string& text) {
  ZipArchive::Taken taken = ZipArchive::Taken::missing;
  for (const std::string_view stem : {"/MesurementConditions", "/MeasurementConditions"}) {
    std::string name = "Data";
    name.append(profile.groupDigits).append(stem).append(profile.numberDigits).append(".xml");
    taken = zip.take(name, text);
    if (taken == ZipArchive::Taken::whole || taken == ZipArchive::Taken::tooLarge) return taken;
  }
  return taken;
}

// ---- the measurement conditions ----------------------------------------------------------------

// The elements read, by their path below the document's root, and the condition each fills.
struct ConditionElement {
  std::string_view path;
  std::string RigakuConditions::*condition;
};
constexpr std::array<ConditionElement, 13> kConditionElements{{
    {"GeneralInformation/SampleName", &RigakuConditions::sample},
    {"HWConfigurations/XrayGenerator/WaveType", &RigakuConditions::waveType},
    {"HWConfigurations/XrayGenerator/WavelengthKalpha1", &RigakuConditions::alpha1},
    {"HWConfigurations/XrayGenerator/WavelengthKalpha2", &RigakuConditions::alpha2},
    {"HWConfigurations/XrayGenerator/WavelengthKbeta", &RigakuConditions::beta},
    {"ScanInformation/AxisName", &RigakuConditions::axisId},
    {"ScanInformation/Mode", &RigakuConditions::mode},
    {"ScanInformation/Start", &RigakuConditions::start},
    {"ScanInformation/Step", &RigakuConditions::step},
    {"ScanInformation/Speed", &RigakuConditions::speed},
    {"ScanInformation/SpeedUnit", &RigakuConditions::speedUnit},
    {"ScanInformation/IntensityUnit", &RigakuConditions::intensityUnit},
    {"ScanInformation/DataCount", &RigakuConditions::dataCount},
}};

std::string TextAt(pugi::xml_node node, std::string_view path) {
  while (node && !path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    node = ChildNamed(node, path.substr(0, slash));
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return node ? std::string(node.child_value()) : std::string();
}

std::optional<RigakuConditions> ConditionsIn(const std::string& text) {
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) return std::nullopt;
  const pugi::xml_node root = document.document_element();
  RigakuConditions conditions;
  for (const ConditionElement& element : kConditionElements) {
    conditions.*element.condition = TextAt(root, element.path);
  }
  return conditions;
}

// ---- reading -----------------------------------------------------------------------------------

class RasxReader {
 public:
  explicit RasxReader(ScanInput& input) : input_(input), scan_(input) {}

  void read() {
    std::string bytes;
    const std::unique_ptr<ZipArchive> zip = OpenZippedScan(input_, bytes);
    if (zip) readScan(*zip);
  }

 private:
  bool readScan(const ZipArchive& zip) {
    const std::vector<Profile> profiles = ProfilesOf(zip);
    if (profiles.empty()) return input_.refuse("NO PROFILE OF A SCAN IN THE ARCHIVE");
    const std::size_t most = std::numeric_limits<std::int32_t>::max();
    const std::optional<std::int32_t> chosen =
        input_.chooseScan(static_cast<std::int32_t>(std::min(profiles.size(), most)));
    if (!chosen) return false;
    const Profile& profile = profiles[static_cast<std::size_t>(*chosen)];

    RigakuConditions conditions;
    std::string text;
    const ZipArchive::Taken taken = ConditionsOf(zip, profile, text);
    if (taken == ZipArchive::Taken::tooLarge ||
        (taken == ZipArchive::Taken::whole && !XmlWithinBounds(text))) {
      return input_.tooLarge();
    }
    if (taken == ZipArchive::Taken::whole) {
      const std::optional<RigakuConditions> read = ConditionsIn(text);
      if (!read) return input_.failAt(ConversionStatus::conversionError, 0);
      conditions = *read;
    } else {
      input_.note("no measurement conditions beside " + profile.name);
    }
    const std::string refusal = RigakuScan::AxisRefusal(conditions);
    if (!refusal.empty()) return input_.refuse(refusal);

    std::string profileText;
    const ZipArchive::Taken profileTaken = zip.take(profile.name, profileText);
    if (profileTaken == ZipArchive::Taken::tooLarge) return input_.tooLarge();
    if (profileTaken != ZipArchive::Taken::whole) {
      return input_.failAt(ConversionStatus::conversionError, 0);
    }
    return readProfile(profileText) && scan_.finish(conditions);
  }

  // One point a line, lines ended by CR LF (or either alone); errors are reported after the
  // lines of the profile before the one that failed.
  bool readProfile(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::int32_t linesBefore = 0;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
      if (!scan_.take(text.substr(0, end), linesBefore)) return false;
      ++linesBefore;
      const bool crLf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
      text.remove_prefix(std::min(end + (crLf ? 2 : 1), text.size()));
    }
    return true;
  }

  ScanInput& input_;
  RigakuScan scan_;
};

}  // namespace

ConversionStatus ReadRigakuRasx(Session& session) {
  ScanInput input(session);
  RasxReader(input).read();
  return input.status();
}

// The members' names stand in plain text in the archive's headers; the first is the first
// profile in every instrument's file, and the misspelt conditions are this format's own.
Likeness DetectRigakuRasx(const FileSample& sample) {
  const std::string_view bytes = sample.bytes;
  if (!bytes.starts_with(kZipSignature)) return Likeness::none;
  const bool named = bytes.find("Data0/Profile0.txt") != std::string_view::npos ||
                     bytes.find("/MesurementConditions") != std::string_view::npos;
  return named ? Likeness::certain : Likeness::none;
}

}  // namespace kavit
