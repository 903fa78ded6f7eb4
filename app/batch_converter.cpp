#include "app/batch_converter.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/input_spool.h"
#include "app/parallel_jobs.h"
#include "app/scan_info.h"
#include "core/conversion_driver.h"
#include "core/parameter_texts.h"
#include "core/text.h"
#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "kavit/kavit.h"

namespace kavit {

namespace {

constexpr std::string_view kProgram = "kavit-convert";

// OUTPUT "-": the scan goes to standard output, written as it stands.
constexpr std::string_view kStandardOutput = "/dev/stdout";

constexpr std::string_view kHelp = R"(Usage: kavit-convert [options] INPUT OUTPUT
       kavit-convert [options] --to FORMAT -o DIR INPUT...
       kavit-convert [options] --info [--json] INPUT...

Converts powder diffraction scans between file formats. The first form converts one file;
the second converts many, writing each output into DIR, named after its input with the
output format's extension. The third reads each file and says what it holds.
INPUT "-" reads standard input (its format from its content, or --from); OUTPUT "-" writes
standard output (with --to), and what the conversion says then goes to standard error. An
output is written whole or not at all: a failed conversion leaves an older file as it was and
makes no new one, and an output that is the input file itself is refused.

@FORMATS@
Without --to the output format comes from the file name's extension (the three characters
after the first full stop of the name, letters in any case). Without --from so does the
input format, unless the content shows another: a file whose extension names no format, or
is shared (".asc": mdi-asc or stoe-ascii), is read as its content looks, and one whose
content clearly is of another format than its extension says is read by its content, with a
warning. --from always wins.

Options:
  --from FORMAT         format of the input files
  --to FORMAT           format of the output files
  -o, --output-dir DIR  write the outputs into DIR (an existing folder)
  -j N, --jobs N        convert up to N files at a time (1 to 1024; default: one per
                        processor); the outputs and what is printed are the same
  --scan N              of a file that holds several scans, read the Nth (default: the
                        first; a note names the scan read)
  --info                read each INPUT as a conversion would and print its format, what
                        its content looks like and what the reading gives; writes nothing
  --json                with --info: one JSON object per file, one to a line
  --quiet               print only failures
  --help                show this text
  --version             show the version

Answers to the questions a conversion asks, each the text a user would type into that box
(left out: the box is accepted as it opens):
@ANSWERS@

For each file the dataset parameters are printed, then the outcome, then a "note:" line for
whatever the reading had to assume and whatever the output format cannot hold.
Exit status: 0 when every file converted, 1 when a conversion failed (the others still run),
2 for a usage error.)";

// One line per format of the registry: id, name, extension and what can be done with it.
std::string FormatLine(const FormatInfo& format) {
  std::string line = "  " + std::string(format.batchId);
  line.resize(std::max<std::size_t>(14, line.size() + 1), ' ');
  line += format.name;
  line.resize(35, ' ');
  line += format.filterPattern.substr(1);  // "*.gsa"
  line.resize(42, ' ');
  if (format.write != nullptr) return line + "read and write";
  return line + (format.offeredForOutput ? "read (writing is not available)" : "read");
}

void PrintHelp(const Console& console) {
  const std::size_t formats = kHelp.find("@FORMATS@");
  const auto printLines = [&console](std::string_view text) {
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      console.out(text.substr(from, end - from));
      from = end + 1;
    }
  };
  printLines(kHelp.substr(0, formats - 1));
  console.out("Formats (FORMAT):");
  for (FormatIndex row = kFirstRealFormat; row <= InputFormatCount(); ++row) {
    console.out(FormatLine(FormatAt(row)));
  }
  const std::string_view rest = kHelp.substr(formats + std::string_view("@FORMATS@\n").size());
  const std::size_t answers = rest.find("@ANSWERS@");
  printLines(rest.substr(0, answers - 1));
  for (const AnswerOption& option : AnswerOptions()) {
    std::string line = "  --" + std::string(option.name);
    if (!option.value.empty()) line += " " + std::string(option.value);
    line.resize(std::max<std::size_t>(line.size() + 1, 24), ' ');
    const std::string_view help = option.help;
    const std::size_t wrap = help.find('\n');
    console.out(line + std::string(help.substr(0, wrap)));
    if (wrap != std::string_view::npos)
      console.out(std::string(24, ' ') + std::string(help.substr(wrap + 1)));
  }
  printLines(rest.substr(answers + std::string_view("@ANSWERS@\n").size()));
}

