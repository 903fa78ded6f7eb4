#include "formats/bruker_brml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/scan_input.h"
#include "formats/support/xml_elements.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

// Members: ExperimentN/RawDataM.xml for the scans, listed in order by ExperimentN's data
// container.
constexpr std::string_view kExperimentFolder = "Experiment";
constexpr std::string_view kRawDataStem = "RawData";
constexpr std::string_view kDataContainer = "DataContainer.xml";
constexpr std::string_view kXmlExtension = ".xml";

// The data views that name the columns of a Datum row.
constexpr std::string_view kVaryingView = "VaryingRawDataView";
constexpr std::string_view kRecordedView = "RecordedRawDataView";
constexpr std::string_view kFixedView = "FixedRawDataView";
constexpr std::string_view kTwoThetaField = "TwoTheta";
constexpr std::string_view kMeasuredTime = "MeasuredTime";
constexpr std::string_view kMeasuredRoute = "Measured";

// No row of a scan has columns beyond this; a view that starts further out names none.
constexpr std::int64_t kMostColumns = 4096;

// A refusal names the axes that move instead of 2-theta in at most this many characters, so
// that the whole message fits its hundred.
constexpr std::size_t kMostAxisText = 21;

// Wavelengths are in angstroms; the unit is written out in some files and as a symbol in others.
struct WavelengthUnit {
  std::string_view name;
  double angstroms;
};
constexpr std::array<WavelengthUnit, 5> kWavelengthUnits{
    {{"\xC3\x85", 1.0}, {"A", 1.0}, {"Angstrom", 1.0}, {"nm", 10.0}, {"pm", 0.01}}};

// ---- the members ------------------------------------------------------------------------------

// The number after a stem at the start of a text ("Experiment12" gives 12); nothing when the
// text does not begin with the stem and a number.
std::optional<std::int64_t> NumberAfter(std::string_view text, std::string_view stem) {
  if (!text.starts_with(stem)) return std::nullopt;
  text.remove_prefix(stem.size());
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// "ExperimentN/RawDataM.xml": the numbers N and M.
std::optional<std::pair<std::int64_t, std::int64_t>> RawDataNumbers(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos || !name.ends_with(kXmlExtension)) return std::nullopt;
  const std::optional<std::int64_t> experiment =
      NumberAfter(name.substr(0, slash), kExperimentFolder);
  std::string_view file = name.substr(slash + 1);
  file.remove_suffix(kXmlExtension.size());
  const std::optional<std::int64_t> rawData = NumberAfter(file, kRawDataStem);
  if (!experiment || !rawData) return std::nullopt;
  return std::pair{*experiment, *rawData};
}

bool IsDataContainer(std::string_view name) {
  const std::size_t slash = name.find('/');
  return slash != std::string_view::npos && name.substr(slash + 1) == kDataContainer &&
         NumberAfter(name.substr(0, slash), kExperimentFolder).has_value();
}

// ---- the column map ---------------------------------------------------------------------------

// Where the numbers of a Datum row stand, as the route's data views name them.
struct Columns {
  std::optional<std::size_t> twoTheta;
  std::optional<std::size_t> counts;
  std::optional<std::size_t> measuredTime;
  std::vector<std::string> varying;  // the scan axes, in upper case, 2-theta among them or not
  bool any = false;                  // the route has data views at all
};

std::optional<std::size_t> ColumnAt(pugi::xml_node view, std::string_view attribute) {
  const std::optional<std::int64_t> column = WholeNumberIn(AttributeOf(view, attribute));
  if (!column || *column < 0 || *column >= kMostColumns) return std::nullopt;
  return static_cast<std::size_t>(*column);
}

// The kind of a data view, its xsi:type without a prefix.
std::string_view ViewKind(pugi::xml_node view) {
  const std::string_view type = AttributeOf(view, "type");
  const std::size_t colon = type.rfind(':');
  return colon == std::string_view::npos ? type : type.substr(colon + 1);
}

