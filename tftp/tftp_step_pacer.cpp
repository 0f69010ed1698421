/*
 * Sleeps in WaitMessage only while the client reports a pending wait.
 */
#include "tftp/tftp_step_pacer.h"

#include "platform/message_loop.h"
#include "tftp/tftp_client.h"

bool WaitForTftpActivity(const CTftpClient& client) {
  if (!client.IsWaitingForEvent()) return false;
  ::WaitMessage();
  return true;
}
