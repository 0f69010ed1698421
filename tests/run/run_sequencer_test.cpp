// The run sequencer alone: driven on a test clock through a scripted
// session that stands in for the console and the TFTP engine (no sockets),
// over its main transitions, the clean-up after a failure and a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console_errors.h"
#include "console/router_console.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "run/firmware_verify.h"
#include "run/revision_gate.h"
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
    m_nAbortCode = 0;
    if (onConnect) onConnect();
    if (abortEndsConnect && m_nAbortCode != 0) return m_nAbortCode;
    if (!revisions.empty()) {
      m_revision = revisions.front();
      if (revisions.size() > 1) revisions.pop_front();
    }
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
    calls.push_back(nMode == TFTP_HOST_NONE  ? std::string("tftp host none")
                    : nMode == TFTP_HOST_ANY ? std::string("tftp host any")
                                             : "tftp host " + strAddress);
    int result = setResults.empty() ? 0 : setResults.front();
    if (!setResults.empty()) setResults.pop_front();
    return result;
  }
  void AbortConsoleExchange(int nCode) override {
    calls.push_back("abort " + std::to_string(nCode));
    m_nAbortCode = nCode;
  }
  // An abort inside Connect makes it return the abort's code (as the real
  // session does); else Connect returns its scripted result.
  bool abortEndsConnect = false;
  // The revision each login's greeting shows, one per Connect; the last one
  // stays (none: no revision shown).
  std::deque<std::optional<std::string>> revisions;
  std::optional<std::string> GetFirmwareRevision() const override { return m_revision; }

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
  std::optional<std::string> m_revision;
  int m_nAbortCode = 0;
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

