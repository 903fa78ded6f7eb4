#include "formats/xrdml.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/support/listed_positions.h"
#include "formats/support/scan_input.h"
#include "formats/support/xml_elements.h"
#include "formats/support/zip_archive.h"

namespace kavit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// XML's white space.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The file is parsed where it lies in memory with its line ends as they are, so that the text
// of every element keeps its offset in the file and a value that does not read is reported on
// its own line. Numbers are separated by any white space, carriage returns included.
constexpr unsigned int kParseOptions = pugi::parse_default & ~pugi::parse_eol;

// The axis whose positions are the scan's 2-theta, in coupled scans too ("Gonio",
// "2Theta-Omega", "Omega-2Theta"), and the scan axis names that say 2-theta moves.
constexpr std::string_view kTwoThetaAxis = "2Theta";
constexpr std::string_view kCoupledScanAxis = "Gonio";

// A second wavelength without a ratio in the file is taken at half the first one's intensity.
constexpr float kAssumedAlpha2Ratio = 0.5F;

// Wavelengths are in angstroms unless their unit says otherwise.
struct WavelengthUnit {
  std::string_view name;
  double angstroms;
};
constexpr std::array<WavelengthUnit, 3> kWavelengthUnits{
    {{"Angstrom", 1.0}, {"nm", 10.0}, {"pm", 0.01}}};

// A refusal names the axes that move instead of 2-theta in at most this many characters, so
// that the whole message fits its hundred.
constexpr std::size_t kMostAxisText = 21;
// Attribute texts quoted in notes are cut to this length.
constexpr std::size_t kMostQuotedText = 40;

// One scan of the file: the data points of a scan of a measurement.
struct ScanData {
  pugi::xml_node measurement;
  pugi::xml_node scan;
  pugi::xml_node dataPoints;
};

// What became of reading a list of numbers.
enum class ListRead {
  whole,    // every word is a number
  badWord,  // a word is no number
  tooLong,  // the list goes on past the most numbers asked for
};

// The words of a text separated by white space, each read as a number, at most `most` of them:
// the list is read no further than one word past that. On a word that is no number, `bad` is
// set to it.
ListRead WhiteSpacedNumbers(std::string_view text, std::size_t most, std::vector<double>& values,
                            std::string_view& bad) {
  // (Each character tested in a plain loop: a search for any of a set looks each one up.)
  values.clear();
  auto at = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
  while (at != text.end()) {
    if (values.size() == most) return ListRead::tooLong;
    const auto end = std::find_if(at, text.end(), IsWhiteSpace);
    const std::string_view word = text.substr(static_cast<std::size_t>(at - text.begin()),
                                              static_cast<std::size_t>(end - at));
    const std::optional<double> value = XmlNumber(word);
    if (!value) {
      bad = word;
      return ListRead::badWord;
    }
    values.push_back(*value);
    at = std::find_if_not(end, text.end(), IsWhiteSpace);
  }
  return ListRead::whole;
}

// Whether a positions element's axis moves: a start and an end that differ, or a list of
// positions that are not all the same (among the first `most`). Values that do not read move
// nothing.
bool PositionsMove(pugi::xml_node positions, std::size_t most) {
  const std::optional<double> start = NumberIn(TextOf(ChildNamed(positions, "startPosition")));
  const std::optional<double> end = NumberIn(TextOf(ChildNamed(positions, "endPosition")));
  if (start && end && *start != *end) return true;
  std::vector<double> list;
  std::string_view bad;
  const pugi::xml_node listed = ChildNamed(positions, "listPositions");
  return listed && WhiteSpacedNumbers(TextOf(listed), most, list, bad) != ListRead::badWord &&
         std::adjacent_find(list.begin(), list.end(), std::not_equal_to<>()) != list.end();
}

pugi::xml_node PositionsOfAxis(pugi::xml_node dataPoints, std::string_view axis) {
  for (const pugi::xml_node positions : ChildrenNamed(dataPoints, "positions")) {
    if (SameName(AttributeOf(positions, "axis"), axis)) return positions;
  }
  return {};
}

