#pragma once

#include <cstdint>
#include <optional>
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

// How many scans a file holds, as its reading in a format finds them; nothing when the reading
// fails before it can tell or asks no question (a file of one scan).
std::optional<std::int32_t> ScanCountOf(std::string_view path, FormatIndex format);

// The codecs' questions as the desktop program asks them: the option dialogs, and for a file of
// several scans the scan chooser listing each scan by what it holds (the input the session
// follows is read once per scan to tell them).
class DesktopQuestions final : public CodecQuestions {
 public:
  explicit DesktopQuestions(DialogToolkit& toolkit) : toolkit_(toolkit), dialogs_(toolkit) {}
  // The session whose input the scans are read from; without one the scans are only numbered.
  void follow(Session* session) { session_ = session; }
  // Before a conversion reads its input: of a file of several scans, the scan is chosen now and
  // named in the session. The readers take the scan the session names while they read and ask
  // only once they have read it; asked then, the answer would name a scan other than the one
  // read. The question the reading asks later is answered with the scan chosen here.
  void beforeReading();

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
  Session* session_ = nullptr;
  bool chosenBeforeReading_ = false;
};

}  // namespace kavit
