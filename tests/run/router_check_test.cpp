// The router check alone, on a test clock, through a scripted session: the
// window program's check (connect, disconnect) and the command line's
// survey (connect, read the TFTP host timed on the loop's clock,
// disconnect), and the plan made of what it found.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "run/check_plan.h"
#include "run/router_check.h"
#include "run/run_session.h"
#include "run/run_states.h"

namespace {

// Answers the check's console calls from its fields and writes them down;
// the transfer is never asked for.
class CCheckSession final : public IRunSession {
 public:
  // The clock is kept by reference and must be the one the message loop runs on; on a separate
  // clock, the time spent in ReadTftpHost would not show in the survey.
  explicit CCheckSession(platform::ManualClock& clock) : m_clock(clock) {}
  std::vector<std::string> calls;
  ConnectParams given;
  int connectResult = 0;
  // Handed back as it stands by GetFirmwareRevision, whether or not a connect has happened or
  // succeeded; left unset, it stands for a router that shows no revision.
  std::optional<std::string> revision;
  int readResult = 0;
  std::int64_t readTakesMs = 0;  // the test clock moves this far while "show tftp" waits

  // The call and its parameters are recorded before the scripted result is returned, so a refused
  // login leaves its trace too.
  int ConnectConsole(CWnd*, const ConnectParams& params) override {
    calls.push_back("connect " + params.address);
    given = params;
    return connectResult;
  }
  void DisconnectConsole() override { calls.push_back("disconnect"); }
  // Moves the clock before returning, so a caller that reads the time before and after this call
  // sees exactly readTakesMs pass. The mode and address are written on success alone; after a
  // failure the caller's variables keep what they held.
  int ReadTftpHost(int& nMode, std::string& strAddress) override {
    calls.push_back("show tftp");
    m_clock.Advance(readTakesMs);
    if (readResult == 0) {
      nMode = TFTP_HOST_ADDRESS;
      strAddress = "192.168.0.7";
    }
    return readResult;
  }
  void GetLocalAddress(std::string& strAddress) override { strAddress = "127.0.0.9"; }
  // Must not happen during a check. It is recorded all the same, so that a stray call would break
  // the exact comparisons of the call list.
  int SetTftpHost(int, const std::string&) override {
    calls.push_back("tftp host");
    return 0;
  }
  void AbortConsoleExchange(int nCode) override { calls.push_back("abort " + std::to_string(nCode)); }
  std::optional<std::string> GetFirmwareRevision() const override { return revision; }

  int StartTransfer(const TftpRequest&, HWND) override {
    calls.push_back("start transfer");
    return 0;
  }
  void StepTransfer() override {}
  std::int16_t GetTransferState() const override { return TFTP_IDLE; }
  int GetTransferPercent() const override { return 0; }
  int GetTransferResult() const override { return 0; }
  // Returned by reference, so the empty text has to be a member that lives as long as the session.
  const std::string& GetTransferPeerErrorText() const override { return m_strNone; }
  void FailTransfer(int) override {}
  bool IsTransferAwaitingFinalAck() const override { return false; }
  void WaitForTransferActivity() override {}
  bool HandleMessage(UINT, WPARAM, LPARAM, int& nCodeToShow) override {
    nCodeToShow = 0;
    return false;
  }
  bool HandleTimer(UINT_PTR) override { return false; }

 private:
  platform::ManualClock& m_clock;
  std::string m_strNone;
};

// Stands in for the front end: it is both the window whose messages drive the check and the view
// the check reports to. The session is held by reference and must outlive it.
class CCheckOwner final : public CWnd, public IRouterCheckView {
 public:
  // The handle is created in the body, once the check member exists, and destroyed in the
  // destructor's body, before that member goes; a message reaching WindowProc through the handle
  // therefore finds a live check.
  explicit CCheckOwner(IRunSession& session) : check(*this, *this, session) { CreateHandle(); }
  ~CCheckOwner() override { DestroyHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    // The check sees each message first; what it does not claim goes to the default handling.
    if (check.HandleMessage(message, wParam, lParam, result)) return result;
    return CWnd::WindowProc(message, wParam, lParam);
  }
  void NoRouterAnswered(int) override {}
  // Sets the flag that RunToTheEnd polls, and keeps the outcome for the test to compare.
  void CheckEnded(bool bFound) override {
    ended = true;
    found = bFound;
  }
  void ReportConsoleError(int) override {}

