#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec_questions.h"
#include "core/format_info.h"
#include "ui/option_dialogs.h"

namespace kavit {

struct Session;

// What the scan chooser lists for each scan of a file read in a format: "Scan 2: 10.000 to
// 80.000, step 0.0200, 3501 points", each scan read on its own as a conversion would read it;
// "Scan N" alone for one that cannot be read, and for every scan of a file of more than
// kDescribedScans.
std::vector<std::string> ScanDescriptions(std::string_view path, FormatIndex format,
                                          std::int32_t scanCount);
inline constexpr std::int32_t kDescribedScans = 200;

// The codecs' questions as the desktop program asks them: the option dialogs, and for a file of
// several scans the scan chooser listing each scan by what it holds (the input the session
// follows is read once per scan to tell them).
class DesktopQuestions final : public CodecQuestions {
 public:
  explicit DesktopQuestions(DialogToolkit& toolkit) : toolkit_(toolkit), dialogs_(toolkit) {}
  // The session whose input the scans are read from; without one the scans are only numbered.
  void follow(const Session* session) { session_ = session; }

  void askWavelengths(PowderPattern& pattern) override { dialogs_.askWavelengths(pattern); }
  XyInputAnswers askXyInput(PowderPattern& pattern) override {
    return dialogs_.askXyInput(pattern);
  }
  bool askSlitConfiguration() override { return dialogs_.askSlitConfiguration(); }
  AsciiOutputAnswers askAsciiOutput(PowderPattern& pattern) override {
    return dialogs_.askAsciiOutput(pattern);
  }
  std::int32_t askScan(std::int32_t scanCount, std::int32_t proposed) override;
  TableColumns askColumns(std::span<const std::string> names, TableColumns proposed) override {
    return dialogs_.askColumns(names, proposed);
  }

 private:
  DialogToolkit& toolkit_;
  ToolkitQuestions dialogs_;
  const Session* session_ = nullptr;
};

}  // namespace kavit
