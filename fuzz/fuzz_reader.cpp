#include "fuzz/fuzz_reader.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/answer_questions.h"
#include "core/clock.h"
#include "core/codec_questions.h"
#include "core/conversion_driver.h"
#include "core/parameter_texts.h"
#include "core/session.h"
#include "formats/catalog/format_registry.h"
#include "kavit/kavit.h"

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

// The names the input and the output go by: no file of either name is ever opened.
constexpr std::string_view kInputName = "input";
constexpr std::string_view kOutputName = "output";

// The codec at work, for the fault handler, which has no format at hand.
FormatIndex codecNow = 0;
std::string_view codecRoleNow = "reader";

[[noreturn]] void Breach(FormatIndex format, std::string_view what) {
  std::fprintf(stderr, "kavit fuzz: %.*s reader: %.*s\n",
               static_cast<int>(FormatAt(format).listText.size()), FormatAt(format).listText.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// ---- the slots past maxPoints ------------------------------------------------------------------

// The slots of one of the pattern's arrays past kFuzzMaxPoints, each holding the sentinel. The
// whole pages among them are made read-only, so that a store there stops the reader at once,
// with the store on the stack; the slots on the pages they share with the rest of the session
// are compared with the sentinel after every input. Comparing all 800 KB of both arrays after
// every input would cost more than most readings.
class GuardedSlots {
 public:
  explicit GuardedSlots(std::span<float> slots) : slots_(slots) {
    std::fill(slots_.begin(), slots_.end(), std::bit_cast<float>(kSentinelBits));
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = std::bit_cast<std::uintptr_t>(slots_.data());
    const auto end = std::bit_cast<std::uintptr_t>(slots_.data() + slots_.size());
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t stop = end / page * page;
    if (stop > begin) {
      guardedBegin_ = begin;
      guardedEnd_ = stop;
      if (::mprotect(std::bit_cast<void*>(guardedBegin_), guardedEnd_ - guardedBegin_, PROT_READ) !=
          0) {
        std::perror("kavit fuzz: the slots past maxPoints cannot be made read-only");
        std::abort();
      }
    }
  }
  ~GuardedSlots() {
    if (guardedEnd_ > guardedBegin_) {
      ::mprotect(std::bit_cast<void*>(guardedBegin_), guardedEnd_ - guardedBegin_,
                 PROT_READ | PROT_WRITE);
    }
  }
  GuardedSlots(const GuardedSlots&) = delete;
  GuardedSlots& operator=(const GuardedSlots&) = delete;

  bool holds(std::uintptr_t address) const {
    return address >= guardedBegin_ && address < guardedEnd_;
  }

  // Compared as bits: the sentinel is a NaN, which equals nothing as a number.
  bool untouched() const {
    const auto first = std::bit_cast<std::uintptr_t>(slots_.data());
    const std::size_t before =
        guardedEnd_ > guardedBegin_ ? (guardedBegin_ - first) / sizeof(float) : slots_.size();
    const std::size_t after =
        guardedEnd_ > guardedBegin_ ? (guardedEnd_ - first) / sizeof(float) : slots_.size();
    return Sentinels(slots_.first(before)) && Sentinels(slots_.subspan(after));
  }

 private:
  static bool Sentinels(std::span<const float> slots) {
    return std::all_of(slots.begin(), slots.end(), [](float slot) {
      return std::bit_cast<std::uint32_t>(slot) == kSentinelBits;
    });
  }

  std::span<float> slots_;
  std::uintptr_t guardedBegin_ = 0;
  std::uintptr_t guardedEnd_ = 0;
};

// The read-only slots, for the fault handler.
const GuardedSlots* guardedIntensities = nullptr;
const GuardedSlots* guardedSigmas = nullptr;
struct sigaction previousFaultAction {};

// A store into the read-only slots is named as the breach it is; then the fault is left to
// the handler before this one (the sanitizer's report, or the end of the process), which meets
// it again as the store is retried.
void OnFault(int signal, siginfo_t* info, void*) {
  const auto address = std::bit_cast<std::uintptr_t>(info->si_addr);
  if ((guardedIntensities != nullptr && guardedIntensities->holds(address)) ||
      (guardedSigmas != nullptr && guardedSigmas->holds(address))) {
    const std::string_view codec =
        codecNow >= kFirstRealFormat ? FormatAt(codecNow).listText : std::string_view("the");
    for (const std::string_view part :
         {std::string_view("kavit fuzz: "), codec, std::string_view(" "), codecRoleNow,
          std::string_view(": a point was stored past maxPoints\n")}) {
      [[maybe_unused]] const auto written = ::write(STDERR_FILENO, part.data(), part.size());
    }
  }
  ::sigaction(signal, &previousFaultAction, nullptr);
}

void HandleFaults() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, &previousFaultAction);
}