Columns ColumnsOf(pugi::xml_node route) {
  Columns columns;
  for (const pugi::xml_node view : ChildrenNamed(ChildNamed(route, "DataViews"), "RawDataView")) {
    columns.any = true;
    const std::string_view kind = ViewKind(view);
    const std::optional<std::size_t> start = ColumnAt(view, "Start");
    if (!start) continue;
    if (kind == kVaryingView) {
      const std::optional<std::size_t> length = ColumnAt(view, "Length");
      std::size_t k = 0;
      for (const pugi::xml_node field :
           ChildrenNamed(ChildNamed(view, "Varying"), "FieldDefinitions")) {
        if (length && k >= *length) break;
        std::string_view name = AttributeOf(field, "FieldName");
        if (name.empty()) name = AttributeOf(field, "AxisId");
        if (SameName(name, kTwoThetaField) && !columns.twoTheta) columns.twoTheta = *start + k;
        columns.varying.push_back(UpperName(name, 12));
        ++k;
      }
    } else if (kind == kRecordedView) {
      if (!columns.counts) columns.counts = start;  // the first detector's counts
    } else if (kind == kFixedView && AttributeOf(view, "LogicName") == kMeasuredTime) {
      columns.measuredTime = start;
    }
  }
  return columns;
}

// Why a scan without a moving 2-theta is no 2-theta scan: the other axes it moves.
std::string NotATwoThetaScan(const std::vector<std::string>& axes) {
  std::string moving;
  for (const std::string& axis : axes) {
    if (SameName(axis, kTwoThetaField) || axis.empty()) continue;
    moving += (moving.empty() ? "" : "/") + axis;
  }
  if (moving.empty()) return "2-THETA DOES NOT MOVE IN THE SCAN";
  return "THE SCAN MOVES " + moving.substr(0, kMostAxisText) + ", NOT 2-THETA";
}

// ---- the rows ---------------------------------------------------------------------------------

// The first `most` comma-separated columns of a Datum row, each without the blanks around it.
void ColumnsOfRow(std::string_view row, std::size_t most, std::vector<std::string_view>& fields) {
  fields.clear();
  while (fields.size() < most) {
    const std::size_t comma = std::min(row.find(','), row.size());
    std::string_view field = row.substr(0, comma);
    while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
    fields.push_back(field);
    if (comma == row.size()) break;
    row.remove_prefix(comma + 1);
  }
}

// ---- the 2-theta axis --------------------------------------------------------------------------

struct AxisSteps {
  double start;
  double increment;
};

std::optional<double> NumberOfChild(pugi::xml_node node, std::string_view name) {
  return NumberIn(TextOf(ChildNamed(node, name)));
}

// The start and increment of the scan's 2-theta axis, where the scan information states them.
std::optional<AxisSteps> TwoThetaSteps(pugi::xml_node scanInformation) {
  for (const pugi::xml_node axis :
       ChildrenNamed(ChildNamed(scanInformation, "ScanAxes"), "ScanAxisInfo")) {
    if (!SameName(AttributeOf(axis, "AxisId"), kTwoThetaField)) continue;
    const std::optional<double> start = NumberOfChild(axis, "Start");
    const std::optional<double> increment = NumberOfChild(axis, "Increment");
    if (start && increment && *increment != 0.0) return AxisSteps{*start, *increment};
  }
  return std::nullopt;
}

// Whether the 2-theta of every row lies within a thousandth of a step of start + i * increment.
bool RowsFollowSteps(const std::vector<double>& positions, const AxisSteps& steps) {
  const double tolerance = std::fabs(steps.increment) / 1000.0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const double expected = steps.start + static_cast<double>(i) * steps.increment;
    if (!(std::fabs(positions[i] - expected) <= tolerance)) return false;
  }
  return true;
}

// ---- values of elements -----------------------------------------------------------------------

// The number in an element's Value attribute.
std::optional<double> ValueOf(pugi::xml_node node) { return NumberIn(AttributeOf(node, "Value")); }

// A wavelength in angstroms from an element's Value and Unit; nothing when it is missing, does
// not read, is not above zero or has a unit not known here.
std::optional<float> WavelengthOf(pugi::xml_node node) {
  const std::optional<double> value = ValueOf(node);
  if (!node || !value || !(*value > 0.0)) return std::nullopt;
  const std::string_view unit = AttributeOf(node, "Unit");
  if (unit.empty()) return AsFloat(*value);
  for (const WavelengthUnit& known : kWavelengthUnits) {
    if (unit == known.name || SameName(unit, known.name)) return AsFloat(*value * known.angstroms);
  }
  return std::nullopt;
}

