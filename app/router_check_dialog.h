// The router check shown at start-up, before the main window: it opens a
// console connection to the last used address with empty passwords and
// closes it again at once (the run sequencer's router check, on a session
// of its own). When a router answers the dialog closes itself; otherwise it
// shows the error's text and a hint, and waits for OK.
#pragma once

#include <cstdint>
#include <string>

#include "texts/localized_text.h"
#include "platform/dialog.h"
#include "run/router_check.h"
#include "run/run_session.h"

class CRouterCheckDlg : public CDialog, public IRouterCheckView {
 public:
  explicit CRouterCheckDlg(std::string strAddress, CWnd* pParent = nullptr);
  ~CRouterCheckDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR nIDEvent) override;

  void EnableOkButton(bool bEnable);

  // IRouterCheckView
  void CheckStarted() override;
  void NoRouterAnswered(int nCode) override;
  void CheckEnded(bool bFound) override;
  void ReportConsoleError(int nCode) override;

  std::int16_t GetRunState() const { return m_check.GetState(); }
  CRunSession& GetSession() { return m_session; }

  // The hint shown when no router answered (three lines).
  static const LocalizedText HINT_TEXT;

 protected:
  std::string m_strAddress;
  std::string m_strStatus;
  std::string m_strHint;
  CRunSession m_session;
  CRouterCheck m_check{*this, *this, m_session};
};
