// Error codes of the console session: the TELNET transport, the dialogue
// with the router and the preparation script. 0 means success. Codes with
// bit 0x8000 set are local failures; 318 and 319 are the router's refusals.
#pragma once

#include "platform/general_errors.h"

constexpr int ERR_ROUTER_ERROR = 318;          // 0x013E the console answered with its error text
constexpr int ERR_WRONG_VERSION = 319;         // 0x013F command not in this command-set version
constexpr int ERR_CONSOLE_OPEN = 33041;        // 0x8111 the console connection cannot be started
constexpr int ERR_NET_DEVICE = 33055;          // 0x811F a socket notification carried an error
constexpr int ERR_TELNET_SEND = 33057;         // 0x8121 sending on the console connection failed
constexpr int ERR_TELNET_RECV = 33058;         // 0x8122 reading the console connection failed
constexpr int ERR_SERVER_CLOSED = 33071;       // 0x812F the router closed the connection
constexpr int ERR_NO_ROUTER_REPLY = 33073;     // 0x8131 no reply within the time limit
constexpr int ERR_BAD_LOGIN_PASSWORD = 33074;  // 0x8132 the login password was refused
constexpr int ERR_BAD_ADMIN_PASSWORD = 33075;  // 0x8133 the administrator password was refused
constexpr int ERR_ADMIN_BUSY = 33076;          // 0x8134 another user is administrator
constexpr int ERR_WRONG_MODEL = 33085;         // 0x813D the router is not the profile's model
// Nothing listens on the console port at the address: the connection was
// refused at once. Only the command line's sessions, which fail fast, end
// with it (its text is in the command line's own table of codes).
constexpr int ERR_CONNECTION_REFUSED = 32900;  // 0x8084