// ---- one conversion's world --------------------------------------------------------------------

// How the user answers the x-y input question; the other questions are answered as they open.
enum class XyAnswers { asOpened, sigmaAfterOneHeaderLine };

// The x-y reader's layout of a file depends on the answers, so a file is read with two sets of
// them; the other questions are answered as their dialogs open. The writers' answers are those
// that reach the most code: the slit renormalisation and a sigma column.
ReadAnswers SigmaAfterOneHeaderLine() {
  ReadAnswers answers;
  answers.headerLines = 1;
  answers.readSigma = true;
  return answers;
}
WriteAnswers MostCode() {
  WriteAnswers answers;
  answers.renormalise = true;
  answers.sigmaColumn = true;
  return answers;
}

// The questions, answered with the answers of the reading under way.
class ChosenAnswers final : public CodecQuestions {
 public:
  void choose(XyAnswers xy) {
    chosen_ = xy == XyAnswers::asOpened ? &asOpened_ : &sigmaAfterOneHeaderLine_;
  }
  void askWavelengths(PowderPattern& pattern) override { chosen_->askWavelengths(pattern); }
  XyInputAnswers askXyInput(PowderPattern& pattern) override {
    return chosen_->askXyInput(pattern);
  }
  bool askSlitConfiguration() override { return chosen_->askSlitConfiguration(); }
  AsciiOutputAnswers askAsciiOutput(PowderPattern& pattern) override {
    return chosen_->askAsciiOutput(pattern);
  }
  std::int32_t askScan(std::int32_t scanCount, std::int32_t proposed) override {
    return chosen_->askScan(scanCount, proposed);
  }
  TableColumns askColumns(std::span<const std::string> names, TableColumns proposed) override {
    return chosen_->askColumns(names, proposed);
  }

 private:
  AnswerQuestions asOpened_{ReadAnswers{}, MostCode()};
  AnswerQuestions sigmaAfterOneHeaderLine_{SigmaAfterOneHeaderLine(), MostCode()};
  AnswerQuestions* chosen_ = &asOpened_;
};

// The fields of the pattern before its two arrays are set back from a new pattern for every
// input, and of the arrays only the slots up to maxPoints: the slots past it must hold their
// sentinels anyway. Building a new session of 800 KB for every input would cost more than the
// read.
static_assert(std::is_trivially_copyable_v<PowderPattern> &&
              std::is_standard_layout_v<PowderPattern>);
static_assert(offsetof(PowderPattern, sigmas) ==
                      offsetof(PowderPattern, intensities) + sizeof(PowderPattern::intensities) &&
                  offsetof(PowderPattern, sigmas) + sizeof(PowderPattern::sigmas) ==
                      sizeof(PowderPattern),
              "the two arrays end the pattern: every field before them is set back");

const PowderPattern& NewPattern() {
  static const auto pattern = std::make_unique<const PowderPattern>();
  return *pattern;
}

