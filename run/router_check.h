// The router check: opens a console session to one address with empty
// passwords and closes it again at once, one step per WM_RUN_STEP on its
// owner window, and tells whether a router answered. The window program
// runs it at start-up, the command-line program for `check`.
#pragma once

#include <cstdint>
#include <string>

#include "app/localized_text.h"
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

class CRouterCheck {
 public:
  CRouterCheck(CWnd& owner, IRouterCheckView& view, IRunSession& session);
  CRouterCheck(const CRouterCheck&) = delete;
  CRouterCheck& operator=(const CRouterCheck&) = delete;

  // Starts the check of the router at the address: posts the first step.
  void Begin(const std::string& strAddress);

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

 private:
  CWnd& m_owner;
  IRouterCheckView& m_view;
  IRunSession& m_session;
  ConnectParams m_connect;
  std::int16_t m_nState = CHECK_IDLE;
  int m_nCode = 0;
  bool m_bAnswered = false;
  bool m_bStopped = false;
};

// The hint shown when no router answered (three lines, "\r\n" between them).
inline constexpr LocalizedText ROUTER_CHECK_HINT_TEXT{
    // ルータ／PC間のケーブルの接続とそれぞれの
    "\x83\x8b\x81\x5b\x83\x5e\x81\x5ePC\x8a\xd4\x82\xcc\x83\x50\x81\x5b\x83\x75\x83\x8b\x82\xcc\x90\xda\x91\xb1\x82\xc6"
    "\x82\xbb\x82\xea\x82\xbc\x82\xea\x82\xcc\r\n"
    // ネットワークの設定及び、本ソフトウェアで指定
    "\x83\x6c\x83\x62\x83\x67\x83\x8f\x81\x5b\x83\x4e\x82\xcc\x90\xdd\x92\xe8\x8b\x79\x82\xd1\x81\x41\x96\x7b\x83\x5c"
    "\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x82\xc5\x8e\x77\x92\xe8\r\n"
    // している[ﾙｰﾀのｱﾄﾞﾚｽ]を確認してください。
    "\x82\xb5\x82\xc4\x82\xa2\x82\xe9[\xd9\xb0\xc0\x82\xcc\xb1\xc4\xde\xda\xbd]\x82\xf0\x8a\x6d\x94\x46\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
    "Please check the cable between the router\r\n"
    "and the PC, the network settings of both,\r\n"
    "and the [Router address] set in this program."};