struct Options {
  std::optional<FormatIndex> from;
  std::optional<FormatIndex> to;
  std::optional<std::string> outputDir;
  std::map<std::string, std::string> texts;  // option name -> typed text
  std::set<std::string> flags;
  ReadAnswers read;  // the answers the texts and flags give (PlanJobs)
  WriteAnswers write;
  bool quiet = false;
  std::vector<std::string> operands;
  bool info = false;  // --info: read and report, write nothing
  bool json = false;
  unsigned jobs = DefaultJobThreads();
  std::int32_t scan = 1;  // --scan: which scan of a file with several
};

struct Job {
  std::string input;   // as named on the command line
  std::string source;  // the file read: the input, or its copy when it cannot be read twice
  std::string unread;  // why the input could not be taken, when it could not
  std::string output;
  FormatIndex inputFormat = 1;
  FormatIndex outputFormat = 1;
  std::string_view chosenBy;  // what named the input format: "--from", "extension", "content"
  ContentDetection content;   // what the input's content looks like (without --from)
  std::string warning;        // the content overrode the extension
  bool formatPicked = false;  // the fields above are set; else the job sets them when it runs
};

Job NewJob(const std::string& input, const std::string& output, FormatIndex outputFormat) {
  Job job;
  job.input = input;
  job.source = input;
  job.output = output;
  job.outputFormat = outputFormat;
  return job;
}

class UsageError {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

std::string FormatIds(FormatList list) {
  std::string ids;
  for (const FormatIndex format : ListFormats(list)) {
    if (format < kFirstRealFormat) continue;
    if (!ids.empty()) ids += ", ";
    ids += FormatAt(format).batchId;
  }
  return ids;
}

// The answers' options: "--" and the name of each, those that take a text and the switches.
std::set<std::string> AnswerOptionNames(bool takingText) {
  std::set<std::string> names;
  for (const AnswerOption& option : AnswerOptions()) {
    if (option.value.empty() != takingText) names.insert("--" + std::string(option.name));
  }
  return names;
}

const std::set<std::string>& TextOptions() {
  static const std::set<std::string> names = AnswerOptionNames(true);
  return names;
}

const std::set<std::string>& FlagOptions() {
  static const std::set<std::string> names = AnswerOptionNames(false);
  return names;
}

// More threads than this would only cost memory: each holds a session of its own.
constexpr unsigned kMostJobs = 1024;

// A scan beyond this is no file's: the readers count scans in 32-bit numbers.
constexpr unsigned kMostScans = 99999;

// A whole number from 1 to `most`, in decimal digits (the value of -j or --scan).
std::optional<unsigned> CountFrom1(std::string_view text, unsigned most) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 1 ||
      count > most) {
    return std::nullopt;
  }
  return count;
}

