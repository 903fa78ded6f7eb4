#include "fuzz/fuzz_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/clock.h"
#include "core/conversion_driver.h"
#include "core/session.h"
#include "formats/format_registry.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"
#include "ui/result_dialogs.h"

namespace kavit::fuzz {

namespace {

// A far smaller maximum than the driver's 100000, within reach of the counts a fuzzer writes,
// and a multiple of none of the counts per line or block (5, 8, 10, 128, 256), so that a reader
// which stores a whole line or block past the last point shows it; every slot of the arrays
// past it holds a sentinel that no reader may touch.
constexpr std::int32_t kFuzzMaxPoints = 61;
constexpr std::uint32_t kSentinelBits = 0x7FA5A5A5U;  // a signalling NaN with its own payload

// The error line a reader must overwrite when it reports a conversion error.
constexpr std::int32_t kErrorLineUnset = -1;

// A folder of the process's own for the input and output files, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    // In memory where the system has such a folder: every input writes and truncates files,
    // which a disk's file system would flush.
    std::error_code error;
    const std::filesystem::path memory("/dev/shm");
    const std::filesystem::path base = std::filesystem::is_directory(memory, error)
                                           ? memory
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kavit-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("kavit fuzz: no scratch folder");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

[[noreturn]] void Breach(FormatIndex format, std::string_view what) {
  std::fprintf(stderr, "kavit fuzz: %.*s reader: %.*s\n",
               static_cast<int>(FormatAt(format).listText.size()), FormatAt(format).listText.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// A new file for every input: a file system may write a truncated file out at once.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::remove(path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror("kavit fuzz: the input file could not be written");
    std::abort();
  }
}

// The slots past maxPoints as they must stay, for a copy in and a comparison after the read.
using Slots = std::array<float, PowderPattern::kCapacity - kFuzzMaxPoints>;

const Slots& Sentinels() {
  static const Slots sentinels = [] {
    Slots slots;
    slots.fill(std::bit_cast<float>(kSentinelBits));
    return slots;
  }();
  return sentinels;
}

void FillPastMaxPoints(std::array<float, PowderPattern::kCapacity>& values) {
  std::memcpy(values.data() + kFuzzMaxPoints, Sentinels().data(), sizeof(Slots));
}

// Compared as bits: the sentinel is a NaN, which equals nothing as a number.
bool UntouchedPastMaxPoints(const std::array<float, PowderPattern::kCapacity>& values) {
  return std::memcmp(values.data() + kFuzzMaxPoints, Sentinels().data(), sizeof(Slots)) == 0;
}

bool IsReadStatus(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::success:
    case ConversionStatus::conversionError:
    case ConversionStatus::tooManyPoints:
    case ConversionStatus::unexpectedEnd:
    case ConversionStatus::notAvailable:
    case ConversionStatus::notThisFormat:
    case ConversionStatus::inputTooLarge:
      return true;
  }
  return false;
}

// The lines a text file holds: an error line can name none beyond them. A binary file's blocks
// count as its lines.
std::int32_t LinesIn(std::span<const std::uint8_t> bytes) {
  const auto newlines = std::count(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
  const auto blocks = static_cast<std::ptrdiff_t>(bytes.size() / 512);
  return static_cast<std::int32_t>(std::max(newlines, blocks) + 1);
}

// One conversion's world: a session of its own with the in-memory toolkit and a fixed clock.
struct Conversion {
  MemoryToolkit toolkit;
  ToolkitQuestions questions{toolkit};
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  Session session{questions, clock};
};

// Every input gets a conversion built afresh, always in the same storage: a new allocation of
// the pattern's two arrays for each input would cost more than the read.
Conversion& FreshConversion() {
  static std::optional<Conversion> conversion;
  conversion.emplace();
  return *conversion;
}

// How the user answers the x-y input question; the other questions are accepted as they open.
enum class XyAnswers { asOpened, sigmaAfterOneHeaderLine };

void AnswerQuestions(MemoryToolkit& toolkit, XyAnswers xy) {
  if (xy == XyAnswers::sigmaAfterOneHeaderLine) {
    toolkit.setPlayer(xy_input_dialog::kTemplate, [](MemoryUser& user) {
      user.type(xy_input_dialog::kHeaderLines, "1");
      user.tick(xy_input_dialog::kReadSigma, true);
    });
  }
  // The writers' choices that reach the most code: the slit renormalisation and a sigma column.
  toolkit.setPlayer(slit_dialog::kTemplate,
                    [](MemoryUser& user) { user.tick(slit_dialog::kRenormalise, true); });
  toolkit.setPlayer(ascii_output_dialog::kTemplate,
                    [](MemoryUser& user) { user.tick(ascii_output_dialog::kWriteSigma, true); });
}

// Each writer in turn on the pattern just read; a writer answers success or a write error, and
// only the Scintag writer, which does not exist, answers "not available".
void WriteWithEveryWriter(Session& session, FormatIndex reader) {
  const std::string output = Scratch().file("output");
  for (const FormatIndex writer : ListFormats(FormatList::output)) {
    if (writer < kFirstRealFormat) continue;
    session.selection.outputPath.assign(output);
    session.selection.outputFormat = writer;
    if (!session.outputChannel.openForWriting(output)) Breach(reader, "no output file");
    const ConversionStatus status = WriteFormat(writer, session);
    session.outputChannel.close();
    const bool expected =
        status == ConversionStatus::success || status == ConversionStatus::conversionError ||
        (FormatAt(writer).write == nullptr && status == ConversionStatus::notAvailable);
    if (!expected) Breach(reader, "a writer answered with a status writers never give");
  }
}

void ConvertOnce(std::span<const std::uint8_t> bytes, FormatIndex format, XyAnswers xy) {
  Conversion& conversion = FreshConversion();
  Session& session = conversion.session;
  PowderPattern& pattern = session.pattern;
  AnswerQuestions(conversion.toolkit, xy);

  const std::string input = Scratch().file("input");
  WriteBytes(input, bytes);
  session.selection.inputPath.assign(input);
  session.selection.inputChosen = 1;
  session.selection.inputFormat = format;
  if (!session.inputChannel.openForReading(input)) Breach(format, "no input file");

  pattern.maxPoints = kFuzzMaxPoints;
  pattern.errorLine = kErrorLineUnset;
  FillPastMaxPoints(pattern.intensities);
  FillPastMaxPoints(pattern.sigmas);

  const ConversionStatus status = ReadFormat(format, session);
  session.inputChannel.close();

  if (!IsReadStatus(status)) Breach(format, "the read ended in no defined status");
  if (!UntouchedPastMaxPoints(pattern.intensities) || !UntouchedPastMaxPoints(pattern.sigmas)) {
    Breach(format, "a point was stored past maxPoints");
  }
  // Only a GSAS file of another binning type is a format the reader cannot handle.
  if (status == ConversionStatus::notAvailable && FormatAt(format).batchId != "gsas") {
    Breach(format, "a reader answered \"not available\"");
  }
  if (status == ConversionStatus::conversionError &&
      (pattern.errorLine < 0 || pattern.errorLine > LinesIn(bytes))) {
    Breach(format, "a read error names no line of the file");
  }
  if (status != ConversionStatus::success) {
    BuildStatusMessage(status, Direction::reading, pattern);
    return;
  }
  if (pattern.pointCount > pattern.maxPoints) Breach(format, "more points than maxPoints");

  // What the driver does between a successful read and the write.
  ParametersDialogShow(conversion.toolkit, pattern);
  IntensityFloor(pattern);
  WriteWithEveryWriter(session, format);
}

}  // namespace

void FuzzReader(std::span<const std::uint8_t> bytes, std::string_view formatId) {
  static const std::string_view kXyId = "ascii-xy";
  const std::optional<FormatIndex> format = FormatByBatchId(formatId, FormatList::input);
  if (!format) std::abort();
  ConvertOnce(bytes, *format, XyAnswers::asOpened);
  // The x-y reader's layout of the file depends on the answers: read it both ways.
  if (formatId == kXyId) ConvertOnce(bytes, *format, XyAnswers::sigmaAfterOneHeaderLine);
}

}  // namespace kavit::fuzz
