// Every input kept for the fuzz targets (the initial corpus and the inputs
// that once broke something) replayed through the same entry points that
// libFuzzer drives. An entry point aborts when an invariant breaks, naming
// the input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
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

std::vector<fs::path> InputsOf(const FuzzTarget& target) {
  std::vector<fs::path> inputs = InputsOf(std::string("corpus/") + target.name);
  for (const fs::path& p : InputsOf(std::string("regressions/") + target.name)) inputs.push_back(p);
  return inputs;
}

void Replay(const FuzzTarget& target, const std::vector<fs::path>& inputs) {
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

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, CorpusAndRegressions) {
  const FuzzTarget& target = GetParam();
  // Every target starts from a corpus; an empty one means the files are missing.
  ASSERT_FALSE(InputsOf(std::string("corpus/") + target.name).empty()) << "no corpus for " << target.name;
  Replay(target, InputsOf(target));
}

// libFuzzer's time-out alarm interrupts whatever system call runs when it
// fires. A target that takes an interrupted call for a result reports
// faults that are not there (a poll() failing with EINTR is not a socket
// with data waiting), so the targets that wait on sockets are replayed
// while an alarm without SA_RESTART fires every 20 microseconds.
class AlarmStorm {
 public:
  AlarmStorm() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &m_previous);
    const itimerval every{{0, 20}, {0, 20}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~AlarmStorm() {
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &m_previous, nullptr);
  }
  AlarmStorm(const AlarmStorm&) = delete;
  AlarmStorm& operator=(const AlarmStorm&) = delete;

 private:
  struct sigaction m_previous {};
};

TEST(FuzzReplayUnderSignals, TftpEngineInputsWhileAnAlarmFiresAllTheTime) {
  const FuzzTarget* target = std::find_if(std::begin(FUZZ_TARGETS), std::end(FUZZ_TARGETS),
                                          [](const FuzzTarget& t) { return std::strcmp(t.name, "tftp-engine") == 0; });
  ASSERT_NE(target, std::end(FUZZ_TARGETS));
  const std::vector<fs::path> inputs = InputsOf(*target);
  AlarmStorm storm;
  Replay(*target, inputs);
}

std::string TargetName(const ::testing::TestParamInfo<FuzzTarget>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(FUZZ_TARGETS), TargetName);

}  // namespace
