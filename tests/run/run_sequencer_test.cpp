// The run sequencer alone: driven on a test clock through a scripted
// session that stands in for the console and the TFTP engine (no sockets),
// over its main transitions, the clean-up after a failure and a stop.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "run/run_session.h"
#include "run/run_view.h"
#include "run/upgrade_run.h"
#include "tftp/tftp_client.h"

namespace {

// Answers what the run asks in the order of a script and writes down every
// call, with the parameters that matter.
class CScriptedSession final : public IRunSession {
 public:
  std::vector<std::string> calls;
  std::vector<ConnectParams> connects;  // copies of what each Connect was given
  std::deque<int> connectResults;       // one per Connect; 0 when none left
  int readResult = 0;
  std::deque<int> setResults;  // one per SetTftpHost; 0 when none left
  // The engine's states after each step, from the first Step on; the last
  // one stays.
  std::vector<std::int16_t> transferStates;
  int transferResult = 0;  // once the script reaches TFTP_FAILED or TFTP_FINISH
  bool awaitingFinalAck = false;  // every block acknowledged, only the final answer awaited
  TftpRequest request;
  // Called after each Step: lets a test stop the run at a chosen state.
  std::function<void(std::int16_t)> afterStep;
  // Called inside Connect, as if while its exchange waits.
  std::function<void()> onConnect;

  int ConnectConsole(CWnd*, const ConnectParams& params) override {
    calls.push_back("connect " + params.address);
    connects.push_back(params);
    if (onConnect) onConnect();
    int result = connectResults.empty() ? 0 : connectResults.front();
    if (!connectResults.empty()) connectResults.pop_front();
    return result;
  }
  void DisconnectConsole() override { calls.push_back("disconnect"); }
  int ReadTftpHost(int& nMode, std::string& strAddress) override {
    calls.push_back("show tftp");
    if (readResult == 0) {
      nMode = TFTP_HOST_ANY;
      strAddress.clear();
    }
    return readResult;
  }
  void GetLocalAddress(std::string& strAddress) override { strAddress = "127.0.0.9"; }
  int SetTftpHost(int nMode, const std::string& strAddress) override {
    calls.push_back(nMode == TFTP_HOST_NONE ? "tftp host none" : "tftp host " + strAddress);
    int result = setResults.empty() ? 0 : setResults.front();
    if (!setResults.empty()) setResults.pop_front();
    return result;
  }
  void AbortConsoleExchange(int nCode) override { calls.push_back("abort " + std::to_string(nCode)); }

  int StartTransfer(const TftpRequest& req, HWND) override {
    calls.push_back("start transfer");
    request = req;
    m_nStep = 0;
    m_nState = TFTP_OPEN;
    m_nResult = 0;
    return 0;
  }
  void StepTransfer() override {
    if (m_nState == TFTP_IDLE) return;
    if (m_nStep < transferStates.size()) m_nState = transferStates[m_nStep++];
    if (m_nState == TFTP_FAILED || m_nState == TFTP_FINISH) {
      if (m_nResult == 0) m_nResult = transferResult;
    }
    if (afterStep) afterStep(m_nState);
  }
  std::int16_t GetTransferState() const override { return m_nState; }
  int GetTransferPercent() const override { return m_nState >= TFTP_WRITING_FLASH ? 100 : 50; }
  int GetTransferResult() const override { return m_nResult; }
  const std::string& GetTransferPeerErrorText() const override { return m_strPeerText; }
  void FailTransfer(int nCode) override {
    calls.push_back("fail transfer " + std::to_string(nCode));
    m_nResult = nCode;
    // The engine goes on through its own failure and closing steps.
    transferStates = {TFTP_FAILED, TFTP_CLOSE, TFTP_IDLE};
    m_nStep = 0;
  }
  bool IsTransferAwaitingFinalAck() const override { return awaitingFinalAck; }
  void WaitForTransferActivity() override {}

  bool HandleMessage(UINT, WPARAM, LPARAM, int& nCodeToShow) override {
    nCodeToShow = 0;
    return false;
  }
  bool HandleTimer(UINT_PTR) override { return false; }

