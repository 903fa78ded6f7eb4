#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/channel.h"
#include "core/clock.h"
#include "core/codec_questions.h"
#include "core/fixed_text.h"
#include "core/powder_pattern.h"

namespace kavit {

// The two files a conversion reads and writes, and their formats: the main dialog's choice,
// kept apart from the scan. A path is blank-padded as the dialog holds it; a format is a
// 1-based index of the registry (0: none chosen yet).
struct Selection {
  std::int32_t inputChosen = 0;
  std::int32_t outputChosen = 0;
  std::int32_t inputFormat = 0;
  std::int32_t outputFormat = 0;
  FixedText<512> inputPath;
  FixedText<512> outputPath;
};

// A pattern record as a default PowderPattern holds it, in memory that the system hands over
// zero-filled: its two arrays of 100 000 reals are 800 KB, which a constructor would write all
// through for every scan read by the library, touching every page of it. The record is an
// aggregate of numbers and texts, so the zeroed bytes are such a record; only its title,
// blank by default, is written.
struct FreePattern {
  void operator()(PowderPattern* pattern) const { std::free(pattern); }
};
using PatternRecord = std::unique_ptr<PowderPattern, FreePattern>;
inline PatternRecord NewPatternRecord() {
  static_assert(std::is_aggregate_v<PowderPattern> &&
                std::is_trivially_destructible_v<PowderPattern>);
  void* memory = std::calloc(1, sizeof(PowderPattern));
  if (memory == nullptr) throw std::bad_alloc();
  PatternRecord pattern(static_cast<PowderPattern*>(memory));
  pattern->title.clear();
  return pattern;
}

// Everything one run of the program shares: the one pattern record, the files chosen and the
// two open channels, the questions through which codecs ask the user, and the clock. Codecs and
// dialogs receive it by reference; a test or a batch conversion makes its own, and two sessions
// never meet.
struct Session {
  Session(CodecQuestions& codecQuestions, const Clock& timeSource)
      : patternRecord(NewPatternRecord()),
        pattern(*patternRecord),
        questions(codecQuestions),
        clock(timeSource) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  PatternRecord patternRecord;  // owns the pattern
  PowderPattern& pattern;
  Selection selection;
  Channel inputChannel;
  Channel outputChannel;
  CodecQuestions& questions;
  const Clock& clock;

  // What the last reading had to say beyond its status: why a file is not in the format chosen
  // (upper case, as the messages are), and what it had to assume to read the file (the first
  // of several scans taken, say). Each reading starts them afresh.
  std::string refusal;
  std::vector<std::string> readingNotes;

  // Which scan of a file that holds several is read: 1 for the first.
  std::int32_t scanNumber = 1;
};

}  // namespace kavit