// Parses the command line; a usage error comes back as its message.
std::variant<Options, UsageError, int> ParseArguments(std::span<const std::string> args,
                                                      const Console& console) {
  Options options;
  bool operandsOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
      options.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (arg.starts_with("-j") && arg.size() > 2) {
      inlineValue = arg.substr(2);  // "-j4"
      arg.resize(2);
    }
    const bool takesValue = arg == "--from" || arg == "--to" || arg == "-o" ||
                            arg == "--output-dir" || arg == "-j" || arg == "--jobs" ||
                            arg == "--scan" || TextOptions().contains(arg);
    if (takesValue) {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return UsageError("option '" + arg + "' needs a value");
      }
      if (arg == "--from" || arg == "--to") {
        const FormatList list = arg == "--from" ? FormatList::input : FormatList::output;
        const auto format = FormatByBatchId(value, list);
        if (!format) {
          return UsageError("unknown " + std::string(arg == "--from" ? "input" : "output") +
                            " format '" + value + "'; the formats are: " + FormatIds(list));
        }
        (arg == "--from" ? options.from : options.to) = *format;
      } else if (arg == "-o" || arg == "--output-dir") {
        options.outputDir = value;
      } else if (arg == "-j" || arg == "--jobs") {
        const std::optional<unsigned> jobs = CountFrom1(value, kMostJobs);
        if (!jobs) {
          return UsageError("option '" + arg + "': '" + value +
                            "' is not a number of jobs from 1 to " + std::to_string(kMostJobs));
        }
        options.jobs = *jobs;
      } else if (arg == "--scan") {
        const std::optional<unsigned> scan = CountFrom1(value, kMostScans);
        if (!scan) {
          return UsageError("option '--scan': '" + value + "' is not a scan number from 1 to " +
                            std::to_string(kMostScans));
        }
        options.scan = static_cast<std::int32_t>(*scan);
      } else {
        options.texts[arg] = value;
      }
      continue;
    }
    if (inlineValue) return UsageError("option '" + arg + "' takes no value");
    if (arg == "--help") {
      PrintHelp(console);
      return kExitConverted;
    }
    if (arg == "--version") {
      console.out(std::string(kProgram) + " (KAVIT) " KAVIT_VERSION);
      return kExitConverted;
    }
    if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--info") {
      options.info = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (FlagOptions().contains(arg)) {
      options.flags.insert(arg);
    } else {
      return UsageError("unknown option '" + arg + "'");
    }
  }
  return options;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The format of a file: the one named by the option, else the one its extension preselects.
FormatIndex FormatOf(const std::string& path, const std::optional<FormatIndex>& named,
                     FormatList list) {
  if (named) return *named;
  return ExtensionToFormat(ExtensionOf(FileNamePart(path)), list);
}

// Output name in DIR: the input's file name up to its first full stop, with the extension of
// the output format, so that the output's own extension selects its format again.
std::string OutputPathFor(const std::string& input, const std::string& dir, FormatIndex format) {
  const std::string_view name = input == "-" ? "stdin" : FileNamePart(input);
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::string_view extension = FormatAt(format).filterPattern.substr(1);  // "*.gsa"
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(stem) + std::string(extension);
}

// A typed answer that its box would refuse is a usage error: in the dialog the user would be
// asked again, and here there is nobody to ask. The numbers are looked at first, in the order of
// the boxes.
std::optional<UsageError> SetAnswers(Options& options) {
  for (const std::string_view number :
       {"--alpha1", "--alpha2", "--ratio", "--count-time", "--header-lines"}) {
    const auto typed = options.texts.find(std::string(number));
    if (typed == options.texts.end()) continue;
    if (const auto refused =
            SetAnswer(options.read, options.write, number.substr(2), typed->second)) {
      return UsageError("option '" + std::string(number) + "': " + *refused);
    }
  }
  for (const auto& [name, text] : options.texts) {
    if (const auto refused = SetAnswer(options.read, options.write, name.substr(2), text)) {
      return UsageError("option '" + name + "': " + *refused);
    }
  }
  for (const std::string& flag : options.flags) {
    if (const auto refused = SetAnswer(options.read, options.write, flag.substr(2), "")) {
      return UsageError("option '" + flag + "': " + *refused);
    }
  }
  options.read.scan = options.scan;
  return std::nullopt;
}

// The input format of a job: the one --from names, else the extension's unless the content says
// otherwise (formats/catalog/detection.h), with a warning when the content overrides the extension.
void PickInputFormat(Job& job, const Options& options) {
  job.formatPicked = true;
  if (options.from) {
    job.inputFormat = *options.from;
    job.chosenBy = "--from";
    // --info says what the content looks like, whoever chose the reader.
    if (options.info) job.content = ChooseInputFormat(job.source).content;
    return;
  }
  const InputFormatChoice choice = ChooseInputFormat(job.source);
  job.inputFormat = choice.chosen;
  job.content = choice.content;
  job.chosenBy = choice.chosen == choice.byExtension ? "extension" : "content";
  const std::string warning = std::string(kProgram) + ": warning: " + job.input +
                              ": the extension says " +
                              std::string(FormatAt(std::max(choice.byExtension, 1)).batchId) +
                              " but the content looks like ";
  if (choice.contentDisagrees) {
    const std::string seen(FormatAt(choice.chosen).batchId);
    job.warning = warning + seen + "; reading it as " + seen;
  } else if (choice.byExtension >= kFirstRealFormat && !choice.content.lookAlike.empty()) {
    // No reader here fits; the extension's reader tries, and refuses a file it can tell.
    job.warning = warning + "a " + std::string(choice.content.lookAlike) + " file";
  }
}

