#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavit {

struct FileFilter {
  std::string_view description;
  std::string_view pattern;
};

// What the main dialog asks of the system's file dialog.
struct FileDialogRequest {
  std::vector<FileFilter> filters;
  int filterIndex = 0;      // 1-based; 0 and 1 both show the first filter
  std::string initialName;  // the name the dialog starts with; empty for none
  std::string title;
  bool fileMustExist = false;
  bool readOnlyTicked = false;
  bool createPrompt = false;  // ask before a file that does not exist is created
  std::string defaultExtension;
  // Every pattern of the formats read, which "All supported formats" offers at once; without
  // them, the filters' own patterns.
  std::vector<std::string_view> readablePatterns;
};

// The system's file dialog: a chosen path, or nothing when the user cancels.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::optional<std::string> choose(const FileDialogRequest& request) = 0;
};

// Answers each request with the next queued path (nullopt: the user cancels; an empty queue
// cancels too) and keeps the requests, for tests and the batch converter.
class ScriptedFileChooser final : public FileChooser {
 public:
  void queue(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
  std::optional<std::string> choose(const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  std::vector<FileDialogRequest> requests;

 private:
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace kavit
