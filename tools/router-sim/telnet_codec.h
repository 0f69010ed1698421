// TELNET (RFC 854) byte handling of the simulated console: separates
// commands from data and keeps the option negotiation. A request is
// answered only when it changes an option's state, so no negotiation can
// loop. Sequences split across reads are handled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace routersim {

enum : uint8_t {
  TEL_SE = 240,
  TEL_NOP = 241,
  TEL_SB = 250,
  TEL_WILL = 251,
  TEL_WONT = 252,
  TEL_DO = 253,
  TEL_DONT = 254,
  TEL_IAC = 255,
};

enum : uint8_t {
  TELOPT_BINARY = 0,
  TELOPT_ECHO = 1,
  TELOPT_SGA = 3,
  TELOPT_TTYPE = 24,
  TELOPT_NAWS = 31,
};

class CTelnetCodec {
 public:
  CTelnetCodec();

  // The console's own requests on a new connection: WILL ECHO, WILL
  // SUPPRESS-GO-AHEAD, DO TERMINAL-TYPE and (bNaws) DO NAWS.
  std::vector<std::string> OpeningRequests(bool bNaws);

  // Removes TELNET commands from the received bytes: appends the data to
  // strData and each reply sequence to vecReplies; vecEvents gets a short
  // description of every command received.
  void Decode(std::string_view strIn, std::string& strData, std::vector<std::string>& vecReplies,
              std::vector<std::string>* pEvents = nullptr);

  // Data bytes as they go on the wire (IAC doubled).
  static std::string EscapeData(std::string_view strData);
  static std::string Sequence(uint8_t nCommand, uint8_t nOption);
  static std::string Describe(uint8_t nCommand, uint8_t nOption);

  bool IsLocalEnabled(uint8_t nOption) const { return m_local[nOption] == YES; }
  bool IsRemoteEnabled(uint8_t nOption) const { return m_remote[nOption] == YES; }

 private:
  enum OptionState : uint8_t { NO, YES, WANT_YES };
  enum class Parse { DATA, IAC, OPTION, SB, SB_IAC };

  void OnNegotiation(uint8_t nCommand, uint8_t nOption, std::vector<std::string>& vecReplies);
  static bool WeDo(uint8_t nOption);
  static bool WeAccept(uint8_t nOption);

  std::array<OptionState, 256> m_local{};   // options this console performs
  std::array<OptionState, 256> m_remote{};  // options the client performs
  Parse m_parse = Parse::DATA;
  uint8_t m_nCommand = 0;
};

}  // namespace routersim
