/*
 * Hands the arguments after the program name to RunBatchConverter and ends with its status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_converter.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto line = [](std::FILE* stream) {
    return [stream](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fputc('\n', stream);
    };
  };
  const int status = kavit::RunBatchConverter(args, {line(stdout), line(stderr)});
  // Output that cannot be flushed turns status 0 into 1.
  if (std::fflush(stdout) != 0) return status == 0 ? 1 : status;
  return status;
}
