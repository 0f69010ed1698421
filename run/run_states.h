// The states of one upgrade run and the limits its inputs must meet.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int16_t RUN_IDLE = 0;            // no run; no WM_RUN_STEP queued
constexpr std::int16_t RUN_BEGIN = 1;           // a run was accepted
constexpr std::int16_t RUN_PREPARE = 2;         // open the console session and prepare the router
constexpr std::int16_t RUN_OPEN_TFTP = 3;       // read the router's TFTP host and allow this PC
constexpr std::int16_t RUN_CLOSE_CONSOLE = 4;   // close the session before the transfer
constexpr std::int16_t RUN_START_TRANSFER = 5;  // start the TFTP engine
constexpr std::int16_t RUN_TRANSFER = 6;        // wait for the engine to finish
constexpr std::int16_t RUN_SUCCEEDED = 7;       // remember the address
constexpr std::int16_t RUN_RECONNECT = 8;       // after a failed transfer, log in again
constexpr std::int16_t RUN_CLOSE_TFTP = 9;      // set the router's TFTP host to none
constexpr std::int16_t RUN_DISCONNECT = 10;     // close the session
constexpr std::int16_t RUN_END = 12;            // give the inputs back

// Longest password the router takes, in Shift_JIS bytes.
constexpr std::size_t MAX_PASSWORD_BYTES = 8;

constexpr int ERR_BAD_PASSWORD = 32802;  // 0x8022 a password the router cannot take

// The code a console exchange or transfer is ended with when the user stops
// a run or a router check. It is never shown: the front end says what it
// means.
constexpr int ERR_RUN_INTERRUPTED = 32895;  // 0x807F

// The router runs a newer firmware revision than the built-in one, and the
// run was not allowed to downgrade it (the command line's revision gate).
constexpr int ERR_DOWNGRADE_REFUSED = 32896;  // 0x8080
// The verify step after an upgrade (run/firmware_verify.h): the console
// answered but never showed the built-in revision; no console answered in
// time; the console answered with no revision in its greeting.
constexpr int ERR_NOT_VERIFIED = 32897;    // 0x8081
constexpr int ERR_VERIFY_TIMEOUT = 32898;  // 0x8082
constexpr int ERR_VERIFY_UNKNOWN = 32899;  // 0x8083
