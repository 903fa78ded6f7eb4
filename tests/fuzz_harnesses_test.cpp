// The fuzz harnesses follow the registry: every format that can be read has a harness of its
// own (fuzz/<name>_fuzzer.cpp, which hands its input to FuzzReader under the format's id) and a
// seed corpus (fuzz/corpus/<name>/), or this test fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "formats/catalog/format_registry.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

// The format id each harness reads, by harness name.
std::map<std::string, std::string> HarnessIds() {
  static const std::regex kReader(R"re(FuzzReader\(\{data, size\}, "([a-z0-9-]+)"\))re");
  std::map<std::string, std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator(KAVIT_FUZZ_DIR)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with("_fuzzer.cpp")) continue;
    const std::string text = test::ReadFile(entry.path().string());
    std::smatch match;
    if (std::regex_search(text, match, kReader)) {
      ids[file.substr(0, file.size() - std::string("_fuzzer.cpp").size())] = match[1];
    }
  }
  return ids;
}

TEST(FuzzHarnesses, EveryReaderOfTheRegistryHasAHarnessAndACorpus) {
  const std::map<std::string, std::string> harnesses = HarnessIds();
  for (const FormatIndex format : ListFormats(FormatList::input)) {
    if (format < kFirstRealFormat || FormatAt(format).read == nullptr) continue;
    const std::string id(FormatAt(format).batchId);
    SCOPED_TRACE(id);
    std::string harness;
    for (const auto& [name, read] : harnesses) {
      if (read == id) harness = name;
    }
    ASSERT_FALSE(harness.empty()) << "no fuzz harness reads " << id;
    const std::filesystem::path corpus = std::filesystem::path(KAVIT_FUZZ_DIR) / "corpus" / harness;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    EXPECT_FALSE(std::filesystem::is_empty(corpus)) << corpus;
  }
  // And every harness that reads a format names one of the registry.
  for (const auto& [name, id] : harnesses) {
    EXPECT_TRUE(FormatByBatchId(id, FormatList::input).has_value()) << name << " reads " << id;
  }
}

}  // namespace
}  // namespace kavit
