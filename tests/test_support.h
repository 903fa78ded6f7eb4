#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/format_info.h"
#include "core/session.h"
#include "formats/catalog/format_registry.h"
#include "ui/dialog_toolkit.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"

namespace kavit::test {

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavit-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines joined with CR LF after each, as the program writes text records.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A session with the in-memory toolkit and a fixed clock.
struct TestSession {
  MemoryToolkit toolkit;
  ToolkitQuestions questions{toolkit};
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
  PowderPattern& pattern() { return session->pattern; }
  kavit::Selection& selection() { return session->selection; }
};

// A toolkit without templates: it records each call, so that a test can tell that nothing but
// the failed initDialog was asked of it.
class NoTemplatesToolkit final : public DialogToolkit {
 public:
  bool initDialog(int templateId, Dialog&) override {
    calls.push_back("init " + std::to_string(templateId));
    return false;
  }
  bool setInteger(Dialog&, int, int, ValueKind) override { return record("setInteger"); }
  bool setLogical(Dialog&, int, bool, ValueKind) override { return record("setLogical"); }
  bool setText(Dialog&, int, std::string_view, ValueKind) override { return record("setText"); }
  bool getInteger(Dialog&, int, int&, ValueKind) override { return record("getInteger"); }
  bool getLogical(Dialog&, int, bool&, ValueKind) override { return record("getLogical"); }
  bool getText(Dialog&, int, std::span<char>, ValueKind) override { return record("getText"); }
  bool setHandler(Dialog&, int, DialogHandler, ValueKind) override { return record("setHandler"); }
  int runModal(Dialog&) override { return record("runModal") ? 1 : 0; }
  void closeDialog(Dialog&, int) override { record("closeDialog"); }
  void releaseDialog(Dialog&) override { record("releaseDialog"); }

  std::vector<std::string> calls;

 private:
  bool record(const char* call) {
    calls.emplace_back(call);
    return false;
  }
};

// A codec's reader and writer run on files of a test folder: read() takes the input's text,
// write() leaves the output in written().
class CodecFixture : public ::testing::Test {
 protected:
  CodecFixture(ReadFunction reader, WriteFunction writer) : reader_(reader), writer_(writer) {}
  void SetUp() override { p.maxPoints = PowderPattern::kCapacity; }

  ConversionStatus read(const std::string& text) {
    WriteFile(dir.file("in"), text);
    EXPECT_TRUE(t.session->inputChannel.openForReading(dir.file("in")));
    const ConversionStatus status = reader_(*t.session);
    // As a conversion reads: a refusal says what the content looks like, where it tells.
    if (status == ConversionStatus::notThisFormat) {
      if (auto seen = ExplainRefusal(*t.session)) t.session->refusal = *seen;
    }
    t.session->inputChannel.close();
    return status;
  }
  ConversionStatus write() {
    EXPECT_TRUE(t.session->outputChannel.openForWriting(dir.file("out")));
    const ConversionStatus status = writer_(*t.session);
    t.session->outputChannel.close();
    return status;
  }
  std::string written() const { return ReadFile(dir.file("out")); }

  TempDir dir;
  TestSession t;
  PowderPattern& p = t.pattern();
  kavit::Selection& chosen = t.selection();

 private:
  ReadFunction reader_;
  WriteFunction writer_;
};

}  // namespace kavit::test
