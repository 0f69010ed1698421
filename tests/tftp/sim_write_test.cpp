// The firmware write against the simulated router, on port 69 inside a
// private network namespace, exactly as the program runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "router_sim_process.h"
#include "sha256.h"
#include "test_owner.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"

namespace {

struct SimCase {
  const char* what;
  std::vector<std::string> simArgs;
  int result;
  std::string peerText;
};

class TftpSimWriteTest : public ::testing::TestWithParam<SimCase> {};

}  // namespace

TEST_P(TftpSimWriteTest, WritesTheImageToPort69) {
  const SimCase& c = GetParam();
  // The client below is built without a port and so uses its default, which is why the simulator
  // must get this fixed port instead of 0 for any free one.
  RouterSimProcess sim(TFTP_SERVER_PORT, c.simArgs);
  ASSERT_TRUE(sim.Ready());
  ASSERT_EQ(sim.Port(), TFTP_SERVER_PORT);

  // The loop runs on a manual clock, so the cases that end in a timeout jump from timer to timer
  // instead of waiting the time out.
  platform::ManualClock clock;
  platform::MessageLoop loop(&clock);
  // The clock jumps to the next timer only after 300 ms of real quiet: far
  // longer than the simulated router takes to answer.
  loop.SetAutoAdvance(true, 300);
  CTftpClient client;  // talks to port 69, as in the program
  CTestOwner owner(client);
  TftpRequest request;
  request.direction = TFTP_WRITE;
  request.fileKind = TFTP_FILE_EXEC;
  request.serverAddress = "127.0.0.1";
  ASSERT_EQ(owner.Run(request), c.result);
  EXPECT_EQ(client.GetPeerErrorText(), c.peerText);

  if (c.result == 0) {
    const std::string stored = sim.ReadStored("exec");
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(IMAGE_SIZE));
    EXPECT_EQ(Sha256Hex(stored.data(), stored.size()), FIRMWARE_IMAGE_SHA256);
    // Every block arrived, the last one empty.
    const std::regex data("tftp recv \\S+ DATA (\\d+) \\((\\d+) bytes\\)");
    // Blocks count from 1, so slot 0 stays unused and the count below starts at begin() + 1.
    std::vector<bool> seen(IMAGE_BLOCKS + 1, false);
    int lastBlock = 0;
    for (const std::string& line : sim.LogLines()) {
      std::smatch m;
      if (!std::regex_search(line, m, data)) continue;
      int n = std::stoi(m[1]);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, IMAGE_BLOCKS);
      // The blocks before the last are full, so the image is a whole number of 512-byte blocks and
      // an empty one has to mark its end.
      EXPECT_EQ(std::stoi(m[2]), n < IMAGE_BLOCKS ? 512 : 0);
      // A flag rather than a counter, because a block sent again after a lost acknowledgement is
      // logged twice.
      seen[static_cast<std::size_t>(n)] = true;
      lastBlock = n;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), IMAGE_BLOCKS);
    EXPECT_EQ(lastBlock, IMAGE_BLOCKS);
  }
  // Checked for failed transfers too: taking the DATA and WRQ lines from all received ones must
  // leave nothing, such as an ACK or ERROR from the client.
  EXPECT_EQ(sim.CountLog("tftp recv") - sim.CountLog(" DATA ") - sim.CountLog(" WRQ "), 0)
      << "the engine sent something other than requests and DATA";
}

// Answers from a foreign port or address must count as no answer, hence a timeout with no peer
// text.
INSTANTIATE_TEST_SUITE_P(
    Sim, TftpSimWriteTest,
    ::testing::Values(
        SimCase{"plain", {}, 0, ""},
        SimCase{"two lost acknowledgements", {"--tftp-drop-ack", "7:2", "--tftp-drop-ack", "0:1"}, 0, ""},
        SimCase{"every ACK twice", {"--tftp-duplicate-acks"}, 0, ""},
        SimCase{"router error", {"--tftp-error-at", "5:Disk full"}, ERR_TFTP_PEER_ERROR, "Disk full"},
        SimCase{"answers from another port", {"--tftp-reply-from-port", "6969"}, ERR_TFTP_TIMEOUT, ""},
        SimCase{"answers from another address", {"--tftp-reply-from-addr", "127.0.0.2"}, ERR_TFTP_TIMEOUT, ""}),
    [](const ::testing::TestParamInfo<SimCase>& info) {
      // Test names may hold only letters, digits and underscores, so "router error" becomes
      // "router_error".
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });
