// Keeps the step-by-step polling of the transfer engine from spinning.
//
// The owner re-posts WM_TFTP_STEP after every step for as long as the engine
// is not idle. While the engine waits for an answer, a step that finds no
// datagram and no expired timer changes nothing, and posting the next step
// at once would turn the wait into a busy loop (a 180 s flash wait would burn
// a core). Everything that can end such a wait arrives as a message: the
// socket's receive notification, timer id 1, WM_TFTP_SOCKET_EVENT, the user.
// So, after a step and after letting pending messages run, the owner calls
// WaitForTftpActivity before posting the next step: when the next step could
// do nothing, it blocks in the loop (WaitMessage, which sleeps in poll())
// until a message is queued; the re-posted step then runs behind that
// message. The engine's transitions stay exactly the same: only steps that
// would have done nothing are left out.
#pragma once

class CTftpClient;

// Blocks until a message is queued if the engine's next step could do
// nothing; returns whether it waited.
bool WaitForTftpActivity(const CTftpClient& client);
