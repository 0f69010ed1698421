// Every input kept for the fuzz targets (the initial corpus and the inputs
// that once broke something) replayed through the same entry points that
// libFuzzer drives. An entry point aborts when an invariant breaks, naming
// the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const std::string& folder) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(FIRMCAST_FUZZ_DIR) / folder;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, CorpusAndRegressions) {
  const FuzzTarget& target = GetParam();
  const std::vector<fs::path> corpus = InputsOf(std::string("corpus/") + target.name);
  // Every target starts from a corpus; an empty one means the files are missing.
  ASSERT_FALSE(corpus.empty()) << "no corpus for " << target.name;
  std::vector<fs::path> inputs = corpus;
  for (const fs::path& p : InputsOf(std::string("regressions/") + target.name)) inputs.push_back(p);

  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = path.string();
    fuzz::g_currentInput = name.c_str();
    EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0) << path;
  }
  fuzz::g_currentInput = "";
}

std::string TargetName(const ::testing::TestParamInfo<FuzzTarget>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(FUZZ_TARGETS), TargetName);

}  // namespace