// The shortest text that reads back as a float, for notes.
std::string Shortest(float value) {
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), written.ptr);
}

// ---- reading ----------------------------------------------------------------------------------

class BrmlReader {
 public:
  explicit BrmlReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    const std::unique_ptr<ZipArchive> zip = OpenZippedScan(input_, file_);
    if (zip) readArchive(*zip);
  }

 private:
  bool readArchive(const ZipArchive& zip) {
    std::vector<std::string> scans;
    if (!rawDataMembers(zip, scans)) return false;
    if (scans.empty()) return input_.refuse("NO RAW DATA IN THE ARCHIVE");
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(scans.size(), std::numeric_limits<std::int32_t>::max()));
    const std::optional<std::int32_t> chosen = input_.chooseScan(count);
    if (!chosen) return false;
    pugi::xml_document document;
    if (!parseMember(zip, scans[static_cast<std::size_t>(*chosen)], document)) return false;
    const pugi::xml_node rawData = document.document_element();
    if (LocalName(rawData.name()) != "RawData") return input_.refuse("NO RAW DATA IN THE ARCHIVE");
    const pugi::xml_node route = measuredRoute(rawData);
    if (!route) return input_.refuse("THE RAW DATA HOLD NO DATA ROUTE");
    if (!readRoute(route)) return false;
    const pugi::xml_node fixed = ChildNamed(rawData, "FixedInformation");
    takeTitle(fixed);
    takeWavelengths(fixed);
    return true;
  }

  // The raw data of the scans in order: as the experiments' data containers list them, else
  // every raw data member in the order of its numbers. The sample's name in a data container
  // is kept for a title. False once the reading has ended: a data container too large to be a
  // scan's.
  bool rawDataMembers(const ZipArchive& zip, std::vector<std::string>& scans) {
    const std::vector<std::string> names = zip.names();
    std::vector<std::string> rawData;
    for (const std::string& name : names) {
      if (RawDataNumbers(name)) rawData.push_back(name);
    }
    std::sort(rawData.begin(), rawData.end(), [](const std::string& a, const std::string& b) {
      return RawDataNumbers(a) < RawDataNumbers(b);
    });
    std::vector<std::string> containers;
    for (const std::string& name : names) {
      if (IsDataContainer(name)) containers.push_back(name);
    }
    std::sort(containers.begin(), containers.end());
    std::vector<std::string> listed;
    for (const std::string& container : containers) {
      pugi::xml_document document;
      std::string text;
      const ZipArchive::Taken taken = zip.take(container, text);
      if (taken == ZipArchive::Taken::tooLarge ||
          (taken == ZipArchive::Taken::whole && !XmlWithinBounds(text))) {
        return input_.tooLarge();
      }
      if (taken != ZipArchive::Taken::whole || !document.load_buffer(text.data(), text.size())) {
        continue;
      }
      const pugi::xml_node root = document.document_element();
      const std::string_view sample =
          AttributeOf(ChildNamed(root, "MeasurementInfo"), "SampleName");
      if (containerSampleName_.empty()) containerSampleName_.assign(sample);
      for (const pugi::xml_node entry :
           ChildrenNamed(ChildNamed(root, "RawDataReferenceList"), "string")) {
        const std::string_view name = TextOf(entry);
        if (std::find(rawData.begin(), rawData.end(), name) != rawData.end() &&
            std::find(listed.begin(), listed.end(), name) == listed.end()) {
          listed.emplace_back(name);
        }
      }
    }
    scans = listed.empty() ? std::move(rawData) : std::move(listed);
    return true;
  }

  // A member that cannot be unpacked or parsed is a damaged archive; the archive holds no
  // lines to name.
  bool parseMember(const ZipArchive& zip, const std::string& name, pugi::xml_document& document) {
    const ZipArchive::Taken taken = zip.take(name, member_);
    if (taken == ZipArchive::Taken::tooLarge ||
        (taken == ZipArchive::Taken::whole && !XmlWithinBounds(member_))) {
      return input_.tooLarge();
    }
    if (taken != ZipArchive::Taken::whole || member_.empty() ||
        !document.load_buffer_inplace(member_.data(), member_.size())) {
      return input_.failAt(ConversionStatus::conversionError, 0);
    }
    return true;
  }

  // The route of the measured data; of several, the first so flagged.
  pugi::xml_node measuredRoute(pugi::xml_node rawData) {
    const std::vector<pugi::xml_node> routes =
        ChildrenNamed(ChildNamed(rawData, "DataRoutes"), "DataRoute");
    if (routes.empty()) return {};
    const auto measured = std::find_if(routes.begin(), routes.end(), [](pugi::xml_node route) {
      return AttributeOf(route, "RouteFlag") == kMeasuredRoute;
    });
    if (routes.size() > 1) {
      input_.note("the raw data hold " + std::to_string(routes.size()) +
                  " data routes: the first measured one is read");
    }
    return measured != routes.end() ? *measured : routes.front();
  }

  bool readRoute(pugi::xml_node route) {
    const Columns columns = ColumnsOf(route);
    if (!columns.any) return input_.refuse("THE RAW DATA NAME NO COLUMNS");
    if (!columns.twoTheta) {
      return input_.refuse(columns.varying.empty() ? "THE RAW DATA NAME NO 2-THETA COLUMN"
                                                   : NotATwoThetaScan(columns.varying));
    }
    if (!columns.counts) return input_.refuse("THE RAW DATA NAME NO COUNT COLUMN");
    std::vector<double> positions;
    std::vector<double> counts;
    std::optional<double> firstTime;
    std::vector<std::string_view> fields;
    std::size_t row = 0;
    const std::size_t widest =
        std::max({*columns.twoTheta, *columns.counts, columns.measuredTime.value_or(0)});
    const auto room = static_cast<std::size_t>(std::max(input_.room(), 0));
    for (pugi::xml_node datum = ChildNamed(route, "Datum"); datum;
         datum = datum.next_sibling(datum.name())) {
      if (row == room) return input_.fail(ConversionStatus::tooManyPoints);
      ++row;
      // Only the columns named are read, up to the last of them.
      ColumnsOfRow(TextOf(datum), widest + 1, fields);
      if (fields.size() <= widest) {
        return input_.refuse("DATUM " + std::to_string(row) + " HAS NO COLUMN " +
                             std::to_string(widest + 1));
      }
      for (const std::size_t column : {*columns.twoTheta, *columns.counts}) {
        const std::optional<double> value = XmlNumber(fields[column]);
        if (!value) {
          return input_.refuse("DATUM " + std::to_string(row) + " HOLDS NO NUMBER IN COLUMN " +
                               std::to_string(column + 1));
        }
        (column == *columns.twoTheta ? positions : counts).push_back(*value);
      }
      if (!firstTime && columns.measuredTime) firstTime = XmlNumber(fields[*columns.measuredTime]);
    }
    if (counts.empty()) return input_.refuse("THE SCAN HOLDS NO COUNTS");
    const bool moves = std::adjacent_find(positions.begin(), positions.end(),
                                          std::not_equal_to<>()) != positions.end();
    if (positions.size() > 1 && !moves) return input_.refuse(NotATwoThetaScan(columns.varying));
    if (!takePositions(ChildNamed(route, "ScanInformation"), positions)) return false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::optional<float> count = AsFloat(counts[i]);
      if (!count) {
        return input_.refuse("DATUM " + std::to_string(i + 1) + " HOLDS A COUNT OUT OF RANGE");
      }
      input_.storeIntensity(static_cast<std::int64_t>(i), *count);
    }
    pattern_.pointCount = static_cast<std::int32_t>(counts.size());
    takeCountTime(ChildNamed(route, "ScanInformation"), firstTime);
    return true;
  }

  // The scan information states the 2-theta axis's start and increment; the 2-theta of each row
  // is taken from them when every row lies where they put it, as in the files instruments
  // write. Otherwise the rows' own 2-theta are the positions, listed point by point.
  bool takePositions(pugi::xml_node scanInformation, const std::vector<double>& positions) {
    const std::optional<AxisSteps> steps = TwoThetaSteps(scanInformation);
    if (steps && RowsFollowSteps(positions, *steps)) {
      const std::optional<float> start = AsFloat(steps->start);
      const std::optional<float> step = AsFloat(steps->increment);
      const std::optional<float> end = AsFloat(positions.back());
      if (start && step && end) {
        pattern_.twoThetaStart = *start;
        pattern_.twoThetaStep = *step;
        pattern_.twoThetaEnd = *end;
        return true;
      }
    }
    return input_.takeListedPositions(positions, DecimalsShown(positions));
  }

  // The counts of a step are what the detector gathered in the step's effective time: for a
  // detector of many channels, the time per step of each channel summed over the channels.
  void takeCountTime(pugi::xml_node scanInformation, std::optional<double> measuredTime) {
    const std::optional<double> effective = NumberOfChild(scanInformation, "TimePerStepEffective");
    const std::optional<double> perStep = NumberOfChild(scanInformation, "TimePerStep");
    const std::optional<double> time = effective      ? effective
                                       : measuredTime ? measuredTime
                                                      : perStep;
    pattern_.countTime = AsFloat(time.value_or(0.0)).value_or(0.0F);
    const std::optional<float> channelTime = perStep ? AsFloat(*perStep) : std::nullopt;
    if (channelTime && *channelTime != pattern_.countTime && pattern_.countTime > 0.0F) {
      input_.note("the counting time is the effective time per step, " +
                  Shortest(pattern_.countTime) + " s, the detector's channels together (" +
                  Shortest(*channelTime) + " s each)");
    }
  }

  // ---- what the raw data say beside the scan --------------------------------------------------

  void takeTitle(pugi::xml_node fixed) {
    const pugi::xml_node item = fixed.find_node([](pugi::xml_node node) {
      return LocalName(node.name()) == "InfoItem" && AttributeOf(node, "Name") == "SampleName";
    });
    std::string_view title = AttributeOf(item, "Value");
    if (title.empty()) title = containerSampleName_;
    std::string line(title.substr(0, pattern_.title.size()));
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    pattern_.title.assign(line);
  }

  // The tube's lines, else the one wavelength the method was aligned for, else the user's.
  void takeWavelengths(pugi::xml_node fixed) {
    const std::optional<float> alpha1 = WavelengthOf(DescendantNamed(fixed, "WaveLengthAlpha1"));
    if (alpha1) {
      const std::optional<float> alpha2 = WavelengthOf(DescendantNamed(fixed, "WaveLengthAlpha2"));
      const std::optional<double> ratio = ValueOf(DescendantNamed(fixed, "WaveLengthRatio"));
      pattern_.wavelength1 = *alpha1;
      pattern_.wavelength2 = alpha2.value_or(0.0F);
      pattern_.intensityRatio = alpha2 && ratio ? AsFloat(*ratio).value_or(0.0F) : 0.0F;
      return;
    }
    const pugi::xml_node alignment = DescendantNamed(fixed, "MethodAlignment");
    if (const std::optional<float> aligned = WavelengthOf(ChildNamed(alignment, "WaveLength"))) {
      pattern_.wavelength1 = *aligned;
      pattern_.wavelength2 = 0.0F;
      pattern_.intensityRatio = 0.0F;
      input_.note("the file names one wavelength only, " + Shortest(*aligned) + " angstrom");
      return;
    }
    input_.session().questions.askWavelengths(pattern_);
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string file_;
  std::string member_;  // the raw data being read, in which its document is parsed
  std::string containerSampleName_;
};

}  // namespace

ConversionStatus ReadBrukerBrml(Session& session) {
  ScanInput input(session);
  BrmlReader(input).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// The names of a zip archive's members stand in plain text in their local headers: an
// experiment's folder or its collection file.
Likeness DetectBrukerBrml(const FileSample& sample) {
  const std::string_view bytes = sample.bytes;
  if (!bytes.starts_with(kZipSignature)) return Likeness::none;
  const bool experiment = bytes.find("experimentCollection.xml") != std::string_view::npos ||
                          bytes.find("Experiment0/") != std::string_view::npos;
  return experiment ? Likeness::certain : Likeness::none;
}

}  // namespace kavit
