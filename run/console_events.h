// A console error event (WM_CONSOLE_EVENT or WM_CONSOLE_SOCKET_EVENT with
// wParam 2) as every front end handles it.
#pragma once

// Hands the code to the console session. Returns 0 when no session was open
// or a waiting exchange took the code; else the code to show, after the
// session has been closed for a local failure (bit 0x8000).
int TakeConsoleEvent(int nCode);
