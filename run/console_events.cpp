#include "run/console_events.h"

#include "console/router_console.h"

int TakeConsoleEvent(int nCode) {
  if (g_pRouterConsole == nullptr) return 0;
  int nResult = g_pRouterConsole->OnConsoleEvent(nCode);
  if (nResult == 0) return 0;  // no session, or a waiting exchange took it
  if (nResult & 0x8000) g_pRouterConsole->Disconnect();
  return nResult;
}
