#include "run/router_check.h"

#include "console/console_errors.h"
#include "platform/message_loop.h"
#include "platform/wait_cursor.h"
#include "platform/window.h"
#include "run/run_messages.h"
#include "run/run_states.h"

bool RouterAnswered(int nCode) {
  return nCode == 0 || nCode == ERR_BAD_LOGIN_PASSWORD || nCode == ERR_BAD_ADMIN_PASSWORD ||
         nCode == ERR_ADMIN_BUSY || nCode == ERR_WRONG_MODEL;
}

CRouterCheck::CRouterCheck(CWnd& owner, IRouterCheckView& view, IRunSession& session)
    : m_owner(owner), m_view(view), m_session(session) {}

void CRouterCheck::Begin(const std::string& strAddress) {
  // Empty passwords: a router that asks for one has answered all the same.
  m_connect.address = strAddress;
  m_connect.WipePasswords();
  m_nCode = 0;
  m_bAnswered = false;
  m_bStopped = false;
  m_nState = CHECK_BEGIN;
  m_owner.PostMessage(WM_RUN_STEP, 0, 0);
}

LRESULT CRouterCheck::OnRunStep() {
  CWaitCursor wait;

  switch (m_nState) {
    case CHECK_BEGIN:
      m_view.CheckStarted();
      m_nState = CHECK_CONNECT;
      break;
    case CHECK_CONNECT:
      m_nCode = m_bStopped ? ERR_RUN_INTERRUPTED : m_session.ConnectConsole(&m_owner, m_connect);
      m_bAnswered = RouterAnswered(m_nCode);
      if (m_bAnswered) {
        m_nState = CHECK_DISCONNECT;
      } else {
        m_view.NoRouterAnswered(m_nCode);
        m_nState = CHECK_FAILED;
      }
      break;
    case CHECK_DISCONNECT:
      m_session.DisconnectConsole();
      m_nState = CHECK_FOUND;
      break;
    case CHECK_FAILED:
    case CHECK_FOUND: {
      bool bFound = m_nState == CHECK_FOUND;
      m_nState = CHECK_IDLE;
      m_view.CheckEnded(bFound);
      break;
    }
    default:
      break;
  }

  PumpPendingMessages();
  if (m_nState != CHECK_IDLE) m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CRouterCheck::Stop() {
  if (m_nState == CHECK_IDLE) return;
  m_bStopped = true;
  m_session.AbortConsoleExchange(ERR_RUN_INTERRUPTED);
}

void CRouterCheck::OnTimer(UINT_PTR nIDEvent) { m_session.HandleTimer(nIDEvent); }

bool CRouterCheck::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (message == WM_RUN_STEP) {
    result = OnRunStep();
    return true;
  }
  int nCodeToShow = 0;
  if (!m_session.HandleMessage(message, wParam, lParam, nCodeToShow)) return false;
  if (nCodeToShow != 0) m_view.ReportConsoleError(nCodeToShow);
  return true;
}
