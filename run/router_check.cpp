/*
 * Runs the check as a state machine: each OnRunStep does the work of one state, lets pending
 * messages through and posts the next step until the state is idle again. A router that answered
 * is followed by the disconnect, in a survey with a full login by way of the TFTP host reading;
 * one that did not goes to the failed state. Stop does not end the machine itself: the remaining
 * steps still run, so the view gets its CheckEnded.
 */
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
  m_bSurvey = false;
  m_survey = RouterSurvey{};
  m_nCode = 0;
  m_bAnswered = false;
  m_bStopped = false;
  m_nState = CHECK_BEGIN;
  m_owner.PostMessage(WM_RUN_STEP, 0, 0);
}

void CRouterCheck::BeginSurvey(const ConnectParams& params) {
  // Begin wipes the passwords and clears m_bSurvey, so both are set after it. The step it posts
  // runs later from the message loop and sees the survey's values.
  Begin(params.address);
  m_connect = params;
  m_bSurvey = true;
}

LRESULT CRouterCheck::OnRunStep() {
  CWaitCursor wait;

  switch (m_nState) {
    case CHECK_BEGIN:
      m_view.CheckStarted();
      m_nState = CHECK_CONNECT;
      break;
    case CHECK_CONNECT:
      // A stop that came before this step skips the connection and leaves the interrupted code as
      // the result.
      m_nCode = m_bStopped ? ERR_RUN_INTERRUPTED : m_session.ConnectConsole(&m_owner, m_connect);
      m_bAnswered = RouterAnswered(m_nCode);
      if (m_bSurvey) m_survey.revision = m_session.GetFirmwareRevision();
      if (m_bAnswered) {
        // A refused password counts as answered but gives no login to read through, so the setting
        // is read only when the code is 0.
        m_nState = m_bSurvey && m_nCode == 0 ? CHECK_READ_TFTP_HOST : CHECK_DISCONNECT;
      } else {
        m_view.NoRouterAnswered(m_nCode);
        m_nState = CHECK_FAILED;
      }
      break;
    case CHECK_READ_TFTP_HOST: {
      if (m_bStopped) {
        m_survey.nTftpHostCode = ERR_RUN_INTERRUPTED;
      } else {
        const platform::Clock& clock = platform::MessageLoop::Current().GetClock();
        const std::int64_t nSentMs = clock.NowMs();
        m_survey.nTftpHostCode = m_session.ReadTftpHost(m_survey.nTftpHostMode, m_survey.strTftpHostAddress);
        if (m_survey.nTftpHostCode == 0) {
          m_survey.bTftpHostRead = true;
          // Sent at 5000 ms and finished at 5040 ms gives 40; after a failed reading rttMs stays
          // empty.
          m_survey.rttMs = clock.NowMs() - nSentMs;
        }
      }
      m_nState = CHECK_DISCONNECT;
      break;
    }
    case CHECK_DISCONNECT:
      m_session.DisconnectConsole();
      m_nState = CHECK_FOUND;
      break;
    case CHECK_FAILED:
    case CHECK_FOUND: {
      // Read before the state goes idle, since both endings share this code.
      bool bFound = m_nState == CHECK_FOUND;
      m_connect.WipePasswords();
      m_nState = CHECK_IDLE;
      m_view.CheckEnded(bFound);
      break;
    }
    default:
      break;
  }

  // Pumped before the next step is posted, so that step is not run from inside this one.
  PumpPendingMessages();
  if (m_nState != CHECK_IDLE) m_owner.PostMessage(WM_RUN_STEP, 0, 0);
  return 0;
}

void CRouterCheck::Stop() {
  if (m_nState == CHECK_IDLE) return;
  m_bStopped = true;
  // Ends an exchange that is waiting now; the flag set above covers the steps still to come.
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
