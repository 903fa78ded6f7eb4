/*
 * Takes the typed answers to a conversion's questions, checks them, and hands them to the reader
 * or writer that asks. SetAnswer finds the answer by its option name, parses or checks the text,
 * and stores it in a ReadAnswers or WriteAnswers. An AnswerQuestions built from copies of these
 * then fills the pattern or returns the choices, using the dialog's opening value where an answer
 * was left out. Column names are known only once a table is being read, so a columns answer is
 * checked for its form on entry and matched to real columns in askColumns.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "api/answer_questions.h"
#include "core/text.h"
#include "core/typed_field.h"
#include "kavit/kavit.h"

namespace kavit {

namespace {

// What the wavelength boxes hold as the dialog opens.
constexpr std::string_view kAlpha1Initial = "1.5405";
// Longer than kAlpha1Initial, so with no answers at all the pattern keeps a second wavelength and
// its ratio.
constexpr std::string_view kAlpha2Initial = "1.5443";
constexpr std::string_view kRatioInitial = "0.5";

// Reads the opening text through the same field layout as a typed answer, so an untouched box and
// the same text typed in give the same number.
float Initial(std::string_view text) { return ReadTypedReal(text, kWavelengthLayout).value_or(0); }

// Each name here needs its branch in SetAnswer. An empty value text marks a switch, and a last
// field of true marks an answer kept in WriteAnswers. The help printer breaks a help text at its
// first newline, so one newline is the most an entry can use.
constexpr std::array<AnswerOption, 12> kAnswerOptions{{
    {"alpha1", "TEXT",
     "wavelength alpha1 (read as F8.5: \"1.5406\"; without a point, five\nimplied decimals)",
     kWavelengthLayout, false},
    {"alpha2", "TEXT", "wavelength alpha2 (F8.5); shorter than alpha1 means none",
     kWavelengthLayout, false},
    {"ratio", "TEXT", "intensity ratio alpha2/alpha1 (F8.5); 0 if no alpha2", kWavelengthLayout,
     false},
    {"title", "TEXT", "title of an x-y input file (A60)", kTitleLayout, false},
    {"count-time", "TEXT", "count time per step in seconds of an x-y input file (F10.0)",
     kCountTimeLayout, false},
    {"header-lines", "TEXT", "header lines to skip in an x-y input file (I5)", kHeaderLinesLayout,
     false},
    {"read-sigma", "", "read a sigma(I) column from an x-y input file", "", false},
    {"columns", "X,Y[,SIGMA]",
     "the 2theta, intensity and sigma(I) columns of a table, by name or\nnumber from 1 "
     "(\"twotheta,intensity\"; default: found by their names)",
     "", false},
    {"no-title-line", "", "write no title line into an x-y output file", "", true},
    {"output-title", "TEXT", "title line of an x-y output file (A60)", kTitleLayout, true},
    {"write-sigma", "", "write a sigma(I) column into an x-y output file", "", true},
    {"renormalise", "", "convert variable-slit intensities to fixed-slit ones for GSAS output", "",
     true},
}};

// The items of a columns answer: "twotheta,intensity" gives two, "2,6,7" three.
std::vector<std::string_view> ColumnItems(std::string_view text) {
  // The items are views into `text`, which must outlive them. Empty items are kept for
  // ColumnsFault to see: "a,,b" gives three items and an empty text gives one.
  std::vector<std::string_view> items;
  std::size_t from = 0;
  while (true) {
    // After a trailing comma `from` equals the text's length. That is still a valid position, so
    // "a," ends with an empty second item.
    const std::size_t comma = text.find(',', from);
    std::string_view item =
        text.substr(from, comma == std::string_view::npos ? comma : comma - from);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    items.push_back(item);
    if (comma == std::string_view::npos) return items;
    from = comma + 1;
  }
}

// Checks the form alone: two or three items, none of them blank. Whether such columns exist cannot
// be told without the table's names.
std::optional<std::string> ColumnsFault(std::string_view text) {
  const std::vector<std::string_view> items = ColumnItems(text);
  const bool empty =
      std::any_of(items.begin(), items.end(), [](std::string_view item) { return item.empty(); });
  if (items.size() < 2 || items.size() > 3 || empty) {
    return "'" + std::string(text) + "' names no columns: X,Y or X,Y,SIGMA (names or numbers)";
  }
  return std::nullopt;
}

// A column by its name (the case of letters aside) or its number from 1; 0 for none.
std::int32_t ColumnOf(std::string_view item, std::span<const std::string> names) {
  // The whole item must be digits to count as a number: "2theta" stops at the "t" and is looked up
  // as a name instead.
  std::size_t number = 0;
  const auto read = std::from_chars(item.data(), item.data() + item.size(), number);
  if (read.ec == std::errc() && read.ptr == item.data() + item.size()) {
    // A number outside the table gives 0 and is not tried as a name: "5" in a table of three
    // columns finds nothing.
    return number >= 1 && number <= names.size() ? static_cast<std::int32_t>(number) : 0;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Equal lengths are needed before std::equal, which takes the length from `item` alone and
    // would run past a shorter name.
    if (names[i].size() != item.size()) continue;
    if (std::equal(item.begin(), item.end(), names[i].begin(),
                   [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); })) {
      // With two columns of one name the first wins.
      return static_cast<std::int32_t>(i + 1);
    }
  }
  return 0;
}

}  // namespace

TableColumns AnswerQuestions::askColumns(std::span<const std::string> names,
                                         TableColumns proposed) {
  // Answers can be filled in without SetAnswer, so the form is checked again. This also guarantees
  // that items[0] and items[1] exist below.
  if (!read_.columns || ColumnsFault(*read_.columns)) return proposed;
  const std::vector<std::string_view> items = ColumnItems(*read_.columns);
  // A column that is not found becomes 0; the proposed one is not put in its place.
  return {.twoTheta = ColumnOf(items[0], names),
          .intensity = ColumnOf(items[1], names),
          .sigma = items.size() > 2 ? ColumnOf(items[2], names) : 0};
}

// Each box falls back by itself, so a typed alpha1 can meet the opening alpha2.
void AnswerQuestions::askWavelengths(PowderPattern& pattern) {
  pattern.wavelength1 = read_.alpha1.value_or(Initial(kAlpha1Initial));
  pattern.wavelength2 = read_.alpha2.value_or(Initial(kAlpha2Initial));
  pattern.intensityRatio = read_.ratio.value_or(Initial(kRatioInitial));
  // A second wavelength shorter than the first means that there is none.
  if (pattern.wavelength2 < pattern.wavelength1) {
    // With alpha1 answered as 1.7889 and nothing else, alpha2 is still 1.5443, which is shorter,
    // so both it and the ratio become 0. A typed ratio is dropped in the same way.
    pattern.wavelength2 = 0;
    pattern.intensityRatio = 0;
  }
}

XyInputAnswers AnswerQuestions::askXyInput(PowderPattern& pattern) {
  // Without an answer the pattern keeps the title it already has.
  if (read_.title) pattern.title = ReadTypedTitle(*read_.title);
  // An empty or zero counting time becomes one second per step.
  const float countTime = read_.countTime.value_or(0.0F);
  // The limit also catches negative and tiny times: 0.0005 becomes 1, while 0.5 stays.
  pattern.countTime = countTime < 0.001F ? 1.0F : countTime;
  return {.headerLineCount = read_.headerLines, .readSigma = read_.readSigma};
}

AsciiOutputAnswers AnswerQuestions::askAsciiOutput(PowderPattern& pattern) {
  // A title typed together with no-title-line is ignored, and the pattern's own title stays.
  if (write_.titleLine && write_.title) pattern.title = ReadTypedTitle(*write_.title);
  return {.writeTitle = write_.titleLine, .writeSigma = write_.sigmaColumn};
}

std::span<const AnswerOption> AnswerOptions() { return kAnswerOptions; }

// Returns nothing when the answer was taken, else the reason for refusing it. A refused text
// leaves both structures as they were; a name answered twice keeps the later text.
std::optional<std::string> SetAnswer(ReadAnswers& read, WriteAnswers& write, std::string_view name,
                                     std::string_view text) {
  const auto refused = [&](std::string_view layout) -> std::optional<std::string> {
    return "'" + std::string(text) + "' is not a number as the box reads it " + std::string(layout);
  };
  const auto real = [&](std::optional<float>& answer) -> std::optional<std::string> {
    // Parsed into a local first, so that a bad text cannot wipe out an earlier good answer.
    const std::optional<float> value = ReadTypedReal(text, kWavelengthLayout);
    if (!value) return refused(kWavelengthLayout);
    answer = value;
    return std::nullopt;
  };
  if (name == "alpha1") return real(read.alpha1);
  if (name == "alpha2") return real(read.alpha2);
  if (name == "ratio") return real(read.ratio);
  if (name == "title") {
    // Any text is accepted and stored whole; ReadTypedTitle applies the field's layout when the
    // question is asked.
    read.title = std::string(text);
    return std::nullopt;
  }
  if (name == "count-time") {
    // This box has a layout of its own, so `real`, which is tied to the wavelength layout, does
    // not serve here.
    const std::optional<float> value = ReadTypedReal(text, kCountTimeLayout);
    if (!value) return refused(kCountTimeLayout);
    read.countTime = value;
    return std::nullopt;
  }
  if (name == "header-lines") {
    const std::optional<std::int32_t> value = ReadTypedInteger(text, kHeaderLinesLayout);
    if (!value) return refused(kHeaderLinesLayout);
    read.headerLines = *value;
    return std::nullopt;
  }
  if (name == "columns") {
    if (const std::optional<std::string> fault = ColumnsFault(text)) return fault;
    read.columns = std::string(text);
    return std::nullopt;
  }
  if (name == "output-title") {
    write.title = std::string(text);
    return std::nullopt;
  }
  // A switch can be turned on but not off again, and any text with it is refused.
  const auto on = [&](bool& answer) -> std::optional<std::string> {
    if (!text.empty()) return "'" + std::string(name) + "' is a switch and takes no text";
    answer = true;
    return std::nullopt;
  };
  if (name == "read-sigma") return on(read.readSigma);
  if (name == "write-sigma") return on(write.sigmaColumn);
  if (name == "renormalise") return on(write.renormalise);
  // The one switch that clears its field instead of setting it, so `on` cannot be used.
  if (name == "no-title-line") {
    if (!text.empty()) return "'" + std::string(name) + "' is a switch and takes no text";
    write.titleLine = false;
    return std::nullopt;
  }
  return "no answer is called '" + std::string(name) + "'";
}

}  // namespace kavit
