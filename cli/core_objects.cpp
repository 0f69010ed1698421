/*
 * The constructor fills three global pointers and the destructor deletes in reverse order, nulling
 * each; two instances must not overlap, sharing those globals.
 */
#include "cli/core_objects.h"

#include "run/program_objects.h"

namespace cli {

CCoreObjects::CCoreObjects() {
  g_pSetData = new CSetData(CSetData::InMemory{});
  g_pRouterConsole = new CRouterConsole();
  g_pTftpClient = new CTftpClient();
}

CCoreObjects::~CCoreObjects() {
  delete g_pTftpClient;
  g_pTftpClient = nullptr;
  delete g_pRouterConsole;
  g_pRouterConsole = nullptr;
  delete g_pSetData;
  g_pSetData = nullptr;
}

}  // namespace cli