 private:
  std::size_t m_nStep = 0;
  std::int16_t m_nState = TFTP_IDLE;
  int m_nResult = 0;
  std::string m_strPeerText = "Flash busy";
};

// The owner window and view: hands its messages to the run and writes down
// what the run shows.
class CRecordingOwner final : public CWnd, public IRunView {
 public:
  explicit CRecordingOwner(IRunSession& session) : run(*this, *this, session) { CreateHandle(); }
  ~CRecordingOwner() override { DestroyHandle(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (run.HandleMessage(message, wParam, lParam, result)) return result;
    return CWnd::WindowProc(message, wParam, lParam);
  }

  void ShowTftpState(std::int16_t nState) override { states.push_back(nState); }
  void ShowPercent(std::int16_t) override {}
  void EnableInputs(bool bOn) override { inputs.push_back(bOn); }
  void ReportError(int nCode, const char*) override { errors.push_back(nCode); }
  void RunSucceeded() override { ++successes; }
  void RunEnded() override { ended = true; }

  CUpgradeRun run;
  std::vector<std::int16_t> states;
  std::vector<bool> inputs;
  std::vector<int> errors;
  int successes = 0;
  bool ended = false;
};

const std::vector<std::int16_t> kWholeTransfer = {TFTP_PREPARE,       TFTP_WAIT_REPLY, TFTP_SENDING, TFTP_SENDING,
                                                  TFTP_WRITING_FLASH, TFTP_FINISH,     TFTP_CLOSE,   TFTP_IDLE};

class RunSequencerTest : public ::testing::Test {
 protected:
  // Runs until the run is idle again; the test clock never needs to move.
  void RunToTheEnd(CRecordingOwner& owner) {
    for (int i = 0; i < 10000 && !owner.ended; ++i) ::AfxPumpMessage();
    ASSERT_TRUE(owner.ended);
    EXPECT_FALSE(owner.run.IsActive());
  }

  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CScriptedSession m_session;
};

TEST_F(RunSequencerTest, ASuccessfulRunPreparesTheRouterTransfersAndKeepsThisPcAsTftpHost) {
  m_session.transferStates = kWholeTransfer;
  CRecordingOwner owner(m_session);
  ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "login", "ignored"}, false), 0);
  RunToTheEnd(owner);

  EXPECT_EQ(m_session.calls, (std::vector<std::string>{"connect 10.1.2.3", "show tftp", "tftp host 127.0.0.9",
                                                       "disconnect", "start transfer"}));
  // Without a separate administrator password, the login password is the
  // administrator's too.
  ASSERT_EQ(m_session.connects.size(), 1u);
  EXPECT_EQ(m_session.connects[0].loginPassword, "login");
  EXPECT_EQ(m_session.connects[0].adminPassword, "login");
  EXPECT_EQ(m_session.request.direction, TFTP_WRITE);
  EXPECT_EQ(m_session.request.fileKind, TFTP_FILE_EXEC);
  EXPECT_EQ(m_session.request.serverAddress, "10.1.2.3");
  EXPECT_EQ(owner.successes, 1);
  EXPECT_TRUE(owner.errors.empty());
  EXPECT_EQ(owner.inputs, (std::vector<bool>{false, true}));
  EXPECT_EQ(owner.run.GetEndCode(), 0);
  ASSERT_TRUE(owner.run.HasOldTftpHost());
  EXPECT_EQ(owner.run.GetOldTftpMode(), TFTP_HOST_ANY);
  // The states shown, each once, in the engine's order.
  EXPECT_EQ(owner.states, (std::vector<std::int16_t>{TFTP_IDLE, TFTP_PREPARE, TFTP_WAIT_REPLY, TFTP_SENDING,
                                                     TFTP_WRITING_FLASH, TFTP_FINISH}));
  // The run keeps no password once it is over.
  EXPECT_EQ(owner.run.GetConnectParams().address, "10.1.2.3");
  EXPECT_EQ(owner.run.GetConnectParams().loginPassword, "");
  EXPECT_EQ(owner.run.GetConnectParams().adminPassword, "");
}