TEST_F(RunSequencerTest, TheRevisionGateSkipsTheCurrentRefusesTheNewerAndUpgradesTheRest) {
  const std::vector<std::string> kPrepared = {"connect 10.1.2.3", "show tftp"};
  const std::vector<std::string> kUpgraded = {"connect 10.1.2.3", "show tftp", "tftp host 127.0.0.9", "disconnect",
                                              "start transfer"};
  std::vector<std::string> untouched = kPrepared;
  untouched.push_back("disconnect");
  struct Case {
    const char* name;
    std::optional<std::string> revision;
    bool gate;
    bool force;
    bool allowDowngrade;
    bool upgraded;
    bool skipped;
    int code;
  };
  const Case cases[] = {
      {"older", "3.01.07", true, false, false, true, false, 0},
      {"unknown", std::nullopt, true, false, false, true, false, 0},
      {"current", "3.02.15", true, false, false, false, true, 0},
      {"current, written as 3.2.15", "3.2.15", true, false, false, false, true, 0},
      {"current with --force", "3.02.15", true, true, false, true, false, 0},
      {"newer", "3.10.00", true, false, false, false, false, ERR_DOWNGRADE_REFUSED},
      {"newer with --force only", "3.10.00", true, true, false, false, false, ERR_DOWNGRADE_REFUSED},
      {"newer with --allow-downgrade", "3.10.00", true, false, true, true, false, 0},
      // The window program never sets the gate: it upgrades whatever answers.
      {"current, no gate", "3.02.15", false, false, false, true, false, 0},
      {"newer, no gate", "4.00.00", false, false, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedSession session;
    session.transferStates = kWholeTransfer;
    session.revisions = {c.revision};
    CRecordingOwner owner(session);
    if (c.gate)
      owner.run.SetRevisionGate(RevisionGate{true, BuiltInRevision(Zbn30eProfile()), c.force, c.allowDowngrade});
    ASSERT_EQ(owner.run.Begin(ConnectParams{"10.1.2.3", "pw", ""}, false), 0);
    RunToTheEnd(owner);
    EXPECT_EQ(session.calls, c.upgraded ? kUpgraded : untouched);
    EXPECT_EQ(owner.successes, c.upgraded ? 1 : 0);
    EXPECT_EQ(owner.run.WasSkipped(), c.skipped);
    EXPECT_EQ(owner.run.GetEndCode(), c.code);
    EXPECT_EQ(owner.errors, c.code != 0 ? std::vector<int>{c.code} : std::vector<int>{});
    ASSERT_TRUE(owner.run.HasRevisionBefore());
    EXPECT_EQ(owner.run.GetRevisionBefore(), c.revision);
    // The router's TFTP host was read, and changed only by an upgrade.
    EXPECT_TRUE(owner.run.HasOldTftpHost());
    EXPECT_EQ(owner.run.GetTftpHostAfter(), c.upgraded ? TftpHostAfter::ThisPc : TftpHostAfter::Unchanged);
    if (c.skipped) {
      EXPECT_EQ(owner.run.GetPhase(), RunPhase::Done);
    }
    if (c.code != 0) {
      EXPECT_EQ(owner.run.GetPhase(), RunPhase::Console);
    }
  }
}

TEST_F(RunSequencerTest, TheBuiltInRevisionIsReadFromTheProfile) {
  EXPECT_EQ(BuiltInRevision(Zbn30eProfile()), "3.02.15");
  EXPECT_EQ(JudgeRevision(std::nullopt, "3.02.15"), RevisionVerdict::Upgrade);
  EXPECT_EQ(JudgeRevision("3.02.14", "3.02.15"), RevisionVerdict::Upgrade);
  EXPECT_EQ(JudgeRevision("3.02.15", "3.02.15"), RevisionVerdict::Current);
  EXPECT_EQ(JudgeRevision("3.02.16", "3.02.15"), RevisionVerdict::Newer);
}

// The owner of a verify: hands it its timer and writes down how it ended.
class CVerifyOwner final : public CWnd {
 public:
  explicit CVerifyOwner(IRunSession& session) : verify(*this, session) {
    CreateHandle();
    verify.onEnded = [this] { ended = true; };
  }
  ~CVerifyOwner() override { DestroyHandle(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && verify.HandleTimer(static_cast<UINT_PTR>(wParam))) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
  }

  CFirmwareVerify verify;
  bool ended = false;
};

class FirmwareVerifyTest : public ::testing::Test {
 protected:
  FirmwareVerifyTest() { m_loop.SetAutoAdvance(true, 1); }

  // Runs the verify to its end; each login takes nLoginMs of the clock.
  void Verify(CScriptedSession& session, CVerifyOwner& owner, int nSeconds, std::int64_t nLoginMs,
              std::optional<TftpHostSettingToRestore> restore = std::nullopt) {
    session.onConnect = [&, nLoginMs] {
      m_connectTimes.push_back(m_clock.NowMs() - m_nStartMs);
      m_clock.Advance(nLoginMs);
    };
    m_nStartMs = m_clock.NowMs();
    owner.verify.Begin(ConnectParams{"10.1.2.3", "pw", "pw"}, "3.02.15", nSeconds, std::move(restore));
    for (int i = 0; i < 100000 && !owner.ended; ++i) ::AfxPumpMessage();
    ASSERT_TRUE(owner.ended);
    EXPECT_FALSE(owner.verify.IsActive());
  }

  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  std::int64_t m_nStartMs = 0;
  std::vector<std::int64_t> m_connectTimes;  // when each login began, from the start
};

constexpr int kRefused = 33071;  // the console closed the connection at once

TEST_F(FirmwareVerifyTest, TriesAgainAfterAPauseUntilTheGreetingShowsTheBuiltInRevision) {
  CScriptedSession session;
  // Down while it restarts, then still the old revision, then the new one.
  session.connectResults = {kRefused, kRefused, 0, 0};
  session.revisions = {std::nullopt, std::nullopt, "3.01.07", "3.02.15"};
  CVerifyOwner owner(session);
  Verify(session, owner, 600, 100);
  EXPECT_EQ(owner.verify.GetResult(), VerifyResult::Verified);
  EXPECT_EQ(owner.verify.GetTries(), 4);
  EXPECT_EQ(owner.verify.GetLastRevision(), std::optional<std::string>("3.02.15"));
  EXPECT_EQ(owner.verify.GetRestore(), VerifyRestore::NotAsked);
  // Each try is a login of its own, closed again; nothing else is sent.
  EXPECT_EQ(session.calls, (std::vector<std::string>{"connect 10.1.2.3", "connect 10.1.2.3", "connect 10.1.2.3",
                                                     "disconnect", "connect 10.1.2.3", "disconnect"}));
  ASSERT_EQ(m_connectTimes.size(), 4u);
  EXPECT_LE(m_connectTimes[0], 10);
  for (std::size_t i = 1; i < m_connectTimes.size(); ++i)
    EXPECT_EQ(m_connectTimes[i] - m_connectTimes[i - 1], 100 + VERIFY_PAUSE_MS) << "try " << i + 1;
  EXPECT_EQ(session.connects.back().loginPassword, "pw");
}

TEST_F(FirmwareVerifyTest, EndsAtItsLimitWithWhatTheConsoleLastShowed) {
  struct Case {
    const char* name;
    int connect;  // every login's result
    std::optional<std::string> revision;
    VerifyResult result;
  };
  const Case cases[] = {
      {"never back", kRefused, std::nullopt, VerifyResult::Timeout},
      {"back with the old revision", 0, "3.01.07", VerifyResult::NotVerified},
      {"back with no revision", 0, std::nullopt, VerifyResult::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connectTimes.clear();
    CScriptedSession session;
    session.connectResults = std::deque<int>(1000, c.connect);
    session.revisions = {c.revision};
    CVerifyOwner owner(session);
    Verify(session, owner, 20, 500);
    EXPECT_EQ(owner.verify.GetResult(), c.result);
    EXPECT_EQ(owner.verify.GetLastRevision(), c.revision);
    EXPECT_EQ(owner.verify.ConsoleAnswered(), c.connect == 0);
    EXPECT_EQ(owner.verify.GetLastErrorCode(), c.connect);
    // A try every 3.5 s (a login of 0.5 s and the pause) until the limit,
    // which ends the last pause.
    EXPECT_EQ(owner.verify.GetTries(), 6);
    ASSERT_FALSE(m_connectTimes.empty());
    EXPECT_EQ(m_connectTimes.back() - m_connectTimes.front(), 17500);
    EXPECT_EQ(m_clock.NowMs() - m_nStartMs, 20000);
    EXPECT_EQ(std::count(session.calls.begin(), session.calls.end(), "tftp host any"), 0);
  }
}

TEST_F(FirmwareVerifyTest, ALoginStillWaitingWhenTheTimeIsUpIsCutShort) {
  CScriptedSession session;
  session.abortEndsConnect = true;
  session.revisions = {"3.01.07"};
  CVerifyOwner owner(session);
  // The first login answers with the old revision; the second waits for a
  // router that says nothing, while the clock runs past the limit.
  session.onConnect = [&] {
    if (session.connects.size() < 2) return;
    for (int i = 0; i < 100 && session.calls.back().rfind("abort", 0) != 0; ++i) {
      m_clock.Advance(1000);
      ::AfxPumpMessage();
    }
  };
  m_nStartMs = m_clock.NowMs();
  owner.verify.Begin(ConnectParams{"10.1.2.3", "pw", "pw"}, "3.02.15", 30, std::nullopt);
  for (int i = 0; i < 100000 && !owner.ended; ++i) ::AfxPumpMessage();
  ASSERT_TRUE(owner.ended);
  EXPECT_EQ(owner.verify.GetResult(), VerifyResult::NotVerified);
  EXPECT_EQ(owner.verify.GetTries(), 2);
  EXPECT_EQ(session.calls.back(), "abort " + std::to_string(ERR_RUN_INTERRUPTED));
  EXPECT_EQ(owner.verify.GetLastErrorCode(), 0) << "a login cut short is no error of the router's";
  EXPECT_LE(m_clock.NowMs() - m_nStartMs, 31000);
}

TEST_F(FirmwareVerifyTest, TheProvingLoginSetsTheTftpHostBackWhenAsked) {
  struct Case {
    int setResult;
    VerifyRestore restore;
  };
  for (const Case& c : {Case{0, VerifyRestore::Restored}, Case{ERR_ROUTER_ERROR, VerifyRestore::Failed}}) {
    CScriptedSession session;
    session.revisions = {"3.01.07", "3.02.15"};
    session.setResults = {c.setResult};
    CVerifyOwner owner(session);
    Verify(session, owner, 600, 100, TftpHostSettingToRestore{TFTP_HOST_ANY, ""});
    EXPECT_EQ(owner.verify.GetResult(), VerifyResult::Verified);
    EXPECT_EQ(owner.verify.GetRestore(), c.restore);
    EXPECT_EQ(owner.verify.GetRestoreCode(), c.setResult);
    // Only the login that found the new revision sets it back.
    EXPECT_EQ(session.calls, (std::vector<std::string>{"connect 10.1.2.3", "disconnect", "connect 10.1.2.3",
                                                       "tftp host any", "disconnect"}));
  }
}

TEST_F(FirmwareVerifyTest, AStopEndsTheWaitingAndALoginInProgress) {
  for (bool bInsideLogin : {true, false}) {
    SCOPED_TRACE(bInsideLogin ? "inside a login" : "during the pause");
    CScriptedSession session;
    session.connectResults = std::deque<int>(1000, kRefused);
    CVerifyOwner owner(session);
    session.onConnect = [&] {
      if (bInsideLogin && session.connects.size() == 2) owner.verify.Stop();
    };
    owner.verify.Begin(ConnectParams{"10.1.2.3", "pw", "pw"}, "3.02.15", 600, std::nullopt);
    for (int i = 0; i < 100000 && !owner.ended && session.connects.size() < 2; ++i) ::AfxPumpMessage();
    if (!bInsideLogin) owner.verify.Stop();
    for (int i = 0; i < 100000 && !owner.ended; ++i) ::AfxPumpMessage();
    ASSERT_TRUE(owner.ended);
    EXPECT_EQ(owner.verify.GetResult(), VerifyResult::Stopped);
    EXPECT_EQ(session.connects.size(), 2u);
    if (bInsideLogin) {
      EXPECT_EQ(session.calls.back(), "abort " + std::to_string(ERR_RUN_INTERRUPTED));
    }
  }
}

}  // namespace
