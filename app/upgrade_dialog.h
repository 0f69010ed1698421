// The main dialog: the inputs for an upgrade (router address with its
// history list, login password, optional separate administrator password),
// the progress display (status line, percentage, progress bar) and the
// upgrade run, a state machine advanced one step per WM_RUN_STEP
// (upgrade_run.cpp). Its constructor creates the program-wide objects and
// runs the router check before the window exists; its destructor deletes
// them (the settings record writes its file then, when the history changed).
#pragma once

#include <cstdint>
#include <string>

#include "app/localized_text.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "settings/set_data.h"
#include "tftp/tftp_client.h"

// Run states.
constexpr std::int16_t RUN_IDLE = 0;
constexpr std::int16_t RUN_BEGIN = 1;
constexpr std::int16_t RUN_PREPARE = 2;
constexpr std::int16_t RUN_OPEN_TFTP = 3;
constexpr std::int16_t RUN_CLOSE_CONSOLE = 4;
constexpr std::int16_t RUN_START_TRANSFER = 5;
constexpr std::int16_t RUN_TRANSFER = 6;
constexpr std::int16_t RUN_SUCCEEDED = 7;
constexpr std::int16_t RUN_RECONNECT = 8;
constexpr std::int16_t RUN_CLOSE_TFTP = 9;
constexpr std::int16_t RUN_DISCONNECT = 10;
constexpr std::int16_t RUN_END = 12;

// Longest password the router takes, in Shift_JIS bytes.
constexpr std::size_t MAX_PASSWORD_BYTES = 8;

// Status line texts, indexed by the TFTP engine's state.
constexpr int TFTP_STATUS_TEXT_COUNT = 10;
extern const LocalizedText g_tftpStatusText[TFTP_STATUS_TEXT_COUNT];
// The status text of a state in the program's language ("" for a state out
// of range).
const char* TftpStatusText(int nState);

class CUpgradeDlg : public CDialog {
 public:
  explicit CUpgradeDlg(CWnd* pParent = nullptr);
  ~CUpgradeDlg() override;

  // --- construction, controls, history, display (upgrade_dialog.cpp) --------
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Ends the dialog, except while a run is active: closing in the middle of
  // a firmware write is refused (Exit is disabled then, and Esc or a window
  // close request change nothing).
  void OnCancel() override;

  void InitControls();
  void LoadAddressList();
  void RememberAddress();
  void OnInputChanged(int nControlId);
  void ApplyInputChange(int nControlId);
  void OnAddressSelected();
  void SetSeparateAdmin(bool bOn);
  void EnableExecute(bool bOn);
  void EnableInputs(bool bOn);
  void ShowTftpState(std::int16_t nState);
  void ShowPercent(std::int16_t nPercent);

  // --- the run (upgrade_run.cpp) ----------------------------------------------
  void OnExecute();
  LRESULT OnRunStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnTftpStep(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnConsoleSocketNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnTftpSocketNotify(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR nIDEvent) override;

  // --- messages -----------------------------------------------------------------
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;

  // --- state, for the display and for tests ---------------------------------------
  std::int16_t GetRunState() const { return m_nRunState; }
  const settings::HistoryBlock& GetHistoryBlock() const { return m_history; }
  std::int16_t GetShownTftpState() const { return m_nShownTftpState; }
  std::int16_t GetShownPercent() const { return m_nShownPercent; }
  bool IsTransferEnded() const { return m_bTransferEnded != 0; }

 protected:
  // Lets every pending message run (the application's one-message pump,
  // until the queue is empty).
  static void PumpPendingMessages();
  // Reports a console error that no exchange took.
  void ReportConsoleEvent(int nCode);
  // The code that refuses the first input field whose text Shift_JIS cannot
  // hold (32801 address, 32802 password), and that field's id; 0 when all
  // are fine.
  int FindUnrepresentableInput(int& nControlId) const;

  CComboBox m_comboAddress;
  std::string m_strAddress;
  std::string m_strLoginPassword;
  std::string m_strAdminPassword;
  std::string m_strStatus;
  std::string m_strPercent;
  CProgressCtrl m_progress;
  int m_bSeparateAdmin = 0;
  std::string m_strPasswordLabel;
  HICON m_hIcon = 0;
  int m_bPlaceholderItem = 0;
  int m_bTransferEnded = 0;
  settings::HistoryBlock m_history;
  int m_nOldTftpMode = 0;
  std::string m_strOldTftpHost;
  std::string m_strLocalAddress;
  ConnectParams m_connect;
  std::int16_t m_nRunState = RUN_IDLE;
  TftpRequest m_tftpRequest;
  std::int16_t m_nShownTftpState = 0;
  std::int16_t m_nShownPercent = 0;
};
