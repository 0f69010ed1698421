/*
 * Disables core files and dumping for the calling process, trying both even if one fails, then
 * reads the dumpable flag back.
 */
#include "platform/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

bool MakeProcessUndumpable() {
  const rlimit noCore{0, 0};
  const bool bNoCore = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
  const bool bUndumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return bNoCore && bUndumpable && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace platform