// Why no format reads a file: what its content looks like, where that is known.
std::string NoFormatReason(const Job& job) {
  if (!job.content.lookAlike.empty()) {
    return "its content looks like a " + std::string(job.content.lookAlike) +
           " file, which is not read here";
  }
  return "use --from with one of " + FormatIds(FormatList::input);
}

std::variant<std::vector<Job>, UsageError> PlanJobs(Options& options, InputSpool& spool) {
  if (auto error = SetAnswers(options)) return *error;
  std::vector<Job> jobs;
  if (options.info) {
    if (options.to || options.outputDir) return UsageError("--info writes nothing: no --to or -o");
    if (options.operands.empty()) return UsageError("no input files");
    for (const std::string& input : options.operands) jobs.push_back(NewJob(input, "", 1));
    return jobs;
  }
  if (options.json) return UsageError("--json goes with --info");
  if (options.outputDir) {
    if (!options.to) return UsageError("-o DIR needs --to FORMAT");
    if (options.operands.empty()) return UsageError("no input files");
    if (!IsDirectory(*options.outputDir)) {
      return UsageError("'" + *options.outputDir + "' is not a folder");
    }
    for (const std::string& input : options.operands) {
      jobs.push_back(
          NewJob(input, OutputPathFor(input, *options.outputDir, *options.to), *options.to));
    }
  } else {
    if (options.operands.size() != 2) {
      return UsageError(options.operands.size() < 2 ? "missing operands: INPUT OUTPUT"
                                                    : "too many operands (use -o DIR for many)");
    }
    jobs.push_back(NewJob(options.operands[0], options.operands[1], 1));
  }
  // Standard input is read once: it can be one input, not two.
  if (std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.input == "-"; }) >
      1) {
    return UsageError("standard input ('-') can be read only once");
  }
  for (Job& job : jobs) {
    // An input that cannot be read twice is read once here, before its format is looked for.
    if (!spool.take(job.input, job.source, job.unread)) {
      job.formatPicked = true;
      job.outputFormat = FormatOf(job.output, options.to, FormatList::output);
      continue;
    }
    // A file that no format can be chosen for is a usage error, found before anything runs; the
    // content of the others is looked at by their jobs, side by side.
    const bool extensionNames = ExtensionToFormat(ExtensionOf(FileNamePart(job.input)),
                                                  FormatList::input) >= kFirstRealFormat;
    if (options.from || !extensionNames) PickInputFormat(job, options);
    if (job.formatPicked && job.inputFormat < kFirstRealFormat) {
      return UsageError("no input format for '" + job.input + "': " + NoFormatReason(job));
    }
    job.outputFormat = FormatOf(job.output, options.to, FormatList::output);
    if (job.output == "-" && !options.to) {
      return UsageError("standard output ('-') as OUTPUT needs --to FORMAT");
    }
    if (job.outputFormat < kFirstRealFormat) {
      return UsageError("no output format for '" + job.output + "': use --to with one of " +
                        FormatIds(FormatList::output));
    }
  }
  return jobs;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.resize(width, ' ');
  return padded;
}

// The labels of the dataset parameters dialog and of the success dialog, as the report prints
// them before their values.
constexpr std::string_view kTitleLabel = "Title on File:";
constexpr std::string_view kStartLabel = "2theta start";
constexpr std::string_view kEndLabel = "2theta end";
constexpr std::string_view kStepLabel = "2theta step";
constexpr std::string_view kPointCountLabel = "No. steps";
constexpr std::string_view kWavelengthsLabel = "Wavelengths";
constexpr std::string_view kRatioLabel = "Intensity ratio";
constexpr std::string_view kFromLabel = "From";
constexpr std::string_view kToLabel = "To";

