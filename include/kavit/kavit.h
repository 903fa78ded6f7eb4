#pragma once

// KAVIT as a library: read a powder diffraction scan from a file or from bytes in memory, write
// it in another format, or convert a file in one call, as the two programs do.
//
//   kavit::ReadResult read = kavit::ReadScan("quartz.uxd");
//   if (!read.ok()) std::cerr << read.message << '\n';
//   kavit::WriteResult written = kavit::WriteScan(read.scan, "quartz.gsa", "gsas");
//
// Every call works on its own data: two threads converting two files never meet. Nothing
// throws for a file that cannot be read or written; the result says what happened, with the
// message the programs print.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavit {

// The most points a scan holds.
inline constexpr std::int32_t kMostPoints = 100000;

// A constant-step 2-theta scan, as the file formats hold it: reals in single precision.
struct Scan {
  std::string title{};  // up to 60 characters, without trailing blanks
  float twoThetaStart = 0;
  float twoThetaStep = 0;
  float twoThetaEnd = 0;  // the last point's position, as the file gives it
  std::vector<float> intensities{};
  // Empty when the scan has none; else one for each point (below 0.001: none known).
  std::vector<float> sigmas{};
  float alpha1 = 0;  // wavelengths in angstroms; alpha2 0 when there is none
  float alpha2 = 0;
  float ratio = 0;      // intensity ratio alpha2/alpha1
  float countTime = 0;  // seconds per step
  // The file the scan was read from (or the name given with its bytes); formats that record
  // where a scan came from (UXD's comment line) write it.
  std::string source{};

  std::size_t size() const { return intensities.size(); }
  // The 2-theta position of a point, worked out from the start and the step in double precision.
  double twoTheta(std::size_t point) const;
};

// What happened, as a number. The readers and writers give the first ones; the rest come from
// the files around them.
enum class Status : std::int32_t {
  success = 0,
  conversionError = 2,  // a record could not be read ("ERROR READING INPUT FILE AFTER LINE n")
                        // or written ("ERROR WRITING OUTPUT FILE")
  tooManyPoints = 3,    // more than kMostPoints points
  unexpectedEnd = 4,    // the file ended before its data did
  notAvailable = 5,     // the format cannot be read or written
  notThisFormat = 6,    // the file is of another format than the one chosen
  inputTooLarge = 7,    // larger than any scan file
  cannotOpenInput = 10,
  cannotOpenOutput = 11,
  outputIsInput = 12,  // the output named is the input file itself
  noFormat = 13,       // no format named, and none told by the name or the content
  invalidScan = 14,    // a Scan to be written is not one (sigmas that do not match the points)
};

// The answers to the questions a reading may ask, as the batch converter's options give them.
// A question left unanswered is answered as its dialog box opens.
struct ReadAnswers {
  // Wavelengths, for formats that hold none: unset, 1.5405, 1.5443 and 0.5. An alpha2 below
  // alpha1 means none (and then no ratio).
  std::optional<float> alpha1{};
  std::optional<float> alpha2{};
  std::optional<float> ratio{};
  // x-y files: the title (up to 60 characters; unset: none), the count time per step (unset or
  // below 0.001: one second), the header lines to skip, whether the third column is sigma(I).
  std::optional<std::string> title{};
  std::optional<float> countTime{};
  std::int32_t headerLines = 0;
  bool readSigma = false;
  // Which scan of a file that holds several: 1 for the first.
  std::int32_t scan = 1;
  // Tables of named columns: the 2-theta, intensity and (optional) sigma columns, by name or
  // number from 1, separated by commas ("twotheta,intensity" or "2,6,7"); unset: found by name.
  std::optional<std::string> columns{};
};

// The answers to the questions a writing may ask.
struct WriteAnswers {
  // x-y output: whether a title line is written, with which title (unset: the scan's), and
  // whether a sigma(I) column is written.
  bool titleLine = true;
  std::optional<std::string> title{};
  bool sigmaColumn = false;
  // GSAS output: variable-slit intensities renormalised to fixed slits.
  bool renormalise = false;
};

// Every member of these structs has a default, so that designated initializers may name just
// the ones they set: ReadOptions{.format = "uxd"}.
struct ReadOptions {
  std::string format{};  // a format id ("uxd"); empty: told by the name and the content
  ReadAnswers answers{};
};

struct ReadResult {
  Status status = Status::success;
  std::string message{};  // as the programs print it; empty for a success
  std::int32_t line = 0;  // for a conversion error: the lines read before the one at fault
  std::string reason{};   // for a file of another format: why, when the reader could tell
  std::vector<std::string> notes{};  // what the reading had to assume
  std::string format{};              // the id of the format it was read with
  Scan scan{};                       // the scan read, when the reading succeeded
  bool ok() const { return status == Status::success; }
};

struct WriteResult {
  Status status = Status::success;
  std::string message{};             // as the programs print it; empty for a success
  std::vector<std::string> notes{};  // what the output format does not hold of the scan
  std::string format{};              // the id of the format written
  std::string bytes{};               // what WriteScanToMemory wrote
  bool ok() const { return status == Status::success; }
};

