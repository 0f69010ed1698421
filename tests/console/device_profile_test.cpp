// The device profile drives the console session: a session made with
// another model's profile logs in with that model's prompts and texts,
// accepts only that model's greeting and speaks its command-set version;
// the default session is the ZBN30e's. The router's side is played by a
// scripted peer on loopback in the test's private network namespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "console_test_support.h"
#include "device/device_profile.h"
#include "device/zbn30e_image.h"
#include "device/zbn30e_profile.h"
#include "settings/set_data.h"

namespace {

using console_test::CTestOwner;
using console_test::CTestPeer;
using console_test::PumpUntil;

constexpr int kGraceMs = 500;

// A model that exists only here: every console text differs from the
// ZBN30e's.
DeviceProfile OtherModel() {
  DeviceProfile profile = Zbn30eProfile();
  profile.pszModelName = "ZBX70";
  profile.pszFirmwareRevision = "ACME ZBX70 Rev. 1.00";
  profile.pszInitialPrompt = "$ ";
  profile.cUserPromptMark = '$';
  profile.cAdminPromptMark = '%';
  profile.pszPasswordPrompt = "Passcode:";
  profile.pszEnglishErrorText = "Failure:";
  profile.pszEnglishMoreText = "--cont--";
  profile.pszEnglishHostLabel = "TFTP peer: ";
  return profile;
}

// A router of the other model, login password "pw", administrator password
// "ad", English console; its greeting names greetingModel.
std::vector<CTestPeer::Step> OtherModelRouter(const std::string& greetingModel) {
  return {CTestPeer::Send("\r\nPasscode:"),
          CTestPeer::Expect("pw\r"),
          CTestPeer::Send("\r\nACME " + greetingModel + " Rev. 0.90\r\n\r\nr$ "),
          CTestPeer::Expect("zbdummy\r"),
          CTestPeer::Send("zbdummy\r\nFailure: unknown command\r\nr$ "),
          CTestPeer::Expect("administrator\r"),
          CTestPeer::Send("administrator\r\nPasscode:"),
          CTestPeer::Expect("ad\r"),
          CTestPeer::Send("\r\nr% "),
          CTestPeer::Expect("console info off\r"),
          CTestPeer::Send("console info off\r\nr% "),
          CTestPeer::Expect("show tftp\r"),
          CTestPeer::Send("show tftp\r\nTFTP peer: 127.0.0.9\r\nr% ")};
}

class DeviceProfileScript : public ::testing::Test {
 protected:
  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};

  void SetUp() override { m_loop.SetAutoAdvance(true, kGraceMs); }

  // Connects a session of the profile to a peer playing steps; returns
  // Connect's result, after the other checks on the session.
  struct Outcome {
    int connect = -1;
    int language = -1;
    std::string prompt;
    int hostMode = -1;
    std::string hostAddress;
    std::string received;
  };
  Outcome Play(const DeviceProfile& profile, const std::vector<CTestPeer::Step>& steps) {
    Outcome out;
    CRouterConsole console(profile);
    CTestOwner owner(&console);
    CTestPeer peer;
    peer.Run(steps);
    console.SetConsolePort(peer.Port());
    out.connect = console.Connect(&owner, ConnectParams{"127.0.0.1", "pw", "ad"});
    if (out.connect == 0) {
      out.language = console.GetLanguage();
      out.prompt = console.GetPrompt();
      EXPECT_EQ(console.ReadTftpHost(out.hostMode, out.hostAddress), 0);
      console.Disconnect();
    }
    EXPECT_EQ(console.IsSessionOpen(), 0);
    EXPECT_EQ(console.GetSocket(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }, 2000)) << peer.Error();
    EXPECT_EQ(peer.Error(), "");
    EXPECT_TRUE(owner.m_shown.empty());
    out.received = peer.Received();
    return out;
  }
};

TEST_F(DeviceProfileScript, OtherModelsProfileLogsInWithItsOwnTexts) {
  const DeviceProfile other = OtherModel();
  Outcome out = Play(other, OtherModelRouter("ZBX70"));
  EXPECT_EQ(out.connect, 0);
  // Its English error text told the language; its marks made the
  // administrator prompt; its host label found the setting.
  EXPECT_EQ(out.language, CONSOLE_LANG_ENGLISH);
  EXPECT_EQ(out.prompt, "r% ");
  EXPECT_EQ(out.hostMode, TFTP_HOST_ADDRESS);
  EXPECT_EQ(out.hostAddress, "127.0.0.9");
}