class Conversion {
 public:
  Conversion() {
    // The zip reader turns the time of every member into local time, which looks at the
    // system's time-zone file each time while TZ is unset; the times mean nothing here.
    ::setenv("TZ", "UTC0", 0);
    guardedIntensities = &intensities_;
    guardedSigmas = &sigmas_;
    HandleFaults();
  }
  ~Conversion() {
    guardedIntensities = nullptr;
    guardedSigmas = nullptr;
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The session as a new one would be, with its questions answered with `xy`.
  Session& fresh(XyAnswers xy) {
    questions_.choose(xy);
    PowderPattern& pattern = session_.pattern;
    std::memcpy(static_cast<void*>(&pattern), &NewPattern(), offsetof(PowderPattern, intensities));
    std::fill_n(pattern.intensities.begin(), kFuzzMaxPoints, 0.0F);
    std::fill_n(pattern.sigmas.begin(), kFuzzMaxPoints, 0.0F);
    session_.selection = Selection{};
    session_.refusal.clear();
    session_.readingNotes.clear();
    session_.scanNumber = 1;
    return session_;
  }

  bool untouchedPastMaxPoints() const { return intensities_.untouched() && sigmas_.untouched(); }

 private:
  ChosenAnswers questions_;
  FixedClock clock_{LocalDateTime{2003, 3, 5, 9, 7}};
  Session session_{questions_, clock_};
  GuardedSlots intensities_{std::span(session_.pattern.intensities).subspan(kFuzzMaxPoints)};
  GuardedSlots sigmas_{std::span(session_.pattern.sigmas).subspan(kFuzzMaxPoints)};
};

Conversion& TheConversion() {
  static const auto conversion = std::make_unique<Conversion>();
  return *conversion;
}

// ---- the checks --------------------------------------------------------------------------------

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

// The reading step of a conversion (ReadInput) within kFuzzMaxPoints rather than the pattern's
// capacity: the reader run on the open input, an input past its size limit "too large", the
// input closed and a failure's message built.
ConversionStatus ReadWithin(Session& session, FormatIndex format) {
  PowderPattern& pattern = session.pattern;
  pattern.maxPoints = kFuzzMaxPoints;
  pattern.errorLine = kErrorLineUnset;
  ConversionStatus status = ReadFormat(format, session);
  if (status != ConversionStatus::success && session.inputChannel.inputTooLarge()) {
    status = ConversionStatus::inputTooLarge;
  }
  session.inputChannel.close();
  if (status != ConversionStatus::success) {
    BuildStatusMessage(status, Direction::reading, pattern, FormatAt(format).name, session.refusal);
  }
  return status;
}

// Each writer in turn on the pattern just read, into memory; a writer answers success or a
// write error, and only the Scintag writer, which does not exist, answers "not available".
void WriteWithEveryWriter(Session& session, FormatIndex reader) {
  for (const FormatIndex writer : ListFormats(FormatList::output)) {
    if (writer < kFirstRealFormat) continue;
    session.selection.outputPath.assign(kOutputName);
    session.selection.outputChosen = 1;
    session.selection.outputFormat = writer;
    session.outputChannel.openMemoryOutput(kOutputName);
    codecNow = writer;
    codecRoleNow = "writer";
    const WriteReport report = WriteOutput(session, FormatAt(writer));
    const bool expected =
        report.status == ConversionStatus::success ||
        report.status == ConversionStatus::conversionError ||
        (FormatAt(writer).write == nullptr && report.status == ConversionStatus::notAvailable);
    if (!expected) Breach(reader, "a writer answered with a status writers never give");
  }
}

void ConvertOnce(std::string_view bytes, std::int32_t lines, FormatIndex format, XyAnswers xy) {
  Conversion& conversion = TheConversion();
  Session& session = conversion.fresh(xy);
  PowderPattern& pattern = session.pattern;
  codecNow = format;
  codecRoleNow = "reader";

  session.selection.inputPath.assign(kInputName);
  session.selection.inputChosen = 1;
  session.selection.inputFormat = format;
  session.inputChannel.openInMemory(bytes, kInputName);
  const ConversionStatus status = ReadWithin(session, format);

  if (!IsReadStatus(status)) Breach(format, "the read ended in no defined status");
  if (!conversion.untouchedPastMaxPoints()) Breach(format, "a point was stored past maxPoints");
  // Only a GSAS file of another binning type is a format the reader cannot handle.
  if (status == ConversionStatus::notAvailable && FormatAt(format).batchId != "gsas") {
    Breach(format, "a reader answered \"not available\"");
  }
  if (status == ConversionStatus::conversionError &&
      (pattern.errorLine < 0 || pattern.errorLine > lines)) {
    Breach(format, "a read error names no line of the file");
  }
  if (status != ConversionStatus::success) return;
  if (pattern.pointCount > pattern.maxPoints) Breach(format, "more points than maxPoints");

  // What a conversion does between a successful read and the write.
  // The numbers of the scan as the dataset parameters dialog shows them.
  static_cast<void>(ParametersTextsOf(pattern));
  IntensityFloor(pattern);
  WriteWithEveryWriter(session, format);
  if (!conversion.untouchedPastMaxPoints()) {
    Breach(format, "a point was stored past maxPoints by a writer of what it read");
  }
}

}  // namespace

std::int32_t LinesIn(std::string_view bytes) {
  // Every line end a reader may count: LF, CR LF, and a CR alone (the RAS profiles count it).
  std::ptrdiff_t newlines = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool loneCr = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
    if (bytes[i] == '\n' || loneCr) ++newlines;
  }
  const auto blocks = static_cast<std::ptrdiff_t>(bytes.size() / 512);
  return static_cast<std::int32_t>(std::max(newlines, blocks) + 1);
}

void FuzzReader(std::string_view bytes, std::int32_t lines, std::string_view formatId) {
  static const std::string_view kXyId = "ascii-xy";
  const std::optional<FormatIndex> format = FormatByBatchId(formatId, FormatList::input);
  if (!format) std::abort();
  ConvertOnce(bytes, lines, *format, XyAnswers::asOpened);
  if (formatId == kXyId) ConvertOnce(bytes, lines, *format, XyAnswers::sigmaAfterOneHeaderLine);
}

void FuzzReader(std::span<const std::uint8_t> bytes, std::string_view formatId) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  FuzzReader(text, LinesIn(text), formatId);
}

}  // namespace kavit::fuzz
