// The application object: starts the socket layer, runs the main dialog
// modally and ends the program when the dialog is closed.
#pragma once

#include "platform/win_types.h"

class CWnd;

class CUpgradeApp {
 public:
  CUpgradeApp() = default;
  virtual ~CUpgradeApp() = default;
  CUpgradeApp(const CUpgradeApp&) = delete;
  CUpgradeApp& operator=(const CUpgradeApp&) = delete;

  // Registers the resources, starts the sockets, then constructs the main
  // dialog (which runs the router check) and runs it modally. Always FALSE:
  // the program ends when it returns.
  virtual BOOL InitInstance();

  CWnd* m_pMainWnd = nullptr;
};

extern CUpgradeApp theApp;
