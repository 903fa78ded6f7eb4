// The notes that follow each conversion's outcome: what its reading assumed and what its output
// format cannot hold, as kavit-convert prints them.

#include "ui/conversion_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

TEST(ConversionNotes, WhatTheReadingAssumedComesBeforeWhatTheOutputLoses) {
  test::TestSession t;
  t.session->readingNotes = {"the first of 2 scans is read"};
  const std::vector<ConversionLoss> losses{
      {ConversionLoss::Kind::sigmas, "the sigmas are not written: DBW has no column for them"},
      {ConversionLoss::Kind::countTime, "the count time is not written: DBW has no field for it"}};
  EXPECT_EQ(ConversionNotes(*t.session, losses),
            (std::vector<std::string>{"the first of 2 scans is read",
                                      "the sigmas are not written: DBW has no column for them",
                                      "the count time is not written: DBW has no field for it"}));
  t.session->readingNotes.clear();
  EXPECT_TRUE(ConversionNotes(*t.session, {}).empty());
}

TEST(ConversionNotes, TheOutcomeEndsTheNotesWithTheReasonBehindAFailedWrite) {
  const ConversionLoss tooMany{
      ConversionLoss::Kind::points,
      "the scan's 32768 points are too many: Stoe raw holds at most 32767 (a 16-bit point count)"};
  const ConversionLoss sigmas{ConversionLoss::Kind::sigmas,
                              "the sigmas are not written: DBW has no column for them"};
  struct Case {
    bool converted;
    std::string message;  // as the driver passes it, blank-padded
    std::int32_t points;
    std::vector<ConversionLoss> losses;
    std::vector<std::string> notes;
  };
  std::string padded = "ERROR WRITING OUTPUT FILE";
  padded.resize(100, ' ');
  const std::vector<Case> cases{
      {true, "", 12, {sigmas}, {"Converted: 12 points written to out.raw"}},
      {true, "", 1, {}, {"Converted: 1 point written to out.raw"}},
      {false,
       padded,
       32768,
       {sigmas, tooMany},
       {"Not converted: ERROR WRITING OUTPUT FILE", "Why: " + tooMany.text}},
      // A write that failed with every point countable: the disk or the folder.
      {false,
       "ERROR WRITING OUTPUT FILE",
       12,
       {sigmas},
       {"Not converted: ERROR WRITING OUTPUT FILE",
        "Why: the file could not be written whole (a full disk, or a folder that cannot be "
        "written in); nothing was put in its place"}},
      {false,
       "THIS DATA FORMAT NOT YET AVAILABLE",
       12,
       {},
       {"Not converted: THIS DATA FORMAT NOT YET AVAILABLE",
        "Why: the output format is read here but not written"}},
      // A failed reading says all in its message.
      {false, "UNEXPECTED END OF FILE", 0, {}, {"Not converted: UNEXPECTED END OF FILE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(OutcomeNotes(c.converted, c.message, c.points, "out.raw", c.losses), c.notes);
  }
}

struct Printed {
  int status = -1;
  std::vector<std::string> out;
};

// kavit-convert as installed, run in the folder, its standard output in lines; its errors go to
// a file of their own.
Printed Convert(const std::string& args, const TempDir& dir) {
  const std::string command =
      "cd '" + dir.path().string() + "' && " + KAVIT_CONVERT_PATH + " " + args + " 2> stderr";
  Printed run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  run.status = ::pclose(pipe);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    run.out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return run;
}

constexpr std::string_view kNote = "  note: ";

// The note lines, which must all come last, after the outcome.
std::vector<std::string> TrailingNotes(const std::vector<std::string>& out) {
  auto first = out.end();
  while (first != out.begin() && (first - 1)->starts_with(kNote)) --first;
  for (auto line = out.begin(); line != first; ++line) {
    EXPECT_FALSE(line->starts_with(kNote)) << "a note before the outcome: " << *line;
  }
  return {first, out.end()};
}

// An x-y file of n points after a title line, 2-theta from 5 in steps of 0.01.
std::string XyScan(int n) {
  std::string text = "Long scan\r\n";
  char number[32];
  for (int k = 0; k < n; ++k) {
    const auto end =
        std::to_chars(number, number + sizeof number, 5.0 + 0.01 * k, std::chars_format::fixed, 2)
            .ptr;
    text += std::string(number, end) + ", " + std::to_string(100 + k % 7) + "\r\n";
  }
  return text;
}

TEST(ConversionNotesProgram, KavitConvertPrintsEachNoteAfterTheOutcome) {
  TempDir dir;
  // GSAS with esds: DBW keeps neither them nor the wavelengths typed for the GSAS file.
  WriteFile(dir.file("scan.gsa"),
            CrLf({"Quartz with esds",
                  "BANK  1           3         1  CONST   1000.00000   2.00000 0.0 0.0 ESD",
                  "     100     10.     200     14.     300     17."}));
  WriteFile(dir.file("long.dat"), XyScan(100000));
  struct Case {
    std::string args;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"--alpha1 1.54056 scan.gsa scan.dbw",
       {"  note: the sigmas are not written: DBW has no column for them",
        "  note: the wavelengths are not written: DBW has no field for them"}},
      {"--quiet --alpha1 1.54056 scan.gsa scan.dbw", {}},
      // GSAS keeps the sigmas, but not the wavelengths asked for when it was read.
      {"scan.gsa copy.gsa",
       {"  note: the wavelengths are not written: GSAS cw data has no field for them"}},
      // A write refused for its point count still says why.
      {"--header-lines 1 long.dat long.uxd",
       {"  note: the scan's 100000 points are too many: Siemens uxd holds at most 99999 "
        "(_STEPCOUNT, I5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Printed run = Convert(c.args, dir);
    ASSERT_NE(run.status, -1);
    ASSERT_FALSE(run.out.empty() && !c.args.starts_with("--quiet"));
    EXPECT_EQ(TrailingNotes(run.out), c.notes);
  }
}

}  // namespace
}  // namespace kavit
