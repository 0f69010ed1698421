// TELNET command bytes as the console tests write their transcripts, spelled
// out here rather than taken from the code under test.
#pragma once

#include <string>

namespace telnet_bytes {

constexpr char IAC = '\xFF';
constexpr char DONT = '\xFE';
constexpr char DO = '\xFD';
constexpr char WONT = '\xFC';
constexpr char WILL = '\xFB';
constexpr char SB = '\xFA';
constexpr char GA = '\xF9';
constexpr char AYT = '\xF6';
constexpr char NOP = '\xF1';
constexpr char SE = '\xF0';

// IAC, the command and the option: one negotiation.
inline std::string Cmd(char command, int option) { return {IAC, command, static_cast<char>(option)}; }

}  // namespace telnet_bytes