// The dataset parameters in lines: each label, then what its boxes show.
std::vector<std::string> ParametersLines(const Scan& scan, std::size_t points) {
  const ParametersTexts texts =
      ParametersTextsOf(ScanNumbers{.title = scan.title,
                                    .twoThetaStart = scan.twoThetaStart,
                                    .twoThetaEnd = scan.twoThetaEnd,
                                    .twoThetaStep = scan.twoThetaStep,
                                    .pointCount = static_cast<std::int32_t>(points),
                                    .wavelength1 = scan.alpha1,
                                    .wavelength2 = scan.alpha2,
                                    .intensityRatio = scan.ratio});
  const auto line = [](std::string_view label, std::string_view shown) {
    return "  " + Padded(label, 16) + std::string(shown);
  };
  return {line(kTitleLabel, texts.title),
          line(kStartLabel, texts.twoThetaStart),
          line(kEndLabel, texts.twoThetaEnd),
          line(kStepLabel, texts.twoThetaStep),
          line(kPointCountLabel, texts.pointCount),
          line(kWavelengthsLabel, texts.wavelength1 + " " + texts.wavelength2),
          line(kRatioLabel, texts.intensityRatio)};
}

// A conversion that succeeded in lines: the count line, then each file's name after its label.
std::vector<std::string> SuccessLines(std::int32_t points, std::string_view input,
                                      std::string_view output) {
  const auto line = [](std::string_view label, std::string_view path) {
    return "  " + Padded(label, 5) + std::string(DropTrailingBlanks(FileNamePart(path)));
  };
  return {"  " + ConvertedCountLine(points), line(kFromLabel, input), line(kToLabel, output)};
}

std::string IdOf(FormatIndex format) { return std::string(FormatAt(format).batchId); }

// One conversion, as the program does it for a file chosen with both formats: the parameters of
// the scan read, then the outcome, the failure printed at once with the file that could not be
// opened. True when it succeeded.
bool Convert(const Job& job, const Options& options, const Console& console) {
  const ConvertOptions convert{.from = IdOf(job.inputFormat),
                               .to = IdOf(job.outputFormat),
                               .read = options.read,
                               .write = options.write,
                               .keepPoints = false};
  const std::string output = job.output == "-" ? std::string(kStandardOutput) : job.output;
  const ConvertResult result = ConvertFile(job.source, output, convert);
  std::vector<std::string> lines;
  if (result.read.ok()) lines = ParametersLines(result.read.scan, result.points);
  if (result.ok()) {
    std::ranges::copy(SuccessLines(static_cast<std::int32_t>(result.points), job.source, output),
                      std::back_inserter(lines));
  } else {
    std::string message = result.message;
    if (result.status == Status::cannotOpenInput) message += ": " + job.input;
    if (result.status == Status::cannotOpenOutput) message += ": " + job.output;
    console.err(std::string(kProgram) + ": " + job.input + ": " + message);
  }
  if (!options.quiet) {
    console.out(job.input + " -> " + job.output);
    for (const std::string& line : lines) console.out(line);
    for (const std::string& note : result.notes()) console.out("  note: " + note);
  }
  return result.ok();
}

// --info for one file: read as a conversion reads it, with the same answers; nothing written.
bool Inform(const Job& job, const Options& options, const Console& console) {
  ScanInfo info{job.input, job.inputFormat, job.chosenBy, job.content, std::nullopt, {}};
  if (job.inputFormat < kFirstRealFormat) {
    info.chosenBy = {};
    info.failure = "no input format: " + NoFormatReason(job);
  } else {
    const ReadResult read =
        ReadScan(job.source, {.format = IdOf(job.inputFormat), .answers = options.read});
    if (read.ok()) {
      info.values = ScanValuesOf(read.scan);
    } else {
      info.failure = read.message;
      if (read.status == Status::cannotOpenInput) info.failure += ": " + job.source;
    }
  }
  if (!options.quiet) {
    if (options.json) {
      console.out(InfoJson(info));
    } else {
      for (const std::string& line : InfoLines(info)) console.out(line);
    }
  }
  if (!info.values) console.err(std::string(kProgram) + ": " + job.input + ": " + info.failure);
  return info.values.has_value();
}

