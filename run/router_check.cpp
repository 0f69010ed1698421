#include "run/router_check.h"

#include "console/console_errors.h"

bool RouterAnswered(int nCode) {
  return nCode == 0 || nCode == ERR_BAD_LOGIN_PASSWORD || nCode == ERR_BAD_ADMIN_PASSWORD ||
         nCode == ERR_ADMIN_BUSY || nCode == ERR_WRONG_MODEL;
}
