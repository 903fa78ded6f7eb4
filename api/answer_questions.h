#pragma once

#include <cstdint>

#include "core/codec_questions.h"
#include "kavit/kavit.h"

namespace kavit {

// The questions a reader or writer asks, answered from plain values as the dialogs would take
// them: a question left unanswered is answered as its dialog opens.
class AnswerQuestions final : public CodecQuestions {
 public:
  AnswerQuestions(const ReadAnswers& read, const WriteAnswers& write)
      : read_(read), write_(write) {}

  void askWavelengths(PowderPattern& pattern) override;
  XyInputAnswers askXyInput(PowderPattern& pattern) override;
  bool askSlitConfiguration() override { return write_.renormalise; }
  AsciiOutputAnswers askAsciiOutput(PowderPattern& pattern) override;
  std::int32_t askScan(std::int32_t, std::int32_t proposed) override { return proposed; }
  TableColumns askColumns(std::span<const std::string> names, TableColumns proposed) override;

 private:
  ReadAnswers read_;
  WriteAnswers write_;
};

}  // namespace kavit