bool NamesTwoTheta(std::string_view scanAxis) {
  std::string upper = UpperName(scanAxis, scanAxis.size());
  return upper.find(UpperName(kTwoThetaAxis)) != std::string::npos ||
         SameName(scanAxis, kCoupledScanAxis);
}

// Why a scan whose 2-theta stays put is no 2-theta scan: the axes that move instead, as its
// positions show them (their first `most`), else as its scan axis names them.
std::string NotATwoThetaScan(const ScanData& scan, std::size_t most) {
  std::string moving;
  for (const pugi::xml_node positions : ChildrenNamed(scan.dataPoints, "positions")) {
    const std::string_view axis = AttributeOf(positions, "axis");
    if (SameName(axis, kTwoThetaAxis) || !PositionsMove(positions, most)) continue;
    moving += (moving.empty() ? "" : "/") + UpperName(axis);
  }
  const std::string_view scanAxis = AttributeOf(scan.scan, "scanAxis");
  if (moving.empty() && !scanAxis.empty() && !NamesTwoTheta(scanAxis)) {
    moving = UpperName(scanAxis);
  }
  if (moving.empty()) return "2-THETA DOES NOT MOVE IN THE SCAN";
  return "THE SCAN MOVES " + moving.substr(0, kMostAxisText) + ", NOT 2-THETA";
}

// A text of the file as a title or a note shows it: on one line, at most `most` characters.
std::string OneLine(std::string_view text, std::size_t most) {
  std::string line(text.substr(0, most));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return line;
}

