/*
 * Fixes the start-up order: resources first, since the socket error text and the dialogs depend on
 * them, then the sockets, then the main dialog, whose constructor already runs the router check.
 */
#include "app/upgrade_app.h"

#include "app/resources/app_resources.h"
#include "app/upgrade_dialog.h"
#include "platform/async_socket.h"
#include "platform/message_box.h"
#include "platform/resources.h"

CUpgradeApp theApp;

BOOL CUpgradeApp::InitInstance() {
  app_resources::RegisterAppResources();

  if (!AfxSocketInit()) {
    AfxMessageBox(LoadStringText(IDP_SOCKETS_INIT_FAILED), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }

  {
    CUpgradeDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Cleared while dlg still exists, so the pointer does not outlive the dialog.
    m_pMainWnd = nullptr;
  }  // the dialog's destructor deletes the program-wide objects
  return FALSE;
}
