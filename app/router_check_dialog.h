// The router check shown at start-up, before the main window: it opens a
// console connection to the last used address with empty passwords and
// closes it again at once. When a router answers the dialog closes itself;
// otherwise it shows the error's text and a hint, and waits for OK.
#pragma once

#include <cstdint>
#include <string>

#include "texts/localized_text.h"
#include "platform/dialog.h"
#include "settings/set_data.h"

// Check states.
constexpr std::int16_t CHECK_IDLE = 0;
constexpr std::int16_t CHECK_BEGIN = 1;
constexpr std::int16_t CHECK_CONNECT = 2;
constexpr std::int16_t CHECK_DISCONNECT = 4;
constexpr std::int16_t CHECK_FAILED = 11;
constexpr std::int16_t CHECK_FOUND = 12;

class CRouterCheckDlg : public CDialog {
 public:
  explicit CRouterCheckDlg(CWnd* pParent = nullptr);
  ~CRouterCheckDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR nIDEvent) override;

  LRESULT OnRunStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam);
  void EnableOkButton(bool bEnable);

  std::int16_t GetRunState() const { return m_nRunState; }

  // The hint shown when no router answered (three lines).
  static const LocalizedText HINT_TEXT;

 protected:
  // Reports a console error that no exchange took.
  void ReportConsoleEvent(int nCode);

  std::string m_strStatus;
  std::string m_strHint;
  settings::HistoryBlock m_history;
  ConnectParams m_connect;
  std::int16_t m_nRunState = CHECK_IDLE;
};
