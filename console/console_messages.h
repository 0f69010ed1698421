// The messages the console's sockets send to the window that runs a
// console session. The numbers are fixed: the session's owner tells them
// apart from its other messages by them.
#pragma once

#include "platform/win_types.h"

// From CConsoleSocket: a socket notification carried an error.
constexpr UINT WM_CONSOLE_SOCKET_EVENT = WM_USER + 3;  // 1027
// From CTelnetSocket: a text batch is waiting, or the connection failed.
constexpr UINT WM_CONSOLE_EVENT = WM_USER + 12;  // 1036

// wParam of WM_CONSOLE_EVENT and WM_CONSOLE_SOCKET_EVENT.
constexpr WPARAM CONSOLE_EVENT_DATA = 1;   // a text batch is waiting (lParam 0)
constexpr WPARAM CONSOLE_EVENT_ERROR = 2;  // lParam: the error code