  CRouterCheck check;
  bool ended = false;
  bool found = false;
};

class RouterCheckTest : public ::testing::Test {
 protected:
  // Pumps one message at a time, at most 1000, so a check that keeps posting without ending fails
  // the test instead of looping forever. The ASSERT leaves this helper only; the calling test goes
  // on.
  void RunToTheEnd(CCheckOwner& owner) {
    for (int i = 0; i < 1000 && !owner.ended; ++i) ::AfxPumpMessage();
    ASSERT_TRUE(owner.ended);
  }
  // The order matters: the loop and the session are both built on the clock, so it is declared
  // first and destroyed last.
  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CCheckSession m_session{m_clock};
};

TEST_F(RouterCheckTest, TheWindowProgramsCheckOnlyOpensAndClosesTheConsole) {
  m_session.revision = "3.01.07";
  CCheckOwner owner(m_session);
  owner.check.Begin("192.168.0.1");
  RunToTheEnd(owner);
  EXPECT_TRUE(owner.found);
  EXPECT_EQ(m_session.calls, (std::vector<std::string>{"connect 192.168.0.1", "disconnect"}));
  EXPECT_EQ(m_session.given.loginPassword, "");
  // The session had a revision to offer, so an empty survey shows that Begin, unlike BeginSurvey,
  // does not collect it.
  EXPECT_FALSE(owner.check.GetSurvey().revision);
  EXPECT_FALSE(owner.check.GetSurvey().rttMs);
}

TEST_F(RouterCheckTest, TheSurveyReadsRevisionAndTftpHostAndTimesTheExchangeOnTheLoopsClock) {
  m_session.revision = "3.01.07";
  m_session.readTakesMs = 37;
  CCheckOwner owner(m_session);
  ConnectParams params;
  params.address = "192.168.0.2";
  params.loginPassword = "pw";
  params.adminPassword = "adm";
  owner.check.BeginSurvey(params);
  RunToTheEnd(owner);
  EXPECT_TRUE(owner.found);
  // Nothing is changed: no tftp host command, no transfer.
  EXPECT_EQ(m_session.calls, (std::vector<std::string>{"connect 192.168.0.2", "show tftp", "disconnect"}));
  EXPECT_EQ(m_session.given.loginPassword, "pw");
  EXPECT_EQ(m_session.given.adminPassword, "adm");
  const RouterSurvey& survey = owner.check.GetSurvey();
  EXPECT_EQ(survey.revision, std::optional<std::string>("3.01.07"));
  EXPECT_TRUE(survey.bTftpHostRead);
  EXPECT_EQ(survey.nTftpHostMode, TFTP_HOST_ADDRESS);
  EXPECT_EQ(survey.strTftpHostAddress, "192.168.0.7");
  // The one advance of the clock is the 37 ms inside ReadTftpHost, so the time can be compared
  // exactly, without a tolerance.
  EXPECT_EQ(survey.rttMs, std::optional<std::int64_t>(37));
}

// The session is shared by both passes, hence the clearing of its calls; the owner is new each
// time, so no survey carries over. A refused password makes two calls, the connect and one after
// it, while a silent router makes the connect alone.
TEST_F(RouterCheckTest, ASurveyWhoseLoginFailsReadsNothingMore) {
  for (int code : {ERR_BAD_LOGIN_PASSWORD, ERR_NO_ROUTER_REPLY}) {
    m_session.calls.clear();
    m_session.connectResult = code;
    CCheckOwner owner(m_session);
    ConnectParams params;
    params.address = "192.168.0.3";
    owner.check.BeginSurvey(params);
    RunToTheEnd(owner);
    EXPECT_EQ(m_session.calls.size(), code == ERR_BAD_LOGIN_PASSWORD ? 2u : 1u) << code;
    EXPECT_EQ(m_session.calls[0], "connect 192.168.0.3");
    EXPECT_FALSE(owner.check.GetSurvey().bTftpHostRead);
    EXPECT_FALSE(owner.check.GetSurvey().rttMs);
  }
}

// Calls PlanCheckedRouter directly on made-up facts, with no window, loop or session.
TEST(CheckPlan, EachFindingGivesItsPlanAndCode) {
  RevisionGate gate;
  gate.bOn = true;
  gate.strBuiltIn = "3.02.15";
  struct Case {
    int nConnect;
    int nTftpHost;
    std::optional<std::string> revision;
    bool bForce;
    bool bAllowDowngrade;
    CheckPlan plan;
    int nCode;
    const char* what;
  };
  // Revisions compare by number: 3.2.15 equals 3.02.15, and 3.03.01 is newer because 3 exceeds 2
  // in the second part. Force overrides an equal revision but not a newer one, which takes
  // bAllowDowngrade. A connect failure outranks the revision: the wrong model showing 3.02.15 is
  // refused, not skipped. A router that answered with a refusal gives Refuse; one that was silent
  // or closed the connection gives Unreachable.
  const std::vector<Case> cases = {
      {0, 0, "3.01.07", false, false, CheckPlan::Upgrade, 0, "older"},
      {0, 0, std::nullopt, false, false, CheckPlan::Upgrade, 0, "no revision shown"},
      {0, 0, "3.02.15", false, false, CheckPlan::Skip, 0, "current"},
      {0, 0, "3.2.15", false, false, CheckPlan::Skip, 0, "current, spelt without the zero"},
      {0, 0, "3.02.15", true, false, CheckPlan::Upgrade, 0, "current with --force"},
      {0, 0, "3.03.01", false, false, CheckPlan::Refuse, ERR_DOWNGRADE_REFUSED, "newer"},
      {0, 0, "3.03.01", true, false, CheckPlan::Refuse, ERR_DOWNGRADE_REFUSED, "newer with --force only"},
      {0, 0, "3.03.01", false, true, CheckPlan::Upgrade, 0, "newer with --allow-downgrade"},
      {ERR_BAD_LOGIN_PASSWORD, 0, std::nullopt, false, false, CheckPlan::Refuse, ERR_BAD_LOGIN_PASSWORD, "login"},
      {ERR_BAD_ADMIN_PASSWORD, 0, "3.01.07", false, false, CheckPlan::Refuse, ERR_BAD_ADMIN_PASSWORD, "admin"},
      {ERR_ADMIN_BUSY, 0, "3.01.07", false, false, CheckPlan::Refuse, ERR_ADMIN_BUSY, "admin busy"},
      {ERR_WRONG_MODEL, 0, "3.01.07", false, false, CheckPlan::Refuse, ERR_WRONG_MODEL, "another model"},
      {ERR_WRONG_MODEL, 0, "3.02.15", false, false, CheckPlan::Refuse, ERR_WRONG_MODEL, "another model, same number"},
      {ERR_NO_ROUTER_REPLY, 0, std::nullopt, false, false, CheckPlan::Unreachable, ERR_NO_ROUTER_REPLY, "silent"},
      {ERR_CONSOLE_OPEN, 0, std::nullopt, false, false, CheckPlan::Unreachable, ERR_CONSOLE_OPEN, "no console"},
      {0, ERR_SERVER_CLOSED, "3.01.07", false, false, CheckPlan::Unreachable, ERR_SERVER_CLOSED, "closed mid-check"},
      {0, ERR_ROUTER_ERROR, "3.01.07", false, false, CheckPlan::Refuse, ERR_ROUTER_ERROR, "show tftp refused"},
  };
  for (const Case& c : cases) {
    // Each row works on its own copy, so the flags of one case cannot leak into the next.
    RevisionGate g = gate;
    g.bForce = c.bForce;
    g.bAllowDowngrade = c.bAllowDowngrade;
    CheckFacts facts;
    facts.nConnectCode = c.nConnect;
    facts.nTftpHostCode = c.nTftpHost;
    facts.revision = c.revision;
    CheckPlanResult result = PlanCheckedRouter(facts, g);
    // Compared as int so that a mismatch prints as plain numbers, with the row's text to tell
    // which case it was.
    EXPECT_EQ(static_cast<int>(result.plan), static_cast<int>(c.plan)) << c.what;
    EXPECT_EQ(result.nCode, c.nCode) << c.what;
  }
}

}  // namespace
