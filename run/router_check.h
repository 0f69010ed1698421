// The router check: opens a console session to one address with empty
// passwords and closes it again at once, one step per WM_RUN_STEP on its
// owner window, and tells whether a router answered. The window program
// runs it at start-up, the command-line program for `check`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win_types.h"
#include "run/run_session.h"

class CWnd;

// True for the codes that prove a router answered even though the login
// went no further: 0, a refused login or administrator password, another
// administrator, another model.
bool RouterAnswered(int nCode);

// Check states.
constexpr std::int16_t CHECK_IDLE = 0;
constexpr std::int16_t CHECK_BEGIN = 1;
constexpr std::int16_t CHECK_CONNECT = 2;
constexpr std::int16_t CHECK_READ_TFTP_HOST = 3;  // the command line's survey only
constexpr std::int16_t CHECK_DISCONNECT = 4;
constexpr std::int16_t CHECK_FAILED = 11;
constexpr std::int16_t CHECK_FOUND = 12;

// What a front end shows of a router check.
class IRouterCheckView {
 public:
  virtual ~IRouterCheckView() = default;
  // The check has begun (the window keeps OK disabled meanwhile).
  virtual void CheckStarted() {}
  // No router answered; nCode says why.
  virtual void NoRouterAnswered(int nCode) = 0;
  // The check is over: bFound when a router answered.
  virtual void CheckEnded(bool bFound) = 0;
  // A console error that no exchange took.
  virtual void ReportConsoleError(int nCode) = 0;
};

// What the command line's check (BeginSurvey) read besides the answer.
struct RouterSurvey {
  // The revision the greeting showed at the login (nullopt: none, or no login).
  std::optional<std::string> revision;
  // The TFTP host setting ("show tftp"): read when nTftpHostCode is 0 after a
  // login; else the code of that exchange (0 also when it never ran).
  bool bTftpHostRead = false;
  int nTftpHostCode = 0;
  int nTftpHostMode = 0;
  std::string strTftpHostAddress;
  // How long that exchange took, from the command to the console's prompt,
  // on the loop's clock: the console's round-trip time.
  std::optional<std::int64_t> rttMs;
};

class CRouterCheck {
 public:
  CRouterCheck(CWnd& owner, IRouterCheckView& view, IRunSession& session);
  CRouterCheck(const CRouterCheck&) = delete;
  CRouterCheck& operator=(const CRouterCheck&) = delete;

  // Starts the check of the router at the address: posts the first step.
  void Begin(const std::string& strAddress);
  // The command line's check: logs in with the passwords given, keeps the
  // revision the greeting shows, reads the TFTP host setting (timing that
  // exchange) and closes the session again. It changes nothing on the router.
  void BeginSurvey(const ConnectParams& params);

  // The check's messages as they reach the owner window: WM_RUN_STEP and
  // the session's messages. False for any other message.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A timer of the owner window (the console's reply timer).
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnRunStep();

  // The user stops the check: it changes nothing on the router, so a
  // waiting exchange ends at once and a connection not yet begun is never
  // made.
  void Stop();

  std::int16_t GetState() const { return m_nState; }
  bool IsActive() const { return m_nState != CHECK_IDLE; }
  // The code of the connection attempt (0 before it).
  int GetCode() const { return m_nCode; }
  bool Answered() const { return m_bAnswered; }
  bool WasStopped() const { return m_bStopped; }
  const RouterSurvey& GetSurvey() const { return m_survey; }

 private:
  CWnd& m_owner;
  IRouterCheckView& m_view;
  IRunSession& m_session;
  ConnectParams m_connect;
  std::int16_t m_nState = CHECK_IDLE;
  int m_nCode = 0;
  bool m_bAnswered = false;
  bool m_bStopped = false;
  bool m_bSurvey = false;
  RouterSurvey m_survey;
};