class XrdmlReader {
 public:
  explicit XrdmlReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    if (ReadScanFile(input_, file_) && parse()) readDocument();
  }

 private:
  // ---- the document ---------------------------------------------------------------------------

  bool parse() {
    std::string_view text = file_;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
    if (first == text.end()) return input_.fail(ConversionStatus::unexpectedEnd);
    if (*first != '<') return input_.refuse("NOT AN XML FILE");
    if (!XmlWithinBounds(text)) return input_.tooLarge();
    parsed_ = file_;
    const pugi::xml_parse_result result =
        document_.load_buffer_inplace(parsed_.data(), parsed_.size(), kParseOptions);
    if (result) return true;
    const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    // A file cut short breaks off in the markup it stops in: a value, a name, a tag not closed,
    // or elements left open at its end. Where the markup goes on to another tag, the document
    // is broken where the parser stopped.
    if (file_.find('>', at + 1) == std::string::npos) {
      return input_.fail(ConversionStatus::unexpectedEnd);
    }
    return input_.failAt(ConversionStatus::conversionError, linesBefore(at));
  }

  bool readDocument() {
    const pugi::xml_node root = document_.document_element();
    const std::vector<pugi::xml_node> measurements = LocalName(root.name()) == "xrdMeasurement"
                                                         ? std::vector<pugi::xml_node>{root}
                                                         : ChildrenNamed(root, "xrdMeasurement");
    if (measurements.empty()) return input_.refuse("NO XRDMEASUREMENT IN THE XML");
    std::vector<ScanData> scans;
    for (const pugi::xml_node measurement : measurements) {
      for (const pugi::xml_node scan : ChildrenNamed(measurement, "scan")) {
        for (const pugi::xml_node dataPoints : ChildrenNamed(scan, "dataPoints")) {
          scans.push_back({measurement, scan, dataPoints});
        }
      }
    }
    if (scans.empty()) return input_.refuse("THE FILE HOLDS NO SCAN");
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(scans.size(), std::numeric_limits<std::int32_t>::max()));
    const std::optional<std::int32_t> chosen = input_.chooseScan(count);
    if (!chosen) return false;
    const ScanData& scan = scans[static_cast<std::size_t>(*chosen)];
    noteAreaMeasurement(scan.measurement, *chosen);
    if (!readScan(scan)) return false;
    takeTitle(root);
    takeWavelengths(scan.measurement);
    return true;
  }

  // A map of an area is a row of scans, one for each step of another axis: each of them is a
  // scan of its own, read as such when 2-theta moves in it.
  void noteAreaMeasurement(pugi::xml_node measurement, std::int32_t chosen) {
    const std::string_view type = AttributeOf(measurement, "measurementType");
    if (type.empty() || SameName(type, "Scan")) return;
    const std::string_view stepAxis = AttributeOf(measurement, "measurementStepAxis");
    input_.note("measurement type \"" + OneLine(type, kMostQuotedText) + "\"" +
                (stepAxis.empty() ? "" : " stepped in " + OneLine(stepAxis, kMostQuotedText)) +
                ": scan " + std::to_string(chosen + 1) + " is read as a scan of its own");
  }

  // ---- the scan -------------------------------------------------------------------------------

  bool readScan(const ScanData& scan) {
    pugi::xml_node countsNode = ChildNamed(scan.dataPoints, "counts");
    if (!countsNode) countsNode = ChildNamed(scan.dataPoints, "intensities");
    std::vector<double> counts;
    // More counts than maxPoints are not read past the first beyond it.
    if (countsNode && !numbersOf(countsNode, counts, ConversionStatus::tooManyPoints)) {
      return false;
    }
    if (counts.empty()) return input_.refuse("THE SCAN HOLDS NO COUNTS");
    if (!takePositions(scan, counts.size())) return false;
    noteUnit(countsNode);
    std::vector<double> factors;
    if (!attenuationFactors(scan.dataPoints, counts.size(), factors)) return false;
    if (!takeCountTime(scan.dataPoints)) return false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::optional<float> value =
          AsFloat(factors.empty() ? counts[i] : counts[i] * factors[i]);
      if (!value) return input_.failAt(ConversionStatus::conversionError, lineOf(countsNode));
      input_.storeIntensity(static_cast<std::int64_t>(i), *value);
    }
    pattern_.pointCount = static_cast<std::int32_t>(counts.size());
    return true;
  }

  // Intensities are kept in the unit the file stores them in, which is counts in every file
  // seen; another unit is named.
  void noteUnit(pugi::xml_node countsNode) {
    const std::string_view unit = AttributeOf(countsNode, "unit");
    if (unit.empty() || SameName(unit, "counts")) return;
    input_.note("the intensities are in " + OneLine(unit, kMostQuotedText) +
                ", as the file stores them");
  }

  // The 2-theta of every point: from a start and an end (evenly between them), or listed one
  // by one. A scan of several points in which 2-theta stays put is no 2-theta scan.
  bool takePositions(const ScanData& scan, std::size_t points) {
    const pugi::xml_node axis = PositionsOfAxis(scan.dataPoints, kTwoThetaAxis);
    if (!axis) return input_.refuse("THE SCAN HAS NO 2THETA POSITIONS");
    if (const pugi::xml_node list = ChildNamed(axis, "listPositions")) {
      std::vector<double> positions;
      if (!numbersOf(list, positions)) return false;
      if (positions.size() != points) {
        return input_.failAt(ConversionStatus::conversionError, lineOf(list));
      }
      const bool moves = std::adjacent_find(positions.begin(), positions.end(),
                                            std::not_equal_to<>()) != positions.end();
      if (points > 1 && !moves) return input_.refuse(NotATwoThetaScan(scan, room()));
      return input_.takeListedPositions(positions, DecimalsShown(positions));
    }
    const pugi::xml_node start = ChildNamed(axis, "startPosition");
    const pugi::xml_node end = ChildNamed(axis, "endPosition");
    if (start && end) {
      const std::optional<float> first = floatOf(start);
      const std::optional<float> last = first ? floatOf(end) : std::nullopt;
      if (!last) return false;
      if (points > 1 && *first == *last) return input_.refuse(NotATwoThetaScan(scan, room()));
      return takeRange(*first, *last, points);
    }
    if (const pugi::xml_node common = ChildNamed(axis, "commonPosition")) {
      if (points > 1) return input_.refuse(NotATwoThetaScan(scan, room()));
      const std::optional<float> position = floatOf(common);
      return position && takeRange(*position, *position, points);
    }
    return input_.failAt(ConversionStatus::conversionError, lineOf(axis));
  }

  bool takeRange(float first, float last, std::size_t points) {
    const auto count = static_cast<std::int64_t>(points);
    pattern_.twoThetaStart = first;
    pattern_.twoThetaEnd = count > 1 ? last : first;
    pattern_.twoThetaStep = StepOfPoints(first, last, count);
    return true;
  }

  // One factor for each point beside the counts, which the file stores as they were counted,
  // through the attenuator. Factors that are all 1 change nothing.
  bool attenuationFactors(pugi::xml_node dataPoints, std::size_t points,
                          std::vector<double>& factors) {
    const pugi::xml_node node = ChildNamed(dataPoints, "beamAttenuationFactors");
    if (!node) return true;
    if (!numbersOf(node, factors)) return false;
    if (factors.size() != points) {
      return input_.failAt(ConversionStatus::conversionError, lineOf(node));
    }
    const auto attenuated =
        std::count_if(factors.begin(), factors.end(), [](double factor) { return factor != 1.0; });
    if (attenuated == 0) {
      factors.clear();
      return true;
    }
    input_.note("beam attenuation factors other than 1 at " + std::to_string(attenuated) +
                (attenuated == 1 ? " point" : " points") +
                ": the counts there are multiplied by them");
    return true;
  }

  // The counting time of every step, or, where each point has its own, their mean.
  bool takeCountTime(pugi::xml_node dataPoints) {
    if (const pugi::xml_node common = ChildNamed(dataPoints, "commonCountingTime")) {
      const std::optional<float> time = floatOf(common);
      if (!time) return false;
      pattern_.countTime = *time;
      return true;
    }
    pattern_.countTime = 0.0F;
    const pugi::xml_node each = ChildNamed(dataPoints, "countingTimes");
    if (!each) return true;
    std::vector<double> times;
    if (!numbersOf(each, times)) return false;
    if (times.empty()) return true;
    double sum = 0.0;
    for (const double time : times) sum += time;
    const std::optional<float> mean = AsFloat(sum / static_cast<double>(times.size()));
    if (!mean) return input_.failAt(ConversionStatus::conversionError, lineOf(each));
    pattern_.countTime = *mean;
    const auto [least, most] = std::minmax_element(times.begin(), times.end());
    if (*least != *most) {
      input_.note("the counting time differs from point to point: their mean is taken");
    }
    return true;
  }

  // ---- what the file says beside the scan -----------------------------------------------------

  void takeTitle(pugi::xml_node root) {
    const pugi::xml_node sample = ChildNamed(root, "sample");
    std::string_view title = TextOf(ChildNamed(sample, "id"));
    if (title.empty()) title = TextOf(ChildNamed(sample, "name"));
    pattern_.title.assign(OneLine(title, pattern_.title.size()));
  }

  void takeWavelengths(pugi::xml_node measurement) {
    const pugi::xml_node used = ChildNamed(measurement, "usedWavelength");
    const std::optional<float> alpha1 = Wavelength(ChildNamed(used, "kAlpha1"));
    if (!alpha1 || *alpha1 <= 0.0F) {
      input_.session().questions.askWavelengths(pattern_);
      return;
    }
    const std::optional<float> alpha2 = Wavelength(ChildNamed(used, "kAlpha2"));
    const std::optional<double> stated = NumberIn(TextOf(ChildNamed(used, "ratioKAlpha2KAlpha1")));
    const std::optional<float> ratio = stated ? AsFloat(*stated) : std::nullopt;
    pattern_.wavelength1 = *alpha1;
    pattern_.wavelength2 = alpha2.value_or(0.0F);
    if (ratio) {
      pattern_.intensityRatio = *ratio;
    } else if (pattern_.wavelength2 > 0.0F) {
      pattern_.intensityRatio = kAssumedAlpha2Ratio;
      input_.note("no K-alpha2/K-alpha1 ratio in the file: 0.5 is taken");
    } else {
      pattern_.intensityRatio = 0.0F;
    }
  }

  // A wavelength in angstroms; nothing when it is missing, does not read or has an unknown unit.
  static std::optional<float> Wavelength(pugi::xml_node node) {
    const std::optional<double> value = NumberIn(TextOf(node));
    if (!node || !value) return std::nullopt;
    const std::string_view unit = AttributeOf(node, "unit");
    if (unit.empty()) return AsFloat(*value);
    for (const WavelengthUnit& known : kWavelengthUnits) {
      if (SameName(unit, known.name)) return AsFloat(*value * known.angstroms);
    }
    return std::nullopt;
  }

  // ---- numbers and where they stand -----------------------------------------------------------

  // The numbers of an element's text, one for each point of the scan at most. False, with a
  // read error on the line of the word, when one of them is no number; false with `tooLong`
  // (a read error on the element's line unless another status is given) when the element holds
  // more numbers than the scan can have points.
  bool numbersOf(pugi::xml_node node, std::vector<double>& values,
                 ConversionStatus tooLong = ConversionStatus::conversionError) {
    std::string_view bad;
    switch (WhiteSpacedNumbers(node.child_value(), room(), values, bad)) {
      case ListRead::whole:
        return true;
      case ListRead::badWord:
        return input_.failAt(ConversionStatus::conversionError, lineOf(bad.data()));
      case ListRead::tooLong:
        break;
    }
    return input_.failAt(tooLong, lineOf(node));
  }

  // The most points the scan may have: maxPoints, within the pattern's capacity.
  std::size_t room() const { return static_cast<std::size_t>(std::max(input_.room(), 0)); }

  // One number of single precision standing alone in an element; nothing, with a read error
  // on its line, when the element holds anything else.
  std::optional<float> floatOf(pugi::xml_node node) {
    const std::optional<double> number = NumberIn(TextOf(node));
    const std::optional<float> value = number ? AsFloat(*number) : std::nullopt;
    if (!value) input_.failAt(ConversionStatus::conversionError, lineOf(node));
    return value;
  }

  std::int32_t lineOf(pugi::xml_node node) const { return lineOf(node.name()); }

  // The lines of the file before the one on which a text of the parsed document begins. The
  // document lies in a copy of the file's bytes, at the same offsets; a text outside it (a
  // document that had to be converted from another encoding) is placed on the first line.
  std::int32_t lineOf(const char* text) const {
    const std::less<const char*> before;
    if (before(text, parsed_.data()) || before(parsed_.data() + parsed_.size(), text)) return 0;
    return linesBefore(static_cast<std::size_t>(text - parsed_.data()));
  }

  std::int32_t linesBefore(std::size_t offset) const {
    const auto end = file_.begin() + static_cast<std::ptrdiff_t>(std::min(offset, file_.size()));
    const auto lines = std::count(file_.begin(), end, '\n');
    return static_cast<std::int32_t>(
        std::min<std::ptrdiff_t>(lines, std::numeric_limits<std::int32_t>::max()));
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string file_;    // the file's bytes
  std::string parsed_;  // a copy of them, in which the document is parsed
  pugi::xml_document document_;
};

}  // namespace

ConversionStatus ReadXrdml(Session& session) {
  ScanInput input(session);
  XrdmlReader(input).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// XML whose elements are a measurement of this schema, with or without a prefix, or that names
// the schema's namespace.
Likeness DetectXrdml(const FileSample& sample) {
  std::string_view text = sample.bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
  if (first == text.end() || *first != '<') return Likeness::none;
  for (const std::string_view signature :
       {"<xrdMeasurement", ":xrdMeasurement", "www.xrdml.com/XRDMeasurement"}) {
    if (text.find(signature) != std::string_view::npos) return Likeness::certain;
  }
  return Likeness::none;
}

}  // namespace kavit
