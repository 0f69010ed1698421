// The main dialog: the inputs for an upgrade (router address with its
// history list, login password, optional separate administrator password),
// the progress display (status line, percentage, progress bar), and the
// owner and view of the upgrade run (run/upgrade_run.h), which advances one
// step per WM_RUN_STEP on this window. It owns the settings record and the
// run's session; its constructor runs the router check before the window
// exists, and when it goes the settings record writes its file if the
// history changed.
#pragma once

#include <cstdint>
#include <string>

#include "texts/localized_text.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "run/run_session.h"
#include "run/run_states.h"
#include "run/run_view.h"
#include "texts/status_texts.h"
#include "run/upgrade_run.h"
#include "settings/set_data.h"
#include "tftp/tftp_client.h"

class CUpgradeDlg : public CDialog, public IRunView {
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

  // --- the run's view (IRunView) ---------------------------------------------
  void EnableInputs(bool bOn) override;
  void ShowTftpState(std::int16_t nState) override;
  void ShowPercent(std::int16_t nPercent) override;
  // A message box with the code's text (and the router's text below it).
  void ReportError(int nCode, const char* pszExtra) override;
  // The address joins the history (RememberAddress).
  void RunSucceeded() override;
  // The next input change clears the display.
  void TransferClosed() override;
  // The keyboard focus goes back to the address.
  void RunEnded() override;

  // --- the run ------------------------------------------------------------------
  // Execute: refuses inputs the router cannot take, else starts the run.
  void OnExecute();
  void OnTimer(UINT_PTR nIDEvent) override;

  // --- messages -----------------------------------------------------------------
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;

  // --- state, for the display and for tests ---------------------------------------
  std::int16_t GetRunState() const { return m_run.GetRunState(); }
  const CUpgradeRun& GetRun() const { return m_run; }
  CRunSession& GetSession() { return m_session; }
  const settings::HistoryBlock& GetHistoryBlock() const { return m_history; }
  std::int16_t GetShownTftpState() const { return m_nShownTftpState; }
  std::int16_t GetShownPercent() const { return m_nShownPercent; }
  bool IsTransferEnded() const { return m_bTransferEnded != 0; }

 protected:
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
  std::int16_t m_nShownTftpState = 0;
  std::int16_t m_nShownPercent = 0;
  CSetData m_settings;
  CRunSession m_session;
  CUpgradeRun m_run{*this, *this, m_session};
};
