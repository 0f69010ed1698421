// The messages of the TFTP transfer on its owner window. The numbers are
// fixed: the owner tells them apart from its other messages by them.
#pragma once

#include "platform/win_types.h"

// From CTftpSocket: a socket notification carried an error (wParam
// TFTP_SOCKET_EVENT_ERROR, lParam the error code), sent at once.
constexpr UINT WM_TFTP_SOCKET_EVENT = WM_USER + 2;  // 1026
constexpr WPARAM TFTP_SOCKET_EVENT_ERROR = 2;
// The owner to itself: one step of the transfer engine (posted).
constexpr UINT WM_TFTP_STEP = WM_USER + 11;  // 1035
