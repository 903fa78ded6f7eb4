#pragma once

#include <string>
#include <vector>

namespace kavit {

// Inputs that cannot be read twice: standard input ("-"), a pipe such as <(zcat scan.uxd.gz), a
// device. Telling a file's format by its content and then reading it would read such an input
// twice, and the second reading would find it empty or wait for ever; so each is read once, up to
// the most bytes a scan file can need, into a file of a private temporary folder, under its own
// name ("stdin" for standard input), and that file is what detection and the reader read. The
// folder and its files go when the spool does.
class InputSpool {
 public:
  InputSpool() = default;
  InputSpool(const InputSpool&) = delete;
  InputSpool& operator=(const InputSpool&) = delete;
  ~InputSpool();

  // The path to read for `input`: the input itself when it can be read twice (a regular file, or
  // one that does not exist, which its reading then reports), else the spooled copy. False, with
  // the reason in `error` (a message as the conversions print them), when it could not be kept.
  bool take(const std::string& input, std::string& path, std::string& error);

 private:
  bool makeFolder();

  std::string folder_;
  std::vector<std::string> files_;
};

}  // namespace kavit