TEST_F(DeviceProfileScript, EachProfileRefusesTheOtherModelsGreeting) {
  // The other model's profile against a router whose greeting names the
  // ZBN30e; the ZBN30e's (the default session's) against a ZBX70 greeting.
  const DeviceProfile other = OtherModel();
  std::vector<CTestPeer::Step> zbn30e = OtherModelRouter("ZBN30e");
  zbn30e.erase(zbn30e.begin() + 3, zbn30e.end());
  Outcome out = Play(other, zbn30e);
  EXPECT_EQ(out.connect, ERR_WRONG_MODEL);

  const std::vector<CTestPeer::Step> zbx70 = {CTestPeer::Send("\r\nPassword:"), CTestPeer::Expect("pw\r"),
                                              CTestPeer::Send("\r\nACME ZBX70 Rev. 0.90\r\n\r\nr> ")};
  out = Play(Zbn30eProfile(), zbx70);
  EXPECT_EQ(out.connect, ERR_WRONG_MODEL);
  CRouterConsole defaultSession;
  EXPECT_EQ(&defaultSession.GetProfile(), &Zbn30eProfile());
}

TEST_F(DeviceProfileScript, CommandSetVersionIsTheProfiles) {
  // A model whose console speaks a command set older than every command of
  // the table: nothing can be typed, and the script stops at once.
  DeviceProfile older = OtherModel();
  older.pszCommandSetVersion = "0.90R01";
  Outcome out = Play(older, {});
  EXPECT_EQ(out.connect, ERR_WRONG_VERSION);
  EXPECT_EQ(out.received.find('\r'), std::string::npos);
}

// The ZBN30e's profile holds what the simulated router and the tests of the
// image expect.
TEST(Zbn30eProfile, HoldsTheModelItsTextsAndTheBuiltInImage) {
  const DeviceProfile& p = Zbn30eProfile();
  EXPECT_STREQ(p.pszModelName, "ZBN30e");
  EXPECT_STREQ(p.pszFirmwareRevision, "QUARNE ZBN30e Rev. 3.02.15");
  EXPECT_STREQ(p.pszCommandSetVersion, "1.00R01");
  EXPECT_STREQ(p.pszInitialPrompt, "> ");
  EXPECT_EQ(p.cUserPromptMark, '>');
  EXPECT_EQ(p.cAdminPromptMark, '#');
  EXPECT_STREQ(p.pszPasswordPrompt, "Password:");
  EXPECT_STREQ(p.pszEnglishErrorText, "Error:");
  EXPECT_STREQ(p.pszSjisErrorText, "\x83\x47\x83\x89\x81\x5B:");
  EXPECT_STREQ(p.pszEnglishMoreText, "---more---");
  EXPECT_STREQ(p.pszSjisMoreText, "---\x82\xC2\x82\xC3\x82\xAD---");
  EXPECT_STREQ(p.pszEnglishHostLabel, "Permitted host: ");
  EXPECT_STREQ(p.pszSjisHostLabel, "\x83\x41\x83\x4E\x83\x5A\x83\x58\x8B\x96\x89\xC2: ");
  ASSERT_EQ(p.imageBlocks.size(), static_cast<std::size_t>(IMAGE_BLOCKS));
  EXPECT_EQ(p.imageBlocks.data(), ImageBlockTable.data());
  EXPECT_EQ(p.nImageSize, IMAGE_SIZE);
  EXPECT_STREQ(p.pszImageSha256, FIRMWARE_IMAGE_SHA256);
  EXPECT_EQ(GetImageBlock(p, 0), nullptr);
  EXPECT_EQ(GetImageBlock(p, 1), ImageBlockTable[0]);
  EXPECT_EQ(GetImageBlock(p, IMAGE_BLOCKS), ImageBlockTable[IMAGE_BLOCKS - 1]);
  EXPECT_EQ(GetImageBlock(p, IMAGE_BLOCKS + 1), nullptr);
}

}  // namespace