TEST_F(RunSequencerTest, PasswordsAreRefusedBeforeAnythingHappens) {
  struct Case {
    const char* login;
    const char* admin;
    bool separate;
    int code;
    const char* adminSent;
  };
  const Case cases[] = {
      {"12345678", "abcdefgh", true, 0, "abcdefgh"},
      {"123456789", "", false, ERR_BAD_PASSWORD, nullptr},
      {"1", "123456789", true, ERR_BAD_PASSWORD, nullptr},
      {"1", "123456789", false, 0, "1"},  // a hidden administrator password counts for nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.admin);
    CScriptedSession session;
    session.transferStates = kWholeTransfer;
    CRecordingOwner owner(session);
    ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", c.login, c.admin}, c.separate), c.code);
    if (c.code != 0) {
      EXPECT_FALSE(owner.run.IsActive());
      EXPECT_EQ(::PeekMessage(nullptr, 0, 0, 0, PM_NOREMOVE), FALSE) << "a step was posted";
      EXPECT_TRUE(session.calls.empty());
      continue;
    }
    RunToTheEnd(owner);
    ASSERT_FALSE(session.connects.empty());
    EXPECT_EQ(session.connects[0].loginPassword, c.login);
    EXPECT_EQ(session.connects[0].adminPassword, c.adminSent);
    // The engine's request carries the administrator password as the
    // configuration file's suffix, as it always has.
    EXPECT_EQ(session.request.configSuffix, c.adminSent);
  }
}

TEST_F(RunSequencerTest, AFailedTransferIsShownThenTheRouterIsSetBackToNoTftpHost) {
  m_session.transferStates = {TFTP_PREPARE, TFTP_WAIT_REPLY, TFTP_SENDING, TFTP_FAILED, TFTP_CLOSE, TFTP_IDLE};
  m_session.transferResult = ERR_TFTP_TIMEOUT;
  CRecordingOwner owner(m_session);
  ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "pw", ""}, false), 0);
  RunToTheEnd(owner);

  EXPECT_EQ(m_session.calls,
            (std::vector<std::string>{"connect 10.1.2.3", "show tftp", "tftp host 127.0.0.9", "disconnect",
                                      "start transfer", "connect 10.1.2.3", "tftp host none", "disconnect"}));
  // The clean-up logs in with the same passwords.
  ASSERT_EQ(m_session.connects.size(), 2u);
  EXPECT_EQ(m_session.connects[1].loginPassword, "pw");
  EXPECT_EQ(owner.errors, std::vector<int>{ERR_TFTP_TIMEOUT});
  EXPECT_EQ(owner.run.GetEndCode(), ERR_TFTP_TIMEOUT);
  EXPECT_EQ(owner.successes, 0);
  EXPECT_EQ(owner.inputs, (std::vector<bool>{false, true}));
}

TEST_F(RunSequencerTest, TheCleanupAloneLogsInAndSetsTheTftpHostToNoneAndNothingElse) {
  struct Case {
    const char* name;
    int connect;
    int set;
    std::vector<std::string> calls;
    RunPhase phase;
    TftpHostAfter after;
    int cleanupCode;
  };
  const std::vector<Case> cases = {
      {"accepted", 0, 0, {"connect 10.1.2.3", "tftp host none", "disconnect"}, RunPhase::Done, TftpHostAfter::None, 0},
      {"login refused", ERR_BAD_LOGIN_PASSWORD, 0, {"connect 10.1.2.3"}, RunPhase::Cleanup, TftpHostAfter::Unknown,
       ERR_BAD_LOGIN_PASSWORD},
      {"tftp host none refused", 0, ERR_ROUTER_ERROR, {"connect 10.1.2.3", "tftp host none", "disconnect"},
       RunPhase::Cleanup, TftpHostAfter::Unknown, ERR_ROUTER_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedSession session;
    session.connectResults = {c.connect};
    session.setResults = {c.set};
    session.transferStates = kWholeTransfer;
    CRecordingOwner owner(session);
    ASSERT_EQ(owner.run.BeginCleanup(ConnectParams{"10.1.2.3", "pw", "adm"}, true), 0);
    RunToTheEnd(owner);
    EXPECT_EQ(session.calls, c.calls);
    ASSERT_EQ(session.connects.size(), 1u);
    EXPECT_EQ(session.connects[0].loginPassword, "pw");
    EXPECT_EQ(session.connects[0].adminPassword, "adm");
    EXPECT_EQ(owner.run.GetPhase(), c.phase);
    EXPECT_EQ(owner.run.GetTftpHostAfter(), c.after);
    EXPECT_EQ(owner.run.GetCleanupCode(), c.cleanupCode);
    EXPECT_EQ(owner.run.GetEndCode(), 0);
    EXPECT_FALSE(owner.run.HasOldTftpHost());
    EXPECT_EQ(owner.successes, 0);
    EXPECT_EQ(owner.run.GetConnectParams().loginPassword, "");
  }
  // Passwords the router cannot take are refused as by Begin.
  CScriptedSession session;
  CRecordingOwner owner(session);
  EXPECT_EQ(owner.run.BeginCleanup(ConnectParams{"10.1.2.3", "123456789", ""}, false), ERR_BAD_PASSWORD);
  EXPECT_FALSE(owner.run.IsActive());
}

TEST_F(RunSequencerTest, FailuresBeforeTheTransferUndoOnlyWhatWasDone) {
  struct Case {
    const char* name;
    int connect;
    int read;
    int set;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"login refused", ERR_BAD_LOGIN_PASSWORD, 0, 0, {"connect 10.1.2.3"}},
      {"show tftp refused", 0, ERR_ROUTER_ERROR, 0, {"connect 10.1.2.3", "show tftp", "disconnect"}},
      {"tftp host refused", 0, 0, ERR_ROUTER_ERROR,
       {"connect 10.1.2.3", "show tftp", "tftp host 127.0.0.9", "disconnect"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedSession session;
    session.connectResults = {c.connect};
    session.readResult = c.read;
    session.setResults = {c.set};
    CRecordingOwner owner(session);
    ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "pw", ""}, false), 0);
    RunToTheEnd(owner);
    EXPECT_EQ(session.calls, c.calls);
    EXPECT_EQ(owner.errors, std::vector<int>{c.connect + c.read + c.set});
    EXPECT_EQ(owner.successes, 0);
  }
}

