// --info --json names each file so that a program reading the JSON can open it again: a name
// that is no UTF-8 (a Latin-1 name from an older instrument PC) comes back byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(InfoJson, AFileNameThatIsNoUtf8RoundTrips) {
  if (std::system("python3 -c pass 2>/dev/null") != 0) GTEST_SKIP() << "no python3 here";
  TempDir dir;
  const std::string scan = CrLf({"_WL1=1.54056", "_START=10.000", "_STEPSIZE=0.02", "_STEPCOUNT=2",
                                 "_COUNTS", "    100.    200."});
  for (const std::string& name : {std::string("Quarz-\xe9\xe0.uxd"), std::string("caf\xc3\xa9.uxd"),
                                  std::string("odd\x80\xff.uxd")}) {
    SCOPED_TRACE(name);
    WriteFile(dir.file(name), scan);
    // Python reads the JSON line and opens the file by the name it gives, as a script would.
    const std::string command = std::string(KAVIT_CONVERT_PATH) + " --info --json '" +
                                dir.file(name) + "' | python3 -c \"import json, os, sys; " +
                                "name = os.fsencode(json.loads(sys.stdin.readline())['file']); " +
                                "sys.exit(0 if os.path.isfile(name) else 3)\"";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::filesystem::remove(dir.file(name));
  }
}

}  // namespace
}  // namespace kavit
