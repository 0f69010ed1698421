#include "fleet/unreachable.h"

#include "console/console_errors.h"

namespace fleet {

bool IsUnreachable(const ReportLine& line) {
  if (line.result != Result::Failed || line.phase != ReportPhase::Console) return false;
  // A router whose TFTP host setting was read had answered its console.
  if (line.tftpHostBefore) return false;
  switch (line.nCode) {
    case ERR_CONSOLE_OPEN:
    case ERR_CONNECTION_REFUSED:
    case ERR_NET_DEVICE:
    case ERR_TELNET_SEND:
    case ERR_TELNET_RECV:
    case ERR_SERVER_CLOSED:
    case ERR_NO_ROUTER_REPLY:
      return true;
    default:
      return false;
  }
}

}  // namespace fleet