// Whether two jobs could touch one file if they ran side by side: one writing what another
// reads. Such a batch runs one job after the other, so that it gives what it always gave. Every
// output is DIR/NAME, and two of one name are refused before anything runs; so an input is at
// risk when it is an output file that exists already (the same device and inode), or does not
// exist yet and may be written by a job before it is read: a symbolic link to nowhere, or a
// missing file of an output's name.
bool JobsShareFiles(const std::vector<Job>& jobs, const std::vector<bool>& repeated) {
  std::map<std::pair<dev_t, ino_t>, std::size_t> writtenFiles;
  std::map<std::string_view, std::size_t> writtenNames;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (repeated[i] || jobs[i].output.empty()) continue;
    writtenNames[FileNamePart(jobs[i].output)] = i;
    struct stat file {};
    if (::stat(jobs[i].output.c_str(), &file) == 0) writtenFiles[{file.st_dev, file.st_ino}] = i;
  }
  if (writtenNames.empty()) return false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (repeated[i]) continue;
    struct stat file {};
    if (::stat(jobs[i].source.c_str(), &file) == 0) {
      const auto writer = writtenFiles.find({file.st_dev, file.st_ino});
      if (writer != writtenFiles.end() && writer->second != i) return true;
    } else if (::lstat(jobs[i].source.c_str(), &file) == 0) {
      return true;
    } else if (const auto writer = writtenNames.find(FileNamePart(jobs[i].input));
               writer != writtenNames.end() && writer->second != i) {
      return true;
    }
  }
  return false;
}

}  // namespace

int RunBatchConverter(std::span<const std::string> args, const Console& console) {
  const auto usage = [&console](const UsageError& error) {
    console.err(std::string(kProgram) + ": " + error.message() + " (see --help)");
    return kExitUsage;
  };
  auto parsed = ParseArguments(args, console);
  if (const int* done = std::get_if<int>(&parsed)) return *done;
  if (const auto* error = std::get_if<UsageError>(&parsed)) return usage(*error);
  Options& options = std::get<Options>(parsed);

  InputSpool spool;
  auto planned = PlanJobs(options, spool);
  if (const auto* error = std::get_if<UsageError>(&planned)) return usage(*error);
  // A scan written to standard output owns it: what the conversion says goes to standard error.
  const bool dataToStandardOutput = !options.info && !options.outputDir &&
                                    options.operands.size() == 2 && options.operands[1] == "-";
  const Console report{dataToStandardOutput ? console.err : console.out, console.err};

  const std::vector<Job>& jobs = std::get<std::vector<Job>>(planned);
  // Two inputs of one batch that would write the same output must not overwrite each other:
  // decided before any job runs, in the order of the inputs.
  std::vector<bool> repeated(jobs.size(), false);
  if (!options.info) {
    std::set<std::string> written;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      repeated[i] = !written.insert(jobs[i].output).second;
    }
  }
  const auto run = [&](std::size_t i, const Console& jobConsole) {
    Job job = jobs[i];
    if (repeated[i]) {
      jobConsole.err(std::string(kProgram) + ": " + job.input + ": " +
                     std::string(kOutputOpenError) + ": " + job.output +
                     " is the output of an earlier input of this run");
      return false;
    }
    if (!job.unread.empty()) {
      jobConsole.err(std::string(kProgram) + ": " + job.input + ": " + job.unread);
      return false;
    }
    if (!job.formatPicked) PickInputFormat(job, options);
    if (!job.warning.empty()) jobConsole.err(job.warning);
    return options.info ? Inform(job, options, jobConsole) : Convert(job, options, jobConsole);
  };
  const unsigned threads = JobsShareFiles(jobs, repeated) ? 1 : options.jobs;
  const std::vector<bool> results = RunJobsInOrder(jobs.size(), threads, run, report);
  return std::find(results.begin(), results.end(), false) == results.end() ? kExitConverted
                                                                           : kExitFailed;
}

}  // namespace kavit
