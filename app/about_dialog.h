// The About box: the program's version, and the firmware image it carries
// (its size and the start of its SHA-256).
#pragma once

#include <string>

#include "platform/dialog.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // "983,040 ﾊﾞｲﾄ SHA-256 xxxxxxxx" (Shift_JIS): the built-in image's size
  // and the first 8 hex digits of its SHA-256.
  static std::string FirmwareText();

 protected:
  std::string m_strVersion;
};
