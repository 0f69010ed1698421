// The general error codes that more than one part of the program returns.
// An error code is a signed 32-bit integer, 0 meaning success; bit 0x8000
// marks a local failure. Each part defines its own codes beside it; the
// texts of all codes are in the program's one error table.
#pragma once

constexpr int ERR_BAD_ADDRESS = 32801;  // 0x8021 the router address is not dotted-decimal IPv4
constexpr int ERR_OTHER = 32894;        // 0x807E anything without a closer code
