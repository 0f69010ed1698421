// The wParam of the console's window messages WM_CONSOLE_EVENT and
// WM_CONSOLE_SOCKET_EVENT.
#pragma once

#include "platform/win_types.h"

constexpr WPARAM CONSOLE_EVENT_DATA = 1;   // a text batch is waiting (lParam 0)
constexpr WPARAM CONSOLE_EVENT_ERROR = 2;  // lParam: the error code
