// Error codes of the TFTP transfer, its UDP socket and the saving of a
// received file. 0 means success; bit 15 marks a local failure. The texts for
// the codes live in the application's error table.
#pragma once

#include "platform/general_errors.h"

constexpr int ERR_FILE_OPEN = 32786;        // 0x8012: the file cannot be created
constexpr int ERR_FILE_WRITE = 32788;       // 0x8014: the file cannot be written
constexpr int ERR_FILE_SAVE = 32789;        // 0x8015: the file cannot be closed
constexpr int ERR_TFTP_OPEN = 33297;        // 0x8211: the UDP socket cannot be opened
constexpr int ERR_TFTP_DEVICE = 33298;      // 0x8212: sending failed or the socket reported a fault
constexpr int ERR_TFTP_TIMEOUT = 33299;     // 0x8213: no answer from the router
constexpr int ERR_TFTP_PEER_ERROR = 33300;  // 0x8214: the router sent an ERROR packet
constexpr int ERR_TFTP_NO_MEMORY = 33301;   // 0x8215: no memory for a received block