// Reads a scan from a file, or from bytes with the name of the file they came from (its
// extension helps to tell the format; it is never opened).
ReadResult ReadScan(std::string_view path, const ReadOptions& options = {});
ReadResult ReadScanFromMemory(std::span<const std::byte> bytes, std::string_view name,
                              const ReadOptions& options = {});
ReadResult ReadScanFromMemory(std::string_view bytes, std::string_view name,
                              const ReadOptions& options = {});

// Writes a scan into a file, whole or not at all: a failed write leaves an older file as it was.
// An empty format is told by the file name's extension.
WriteResult WriteScan(const Scan& scan, std::string_view path, std::string_view format = {},
                      const WriteAnswers& answers = {});
// The same into memory: the file's bytes in `bytes`.
WriteResult WriteScanToMemory(const Scan& scan, std::string_view format,
                              const WriteAnswers& answers = {});

struct ConvertOptions {
  std::string from{};  // input format id; empty: told by the name and the content
  std::string to{};    // output format id; empty: told by the output's extension
  ReadAnswers read{};
  WriteAnswers write{};
  // Whether read.scan comes back with its points (intensities and sigmas). A caller that only
  // reports what was read, as the batch converter does, leaves them out: their copy is up to
  // 800 KB of fresh memory, which the system maps in page by page.
  bool keepPoints = true;
};

struct ConvertResult {
  Status status = Status::success;
  std::string message{};  // as the programs print it; empty for a success
  // The reading, its scan as read (before the intensity floor); a conversion that ended before
  // the reading ran has not read the file either, and says why here too.
  ReadResult read{};
  std::size_t points = 0;  // the points read, also where read.scan comes without them
  // The writing; its status success only when the output is in place, else that of a failure of
  // the output: its format, opening it, it being the input, writing it.
  WriteResult written{};
  // What the reading assumed, then what the output does not hold.
  std::vector<std::string> notes() const;
  bool ok() const { return status == Status::success; }
};

// What the programs do for one file: read it, lift the intensities above zero where any lies
// below 0.001 (by 0.001 each), write the output. The input file is never written over.
ConvertResult ConvertFile(std::string_view input, std::string_view output,
                          const ConvertOptions& options = {});

// How sure a look at a file's content is that it is of a format.
enum class Certainty : std::int32_t { none = 0, possible = 1, likely = 2, certain = 3 };

struct Detection {
  std::string format{};                   // the format it would be read with ("" for none)
  std::string byExtension{};              // the format its extension names ("" for none)
  std::string byContent{};                // the format its content looks most like ("" for none)
  Certainty certainty = Certainty::none;  // of byContent
  std::string looksLike{};        // a format read nowhere here that the content is ("BRUKER RAW")
  bool contentDisagrees = false;  // the content overrode what the extension names
};

// What a file's content looks like, from its first 64 KiB, and the format it would be read
// with when none is named.
Detection DetectFormat(std::string_view path);
Detection DetectFormatInMemory(std::span<const std::byte> bytes, std::string_view name);
Detection DetectFormatInMemory(std::string_view bytes, std::string_view name);

struct Format {
  std::string_view id{};         // "gsas"
  std::string_view name{};       // "GSAS cw data"
  std::string_view extension{};  // ".gsa"
  bool canRead = false;
  bool canWrite = false;
};

// Every format, in the order of the programs' lists.
std::span<const Format> Formats();

// 2-theta positions listed point by point, taken as a constant-step scan as the readers of
// listed positions take them: even when every position lies within the larger of a hundredth of
// the step and what printing to the decimals the values show moves it, of the line through the
// first and the last.
struct PositionsStep {
  Status status = Status::success;  // invalidScan: none, not evenly stepped, or not moving
  std::string message{};            // the readers' refusal ("THE 2-THETA POSITIONS ARE NOT ...")
  float start = 0;
  float step = 0;
  float end = 0;
  double largestDeviation = 0;       // of a position from the line through the ends, in degrees
  double tolerance = 0;              // the largest deviation an even scan may have
  std::vector<std::string> notes{};  // the step taken, and how far positions stray from it
  bool ok() const { return status == Status::success; }
};
PositionsStep StepOfPositions(std::span<const double> positions);

// The texts of the answers, as the batch converter and the dialog boxes take them: each option's
// name ("alpha1"), what it takes ("TEXT", or nothing for a switch), its help, and the layout its
// box reads it with ("(F8.5)"; empty for a switch).
struct AnswerOption {
  std::string_view name{};
  std::string_view value{};
  std::string_view help{};
  std::string_view layout{};
  bool forWriting = false;
};
std::span<const AnswerOption> AnswerOptions();

// Sets the answer an option names from its text, read as its box reads it; for a switch the
// text is "" (on). The reason when its box would refuse the text or no option has that name.
std::optional<std::string> SetAnswer(ReadAnswers& read, WriteAnswers& write, std::string_view name,
                                     std::string_view text);

// The version of the library, "2.10.0".
std::string_view Version();

}  // namespace kavit