TEST_F(RunSequencerTest, AStopDuringTheTransferCleansUpButAStopDuringTheFlashWriteOnlyStopsWaiting) {
  struct Case {
    std::int16_t stopAt;
    RunStop expected;
    bool cleanedUp;
  };
  for (const Case& c : {Case{TFTP_SENDING, RunStop::Stopping, true}, Case{TFTP_WRITING_FLASH, RunStop::FlashWriting, false}}) {
    SCOPED_TRACE(c.stopAt);
    CScriptedSession session;
    session.transferStates = kWholeTransfer;
    CRecordingOwner owner(session);
    RunStop stop = RunStop::NotRunning;
    session.afterStep = [&](std::int16_t nState) {
      if (nState == c.stopAt && stop == RunStop::NotRunning) stop = owner.run.Stop();
    };
    ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "pw", ""}, false), 0);
    RunToTheEnd(owner);
    EXPECT_EQ(stop, c.expected);
    EXPECT_TRUE(owner.run.WasStopped());
    EXPECT_EQ(owner.successes, 0);
    EXPECT_TRUE(owner.errors.empty()) << "a stop is said by the front end, not shown as an error";
    std::vector<std::string> expected = {"connect 10.1.2.3", "show tftp", "tftp host 127.0.0.9", "disconnect",
                                         "start transfer", "fail transfer " + std::to_string(ERR_RUN_INTERRUPTED)};
    if (c.cleanedUp) {
      for (const char* call : {"connect 10.1.2.3", "tftp host none", "disconnect"}) expected.push_back(call);
    }
    EXPECT_EQ(session.calls, expected);
  }
}

TEST_F(RunSequencerTest, AStopBeforeTheTftpHostIsSetLeavesItUntouched) {
  // While the console is prepared (the stop cuts the waiting exchange short)
  // or between two steps after it: the session is closed, nothing else.
  for (bool bInsideConnect : {true, false}) {
    SCOPED_TRACE(bInsideConnect ? "inside the preparation" : "after it");
    CScriptedSession session;
    CRecordingOwner owner(session);
    RunStop stop = RunStop::NotRunning;
    if (bInsideConnect) session.onConnect = [&] { stop = owner.run.Stop(); };
    ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "pw", ""}, false), 0);
    for (int i = 0; i < 100 && session.calls.empty(); ++i) ::AfxPumpMessage();
    ASSERT_FALSE(session.calls.empty());
    if (!bInsideConnect) stop = owner.run.Stop();
    RunToTheEnd(owner);
    EXPECT_EQ(stop, RunStop::Stopping);
    std::vector<std::string> expected = {"connect 10.1.2.3"};
    if (bInsideConnect) expected.push_back("abort " + std::to_string(ERR_RUN_INTERRUPTED));
    expected.push_back("disconnect");
    EXPECT_EQ(session.calls, expected);
    EXPECT_EQ(owner.successes, 0);
    EXPECT_TRUE(owner.errors.empty());
  }
}

}  // namespace
